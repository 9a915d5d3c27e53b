/*
 * Takes one static type through a fixed sequence: ready, method objects, host and handle markers,
 * class constants, module attribute. The markers and constants go straight into the type's
 * dictionary, so PyType_Ready must come first. The first step that fails ends the sequence with
 * -1, and nothing already written to the type is undone.
 */
#include "static_registration.h"

#include "../runtime/interned_names.h"
#include "../runtime/startup_errors.h"
#include "frame_tables.h"

namespace tlx {
namespace {

bool set_host_marker(PyTypeObject* type, PyObject* value) {
    // Needs a readied type, since tp_dict may still be null before PyType_Ready.
    return PyDict_SetItem(type->tp_dict, names::tellurix_clr_host, value) >= 0;
}

}  // namespace

const char* module_name(PyObject* module) { return PyModule_GetDef(module)->m_name; }

bool mark_reference_type(PyTypeObject* type) { return set_host_marker(type, Py_None); }
bool mark_value_type(PyTypeObject* type) { return set_host_marker(type, Py_Ellipsis); }

int register_static_type(PyObject* module, const StaticRegistration& registration) {
    PyTypeObject* type = registration.type;
    // Short-circuiting keeps the order: a startup fault skips readying, and methods are installed
    // only on a readied type; a frame of -1 installs none.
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
    // No error is raised here because install_class_constants has already set its own.
    if (registration.installer >= 0 && install_class_constants(registration.installer, type) < 0) return -1;
    // PyModule_AddObject takes over this reference only on success, so the failure branch must
    // release it.
    Py_INCREF(type);
    if (startup_fault(kAddToModule, type->tp_name) ||
        PyModule_AddObject(module, registration.name, reinterpret_cast<PyObject*>(type)) < 0) {
        raise_type_init_error_pair(kAddToModule, module_name(module), type->tp_name);
        Py_DECREF(type);
        return -1;
    }
    return 0;
}

}  // namespace tlx
