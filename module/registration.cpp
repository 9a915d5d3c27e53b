#include "registration.h"

#include "../runtime/interned_names.h"
#include "../runtime/objects/method_object.h"
#include "enum_family.h"
#include "frame_tables.h"
#include "registered_types.h"
#include "registration_tables.h"
#include "startup_errors.h"

namespace tlx {
namespace {

bool set_host_marker(PyTypeObject* type, PyObject* value) {
    return PyDict_SetItem(type->tp_dict, names::tellurix_clr_host, value) >= 0;
}

const char* module_name(PyObject* module) { return PyModule_GetDef(module)->m_name; }

int register_interface(PyObject* module, int index) {
    const generated::InterfaceRow& row = generated::kInterfaces[index];
    PyObject* type = startup_fault(kReadyType, row.spec_name) ? nullptr : create_interface_type(index, module);
    if (type == nullptr || install_interface_methods(index, reinterpret_cast<PyTypeObject*>(type)) < 0) {
        Py_XDECREF(type);
        raise_type_init_error(kReadyType, row.spec_name);
        return -1;
    }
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
    store_enumeration(index, cls);
    if (cls == nullptr) {
        raise_type_init_error(kBuildEnumeration, row.qualified_name);
        return -1;
    }
    if (row.owner >= 0) {
        PyTypeObject* owner = static_type_object(row.owner);
        if (startup_fault(kAddToModule, row.qualified_name) ||
            PyDict_SetItemString(owner->tp_dict, row.name, cls) < 0) {
            raise_type_init_error_pair(kAddToModule, owner->tp_name, reinterpret_cast<PyTypeObject*>(cls)->tp_name);
            Py_DECREF(cls);
            return -1;
        }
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

bool mark_reference_type(PyTypeObject* type) { return set_host_marker(type, Py_None); }
bool mark_value_type(PyTypeObject* type) { return set_host_marker(type, Py_Ellipsis); }

int register_static_type(PyObject* module, const StaticRegistration& registration) {
    PyTypeObject* type = registration.type;
    if (startup_fault(kReadyType, type->tp_name) || PyType_Ready(type) < 0 ||
        (registration.frame >= 0 && install_static_type_methods(registration.frame, type) < 0)) {
        raise_type_init_error(kReadyType, type->tp_name);
        return -1;
    }
    if (registration.marked) {
        const bool marked = !startup_fault(kSetHostMarker, type->tp_name) &&
                            (registration.value_type ? mark_value_type(type) : mark_reference_type(type));
        if (!marked) {
            raise_type_init_error(kSetHostMarker, type->tp_name);
            return -1;
        }
        // On the type object itself: stores into the type's own dictionary.
        if (startup_fault(kSetHandleMarker, type->tp_name) ||
            PyObject_GenericSetAttr(reinterpret_cast<PyObject*>(type), names::tlxsc2p_handle, Py_Ellipsis) != 0) {
            raise_type_init_error(kSetHandleMarker, type->tp_name);
            return -1;
        }
    }
    if (registration.installer >= 0 && install_class_constants(registration.installer, type) < 0) return -1;
    Py_INCREF(type);
    if (startup_fault(kAddToModule, type->tp_name) ||
        PyModule_AddObject(module, registration.name, reinterpret_cast<PyObject*>(type)) < 0) {
        raise_type_init_error_pair(kAddToModule, module_name(module), type->tp_name);
        Py_DECREF(type);
        return -1;
    }
    return 0;
}

int register_classes(PyObject* root, PyObject* const submodules[kSubmoduleCount]) {
    auto module_of = [&](int submodule) { return submodule == 0 ? root : submodules[submodule - 1]; };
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
        if (row.flags & generated::kHasClassConstants) registration.installer = step.index;
        registration.frame = step.index;
        if (register_static_type(module_of(row.submodule), registration) < 0) return -1;
    }
    return 0;
}

}  // namespace tlx
