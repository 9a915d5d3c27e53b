// Shared parts of the sibling extension tellurix._siblings, which holds the native
// side of tellurix.pymirror, tellurix.pycanvas, tellurix.pyheap and tellurix.pyframe.
#pragma once

#include <Python.h>

#include <cstdint>

namespace tlx::siblings {

// The record of every object that owns one managed handle: the handle is the first
// field after the object header, where tellurix.psd stores and reads it.
struct HandleObject {
    PyObject_HEAD
    void* handle;
};

// Releases a managed handle through the engine the host library started. Does nothing
// for a null handle, or when no host library is loaded (no handle can exist then). Never
// leaves an error of its own and keeps one that is pending; `context` names the owner in
// the report of a failed release.
void release_handle(void* handle, PyObject* context);

// Older headers type the names of getset and keyword records as char*.
inline char* c_name(const char* text) { return const_cast<char*>(text); }

// Sets what every static type of this extension shares: one reference of its own (it
// is never freed), its name, its record size and the default flags.
void init_static_type(PyTypeObject& type, const char* name, Py_ssize_t basic_size);

// Readies the types of one part and adds them to the module; false with an error set.
bool add_version_types(PyObject* module);
bool add_handle_types(PyObject* module);

// Adds a new reference to the module under a name; consumes it on failure too.
bool add_owned(PyObject* module, const char* name, PyObject* object);

}  // namespace tlx::siblings
