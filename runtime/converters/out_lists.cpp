/*
 * Checks an out-parameter list before the call and fills it afterwards; the unchecked
 * PyList_GET_SIZE relies on that earlier check.
 */
#include "out_lists.h"

namespace tlx {

int list_out_from_python(PyObject* object, PyObject** list) {
    if (!PyList_CheckExact(object)) {
        PyErr_Format(PyExc_TypeError, "argument should be empty list, not '%.200s'", Py_TYPE(object)->tp_name);
        return 0;
    }
    *list = object;
    return 1;
}

int list_out_store(PyObject* list, PyObject* value) {
    if (PyList_GET_SIZE(list) > 0) return PyList_SetItem(list, 0, value);  // steals the value, even on failure
    const int status = PyList_Append(list, value);
    // PyList_Append adds its own reference, so the caller's is dropped here.
    Py_DECREF(value);
    return status;
}

}  // namespace tlx
