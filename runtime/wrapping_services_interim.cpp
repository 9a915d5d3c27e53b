// INTERIM: minimal stand-ins of the result wrapping, only so that the callback tables
// build and can be tested before the wrapper layer lands. Delete this file when the
// wrapper layer defines these functions.
#include "exchange.h"
#include "interned_names.h"
#include "siblings.h"
#include "wrapper_object.h"
#include "wrapping_services.h"

namespace tlx {

PyObject* wrap_handle(protocol::ManagedHandle handle, PyTypeObject* type) {
    if (handle == nullptr) {
        Py_INCREF(Py_None);
        return Py_None;
    }
    PyObject* object = type->tp_new(type, nullptr, nullptr);
    if (object == nullptr) {
        free_instance(handle);
        return nullptr;
    }
    reinterpret_cast<WrapperObject*>(object)->handle = handle;
    return object;
}

PyObject* wrap_interface_handle(protocol::ManagedHandle handle, PyTypeObject* type) {
    if (handle == nullptr) {
        Py_INCREF(Py_None);
        return Py_None;
    }
    PyObject* holder = heap_new_handle_holder(handle);
    if (holder == nullptr) {
        free_instance(handle);
        return nullptr;
    }
    PyObject* object = type->tp_new(type, nullptr, nullptr);
    const int stored = object != nullptr ? PyObject_SetAttr(object, names::tlxsc2p_handle, holder) : -1;
    Py_DECREF(holder);
    if (stored < 0) {
        Py_XDECREF(object);
        return nullptr;
    }
    return object;
}

PyObject* build_pymirror_Object(protocol::ManagedHandle handle) {
    PyObject* type = import_type(names::pkg_pymirror, names::mirror_Object);
    if (type == nullptr) {
        if (handle != nullptr) free_instance(handle);
        return nullptr;
    }
    PyObject* object = wrap_handle(handle, reinterpret_cast<PyTypeObject*>(type));
    Py_DECREF(type);
    return object;
}

}  // namespace tlx
