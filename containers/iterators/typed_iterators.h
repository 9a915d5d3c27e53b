// The typed iterators _IterWrapper_<hash>: one template over the rows of frame/array_tables.h.
// An iterator holds the handle of one managed enumerator of its hash's enumerator class
// Tellurix.RezAdo.Generic.SiApiEnumerator_<hash>, and makes each item with the element
// conversion of the hash's arrays.
#pragma once

#include <Python.h>

namespace tlx {

// The next-item slot: the next item, or null with StopIteration at the end, the managed
// error on a failure, or a RuntimeError naming a failure that left no error.
PyObject* typed_iternext(PyObject* self);

}  // namespace tlx
