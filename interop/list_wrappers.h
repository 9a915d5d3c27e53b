// The list protocol on the untyped collection types and on the typed lists.
#pragma once

#include <Python.h>

#include "../frame/member_tables.h"

namespace tlx {

// Each gives the interop type its sequence and mapping slots, its length property and
// its protocol methods ahead of the methods it has (the generic ones).
PyTypeObject interop_mutable_list(PyTypeObject type);  // _ColBaseWrapper, _IListWrapper
PyTypeObject interop_array_list(PyTypeObject type);           // _ArrListWrapper
PyTypeObject interop_fixed_array(PyTypeObject type);          // _ArrayWrapper
PyTypeObject interop_readonly_collection(PyTypeObject type);  // _RoColBaseWrapper, _IColWrapper

// The typed lists among the static types: their slots, set before the type is
// readied (true for a typed list), and their protocol methods, added after the frame's.
bool container_type_slots(int static_index, PyTypeObject& type);
int container_type_methods(int static_index, PyTypeObject* type);

// The enumerable record of a typed list's hash; -1 for any other static type.
int container_enumerable(int static_index);

// The functions of a hand-written protocol that a described type's override lines name:
// its slot tables (set before the type is readied), a method by name (null for one the
// protocol has not), and the getter of a property by name.
void hand_written_slots(int static_index, PyTypeObject& type);
const PyMethodDef* hand_written_method(generated::HandWritten protocol, const char* name);
getter hand_written_getter(generated::HandWritten protocol, const char* name);

}  // namespace tlx
