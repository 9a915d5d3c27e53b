// The property tables of the generated types, assembled from their rows (for an
// interface with its __dict__ entry), and their methods, put into the type's
// dictionary once the type is ready, in the order of a method table: method objects
// for the rows and for the generic methods that need their type, descriptors of
// shared functions for the others.
#pragma once

#include <Python.h>

#include "member_tables.h"
#include "registration_tables.h"

namespace tlx {

// Whether a static type runs the member frame (the others have shared tables alone).
bool is_framed(const generated::StaticTypeRow& row);

// Built on first use, for the life of the process (as the type objects are).
PyGetSetDef* static_type_getset(int index);

// Written by a static initialiser when the library is loaded, before start-up.
PyGetSetDef* interface_type_getset(int index);

// The method objects of a ready type: 0, or -1 with an error.
int add_row_methods(PyTypeObject* type, const generated::TypeMembers& members);
int install_static_type_methods(int index, PyTypeObject* type);
int install_interface_methods(int index, PyTypeObject* type);

// Puts a _FieldDescrType descriptor of each static member of the type into its
// dictionary: 0, or -1 with the ImportError -1020 naming the type and the member.
int install_class_constants(int index, PyTypeObject* type);

}  // namespace tlx
