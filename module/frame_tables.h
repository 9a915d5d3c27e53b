// The method and property tables of the generated types, assembled from their rows:
// for a static type its own members and the frame's shared ones, for an interface
// its own members, the generic methods and the __dict__ entry.
#pragma once

#include <Python.h>

namespace tlx {

// The method-table entry of a method row.
PyMethodDef method_definition(int method_index);

// Built on first use, for the life of the process (as the type objects are).
PyMethodDef* static_type_methods(int index);
PyGetSetDef* static_type_getset(int index);

// Written by a static initialiser when the library is loaded, before start-up.
PyMethodDef* interface_type_methods(int index);
PyGetSetDef* interface_type_getset(int index);

// Puts a _FieldDescrType descriptor of each static member of the type into its
// dictionary: 0, or -1 with the ImportError -1020 naming the type and the member.
int install_class_constants(int index, PyTypeObject* type);

}  // namespace tlx
