/*
 * Frees wrapper instances, giving the managed handle back first through the release function of
 * their family, and supplies an init slot that refuses construction.
 */
#include "wrapper_object.h"

#include "exchange.h"

namespace tlx {
namespace {

template <void (*Release)(protocol::ManagedHandle)>
void release_and_free(PyObject* self) {
    auto* wrapper = reinterpret_cast<WrapperObject*>(self);
    // The handle is still null when no constructor or wrapping stored one.
    if (wrapper->handle != nullptr) {
        Release(wrapper->handle);
        wrapper->handle = nullptr;
    }
    Py_TYPE(self)->tp_free(self);
}

}  // namespace

void wrapper_dealloc(PyObject* self) { release_and_free<free_instance>(self); }
void value_wrapper_dealloc(PyObject* self) { release_and_free<free_value_instance>(self); }

int init_without_constructor(PyObject*, PyObject*, PyObject*) {
    PyErr_SetString(PyExc_TypeError, "type has no available constructor");
    return -1;
}

}  // namespace tlx
