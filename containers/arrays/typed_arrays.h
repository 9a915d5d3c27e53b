// The typed arrays _ArrayWrapper_<hash>: one template over the rows of frame/array_tables.h.
// An array object holds the handle of one managed array and does everything through its
// twin Tellurix.RezAdo.Generic.SiApiArray_<hash>; its type's state joins the twin, the
// base _interop._ArrayWrapper and the enumerable record of the hash.
#pragma once

#include <Python.h>

#include <string>

#include "../../protocol/protocol.h"
#include "../../runtime/class_binding.h"
#include "../../frame/array_tables.h"

namespace tlx {

// The entries of a typed array's twin, in binding order.
namespace array_entry {
enum : size_t {
    kSqLength, kSqContains, kSqGetItem, kSqGetItemNoCheck, kSqSetItem, kSqSetItemNoChek, kMpSetItems, kReverse,
    kSort, kIndexBy, kCountOf, kTypeOf, kCastTo, kReInterpretObj, kCastAs, kIsAssignable
};
}  // namespace array_entry

using SqLengthEntry = int32_t (*)(protocol::ManagedHandle array);
using GetEnumeratorEntry = int32_t (*)(protocol::ManagedHandle enumerable, protocol::ValueRecord* enumerator);

// The "O&" converter of an array argument of the array row into a ValueRecord.
int array_from_python(int array, PyObject* object, protocol::ValueRecord* record);

// The array row of a typed array type (or of its static row), or -1 for any other type.
int array_of_type(PyTypeObject* type);
int array_of_static(int static_index);

// True, with TypeError raised, for an array made by the type's __new__: it has no managed
// array, and nothing is asked of the managed side for it.
bool refuse_unbound(PyObject* self);

// The twin of a typed array (its sixteen entries, the record its type binds) or the
// reduced twin of an argument-only array; the state of the type, or of the reduced twin.
const ClassBinding& array_twin(int array);
const TypeInitState& array_init_state(int array);

// The enumerable record of a typed array's hash, the one the typed lists of the hash share.
const ClassBinding& array_enumerable_binding(int array);

// The references of a typed array's state after its twin, in order: the base
// _ArrayWrapper, then the enumerable twin. True, with the text copied, at the first failed.
bool array_dependency_failed(int array, std::string& text);

// The slots of a typed array type, set on its type object before it is readied, and its
// list methods, added after the frame's (containers/arrays/array_protocol.cpp).
void set_typed_array_slots(int static_index, PyTypeObject& type);
int typed_array_methods(int static_index, PyTypeObject* type);

// The iteration slot of the typed arrays and of the typed list of a hash.
PyObject* typed_iteration(PyObject* self);

// A new object of a typed array (not an argument-only one) owning the handle (None for a
// null one); null with an error, the handle released.
PyObject* wrap_array(int array, protocol::ManagedHandle handle);

}  // namespace tlx
