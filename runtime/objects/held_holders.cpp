#include "held_holders.h"

namespace tlx {
namespace {

thread_local HeldHolders* innermost = nullptr;

}  // namespace

HeldHolders::HeldHolders() noexcept : outer_(innermost) { innermost = this; }

HeldHolders::~HeldHolders() {
    innermost = outer_;
    for (int i = 0; i < count_; ++i) Py_DECREF(inline_[i]);
    for (PyObject* holder : more_) Py_DECREF(holder);
}

void keep_holder(PyObject* holder) {
    HeldHolders* held = innermost;
    if (held == nullptr) {
        Py_DECREF(holder);
        return;
    }
    if (held->count_ < HeldHolders::kInline) {
        held->inline_[held->count_++] = holder;
        return;
    }
    try {
        held->more_.push_back(holder);
    } catch (...) {
        // No room to keep it: its reference is never given back, so that the handle
        // the call uses stays valid.
    }
}

}  // namespace tlx
