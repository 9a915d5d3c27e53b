// _ModuleVersionType: the version records of the sibling packages. Its layout is the one
// tellurix.psd reads directly: the object header, four int32 parts, then the str view.
#include "siblings.h"

namespace tlx::siblings {
namespace {

// The family's release, carried by every sibling package.
constexpr int32_t kVersion[4] = {25, 8, 1, 0};
// Written by hand beside the numbers: nothing derives this text from kVersion, so a release change
// has to edit both. The same goes for the threshold pair below.
constexpr const char* kVersionView = "25.8.1.0";
constexpr int32_t kThreshold[4] = {22, 6, 0, 0};
constexpr const char* kThresholdView = "22.6.0.0";

// The order and width of these fields are a contract with the direct reader, so a new field can
// only go after view.
struct VersionObject {
    PyObject_HEAD
    int32_t major;
    int32_t minor;
    int32_t patch;
    int32_t sub;
    PyObject* view;  // str, owned
};

PyTypeObject version_type{};

VersionObject* as_version(PyObject* object) { return reinterpret_cast<VersionObject*>(object); }

// Takes its own reference to view, so the caller keeps and later drops the one it holds. The array
// reference parameter makes the compiler reject anything but exactly four parts.
PyObject* make_version(const int32_t (&parts)[4], PyObject* view) {
    PyObject* object = version_type.tp_alloc(&version_type, 0);
    if (object == nullptr) return nullptr;
    VersionObject* version = as_version(object);
    version->major = parts[0];
    version->minor = parts[1];
    version->patch = parts[2];
    version->sub = parts[3];
    Py_INCREF(view);
    version->view = view;
    return object;
}

// The type argument can be ignored because the type lacks Py_TPFLAGS_BASETYPE: Python code cannot
// subclass it, so an instance is exactly version_type.
PyObject* version_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    static char* keywords[] = {c_name("major"), c_name("minor"), c_name("patch"), c_name("sub"), c_name("view"),
                               nullptr};
    int parts[4];
    PyObject* view;  // borrowed from the arguments
    // All five arguments are required. A number outside the C int range raises OverflowError, and
    // view must be a str. The text is not compared with the numbers: (1, 2, 3, 4, "x") is accepted
    // and prints as x.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "iiiiU:ModuleVersion", keywords, &parts[0], &parts[1],
                                     &parts[2], &parts[3], &view))
        return nullptr;
    const int32_t checked[4] = {parts[0], parts[1], parts[2], parts[3]};
    return make_version(checked, view);
}

void version_dealloc(PyObject* self) {
    Py_CLEAR(as_version(self)->view);
    Py_TYPE(self)->tp_free(self);
}

// Serves both str() and the view attribute; the caller gets a new reference.
PyObject* version_str(PyObject* self) {
    PyObject* view = as_version(self)->view;
    Py_INCREF(view);
    return view;
}

PyObject* version_repr(PyObject* self) {
    return PyUnicode_FromFormat("<%s: %U>", Py_TYPE(self)->tp_name, as_version(self)->view);
}

