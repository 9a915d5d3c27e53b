// The sibling packages: their import with a version check, the object-lifetime
// capsule, and type lookups by module and attribute name.
#pragma once

#include <Python.h>

#include <cstdint>

#include "interned_names.h"
#include "../protocol/protocol.h"

namespace tlx {

struct ReferencedVersion {
    int32_t major;
    int32_t minor;
    int32_t patch;
    int32_t sub;
};

// Imports the reflection and drawing packages. 0, or -1 with an ImportError set.
int import_sibling_packages();

// A new reference to the package, or null with an ImportError set.
PyObject* import_versioned_module(PyObject* name, const ReferencedVersion& referenced);

// Imports the object-lifetime package and takes entries 0, 2 and 3 of its capsule.
int import_heap_capsule();

// The capsule entries the module uses.
using HeapCastResultFn = PyObject* (*)(int32_t status, PyObject* object);
using HeapNewHandleHolderFn = PyObject* (*)(protocol::ManagedHandle handle);
using HeapIsHandleHolderFn = int (*)(PyObject* object);
extern HeapCastResultFn heap_cast_result;
extern HeapNewHandleHolderFn heap_new_handle_holder;
extern HeapIsHandleHolderFn heap_is_handle_holder;

// New references to types, fetched anew at every call; null with an exception set.
PyObject* import_type(PyObject* module_name, PyObject* attribute_name);
PyObject* import_nested_type(names::TypePath path);

// Keeps the object only when it is a type: TypeError otherwise (and it is released).
PyObject* require_type_object(PyObject* object);

}  // namespace tlx
