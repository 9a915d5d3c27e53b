/*
 * Imports the sibling packages and looks up types in them, reporting failures as Python
 * exceptions. A package is accepted when the version referenced here lies between its
 * compatibility threshold and its installed version, both ends included. The heap package passes
 * the same check before its capsule is opened, and three entries of that capsule are kept in
 * globals for the rest of the module. Type lookups import the module by name and then walk
 * attributes, with each result checked to be a type.
 */
#include "siblings.h"

#include <cstring>
#include <string>

#include "objects/descriptors.h"
#include "errors.h"

namespace tlx {

// Null until import_heap_capsule succeeds, so nothing may call through these pointers before that.
HeapCastResultFn heap_cast_result = nullptr;
HeapNewHandleHolderFn heap_new_handle_holder = nullptr;
HeapIsHandleHolderFn heap_is_handle_holder = nullptr;

namespace {

// Paired by index with the package array in import_sibling_packages, so both must keep the same
// order and length.
const ReferencedVersion kSiblingVersions[] = {{25, 8, 1, 0}, {25, 8, 1, 0}};  // pymirror, pycanvas
const ReferencedVersion kHeapVersion = {25, 8, 1, 0};
const char* const kHeapCapsule = "tellurix.pyheap._C_APIF";
// Holds one %U, so every format built on it takes the module name first, and once more if the rest
// of the text names the module again.
const char* const kPrefix = "Unable to import module dependencies. Cannot import the %U module. ";

int compare_versions(const ReferencedVersion& a, const ModuleVersionObject& b) {
    const int32_t left[] = {a.major, a.minor, a.patch, a.sub};
    const int32_t right[] = {b.major, b.minor, b.patch, b.sub};
    for (int i = 0; i < 4; ++i) {
        if (left[i] < right[i]) return -1;
        if (left[i] > right[i]) return 1;
    }
    return 0;
}

// A version attribute is read through the version layout, so only objects that
// have it are accepted: this module's own version type, or one of the same size
// and name from a sibling package, with a str view.
const ModuleVersionObject* as_version_record(PyObject* object) {
    // The result points into the object itself, so it is valid only while the caller holds its
    // reference. A null result sets no exception; the caller raises one.
    PyTypeObject* type = Py_TYPE(object);
    // tp_name may carry a module path: for "a.b._ModuleVersionType" only the part after the last
    // dot is compared.
    const char* dot = std::strrchr(type->tp_name, '.');
    const char* short_name = dot != nullptr ? dot + 1 : type->tp_name;
    const bool has_layout = type == &ModuleVersionType ||
                            (type->tp_basicsize == static_cast<Py_ssize_t>(sizeof(ModuleVersionObject)) &&
                             std::strcmp(short_name, "_ModuleVersionType") == 0);
    if (!has_layout) return nullptr;
    const auto* record = reinterpret_cast<const ModuleVersionObject*>(object);
    return record->view != nullptr && PyUnicode_Check(record->view) ? record : nullptr;
}

// Only raises: the caller still owns the object and releases it afterwards, since the message
// reads its type name.
void raise_not_a_version(PyObject* name, const char* attribute, PyObject* object) {
    std::string format = std::string(kPrefix) +
                         "The %U module found has a '%s' attribute that is not a module version object ('%.200s').";
    PyErr_Format(PyExc_ImportError, format.c_str(), name, name, attribute, Py_TYPE(object)->tp_name);
}

}  // namespace

int import_sibling_packages() {
    PyObject* const packages[] = {names::pkg_pymirror, names::pkg_pycanvas};
    for (size_t i = 0; i < 2; ++i) {
        // Stops at the first failure, leaving a package that was already imported in place.
        PyObject* module = import_versioned_module(packages[i], kSiblingVersions[i]);
        if (module == nullptr) return -1;
        Py_DECREF(module);  // the interpreter's module cache keeps the package
    }
    return 0;
}

PyObject* import_versioned_module(PyObject* name, const ReferencedVersion& referenced) {
    const std::string prefix = kPrefix;
    // Returns the named module itself even for a dotted name, not its top-level package.
    PyObject* module = PyImport_Import(name);
    if (module == nullptr) {
        raise_chained_error(PyExc_ImportError,
                            (prefix + "The module not found or errors occurred while initializing it.").c_str(), name);
        return nullptr;
    }

    PyObject* version = PyObject_GetAttr(module, names::VERSION);
    if (version == nullptr) {
        PyErr_Clear();  // replaced, not chained
        PyErr_Format(PyExc_ImportError,
                     (prefix + "The %U module found does not have 'VERSION' attribute to check version compatibility.")
                         .c_str(),
                     name, name);
        Py_DECREF(module);
        return nullptr;
    }
    const ModuleVersionObject* installed = as_version_record(version);
    if (installed == nullptr) {
        raise_not_a_version(name, "VERSION", version);
        Py_DECREF(version);
        Py_DECREF(module);
        return nullptr;
    }
    if (compare_versions(referenced, *installed) > 0) {
        PyErr_Format(PyExc_ImportError,
                     (prefix + "The %U module found has a version ('%U') that is lower than the referenced version of "
                               "that module ('%i.%i.%i.%i').")
                         .c_str(),
                     name, name, installed->view, referenced.major, referenced.minor, referenced.patch,
                     referenced.sub);
        Py_DECREF(version);
        Py_DECREF(module);
        return nullptr;
    }

    // A newer package may have dropped support for older callers, so the referenced version must
    // also reach this lower bound.
    PyObject* threshold = PyObject_GetAttr(module, names::BACKWARD_COMPATIBILITY_THRESHOLD);
    if (threshold == nullptr) {
        PyErr_Clear();
        PyErr_Format(PyExc_ImportError,
                     (prefix + "The %U module found does not have 'BACKWARD_COMPATIBILITY_THRESHOLD' attribute to check "
                               "version compatibility.")
                         .c_str(),
                     name, name);
        Py_DECREF(version);
        Py_DECREF(module);
        return nullptr;
    }
    const ModuleVersionObject* lowest = as_version_record(threshold);
    if (lowest == nullptr) {
        raise_not_a_version(name, "_BACKWARD_COMPATIBILITY_THRESHOLD", threshold);
    } else if (compare_versions(referenced, *lowest) < 0) {
        PyErr_Format(PyExc_ImportError,
                     (prefix + "The installed version of the module ('%U') is not compatible with the referenced "
                               "version of the module ('%i.%i.%i.%i'). The installed version of the module is not "
                               "compatible with the module versions < '%U'.")
                         .c_str(),
                     name, installed->view, referenced.major, referenced.minor, referenced.patch, referenced.sub,
                     lowest->view);
        // Null now marks either threshold failure, so both share the cleanup below. It is cleared
        // only after the message has read its view.
        lowest = nullptr;
    }
    // Released only here because installed and lowest point into these two objects.
    Py_DECREF(threshold);
    Py_DECREF(version);
    if (lowest == nullptr) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}

int import_heap_capsule() {
    PyObject* module = import_versioned_module(names::pkg_pyheap, kHeapVersion);
    if (module == nullptr) return -1;
    // The capsule is found by its full dotted path, which must also equal the name stored in it.
    auto* const* entries = static_cast<void* const*>(PyCapsule_Import(kHeapCapsule, 0));
    if (entries == nullptr) {
        Py_DECREF(module);
        raise_error(PyExc_ImportError, "can't import capsule '%s'", kHeapCapsule);
        return -1;
    }
    // The indices and signatures are a binary contract with the heap package: the casts check
    // nothing, and entry 1 is skipped.
    heap_cast_result = reinterpret_cast<HeapCastResultFn>(entries[0]);
    heap_new_handle_holder = reinterpret_cast<HeapNewHandleHolderFn>(entries[2]);
    heap_is_handle_holder = reinterpret_cast<HeapIsHandleHolderFn>(entries[3]);
    Py_DECREF(module);
    return 0;
}

// Consumes the reference on failure and hands the same one back on success, so callers can return
// its result directly.
PyObject* require_type_object(PyObject* object) {
    if (PyType_Check(object)) return object;
    PyErr_Format(PyExc_TypeError, "Attribute must be %.200s object, not '%.200s'", "type", Py_TYPE(object)->tp_name);
    Py_DECREF(object);
    return nullptr;
}

PyObject* import_type(PyObject* module_name, PyObject* attribute_name) {
    PyObject* module = PyImport_Import(module_name);
    if (module == nullptr) {
        raise_chained_error(PyExc_ImportError,
                            "Unable to import the specified module %U. The module not found or errors occurred while "
                            "initializing it.",
                            module_name);
        return nullptr;
    }
    PyObject* attribute = PyObject_GetAttr(module, attribute_name);
    // The attribute holds its own reference, so the module can go before the result is checked.
    Py_DECREF(module);
    if (attribute == nullptr) {
        raise_chained_error(PyExc_ImportError,
                            "Unable to import the specified type %U from the module %U. The type not found or errors "
                            "occurred while initializing it.",
                            attribute_name, module_name);
        return nullptr;
    }
    return require_type_object(attribute);
}

// The path is a null-terminated array of at least two names: module, outer type, then nested
// types. For {m, A, B, null}, A is imported from m and B is read from A.
PyObject* import_nested_type(names::TypePath path) {
    PyObject* current = import_type(path[0], path[1]);
    for (size_t i = 2; current != nullptr && path[i] != nullptr; ++i) {
        PyObject* nested = PyObject_GetAttr(current, path[i]);
        if (nested == nullptr) {
            raise_chained_error(PyExc_ImportError, "%s does not contain nested type %U",
                                reinterpret_cast<PyTypeObject*>(current)->tp_name, path[i]);
        } else {
            nested = require_type_object(nested);
        }
        // The outer type is dropped only now because the error text reads its name. A failed step
        // leaves current null, which ends the loop and is returned.
        Py_DECREF(current);
        current = nested;
    }
    return current;
}

}  // namespace tlx
