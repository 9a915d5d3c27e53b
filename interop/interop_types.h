// The untyped interop types of tellurix.psd._rezado._interop.
#pragma once

#include <Python.h>

#include <cstdint>

namespace tlx {

// Registers the eleven interop types into their module: 0, or -1 with an ImportError.
int register_interop_types(PyObject* module);

// _ArrayWrapper, the base of every typed array.
PyTypeObject* interop_array_wrapper_type();

// _ShlBufferView: native memory lent to one method call of a Python file object.
struct ShlBufferViewObject {
    PyObject_HEAD
    void* data;  // not owned
    int64_t byte_count;
    int32_t read_only;
};

// A new view, or null with an error.
PyObject* new_shl_buffer_view(void* data, int64_t byte_count, bool read_only);

// Ends the lending: the view is emptied before its reference is dropped, so a file
// object that kept it sees no memory afterwards.
void release_shl_buffer_view(PyObject* view);

// _StreamWrapper, the file object over a managed stream.
PyTypeObject* interop_stream_wrapper_type();

}  // namespace tlx
