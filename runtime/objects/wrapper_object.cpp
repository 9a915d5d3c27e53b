/*
 * Implements the behaviour of Python objects that carry a managed handle: release, comparison,
 * hash, text, type lookup and context-manager exit. The slot functions read the handle out of the
 * object and pass it to templates parameterised by the managed entry to call, so reference and
 * value handles share one path and differ in the entries used. Results that are handles go through
 * a sibling lookup, which imports the Python type, checks its memory layout and then has the
 * handle stored in a new instance. Managed entries report failure through the pending Python
 * error, so the code looks at that before trusting an answer. The method tables at the end put
 * these functions together for the different sorts of wrapper.
 */
#include "wrapper_object.h"

#include <cstddef>
#include <cstring>

#include "../errors.h"
#include "../exception_boundary.h"
#include "../exchange.h"
#include "../interned_names.h"
#include "../converters/converters.h"
#include "../siblings.h"
#include "result_wrapping.h"
#include "held_holders.h"

namespace tlx {
namespace {

using protocol::ManagedHandle;
using protocol::ValueRecord;

using ReleaseFn = void (*)(ManagedHandle);
using EqualsFn = bool (*)(ManagedHandle, const ValueRecord&);
using HashFn = int32_t (*)(ManagedHandle);
using TextFn = int32_t (*)(ManagedHandle, protocol::PyRef*);
using TypeFn = int32_t (*)(ManagedHandle, ManagedHandle*);

// The cast is unchecked, so self must have the WrapperObject layout; the slots below rely on being
// installed on such types.
ManagedHandle handle_of(PyObject* self) { return reinterpret_cast<WrapperObject*>(self)->handle; }

// A failed release is reported as unraisable, as the interpreter's own finalizers
// report theirs, and an error pending before the deallocation stays pending. The
// type names the object: the object itself is past its last reference.
template <ReleaseFn Release>
void release_and_free(PyObject* self) {
    auto* wrapper = reinterpret_cast<WrapperObject*>(self);
    if (wrapper->handle != nullptr) {
        PyObject *type, *value, *traceback;
        // Fetching also clears the error indicator, so the check after Release sees an error of
        // the release and not one that was already pending.
        PyErr_Fetch(&type, &value, &traceback);
        Release(wrapper->handle);
        wrapper->handle = nullptr;
        if (PyErr_Occurred() != nullptr) PyErr_WriteUnraisable(reinterpret_cast<PyObject*>(Py_TYPE(self)));
        // PyErr_WriteUnraisable has cleared the release's own error by now; with nothing fetched,
        // this restores three nulls and leaves no error set.
        PyErr_Restore(type, value, traceback);
    }
    Py_TYPE(self)->tp_free(self);
}

// Shared by both rich comparisons. The result is a new reference, NotImplemented when the other
// operand carries no handle, or null with the managed error.
template <EqualsFn Equals>
PyObject* compare_handle(PyObject* self, ManagedHandle handle, PyObject* other, int op) {
    if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
    // Identity is settled without a managed call, so an object equals itself whatever Equals would
    // say.
    if (other == self) return PyBool_FromLong(op == Py_EQ);
    // Declared ahead of the lookup because handle_of_object may pass a holder to keep_holder, and
    // the handle in the record is borrowed: it has to stay valid until Equals has returned.
    HeldHolders held;
    ValueRecord record{protocol::kValueReference, nullptr};
    // None skips the lookup and leaves the record as a null reference, so the managed side decides
    // whether the handle equals null. For an object without a handle, NotImplemented lets Python
    // try the other operand's comparison.
    if (other != Py_None && handle_of_object(other, &record) == 0) Py_RETURN_NOTIMPLEMENTED;
    const bool equal = Equals(handle, record);
    if (PyErr_Occurred() != nullptr) return nullptr;
    // For Py_NE the bracket is false, so equal = false gives false == false, which is True; for
    // Py_EQ the answer passes through unchanged.
    return PyBool_FromLong(equal == (op == Py_EQ));
}

template <HashFn Hash>
Py_hash_t hash_of(ManagedHandle handle) {
    const int32_t answer = Hash(handle);
    // The error is tested rather than the value, since -1 is also a possible managed hash. Such a
    // hash becomes -2 and shares it with objects that really hash to -2, which a hash allows.
    if (PyErr_Occurred() != nullptr) return -1;
    return answer == -1 ? -2 : answer;  // -1 is the error value of tp_hash
}

template <TextFn Text>
PyObject* text_of(PyObject* self, ManagedHandle handle) {
    protocol::PyRef text = nullptr;
    // Status 1 means that text holds a string reference, which passes to the caller. With any
    // other status and no error, the text falls back to the type name and address.
    if (Text(handle, &text) == 1) return static_cast<PyObject*>(text);
    if (PyErr_Occurred() != nullptr) return nullptr;
    return PyUnicode_FromFormat("<%s object at %p>", Py_TYPE(self)->tp_name, self);
}

// A repr entered with an error pending keeps that error: a failure of its own is
// reported as unraisable.
template <TextFn Text>
PyObject* repr_keeping_pending(PyObject* self) {
    return keeping_pending_error([self] { return text_of<Text>(self, handle_of(self)); });
}

template <TypeFn TypeOf>
PyObject* type_of(PyObject* self) {
    ManagedHandle type = nullptr;
    // Failure needs both status 0 and a pending error. Otherwise a null type goes on to the
    // wrapping step, which turns it into None once the sibling type has been imported and
    // accepted.
    if (TypeOf(handle_of(self), &type) == 0 && PyErr_Occurred() != nullptr) return nullptr;
    return wrap_pymirror_Type(type);
}

// The smallest instance size that contains the whole handle pointer; storing into anything shorter
// would write past its end.
constexpr auto kHandleEnd = static_cast<Py_ssize_t>(offsetof(WrapperObject, handle) + sizeof(void*));

// The handle is stored where a wrapper keeps it, so only a type with that layout may
// take it: a handle type of the sibling packages (a static type that carries their mark
// in its own dictionary, which Python code cannot change) or one derived from such a
// type. Anything else found under the name (a replaced attribute, a Python class) would
// have memory written that it does not own.
bool has_handle_layout(PyTypeObject* type) {
    // Classes made in Python are heap types, so the walk climbs tp_base to the first static type.
    // For a Python class derived from str it stops at str, which has no mark, and the class is
    // refused.
    PyTypeObject* solid = type;
    while (solid != nullptr && (solid->tp_flags & Py_TPFLAGS_HEAPTYPE) != 0) solid = solid->tp_base;
    // Both sizes are tested: the type's own, as its instances receive the handle, and the static
    // base's, as that is where the field must already exist.
    if (solid == nullptr || type->tp_itemsize != 0 || type->tp_basicsize < kHandleEnd ||
        solid->tp_basicsize < kHandleEnd || solid->tp_dict == nullptr) {
        return false;
    }
    PyObject* mark = PyDict_GetItemWithError(solid->tp_dict, names::sibling_handle_type_mark);  // borrowed
    // A missing mark and a failed lookup both count as no mark, and no error is left behind for
    // the caller to trip over. The mark must be the True object itself, not merely something
    // truthy.
    if (mark == nullptr) PyErr_Clear();
    return mark == Py_True;
}

// Looked up at every call, so a replaced sibling module is seen at once.
template <PyObject** Module, PyObject** Name>
PyObject* wrap_sibling(ManagedHandle handle) {
    // The handle belongs to this function from here on: each early return releases it, and the
    // successful path gives it to wrap_handle.
    PyObject* type = import_type(*Module, *Name);
    if (type == nullptr) {
        release_handle(handle);
        return nullptr;
    }
    auto* found = reinterpret_cast<PyTypeObject*>(type);
    if (!has_handle_layout(found)) {
        // The message is built before the type reference is dropped, because tp_name belongs to
        // the type.
        PyErr_Format(PyExc_TypeError, "%U.%U must be a handle type of the sibling packages, not '%.200s'", *Module,
                     *Name, found->tp_name);
        Py_DECREF(type);
        release_handle(handle);
        return nullptr;
    }
    // No release is needed if this returns null, as wrap_handle has then freed the handle itself;
    // a second release here would free it twice.
    PyObject* object = wrap_handle(handle, found);
    Py_DECREF(type);
    return object;
}

// Only the exact reflection type qualifies: its layout is the one known here.
template <PyObject** Name>
int reflection_handle_from_python(PyObject* object, void* out, const char* type_name) {
    // Follows the convention of an "O&" argument converter: 1 on success, 0 with an error set. The
    // handle written is borrowed from the object, so the caller must keep the object alive while
    // using it. The type is imported first, so even None fails if the import does.
    PyObject* type = import_type(names::pkg_pymirror, *Name);
    if (type == nullptr) return 0;
    auto* handle = static_cast<ManagedHandle*>(out);
    int converted = 1;
    if (object == Py_None) {
        *handle = nullptr;
    } else if (Py_TYPE(object) == reinterpret_cast<PyTypeObject*>(type)) {
        *handle = handle_field(object);
    } else {
        PyErr_Format(PyExc_TypeError, "can't build %s value from '%s'", type_name, Py_TYPE(object)->tp_name);
        converted = 0;
    }
    Py_DECREF(type);
    return converted;
}

#define TLX_GET_TYPE {"get_type", guarded<wrapper_get_type>, METH_NOARGS, nullptr}
#define TLX_VALUE_GET_TYPE {"get_type", guarded<value_wrapper_get_type>, METH_NOARGS, nullptr}
#define TLX_ASSERTTP {"_tlxsc2p_asserttp", asserttp_true, METH_CLASS | METH_NOARGS, nullptr}
#define TLX_CAST_FROM {"_cast_from", cast_from_unsupported, METH_O, nullptr}
// return_self is overloaded, and the cast selects the two-parameter form that a method table entry
// needs.
#define TLX_ENTER {"__enter__", static_cast<PyObject* (*)(PyObject*, PyObject*)>(return_self), METH_NOARGS, nullptr}
#define TLX_EXIT {"__exit__", guarded<disposable_exit>, METH_VARARGS, nullptr}
// The function behind this row ignores both of its parameters, so it serves equally as a static
// method, where self is null, and as the instance method _cast_from.
#define TLX_STATIC_CAST(name) {name, cast_from_unsupported, METH_STATIC | METH_O, nullptr}
#define TLX_IS_ASSIGNABLE {"_is_assignable", is_assignable_false, METH_STATIC | METH_O, nullptr}
#define TLX_END {nullptr, nullptr, 0, nullptr}

}  // namespace

void wrapper_dealloc(PyObject* self) { release_and_free<free_instance>(self); }
void value_wrapper_dealloc(PyObject* self) { release_and_free<free_value_instance>(self); }

// Takes the handle separately from self, for objects that do not keep it in a WrapperObject; self
// then serves just for the identity test.
PyObject* richcompare_handle(PyObject* self, ManagedHandle handle, PyObject* other, int op) {
    return compare_handle<object_equals>(self, handle, other, op);
}

PyObject* wrapper_richcompare(PyObject* self, PyObject* other, int op) {
    return richcompare_handle(self, handle_of(self), other, op);
}

PyObject* value_wrapper_richcompare(PyObject* self, PyObject* other, int op) {
    return compare_handle<value_equals>(self, handle_of(self), other, op);
}

Py_hash_t hash_of_handle(ManagedHandle handle) { return hash_of<object_hash>(handle); }
Py_hash_t wrapper_hash(PyObject* self) { return hash_of_handle(handle_of(self)); }
Py_hash_t value_wrapper_hash(PyObject* self) { return hash_of<value_hash>(handle_of(self)); }

// Unlike wrapper_repr, this does not set aside an error that is already pending, so callers should
// enter it with none: the fallback text would otherwise be lost to the old error.
PyObject* repr_of_handle(PyObject* self, ManagedHandle handle) { return text_of<object_to_string>(self, handle); }
PyObject* wrapper_repr(PyObject* self) { return repr_keeping_pending<object_to_string>(self); }
PyObject* value_wrapper_repr(PyObject* self) { return repr_keeping_pending<value_to_string>(self); }

PyObject* wrapper_get_type(PyObject* self, PyObject*) { return type_of<object_type>(self); }
PyObject* value_wrapper_get_type(PyObject* self, PyObject*) { return type_of<value_type>(self); }

// The module and type names are given as addresses of variables, read at the time of the call.
// This and the wrappers like it take over the handle, even on failure, and give None for a null
// one.
PyObject* wrap_pymirror_Type(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pymirror, &names::mirror_Type>(handle);
}
PyObject* wrap_pymirror_Object(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pymirror, &names::mirror_Object>(handle);
}
PyObject* wrap_pymirror_Enum(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pymirror, &names::mirror_Enum>(handle);
}
PyObject* wrap_pycanvas_Color(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pycanvas, &names::canvas_Color>(handle);
}
PyObject* wrap_pycanvas_PointF(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pycanvas, &names::canvas_PointF>(handle);
}
PyObject* wrap_pycanvas_Rectangle(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pycanvas, &names::canvas_Rectangle>(handle);
}
PyObject* wrap_pycanvas_RectangleF(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pycanvas, &names::canvas_RectangleF>(handle);
}
PyObject* wrap_pycanvas_Bitmap(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pycanvas, &names::canvas_Bitmap>(handle);
}
PyObject* wrap_pycanvas_Image(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pycanvas, &names::canvas_Image>(handle);
}
PyObject* wrap_pycanvas_Region(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pycanvas, &names::canvas_Region>(handle);
}
PyObject* wrap_drawing2d_GraphicsPath(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pycanvas_drawing2d, &names::canvas_GraphicsPath>(handle);
}
PyObject* wrap_drawing2d_Matrix(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pycanvas_drawing2d, &names::canvas_Matrix>(handle);
}

PyObject* pycanvas_RotateFlipType_enum_from_int(int32_t value) {
    PyObject* type = import_type(names::pkg_pycanvas, names::canvas_RotateFlipType);
    if (type == nullptr) return nullptr;
    // The format "i" makes a call with one integer argument, as in type(3). If the type rejects
    // the value, its error is passed on as null.
    PyObject* member = PyObject_CallFunction(type, "i", static_cast<int>(value));
    Py_DECREF(type);
    return member;
}

int pycanvas_GraphicsUnit_from_python(PyObject* object, void* value) {
    PyObject* type = import_type(names::pkg_pycanvas, names::canvas_GraphicsUnit);
    if (type == nullptr) return 0;
    // Instances of subclasses are accepted here, but plain integers and None are not: passing 2
    // raises the TypeError below. The test is done while the type reference is still held.
    const bool instance = PyObject_TypeCheck(object, reinterpret_cast<PyTypeObject*>(type));
    Py_DECREF(type);
    if (!instance) {
        PyErr_Format(PyExc_TypeError, "can't build GraphicsUnit value from '%s'", Py_TYPE(object)->tp_name);
        return 0;
    }
    long read = 0;
    // The value goes through a long checked by read_long32 before it is narrowed; on failure the
    // caller's output is left unwritten.
    if (!read_long32(object, &read)) return 0;
    *static_cast<int32_t*>(value) = static_cast<int32_t>(read);
    return 1;
}

PyObject* wrap_imaging_ColorMap(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pycanvas_imaging, &names::canvas_ColorMap>(handle);
}
PyObject* wrap_pycanvas_Brush(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pycanvas, &names::canvas_Brush>(handle);
}
PyObject* wrap_pycanvas_Font(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pycanvas, &names::canvas_Font>(handle);
}
PyObject* wrap_pycanvas_Pen(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pycanvas, &names::canvas_Pen>(handle);
}
PyObject* wrap_pycanvas_StringFormat(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pycanvas, &names::canvas_StringFormat>(handle);
}
PyObject* wrap_drawing2d_ColorBlend(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pycanvas_drawing2d, &names::canvas_ColorBlend>(handle);
}
PyObject* wrap_imaging_ColorMatrix(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pycanvas_imaging, &names::canvas_ColorMatrix>(handle);
}
PyObject* wrap_imaging_ImageAttributes(ManagedHandle handle) {
    return wrap_sibling<&names::pkg_pycanvas_imaging, &names::canvas_ImageAttributes>(handle);
}

PyObject* build_pymirror_Object(ManagedHandle handle) { return wrap_pymirror_Object(handle); }

int pymirror_Object_from_python(PyObject* object, void* handle) {
    return reflection_handle_from_python<&names::mirror_Object>(object, handle, "Object");
}

int pymirror_Type_from_python(PyObject* object, void* handle) {
    return reflection_handle_from_python<&names::mirror_Type>(object, handle, "Type");
}

PyObject* asserttp_true(PyObject*, PyObject*) { Py_RETURN_TRUE; }

// A method must return a new reference, hence the increment before handing back self.
PyObject* return_self(PyObject* self) {
    Py_INCREF(self);
    return self;
}

PyObject* return_self(PyObject* self, PyObject*) { return return_self(self); }

PyObject* is_assignable_false(PyObject*, PyObject*) { Py_RETURN_FALSE; }

// Every failed cast gives the same answer, made by the object-lifetime package.
PyObject* cast_from_unsupported(PyObject*, PyObject*) { return heap_cast_result(0, nullptr); }

// As a tp_init this makes construction from Python fail, while wrap_handle can still create
// instances because it calls tp_new directly and never runs tp_init.
int init_without_constructor(PyObject*, PyObject*, PyObject*) {
    PyErr_SetString(PyExc_TypeError, "type has no available constructor");
    return -1;
}

// Disposes the managed object but leaves the handle in the wrapper; the handle itself is released
// at deallocation. The exception arguments are ignored, and returning None lets an exception from
// the with block propagate.
PyObject* disposable_exit(PyObject* self, PyObject*) {
    dispose_object(handle_of(self));
    if (PyErr_Occurred() != nullptr) return nullptr;
    Py_RETURN_NONE;
}

// These tables need static lifetime, since the method descriptors Python creates from them keep
// pointing at the rows. The closing all-null row marks the end of each.
PyMethodDef reference_wrapper_methods[] = {TLX_GET_TYPE, TLX_ASSERTTP, TLX_CAST_FROM, TLX_END};
PyMethodDef disposable_wrapper_methods[] = {TLX_GET_TYPE, TLX_ASSERTTP, TLX_CAST_FROM, TLX_ENTER, TLX_EXIT, TLX_END};
PyMethodDef iterator_wrapper_methods[] = {TLX_GET_TYPE, TLX_ASSERTTP, TLX_CAST_FROM, TLX_ENTER, TLX_END};
// Has its own get_type row because a value handle is asked for its type through value_type, not
// object_type.
PyMethodDef value_wrapper_methods[] = {TLX_VALUE_GET_TYPE, TLX_ASSERTTP, TLX_CAST_FROM, TLX_END};
PyMethodDef static_class_methods[] = {TLX_GET_TYPE,          TLX_ASSERTTP,          TLX_CAST_FROM,
                                      TLX_STATIC_CAST("_cast_to"), TLX_STATIC_CAST("_cast_as"), TLX_IS_ASSIGNABLE,
                                      TLX_END};

}  // namespace tlx