int compare_parts(const VersionObject* a, const VersionObject* b) {
    const int32_t left[4] = {a->major, a->minor, a->patch, a->sub};
    const int32_t right[4] = {b->major, b->minor, b->patch, b->sub};
    for (int i = 0; i < 4; ++i) {
        if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

PyObject* version_richcompare(PyObject* a, PyObject* b, int op) {
    // For any other operand Python then tries the reflected comparison; against a plain tuple, ==
    // ends as False and < raises TypeError.
    if (Py_TYPE(a) != &version_type || Py_TYPE(b) != &version_type) Py_RETURN_NOTIMPLEMENTED;
    const int order = compare_parts(as_version(a), as_version(b));
    bool result = false;
    switch (op) {
        case Py_LT: result = order < 0; break;
        case Py_LE: result = order <= 0; break;
        case Py_EQ: result = order == 0; break;
        case Py_NE: result = order != 0; break;
        case Py_GT: result = order > 0; break;
        case Py_GE: result = order >= 0; break;
        default: Py_RETURN_NOTIMPLEMENTED;
    }
    return PyBool_FromLong(result ? 1 : 0);
}

// FNV-1a over the 16 bytes of the parts, each part lowest byte first; the view is not
// hashed, so that equal versions hash alike.
Py_hash_t version_hash(PyObject* self) {
    const VersionObject* version = as_version(self);
    const int32_t parts[4] = {version->major, version->minor, version->patch, version->sub};
    uint32_t hash = 2166136261u;
    for (int32_t part : parts) {
        // Unsigned, so that the shifts below are plain bit shifts for a negative part too.
        const uint32_t bits = static_cast<uint32_t>(part);
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (bits >> shift) & 0xFFu;
            hash *= 16777619u;
        }
    }
    // Goes through int32_t, so a hash with the top bit set becomes negative, also where Py_hash_t
    // has 64 bits.
    const Py_hash_t result = static_cast<int32_t>(hash);
    return result == -1 ? -2 : result;  // -1 is the error value of tp_hash
}

// The member pointer is a template argument, so each part gets its own plain getter function and
// the closure stays unused.
template <int32_t VersionObject::*Part>
PyObject* get_part(PyObject* self, void*) {
    return PyLong_FromLong(as_version(self)->*Part);
}

PyObject* get_view(PyObject* self, void*) { return version_str(self); }

// The null setters make the attributes read-only, which keeps the hash of a version used as a
// dictionary key stable.
PyGetSetDef version_getset[] = {
    {c_name("major"), &get_part<&VersionObject::major>, nullptr, nullptr, nullptr},
    {c_name("minor"), &get_part<&VersionObject::minor>, nullptr, nullptr, nullptr},
    {c_name("patch"), &get_part<&VersionObject::patch>, nullptr, nullptr, nullptr},
    {c_name("sub"), &get_part<&VersionObject::sub>, nullptr, nullptr, nullptr},
    {c_name("view"), get_view, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

bool ready_version_type() {
    // The type outlives any one module object, so a repeated module initialisation must not reset
    // its reference count and flags while instances may exist.
    if (version_type.tp_flags & Py_TPFLAGS_READY) return true;
    init_static_type(version_type, "tellurix._siblings._ModuleVersionType", sizeof(VersionObject));
    version_type.tp_doc = "ModuleVersion(major, minor, patch, sub, view): a release of a sibling package.";
    version_type.tp_new = version_new;
    version_type.tp_dealloc = version_dealloc;
    version_type.tp_repr = version_repr;
    version_type.tp_str = version_str;
    version_type.tp_hash = version_hash;
    version_type.tp_richcompare = version_richcompare;
    version_type.tp_getset = version_getset;
    return PyType_Ready(&version_type) == 0;
}

bool add_release(PyObject* module, const char* name, const int32_t (&parts)[4], const char* view_text) {
    PyObject* view = PyUnicode_FromString(view_text);
    if (view == nullptr) return false;
    PyObject* version = make_version(parts, view);
    // make_version has taken its own reference by now; if it failed, this frees the text.
    Py_DECREF(view);
    return version != nullptr && add_owned(module, name, version);
}

}  // namespace

bool add_version_types(PyObject* module) {
    if (!ready_version_type()) return false;
    PyObject* type = reinterpret_cast<PyObject*>(&version_type);
    // add_owned consumes one reference per call, so each of the two names for this same type needs
    // its own.
    Py_INCREF(type);
    if (!add_owned(module, "_ModuleVersionType", type)) return false;
    Py_INCREF(type);
    if (!add_owned(module, "ModuleVersion", type)) return false;
    return add_release(module, "VERSION", kVersion, kVersionView) &&
           add_release(module, "_BACKWARD_COMPATIBILITY_THRESHOLD", kThreshold, kThresholdView);
}

}  // namespace tlx::siblings
