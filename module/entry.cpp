// The module's entry point: the start-up sequence that builds tellurix.psd.
#include "entry.h"

#include "../frame/static_registration.h"
#include "../interop/interop_types.h"
#include "../runtime/exchange.h"
#include "../runtime/interned_names.h"
#include "../runtime/objects/descriptors.h"
#include "../runtime/siblings.h"
#include "../runtime/startup_errors.h"
#include "package_tree.h"
#include "pyinstaller_hooks.h"
#include "registration.h"

namespace tlx {
namespace {

const char* const kRootName = "tellurix.psd";
const char* const kInteropAssembly = "WrpInterop.Tellurix.PSD";

// The row of nulls ends the table; Python reads entries until it meets a null name.
PyMethodDef root_functions[] = {
    {"get_pyinstaller_hook_dirs", get_pyinstaller_hook_dirs, METH_NOARGS, kPyInstallerHookDirsDoc},
    {nullptr, nullptr, 0, nullptr},
};

// Drops the root and returns null: everything attached to it goes with it.
PyObject* release_root(PyObject* root) {
    // The submodule pointers gathered by start_module are borrowed from this tree, so none of them
    // may be used after this call.
    Py_DECREF(root);
    return nullptr;
}

// Adds a value the step made; the module owns it on success, the step drops it
// otherwise. A test can make the step fail under the name its message shows.
bool add_made_value(PyObject* root, const char* name, PyObject* value, int code, const char* step_name) {
    // A null value means that the call making it failed, so there is nothing to release and the
    // caller only has to report the step.
    if (value == nullptr) return false;
    if (startup_fault(code, step_name) || PyModule_AddObject(root, name, value) < 0) {
        Py_DECREF(value);
        return false;
    }
    return true;
}

// Stops at the first type that fails. The first two rely on the ImportError that
// add_type_to_module sets, while the version type is reported under its own step code.
bool add_root_types(PyObject* root) {
    if (add_type_to_module(root, &FieldDescrType, "_FieldDescrType") < 0) return false;
    if (add_type_to_module(root, &MixMethodDescrType, "_MixMethodDescrType") < 0) return false;
    if (add_type_to_module(root, &ModuleVersionType, "_ModuleVersionType") < 0) {
        raise_module_load_error(kRootName, kAddVersionType);
        return false;
    }
    return true;
}

bool add_root_attributes(PyObject* root) {
    if (!add_made_value(root, "VERSION", new_module_version(26, 8, 0, 0, "26.8.0.0"), kAddVersion,
                        "VERSION")) {
        raise_module_load_error(kRootName, kAddVersion);
        return false;
    }
    if (!add_made_value(root, "_BACKWARD_COMPATIBILITY_THRESHOLD", new_module_version(22, 6, 0, 0, "22.6.0.0"),
                        kAddThreshold, "_BACKWARD_COMPATIBILITY_THRESHOLD")) {
        raise_module_load_error(kRootName, kAddThreshold);
        return false;
    }
    // The empty __path__ marks the root as a package but gives the import system no folder to
    // search. The list is created only if __package__ was set, because the second operand is not
    // evaluated after a failure.
    if (!add_made_value(root, "__package__", PyUnicode_FromString(kRootName), kSetPackageAttributes, kRootName) ||
        !add_made_value(root, "__path__", PyList_New(0), kSetPackageAttributes, kRootName)) {
        raise_module_init_error(kSetPackageAttributes, kRootName);
        return false;
    }
    return true;
}

// Runs the steps in a fixed order and stops at the first failure with an exception set. Until the
// root exists a failing step simply returns null; from then on each failure has to go through
// release_root, or the half-built module would leak.
PyObject* start_module() {
    if (!names::intern_runtime_strings() || !names::intern_binding_names()) {
        raise_module_init_error(kCreateModule, kRootName);
        return nullptr;
    }
    if (import_sibling_packages() < 0) {
        raise_module_load_error(kRootName, kImportSiblings);
        return nullptr;
    }
    if (import_heap_capsule() < 0) {
        raise_module_load_error(kRootName, kImportHeapCapsule);
        return nullptr;
    }
    if (init_host_bridge(kInteropAssembly, false, "tellurix") < 0) {
        raise_module_load_error(kRootName, kStartHostBridge);
        return nullptr;
    }
    PyObject* root = startup_fault(kCreateModule, kRootName) ? nullptr
                                                             : PyModule_Create2(&root_module_definition(), 1013);
    if (root == nullptr) {
        raise_module_init_error(kCreateModule, kRootName);
        return nullptr;
    }
    if (!add_root_types(root) || !add_root_attributes(root)) return release_root(root);
    // Filled by build_package_tree, one entry per table row, and needed only during start-up; the
    // modules themselves are kept alive by their parents.
    PyObject* submodules[kSubmoduleCount] = {};
    if (!build_package_tree(root, submodules)) return release_root(root);
    // The tree must be complete by now, since find_submodule can only return a module that is
    // already in the array.
    if (register_interop_types(find_submodule(submodules, "tellurix.psd._rezado._interop")) < 0)
        return release_root(root);
    if (register_classes(root, submodules) < 0) return release_root(root);
    // The caller receives the only reference held here. With single-phase initialisation the
    // import system also records the module under its definition, which is what lets
    // PyState_FindModule find it later.
    return root;
}

}  // namespace

// Each call returns the same static object. That matters because PyState_FindModule looks the
// module up through data stored in the definition, so a copy would not serve.
PyModuleDef& root_module_definition() {
    static PyModuleDef definition = {
        PyModuleDef_HEAD_INIT,
        kRootName,       // m_name
        nullptr,         // m_doc
        -1,              // m_size: single-phase, no module state
        root_functions,  // m_methods
        nullptr,         // m_slots
        nullptr,         // m_traverse
        nullptr,         // m_clear
        nullptr,         // m_free
    };
    return definition;
}

int add_type_to_module(PyObject* module, PyTypeObject* type, const char* name) {
    return register_static_type(module, StaticRegistration{type, name, false, false});
}

}  // namespace tlx

// Older headers leave the entry point hidden under -fvisibility=hidden.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit_psd(void) { return tlx::start_module(); }
