// The instance of every static wrapper type (one managed handle and its kind), the
// slots and methods all those types share, and the wrappers and converters of the
// sibling packages' handle objects.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>

#include "../../protocol/protocol.h"

namespace tlx {

enum HandleKind : int32_t {
    kReferenceHandle = 0,
    kValueHandle = 1,  // a boxed managed value
};

// Every object that owns one managed handle keeps it right after its header: the
// wrappers, and the objects and holders of the sibling packages.
struct HandleRecord {
    PyObject_HEAD
    protocol::ManagedHandle handle;
};

struct WrapperObject {
    PyObject_HEAD
    protocol::ManagedHandle handle;  // owned; null until a constructor or a wrapping stores one
    int32_t kind;
};
static_assert(sizeof(WrapperObject) == 32, "WrapperObject is 32 bytes");
static_assert(offsetof(WrapperObject, handle) == offsetof(HandleRecord, handle), "the handle follows the header");

inline protocol::ManagedHandle& handle_field(PyObject* object) {
    return reinterpret_cast<HandleRecord*>(object)->handle;
}

// The slots of the two families: reference types, and the eight value types.
void wrapper_dealloc(PyObject* self);
void value_wrapper_dealloc(PyObject* self);
PyObject* wrapper_richcompare(PyObject* self, PyObject* other, int op);
PyObject* value_wrapper_richcompare(PyObject* self, PyObject* other, int op);
Py_hash_t wrapper_hash(PyObject* self);
Py_hash_t value_wrapper_hash(PyObject* self);
PyObject* wrapper_repr(PyObject* self);
PyObject* value_wrapper_repr(PyObject* self);
PyObject* wrapper_get_type(PyObject* self, PyObject* unused);
PyObject* value_wrapper_get_type(PyObject* self, PyObject* unused);

// Equality of an object standing for a managed reference object with any other
// object: True, False or NotImplemented, or null with an error.
PyObject* richcompare_handle(PyObject* self, protocol::ManagedHandle handle, PyObject* other, int op);

// The managed object's text, or "<type object at address>" when it gives none.
PyObject* repr_of_handle(PyObject* self, protocol::ManagedHandle handle);

// The managed hash of a reference object as a Python hash: -1 with an error, and
// never -1 otherwise.
Py_hash_t hash_of_handle(protocol::ManagedHandle handle);

// New objects of the sibling packages that own the handle; None for a null handle;
// null with an error, the handle released.
PyObject* wrap_pymirror_Type(protocol::ManagedHandle handle);
PyObject* wrap_pymirror_Object(protocol::ManagedHandle handle);
PyObject* wrap_pymirror_Enum(protocol::ManagedHandle handle);
PyObject* wrap_pycanvas_Color(protocol::ManagedHandle handle);
PyObject* wrap_pycanvas_PointF(protocol::ManagedHandle handle);
PyObject* wrap_pycanvas_Rectangle(protocol::ManagedHandle handle);
PyObject* wrap_pycanvas_RectangleF(protocol::ManagedHandle handle);
PyObject* wrap_pycanvas_Bitmap(protocol::ManagedHandle handle);
PyObject* wrap_pycanvas_Image(protocol::ManagedHandle handle);
PyObject* wrap_pycanvas_Region(protocol::ManagedHandle handle);
PyObject* wrap_drawing2d_GraphicsPath(protocol::ManagedHandle handle);
PyObject* wrap_drawing2d_Matrix(protocol::ManagedHandle handle);
PyObject* wrap_imaging_ColorMap(protocol::ManagedHandle handle);
PyObject* wrap_pycanvas_Brush(protocol::ManagedHandle handle);
PyObject* wrap_pycanvas_Font(protocol::ManagedHandle handle);
PyObject* wrap_pycanvas_Pen(protocol::ManagedHandle handle);
PyObject* wrap_pycanvas_StringFormat(protocol::ManagedHandle handle);
PyObject* wrap_drawing2d_ColorBlend(protocol::ManagedHandle handle);
PyObject* wrap_imaging_ColorMatrix(protocol::ManagedHandle handle);
PyObject* wrap_imaging_ImageAttributes(protocol::ManagedHandle handle);

// "O&" converter of the drawing package's GraphicsUnit (its class imported at every
// call) into a signed 32-bit value (out: int32_t*).
int pycanvas_GraphicsUnit_from_python(PyObject* object, void* value);

// The drawing package's RotateFlipType member of a value: its class, looked up at every
// call, called with the int. Null with an error.
PyObject* pycanvas_RotateFlipType_enum_from_int(int32_t value);

// Entry 0 of the value builders handed to the managed side.
extern "C" PyObject* build_pymirror_Object(protocol::ManagedHandle handle);

// "O&" converters to the handle of a reflection object (out: ManagedHandle*).
int pymirror_Object_from_python(PyObject* object, void* handle);
int pymirror_Type_from_python(PyObject* object, void* handle);

// Small shared members.
PyObject* asserttp_true(PyObject* cls, PyObject* unused);
PyObject* return_self(PyObject* self);
PyObject* return_self(PyObject* self, PyObject* unused);
PyObject* is_assignable_false(PyObject* cls, PyObject* argument);
PyObject* cast_from_unsupported(PyObject* self, PyObject* argument);
int init_without_constructor(PyObject* self, PyObject* arguments, PyObject* keywords);

// __exit__ of the disposable wrappers: disposes the managed object, keeps the handle.
PyObject* disposable_exit(PyObject* self, PyObject* arguments);

// The shared method tables, one per kind of wrapper type.
extern PyMethodDef reference_wrapper_methods[];
extern PyMethodDef disposable_wrapper_methods[];
extern PyMethodDef iterator_wrapper_methods[];
extern PyMethodDef value_wrapper_methods[];
extern PyMethodDef static_class_methods[];

}  // namespace tlx
