#include "errors.h"

#include <cstdarg>

namespace tlx {
namespace {

// Takes the pending exception, normalised, with its traceback attached to the value.
PyObject* take_pending_exception() {
#if PY_VERSION_HEX >= 0x030C0000
    return PyErr_GetRaisedException();
#else
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (type == nullptr) return nullptr;
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback != nullptr) {
        PyException_SetTraceback(value, traceback);
        Py_DECREF(traceback);
    }
    Py_DECREF(type);
    return value;
#endif
}

void restore_exception(PyObject* value) {
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(value);
#else
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(value));
    Py_INCREF(type);
    PyErr_Restore(type, value, PyException_GetTraceback(value));
#endif
}

void raise_chained_error_v(PyObject* type, const char* format, va_list arguments) {
    PyObject* old_value = take_pending_exception();
    PyErr_FormatV(type, format, arguments);
    if (old_value == nullptr) return;
    PyObject* new_value = take_pending_exception();
    if (new_value == nullptr) {  // formatting cannot leave nothing pending; keep the old one
        restore_exception(old_value);
        return;
    }
    // SetCause and SetContext each take one reference of the old value.
    Py_INCREF(old_value);
    PyException_SetCause(new_value, old_value);
    PyException_SetContext(new_value, old_value);
    restore_exception(new_value);
}

}  // namespace

void raise_chained_error(PyObject* type, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    raise_chained_error_v(type, format, arguments);
    va_end(arguments);
}

void raise_error(PyObject* type, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    if (PyErr_Occurred() != nullptr) {
        raise_chained_error_v(type, format, arguments);
    } else {
        PyErr_FormatV(type, format, arguments);
    }
    va_end(arguments);
}

}  // namespace tlx
