#include "interned_names.h"

namespace tlx::names {

// The slots hold one reference each for the life of the process; a later start
// interns the same objects again and replaces the slots' references.
#define TLX_DEFINE_NAME(slot, text) PyObject* slot = nullptr;
TLX_RUNTIME_NAMES(TLX_DEFINE_NAME)
#undef TLX_DEFINE_NAME

namespace {

bool intern_into(PyObject*& slot, const char* text) {
    PyObject* name = PyUnicode_InternFromString(text);
    if (name == nullptr) return false;
    Py_XSETREF(slot, name);
    return true;
}

}  // namespace

bool intern_runtime_strings() {
#define TLX_INTERN_NAME(slot, text) \
    if (!intern_into(slot, text)) return false;
    TLX_RUNTIME_NAMES(TLX_INTERN_NAME)
#undef TLX_INTERN_NAME
    return true;
}

}  // namespace tlx::names
