#include "held_holders.h"

#include <new>

namespace tlx {

void HeldHolders::release() {
    for (int i = 0; i < count_ && i < kInline; ++i) Py_DECREF(inline_[i]);
    if (more_ == nullptr) return;
    for (PyObject* holder : *more_) Py_DECREF(holder);
    delete more_;
}

void keep_holder(PyObject* holder) {
    HeldHolders* held = held_detail::innermost;
    if (held == nullptr) {
        Py_DECREF(holder);
        return;
    }
    if (held->count_ < HeldHolders::kInline) {
        held->inline_[held->count_++] = holder;
        return;
    }
    if (held->more_ == nullptr) held->more_ = new (std::nothrow) std::vector<PyObject*>;
    try {
        if (held->more_ != nullptr) {
            held->more_->push_back(holder);
            ++held->count_;
        }
    } catch (...) {
    }
    // Where there was no room to keep it, its reference is never given back, so that
    // the handle the call uses stays valid.
}

}  // namespace tlx
