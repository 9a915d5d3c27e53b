// Managed enumerables as Python iterables, managed enumerators as Python iterators.
#pragma once

#include <Python.h>

namespace tlx {

// The iteration slot of the enumerable interop types: a new _IterWrapper over the
// managed enumerator, the Python object the enumerable stands for, or None.
PyObject* enumerable_iter(PyObject* self);

// The next-item slot of _IterWrapper: the next item, or null with StopIteration at the
// end and with the managed error otherwise.
PyObject* IterWrapper_iternext(PyObject* self);

}  // namespace tlx
