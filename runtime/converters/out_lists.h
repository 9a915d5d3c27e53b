// Out-parameter lists: a caller's list that a method puts a value it got from the
// managed side into, after the call.
#pragma once

#include <Python.h>

namespace tlx {

// "O&" converter: exactly a list (not a subclass), whatever it holds, passed on
// borrowed.
int list_out_from_python(PyObject* object, PyObject** list);

// Puts the value (a reference the caller owns, taken over here) into the list: item 0
// replaced when the list has items, else appended. 0, or -1 with an error pending;
// the value is released either way but for what the list keeps.
int list_out_store(PyObject* list, PyObject* value);

}  // namespace tlx
