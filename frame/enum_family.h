// The enumeration classes of the module: their builders, and the class slots that
// registration fills.
#pragma once

#include <Python.h>

namespace tlx {

// A new enumeration class with its members and the nine generic methods, or null
// with an error pending (the ImportError -1020 when a method cannot be stored).
PyObject* build_enumeration(int index);

// Keeps the class of the latest start in the enumeration's slot (a reference of its own).
void store_enumeration(int index, PyObject* cls);

// The class in the slot (borrowed), or null before the first start.
PyObject* enumeration_class(int index);

}  // namespace tlx
