// The handle-owning types of the sibling packages, the failed-cast marker, and the
// object-lifetime capsule of tellurix.pyheap.
#include <cstring>

#include "siblings.h"

namespace tlx::siblings {
namespace {

const char* const kCapsuleName = "tellurix.pyheap._C_APIF";
const char* const kHandleTypeMark = "_tlxsc2p_handle_type";

// One entry per type; the module attribute is the last part of the dotted name, which
// also gives the type's __module__.
struct HandleTypeSpec {
    const char* name;
    const char* base;  // attribute name of an earlier entry, or null for object
    bool drawing;      // drawing types answer the extra-bind class methods
};

const HandleTypeSpec kHandleTypes[] = {
    {"tellurix.pymirror.Type", nullptr, false},
    {"tellurix.pymirror.Object", nullptr, false},
    {"tellurix.pymirror.Enum", nullptr, false},
    {"tellurix.pycanvas.Color", nullptr, true},
    {"tellurix.pycanvas.PointF", nullptr, true},
    {"tellurix.pycanvas.Rectangle", nullptr, true},
    {"tellurix.pycanvas.RectangleF", nullptr, true},
    {"tellurix.pycanvas.Region", nullptr, true},
    {"tellurix.pycanvas.Pen", nullptr, true},
    {"tellurix.pycanvas.Brush", nullptr, true},
    {"tellurix.pycanvas.Font", nullptr, true},
    {"tellurix.pycanvas.StringFormat", nullptr, true},
    {"tellurix.pycanvas.Image", nullptr, true},
    {"tellurix.pycanvas.Bitmap", "Image", true},
    {"tellurix.pycanvas.drawing2d.GraphicsPath", nullptr, true},
    {"tellurix.pycanvas.drawing2d.Matrix", nullptr, true},
    {"tellurix.pycanvas.drawing2d.ColorBlend", nullptr, true},
    {"tellurix.pycanvas.imaging.ColorMap", nullptr, true},
    {"tellurix.pycanvas.imaging.ColorMatrix", nullptr, true},
    {"tellurix.pycanvas.imaging.ImageAttributes", nullptr, true},
};
constexpr size_t kHandleTypeCount = sizeof kHandleTypes / sizeof kHandleTypes[0];

PyTypeObject handle_types[kHandleTypeCount]{};
PyTypeObject holder_type{};
PyTypeObject cast_failed_type{};
PyNumberMethods cast_failed_number{};

// Process-wide, like the capsule that returns it; never released.
PyObject* cast_failed = nullptr;
void* heap_api[4] = {};

const char* attribute_name(const char* dotted) {
    const char* dot = std::strrchr(dotted, '.');
    return dot != nullptr ? dot + 1 : dotted;
}

// ---- handle objects ----

// Makes an empty object, handle null: the arguments are ignored, and may be a null
// tuple, which is how tellurix.psd makes an object before it stores a handle in it.
PyObject* handle_new(PyTypeObject* type, PyObject*, PyObject*) { return type->tp_alloc(type, 0); }

void handle_dealloc(PyObject* self) {
    auto* object = reinterpret_cast<HandleObject*>(self);
    void* handle = object->handle;
    object->handle = nullptr;
    release_handle(handle, reinterpret_cast<PyObject*>(Py_TYPE(self)));
    Py_TYPE(self)->tp_free(self);
}

PyObject* new_holder(void* handle) {
    PyObject* holder = holder_type.tp_alloc(&holder_type, 0);
    if (holder != nullptr) reinterpret_cast<HandleObject*>(holder)->handle = handle;
    return holder;
}

// No engine member hands out the handle of a drawing type's extra binding, so the
// holder is empty; tellurix.psd reports an empty holder as such.
PyObject* drawing_type_extra_holder(PyObject*, PyObject*) { return new_holder(nullptr); }

PyMethodDef drawing_type_methods[] = {
    {"_tlxsc2p_gettpextrabind", drawing_type_extra_holder, METH_CLASS | METH_NOARGS,
     "The holder of this type's extra binding (empty in this release)."},
    {"_tlxsc2p_gettpextratie", drawing_type_extra_holder, METH_CLASS | METH_NOARGS,
     "The holder of this type's extra tie (empty in this release)."},
    {nullptr, nullptr, 0, nullptr},
};

bool ready_handle_type(size_t index) {
    const HandleTypeSpec& spec = kHandleTypes[index];
    PyTypeObject& type = handle_types[index];
    init_static_type(type, spec.name, sizeof(HandleObject));
    type.tp_flags |= Py_TPFLAGS_BASETYPE;
    type.tp_doc = "A managed object; the instance owns its handle.";
    type.tp_new = handle_new;
    type.tp_dealloc = handle_dealloc;
    if (spec.drawing) type.tp_methods = drawing_type_methods;
    for (size_t earlier = 0; spec.base != nullptr && earlier < index; ++earlier) {
        if (std::strcmp(attribute_name(kHandleTypes[earlier].name), spec.base) == 0)
            type.tp_base = &handle_types[earlier];
    }
    if (PyType_Ready(&type) != 0) return false;
    // The mark tellurix.psd looks for before it stores a handle into an instance: in the
    // dictionary of a static type, which Python code cannot change.
    if (PyDict_SetItemString(type.tp_dict, kHandleTypeMark, Py_True) != 0) return false;
    PyType_Modified(&type);
    return true;
}

bool ready_holder_type() {
    init_static_type(holder_type, "tellurix.pyheap.HandleHolder", sizeof(HandleObject));
    holder_type.tp_doc = "Owns one managed handle and releases it when it goes. Made by tellurix.psd only.";
    holder_type.tp_dealloc = handle_dealloc;
    return PyType_Ready(&holder_type) == 0;
}

// ---- the failed-cast marker ----

PyObject* cast_failed_repr(PyObject*) { return PyUnicode_FromString("tellurix.pyheap.CAST_FAILED"); }

int cast_failed_bool(PyObject*) { return 0; }

bool ready_cast_failed() {
    if (cast_failed != nullptr) return true;
    init_static_type(cast_failed_type, "tellurix.pyheap._CastFailedType", sizeof(PyObject));
    cast_failed_type.tp_doc = "The type of CAST_FAILED, the result of every cast that did not succeed.";
    cast_failed_type.tp_repr = cast_failed_repr;
    cast_failed_number.nb_bool = cast_failed_bool;
    cast_failed_type.tp_as_number = &cast_failed_number;
    if (PyType_Ready(&cast_failed_type) < 0) return false;
    cast_failed = cast_failed_type.tp_alloc(&cast_failed_type, 0);
    return cast_failed != nullptr;
}

// ---- capsule entries ----

// 0: the result of a cast method; status 0 is a failed cast. `object` is borrowed.
PyObject* heap_cast_result(int32_t status, PyObject* object) {
    PyObject* result = status == 0 ? cast_failed : object != nullptr ? object : Py_None;
    Py_INCREF(result);
    return result;
}

// 2: a new holder that owns the handle; on failure the handle stays the caller's.
PyObject* heap_new_handle_holder(void* handle) { return new_holder(handle); }

// 3: whether the object is a holder (the type is final, so the exact type decides).
int heap_is_handle_holder(PyObject* object) { return object != nullptr && Py_TYPE(object) == &holder_type; }

template <typename Fn>
void* entry(Fn fn) {
    return reinterpret_cast<void*>(fn);
}

PyObject* new_capsule() {
    heap_api[0] = entry(&heap_cast_result);
    heap_api[1] = nullptr;  // not used by this family
    heap_api[2] = entry(&heap_new_handle_holder);
    heap_api[3] = entry(&heap_is_handle_holder);
    return PyCapsule_New(heap_api, kCapsuleName, nullptr);
}

bool add_static_type(PyObject* module, const char* name, PyTypeObject& type) {
    Py_INCREF(&type);
    return add_owned(module, name, reinterpret_cast<PyObject*>(&type));
}

}  // namespace

void init_static_type(PyTypeObject& type, const char* name, Py_ssize_t basic_size) {
    reinterpret_cast<PyObject*>(&type)->ob_refcnt = 1;
    type.tp_name = name;
    type.tp_basicsize = basic_size;
    type.tp_flags = Py_TPFLAGS_DEFAULT;
}

bool add_handle_types(PyObject* module) {
    for (size_t i = 0; i < kHandleTypeCount; ++i) {
        const bool ready = (handle_types[i].tp_flags & Py_TPFLAGS_READY) || ready_handle_type(i);
        if (!ready || !add_static_type(module, attribute_name(kHandleTypes[i].name), handle_types[i])) return false;
    }
    if (!(holder_type.tp_flags & Py_TPFLAGS_READY) && !ready_holder_type()) return false;
    if (!add_static_type(module, "HandleHolder", holder_type) || !ready_cast_failed()) return false;
    Py_INCREF(cast_failed);
    return add_owned(module, "CAST_FAILED", cast_failed) && add_owned(module, "_C_APIF", new_capsule());
}

}  // namespace tlx::siblings
