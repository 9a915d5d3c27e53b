/*
 * Walks the generated registration order once and turns each step into a live Python class, placed
 * in the root module, a submodule or, for some enumerations, the dictionary of an owning class.
 * Interfaces and enumerations are created and attached here, while static types are described in a
 * StaticRegistration and handed on. The first failing step ends the walk with -1, and classes
 * attached by earlier steps are not taken back.
 */
#include "registration.h"

#include "../runtime/interned_names.h"
#include "../runtime/objects/method_object.h"
#include "../runtime/startup_errors.h"
#include "../frame/enum_family.h"
#include "../frame/frame_tables.h"
#include "../frame/registered_types.h"
#include "../frame/registration_tables.h"
#include "../frame/static_registration.h"

namespace tlx {
namespace {

int register_interface(PyObject* module, int index) {
    const generated::InterfaceRow& row = generated::kInterfaces[index];
    // A startup_fault hit skips the real creation, so an injected failure takes the same path as a
    // genuine null result.
    PyObject* type = startup_fault(kReadyType, row.spec_name) ? nullptr : create_interface_type(index, module);
    if (type == nullptr || install_interface_methods(index, reinterpret_cast<PyTypeObject*>(type)) < 0) {
        // The type is null if creation failed but owned if only the method installation failed,
        // hence the X form.
        Py_XDECREF(type);
        raise_type_init_error(kReadyType, row.spec_name);
        return -1;
    }
    // PyModule_AddObject takes over the reference only on success, so the failure branch must drop
    // it itself.
    if (startup_fault(kAddToModule, row.spec_name) || PyModule_AddObject(module, row.name, type) < 0) {
        raise_type_init_error_pair(kAddToModule, module_name(module), row.spec_name);
        Py_DECREF(type);
        return -1;
    }
    return 0;
}

// An enumeration class, added to its module or stored in the dictionary of the class
// it belongs to (registered before it).
int register_enumeration(PyObject* module, int index) {
    const generated::EnumRow& row = generated::kEnums[index];
    PyObject* cls = startup_fault(kBuildEnumeration, row.qualified_name) ? nullptr : build_enumeration(index);
    // Runs before the null check, so the slot is written with null too when the build failed.
    store_enumeration(index, cls);
    if (cls == nullptr) {
        raise_type_init_error(kBuildEnumeration, row.qualified_name);
        return -1;
    }
    if (row.owner >= 0) {
        // The owner's tp_dict is written directly, so its static type must come earlier in the
        // registration order.
        PyTypeObject* owner = static_type_object(row.owner);
        if (startup_fault(kAddToModule, row.qualified_name) ||
            PyDict_SetItemString(owner->tp_dict, row.name, cls) < 0) {
            raise_type_init_error_pair(kAddToModule, owner->tp_name, reinterpret_cast<PyTypeObject*>(cls)->tp_name);
            Py_DECREF(cls);
            return -1;
        }
        // Writing to tp_dict bypasses type attribute assignment, so CPython's method cache must be
        // told or lookups could return stale results.
        PyType_Modified(owner);
        Py_DECREF(cls);  // the dictionary holds its own, the slot another
        return 0;
    }
    if (startup_fault(kAddToModule, row.qualified_name) || PyModule_AddObject(module, row.name, cls) < 0) {
        raise_type_init_error_pair(kAddToModule, module_name(module), reinterpret_cast<PyTypeObject*>(cls)->tp_name);
        Py_DECREF(cls);
        return -1;
    }
    return 0;
}

}  // namespace

int register_classes(PyObject* root, PyObject* const submodules[kSubmoduleCount]) {
    // Submodule numbers are 1-based with 0 for the root: 3 selects submodules[2].
    auto module_of = [&](int submodule) { return submodule == 0 ? root : submodules[submodule - 1]; };
    // Comes before the loop, so the method types are ready before any class is registered.
    if (ready_method_types() < 0) {
        raise_type_init_error(kReadyType, "tellurix.psd.method_descriptor");
        return -1;
    }
    for (const generated::RegistrationStep& step : generated::kRegistrationOrder) {
        if (step.kind == generated::RegistrationKind::kInterface) {
            if (register_interface(module_of(generated::kInterfaces[step.index].submodule), step.index) < 0)
                return -1;
            continue;
        }
        if (step.kind == generated::RegistrationKind::kEnumeration) {
            if (register_enumeration(module_of(generated::kEnums[step.index].submodule), step.index) < 0) return -1;
            continue;
        }
        const generated::StaticTypeRow& row = generated::kStaticTypes[step.index];
        StaticRegistration registration{static_type_object(step.index), row.name, true,
                                        row.kind == generated::kValueType};
        // Only types flagged with class constants get an installer; the frame index is set for
        // each static type.
        if (row.flags & generated::kHasClassConstants) registration.installer = step.index;
        registration.frame = step.index;
        if (register_static_type(module_of(row.submodule), registration) < 0) return -1;
    }
    return 0;
}

}  // namespace tlx
