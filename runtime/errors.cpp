/*
 * Raises, chains, sets aside and describes Python exceptions for the module. Chaining rests on
 * FetchedError: the pending exception is fetched, the new one is raised and fetched in turn, the
 * old one is attached to it, and the result is made pending again. The pending error belongs to
 * the current thread state, so these functions need the GIL. The version branches exist because
 * 3.12 keeps one exception object where earlier interpreters keep a type, value and traceback
 * triple.
 */
#include "errors.h"

#include <cstdarg>

#include "interned_names.h"

namespace tlx {

void FetchedError::fetch(FetchedError& into) {
    // Releases what the object still holds, so it can be reused without a leak; type stays null
    // when nothing is pending.
    into.clear();
#if PY_VERSION_HEX >= 0x030C0000
    into.value = PyErr_GetRaisedException();
    if (into.value == nullptr) return;
    into.type = reinterpret_cast<PyObject*>(Py_TYPE(into.value));
    Py_INCREF(into.type);
    into.traceback = PyException_GetTraceback(into.value);
#else
    PyErr_Fetch(&into.type, &into.value, &into.traceback);
    if (into.type == nullptr) return;
    PyErr_NormalizeException(&into.type, &into.value, &into.traceback);
    // Before 3.12, normalising does not put the traceback on the value; without this, an exception
    // attached later as a cause would lose it.
    if (into.traceback != nullptr && into.value != nullptr) PyException_SetTraceback(into.value, into.traceback);
#endif
}

void FetchedError::restore() {
    if (type == nullptr) return;
#if PY_VERSION_HEX >= 0x030C0000
    // The value carries its traceback; the separate references are not needed.
    Py_CLEAR(type);
    Py_CLEAR(traceback);
    PyErr_SetRaisedException(value);  // steals the value
#else
    PyErr_Restore(type, value, traceback);  // steals all three
    type = traceback = nullptr;
#endif
    // The value's reference is already handed over in both branches; leaving the pointer set would
    // make the destructor release it again.
    value = nullptr;
}

void FetchedError::clear() {
    Py_CLEAR(type);
    Py_CLEAR(value);
    Py_CLEAR(traceback);
}

namespace {

void raise_chained_error_v(PyObject* type, const char* format, va_list arguments) {
    FetchedError old_error;
    FetchedError::fetch(old_error);
    // The old error must be fetched before this, because raising the new one replaces whatever is
    // pending and nothing would be left to chain.
    PyErr_FormatV(type, format, arguments);
    if (old_error.value == nullptr) return;
    FetchedError new_error;
    FetchedError::fetch(new_error);
    if (new_error.value == nullptr) {
        new_error.restore();
        return;
    }
    // SetCause and SetContext each take one reference of the old value.
    Py_INCREF(old_error.value);
    PyException_SetCause(new_error.value, old_error.value);
    Py_INCREF(old_error.value);
    PyException_SetContext(new_error.value, old_error.value);
    new_error.restore();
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

bool check_arg_count(Py_ssize_t count, const char* name, Py_ssize_t minimum, Py_ssize_t maximum) {
    if (minimum <= count && count <= maximum) return false;
    const bool below = count < minimum;
    const Py_ssize_t bound = below ? minimum : maximum;
    // A count of 3 against bounds 1 and 2 ends in "takes at most 2 arguments (3 given)"; equal
    // bounds give "exactly".
    const char* relation = minimum == maximum ? "exactly" : (below ? "at least" : "at most");
    PyErr_Format(PyExc_TypeError, "%.150s%s takes %s %d argument%s (%zd given)", name != nullptr ? name : "function",
                 name != nullptr ? "()" : "", relation, static_cast<int>(bound), bound == 1 ? "" : "s", count);
    return true;
}

bool parse_optional_index_arg(PyObject* arguments, Py_ssize_t* index) {
    // PyTuple_GET_ITEM checks no bounds, so callers must pass a tuple with at least one item.
    PyObject* argument = PyTuple_GET_ITEM(arguments, 0);
    if (argument == Py_None) return true;
    if (!PyIndex_Check(argument)) {
        PyErr_Format(PyExc_TypeError, "argument should be integer or None, not '%.200s'", Py_TYPE(argument)->tp_name);
        return false;
    }
    const Py_ssize_t value = PyNumber_AsSsize_t(argument, PyExc_OverflowError);
    // -1 is also a valid index, so only a pending error tells failure apart from it.
    if (value == -1 && PyErr_Occurred() != nullptr) return false;
    *index = value;
    return true;
}

int format_exception_text(PyObject* type, PyObject* value, PyObject* traceback, PyObject** text) {
    PyObject* name = PyObject_GetAttr(type, names::qualname);
    if (name == nullptr || !PyUnicode_Check(name)) {
        Py_XDECREF(name);
        // An unusable qualified name is not a failure: its error is dropped and str() of the type
        // serves instead.
        PyErr_Clear();
        name = PyObject_Str(type);
        if (name == nullptr) return 0;
    }
    PyObject* value_text = nullptr;
    if (value != nullptr) {
        value_text = PyObject_Str(value);
        if (value_text == nullptr) {
            Py_DECREF(name);
            return 0;
        }
    }
    PyObject* traceback_text = nullptr;
    if (traceback != nullptr) {
        traceback_text = PyObject_Str(traceback);
        // The traceback is optional, so its failure is swallowed, whereas a failing str() of the
        // value ends the function with the error pending.
        if (traceback_text == nullptr) PyErr_Clear();
    }
    PyObject* result;
    // An empty traceback text takes the next branch, giving for example "ValueError: bad" without
    // a trailing newline.
    if (value_text != nullptr && traceback_text != nullptr && PyUnicode_GetLength(traceback_text) > 0) {
        result = PyUnicode_FromFormat("%U: %U\n%U", name, value_text, traceback_text);
    } else if (value_text != nullptr) {
        result = PyUnicode_FromFormat("%U: %U", name, value_text);
    } else {
        result = PyUnicode_FromFormat("%U:", name);
    }
    Py_DECREF(name);
    Py_XDECREF(value_text);
    Py_XDECREF(traceback_text);
    if (result == nullptr) return 0;
    *text = result;
    return 1;
}

void write_unraisable_format_error() { PyErr_WriteUnraisable(names::FormatCallbackException); }

}  // namespace tlx
