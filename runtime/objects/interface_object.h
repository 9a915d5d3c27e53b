// Interface objects: instances of the interface types, bound to a managed object
// through a handle holder in their dictionary, or implementations in Python
// subclasses whose slots follow the MRO past the interface types.
#pragma once

#include <Python.h>

#include "../exception_boundary.h"

// From 3.12 on the interpreter keeps an instance's dictionary and weak-reference list
// ahead of the object, so an instance is the bare header and two unrelated interfaces
// can be bases of one class (3.12 refuses that with fields of their own).
#if PY_VERSION_HEX >= 0x030C0000
#define TLX_MANAGED_INTERFACE_LAYOUT 1
#else
#define TLX_MANAGED_INTERFACE_LAYOUT 0
#endif

namespace tlx {

struct InterfaceObject {
    PyObject_HEAD
#if !TLX_MANAGED_INTERFACE_LAYOUT
    PyObject* dict;  // holds `_tlxsc2p_handle` when bound
    PyObject* weak_references;
#endif
};

// Deallocation and the collector, shared by every interface type.
void interface_dealloc(PyObject* self);
int interface_traverse(PyObject* self, visitproc visit, void* arg);
int interface_clear(PyObject* self);

// Bound objects: the managed object answers. Unbound ones raise NotImplementedError.
Py_hash_t interface_hash(PyObject* self);
PyObject* interface_richcompare(PyObject* self, PyObject* other, int op);
PyObject* interface_repr(PyObject* self);

// Implementations: super(C, object), C the last class of T's own order that follows
// T in the object's MRO; and the four slots that go through it.
PyObject* interface_super(PyTypeObject* interface_type, PyObject* self);
Py_hash_t interface_super_hash(PyTypeObject* interface_type, PyObject* self);
int interface_super_init(PyTypeObject* interface_type, PyObject* self, PyObject* arguments, PyObject* keywords);
PyObject* interface_super_repr(PyTypeObject* interface_type, PyObject* self);
PyObject* interface_super_richcompare(PyTypeObject* interface_type, PyObject* self, PyObject* other, int op);

// The interface types are the types made with these slots; their Python subclasses
// get the interpreter's deallocator.
inline bool is_interface_type(PyTypeObject* type) { return type->tp_dealloc == guarded<interface_dealloc>; }

// The first interface type in the type's MRO, or null.
PyTypeObject* interface_type_of(PyTypeObject* type);

// The slots every interface type takes: the bound form for an object of the exact
// interface type, the super form for a Python subclass, with the interface found
// from the object's type.
PyObject* interface_type_repr(PyObject* self);
Py_hash_t interface_type_hash(PyObject* self);
PyObject* interface_type_richcompare(PyObject* self, PyObject* other, int op);
int interface_type_init(PyObject* self, PyObject* arguments, PyObject* keywords);
int interface_set_dict(PyObject* self, PyObject* value, void* context);

}  // namespace tlx
