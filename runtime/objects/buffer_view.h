// _ShlBufferView: native memory lent to one method call of a Python file object, so
// that data crosses the stream callbacks without a copy.
#pragma once

#include <Python.h>

#include <cstdint>

namespace tlx {

struct ShlBufferViewObject {
    PyObject_HEAD
    void* data;  // not owned
    int64_t byte_count;
    int32_t read_only;
};

// The type, registered with the interop types.
PyTypeObject* shl_buffer_view_type();

// A new view, or null with an error.
PyObject* new_shl_buffer_view(void* data, int64_t byte_count, bool read_only);

// Ends the lending: the view is emptied before its reference is dropped, so a file
// object that kept it sees no memory afterwards.
void release_shl_buffer_view(PyObject* view);

}  // namespace tlx
