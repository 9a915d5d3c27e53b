// The type objects of the registered classes: the static wrapper types, built from
// their rows, and the interface types, made from their specs at registration.
#pragma once

#include <Python.h>

#include <atomic>

#include "../runtime/class_binding.h"
#include "registration_tables.h"

namespace tlx {

// The static wrapper type of a row (all of them live in one array).
PyTypeObject* static_type_object(int index);

// The interface type made by the latest registration, or null.
PyTypeObject* interface_type_object(int index);

// Makes the interface type of a row, its base read from its slot; stores it in its
// slot. Null with an error pending when it cannot be made.
PyObject* create_interface_type(int index, PyObject* module);

// The row of a static type object, or -1 for any other type.
int static_type_index(PyTypeObject* type);

// The interface whose type this is exactly, or -1.
int exact_interface_index(PyTypeObject* type);

// Binding and initialisation state, each computed once per process.
const ClassBinding& static_type_binding(int index);
const TypeInitState& static_type_init_state(int index);
const ClassBinding& interface_binding(int index);
const TypeInitState& interface_init_state(int index);
const ClassBinding& enum_binding(int index);
const TypeInitState& enum_init_state(int index);
const ClassBinding& array_twin_binding(int index);
const TypeInitState& array_twin_init_state(int index);

// Raises a static type's init error when it failed. A built state never changes, so a
// type once found usable is kept so, and later calls test one flag.
extern std::atomic<bool> usable_static_types[generated::kStaticTypeCount];
bool check_static_type_init(int index);
inline bool static_type_failed(int index) {
    return !usable_static_types[index].load(std::memory_order_acquire) && check_static_type_init(index);
}

// The managed enumerable class of a typed array's hash, bound on first use, and the
// row of one by its managed name (-1 for none).
const ClassBinding& enumerable_binding(int index);
int enumerable_index(const char* managed_name);

}  // namespace tlx
