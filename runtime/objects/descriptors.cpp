/*
 * Implements three Python types: a descriptor for fields read without an instance, a descriptor
 * for a method that has both a static and an instance form, and a four-part version value. The
 * new_ functions create the objects; attribute lookup then enters through the tp_descr_get slots,
 * which either call a C getter or hand out a callable. Both descriptors own a reference to their
 * owner type and take part in garbage collection, while the PyGetSetDef and PyMethodDef records
 * they point to are borrowed and must outlive them. Versions compare and hash by their four
 * numbers alone, never by their text.
 */
#include "descriptors.h"

#include <cstddef>

#include "static_type.h"

namespace tlx {
namespace {

// ---- _FieldDescrType ----

int field_descr_traverse(PyObject* self, visitproc visit, void* arg) {
    // A descriptor stored in its owner's dictionary forms a cycle, type to descriptor and back;
    // the collector can only break it if this reference is reported.
    Py_VISIT(reinterpret_cast<FieldDescrObject*>(self)->owner);
    return 0;
}

int field_descr_clear(PyObject* self) {
    Py_CLEAR(reinterpret_cast<FieldDescrObject*>(self)->owner);
    return 0;
}

void field_descr_dealloc(PyObject* self) {
    // Untracking comes first, so that a collection set off while the references are dropped cannot
    // traverse a half-destroyed object.
    PyObject_GC_UnTrack(self);
    field_descr_clear(self);
    Py_TYPE(self)->tp_free(self);
}

// Reading through an instance or through the class gives the same result, since the instance only
// serves to find a type when no owner is passed. With neither, the owner falls back to None, which
// fails the type check and raises the TypeError.
PyObject* field_descr_get(PyObject* self, PyObject* instance, PyObject* owner_argument) {
    auto* descr = reinterpret_cast<FieldDescrObject*>(self);
    // d.__get__(obj) passes no owner: the instance's type stands for it.
    PyObject* owner = owner_argument != nullptr && owner_argument != Py_None
                          ? owner_argument
                          : (instance != nullptr ? reinterpret_cast<PyObject*>(Py_TYPE(instance)) : Py_None);
    if (!PyType_Check(owner)) {
        PyErr_Format(PyExc_TypeError, "descriptor '%s' needs a type, not '%s', as arg 2", descr->member->name,
                     Py_TYPE(owner)->tp_name);
        return nullptr;
    }
    // The getter runs with a null self, so a PyGetSetDef used here must work from its closure or
    // from static state and never touch self.
    return descr->member->get(nullptr, descr->member->closure);
}

PyObject* field_descr_repr(PyObject* self) {
    auto* descr = reinterpret_cast<FieldDescrObject*>(self);
    return PyUnicode_FromFormat("<attribute '%s' of '%s' objects>", descr->member->name,
                                reinterpret_cast<PyTypeObject*>(descr->owner)->tp_name);
}

// Lets __doc__ be None for both a null and an empty C string; otherwise the result is a new str.
// Shared by both descriptor types.
PyObject* doc_or_none(const char* doc) {
    if (doc == nullptr || doc[0] == '\0') Py_RETURN_NONE;
    return PyUnicode_FromString(doc);
}

PyObject* field_descr_doc(PyObject* self, void*) {
    return doc_or_none(reinterpret_cast<FieldDescrObject*>(self)->member->doc);
}

PyGetSetDef field_descr_getset[] = {
    {const_cast<char*>("__doc__"), field_descr_doc, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- _MixMethodDescrType ----

int mix_method_descr_traverse(PyObject* self, visitproc visit, void* arg) {
    auto* descr = reinterpret_cast<MixMethodDescrObject*>(self);
    // Both owned references are reported here and dropped in mix_method_descr_clear; an object
    // field added to the struct has to go into both functions.
    Py_VISIT(descr->owner);
    Py_VISIT(descr->static_method);
    return 0;
}

int mix_method_descr_clear(PyObject* self) {
    auto* descr = reinterpret_cast<MixMethodDescrObject*>(self);
    Py_CLEAR(descr->owner);
    Py_CLEAR(descr->static_method);
    return 0;
}

void mix_method_descr_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    mix_method_descr_clear(self);
    Py_TYPE(self)->tp_free(self);
}

// Picks the form by how the attribute is reached: an instance gets a new callable of the instance
// form bound to it, a class gets the one static function made with the descriptor. An instance
// given as None counts as class access.
PyObject* mix_method_descr_get(PyObject* self, PyObject* instance, PyObject* owner_argument) {
    auto* descr = reinterpret_cast<MixMethodDescrObject*>(self);
    auto* owner = reinterpret_cast<PyTypeObject*>(descr->owner);
    if (instance != nullptr && instance != Py_None) {
        // The instance becomes the self of a C function, so its type is checked before binding.
        // Instances of subclasses of the owner pass.
        if (!PyObject_TypeCheck(instance, owner)) {
            PyErr_Format(PyExc_TypeError, "descriptor '%s' for '%.100s' objects doesn't apply to a '%.100s' object",
                         descr->instance_method->ml_name, owner->tp_name, Py_TYPE(instance)->tp_name);
            return nullptr;
        }
        auto* method = const_cast<PyMethodDef*>(descr->instance_method);
#if PY_VERSION_HEX >= 0x03090000
        // The last argument is the defining class, which is needed only for METH_METHOD functions;
        // as it is null here, an instance method must not carry that flag. The new callable holds
        // its own reference to the instance but only points to the method record.
        return PyCMethod_New(method, instance, nullptr, nullptr);
#else
        return PyCFunction_NewEx(method, instance, nullptr);
#endif
    }
    // Class access needs a real type as owner. A null owner is shown as None in the message,
    // because Py_TYPE cannot be taken of a null pointer.
    if (owner_argument == nullptr || !PyType_Check(owner_argument)) {
        PyObject* shown = owner_argument != nullptr ? owner_argument : Py_None;
        PyErr_Format(PyExc_TypeError, "descriptor '%s' needs a type, not '%s', as arg 2", descr->instance_method->ml_name,
                     Py_TYPE(shown)->tp_name);
        return nullptr;
    }
    // The descriptor keeps its own reference, so the caller must be given a new one.
    Py_INCREF(descr->static_method);
    return descr->static_method;
}

PyObject* mix_method_descr_repr(PyObject* self) {
    auto* descr = reinterpret_cast<MixMethodDescrObject*>(self);
    return PyUnicode_FromFormat("<method '%s' of '%s' objects>", descr->instance_method->ml_name,
                                reinterpret_cast<PyTypeObject*>(descr->owner)->tp_name);
}

PyObject* mix_method_descr_doc(PyObject* self, void*) {
    return doc_or_none(reinterpret_cast<MixMethodDescrObject*>(self)->instance_method->ml_doc);
}

PyGetSetDef mix_method_descr_getset[] = {
    {const_cast<char*>("__doc__"), mix_method_descr_doc, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- _ModuleVersionType ----

ModuleVersionObject* as_version(PyObject* self) { return reinterpret_cast<ModuleVersionObject*>(self); }

// Py_CLEAR accepts a null view, which is what new_module_version leaves behind when the text
// cannot be created.
void module_version_dealloc(PyObject* self) {
    Py_CLEAR(as_version(self)->view);
    Py_TYPE(self)->tp_free(self);
}

PyObject* module_version_str(PyObject* self) {
    Py_INCREF(as_version(self)->view);
    return as_version(self)->view;
}

PyObject* module_version_repr(PyObject* self) {
    return PyUnicode_FromFormat("<%s: %U>", Py_TYPE(self)->tp_name, as_version(self)->view);
}

// FNV-1a over the sixteen bytes of the four parts. Bytes are taken by shifting, lowest first, so
// the value does not depend on the machine's byte order. The view is left out because comparison
// ignores it too, and equal versions must have equal hashes.
Py_hash_t module_version_hash(PyObject* self) {
    const ModuleVersionObject* version = as_version(self);
    const int32_t parts[] = {version->major, version->minor, version->patch, version->sub};
    uint32_t hash = 2166136261u;
    for (int32_t part : parts) {
        const auto bits = static_cast<uint32_t>(part);
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (bits >> shift) & 0xFFu;
            hash *= 16777619u;
        }
    }
    // The cast through int32_t keeps the value the same whether Py_hash_t has 32 or 64 bits:
    // 0xFFFFFFFE becomes -2, not 4294967294. 0xFFFFFFFF becomes -1 and is then moved to -2 as
    // well.
    const auto result = static_cast<Py_hash_t>(static_cast<int32_t>(hash));
    return result == -1 ? -2 : result;  // -1 is the error value of tp_hash
}

int compare_parts(const ModuleVersionObject* a, const ModuleVersionObject* b) {
    const int32_t left[] = {a->major, a->minor, a->patch, a->sub};
    const int32_t right[] = {b->major, b->minor, b->patch, b->sub};
    for (int i = 0; i < 4; ++i) {
        if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

PyObject* module_version_richcompare(PyObject* a, PyObject* b, int op) {
    // NotImplemented lets Python try the other operand; if that declines too, == and != fall back
    // to identity and the ordering operators raise a TypeError.
    if (Py_TYPE(a) != &ModuleVersionType || Py_TYPE(b) != &ModuleVersionType) Py_RETURN_NOTIMPLEMENTED;
    const int order = compare_parts(as_version(a), as_version(b));
    bool answer = false;
    switch (op) {
        case Py_LT: answer = order == -1; break;
        case Py_LE: answer = order != 1; break;
        case Py_EQ: answer = order == 0; break;
        case Py_NE: answer = order != 0; break;
        case Py_GT: answer = order == 1; break;
        case Py_GE: answer = order != -1; break;
        default: Py_RETURN_NOTIMPLEMENTED;
    }
    return PyBool_FromLong(answer);
}

// The member pointer is a template argument, so each part gets its own plain getter function and
// the closure stays unused.
template <int32_t ModuleVersionObject::*Part>
PyObject* version_part(PyObject* self, void*) {
    return PyLong_FromLong(as_version(self)->*Part);
}

PyObject* version_view(PyObject* self, void*) { return module_version_str(self); }

PyGetSetDef module_version_getset[] = {
    {const_cast<char*>("major"), version_part<&ModuleVersionObject::major>, nullptr, nullptr, nullptr},
    {const_cast<char*>("minor"), version_part<&ModuleVersionObject::minor>, nullptr, nullptr, nullptr},
    {const_cast<char*>("patch"), version_part<&ModuleVersionObject::patch>, nullptr, nullptr, nullptr},
    {const_cast<char*>("sub"), version_part<&ModuleVersionObject::sub>, nullptr, nullptr, nullptr},
    {const_cast<char*>("view"), version_view, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// No tp_descr_set is assigned here: without one this is a non-data descriptor, and an entry of the
// same name in an instance's dictionary wins over it.
PyTypeObject FieldDescrType = [] {
    PyTypeObject type = static_type("tellurix.psd._FieldDescrType", sizeof(FieldDescrObject),
                                  Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC);
    type.tp_dealloc = field_descr_dealloc;
    type.tp_repr = field_descr_repr;
    type.tp_traverse = field_descr_traverse;
    type.tp_clear = field_descr_clear;
    type.tp_getset = field_descr_getset;
    type.tp_descr_get = field_descr_get;
    return type;
}();

PyTypeObject MixMethodDescrType = [] {
    PyTypeObject type = static_type("tellurix.psd._MixMethodDescrType", sizeof(MixMethodDescrObject),
                                  Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC);
    type.tp_dealloc = mix_method_descr_dealloc;
    type.tp_repr = mix_method_descr_repr;
    type.tp_traverse = mix_method_descr_traverse;
    type.tp_clear = mix_method_descr_clear;
    type.tp_getset = mix_method_descr_getset;
    type.tp_descr_get = mix_method_descr_get;
    return type;
}();

// Left out of garbage collection, as its only reference is to a str, which cannot lead back to the
// version.
PyTypeObject ModuleVersionType = [] {
    PyTypeObject type = static_type("tellurix.psd._ModuleVersionType", sizeof(ModuleVersionObject), Py_TPFLAGS_DEFAULT);
    type.tp_dealloc = module_version_dealloc;
    type.tp_repr = module_version_repr;
    type.tp_str = module_version_str;
    type.tp_hash = module_version_hash;
    type.tp_richcompare = module_version_richcompare;
    type.tp_getset = module_version_getset;
    return type;
}();

// The memory from PyObject_GC_New has uninitialized fields, so both are set before tracking lets
// the collector visit the object. The member record is stored as a pointer, not copied.
PyObject* new_field_descr(PyTypeObject* owner, const PyGetSetDef* member) {
    auto* descr = PyObject_GC_New(FieldDescrObject, &FieldDescrType);
    if (descr == nullptr) return nullptr;
    Py_INCREF(owner);
    descr->owner = reinterpret_cast<PyObject*>(owner);
    descr->member = member;
    PyObject_GC_Track(descr);
    return reinterpret_cast<PyObject*>(descr);
}

// The static function is created first, so a failure there leaves no half-filled descriptor to
// destroy; if the descriptor's allocation fails, the function is released by hand. It is made with
// a null self, as no instance belongs to it.
PyObject* new_mix_method_descr(PyTypeObject* owner, PyMethodDef* static_method, const PyMethodDef* instance_method) {
    PyObject* function = PyCFunction_NewEx(static_method, nullptr, nullptr);
    if (function == nullptr) return nullptr;
    auto* descr = PyObject_GC_New(MixMethodDescrObject, &MixMethodDescrType);
    if (descr == nullptr) {
        Py_DECREF(function);
        return nullptr;
    }
    Py_INCREF(owner);
    descr->owner = reinterpret_cast<PyObject*>(owner);
    descr->static_method = function;
    descr->instance_method = instance_method;
    PyObject_GC_Track(descr);
    return reinterpret_cast<PyObject*>(descr);
}

PyObject* new_module_version(int32_t major, int32_t minor, int32_t patch, int32_t sub, const char* view) {
    auto* version = PyObject_New(ModuleVersionObject, &ModuleVersionType);
    if (version == nullptr) return nullptr;
    version->major = major;
    version->minor = minor;
    version->patch = patch;
    version->sub = sub;
    version->view = PyUnicode_FromString(view);
    // By now the view field holds null rather than leftover memory, so dropping the version here
    // can safely run its deallocator.
    if (version->view == nullptr) {
        Py_DECREF(version);
        return nullptr;
    }
    return reinterpret_cast<PyObject*>(version);
}

}  // namespace tlx
