#include "buffer_view.h"

#include "static_type.h"

namespace tlx {
namespace {

// A one-dimensional unsigned-byte buffer over the view's memory, exporting the view.
int buffer_view_get_buffer(PyObject* self, Py_buffer* view, int flags) {
    auto* record = reinterpret_cast<ShlBufferViewObject*>(self);
    return PyBuffer_FillInfo(view, self, record->data, static_cast<Py_ssize_t>(record->byte_count),
                             record->read_only, flags);
}

PyBufferProcs buffer_view_procs = {buffer_view_get_buffer, nullptr};

// No constructor and no deallocator of its own: made only by the stream callbacks,
// it frees itself and never the memory.
PyTypeObject buffer_view = [] {
    PyTypeObject type = static_type("tellurix.psd._rezado._interop._ShlBufferView", sizeof(ShlBufferViewObject),
                                    Py_TPFLAGS_DEFAULT);
    type.tp_as_buffer = &buffer_view_procs;
    return type;
}();

}  // namespace

PyTypeObject* shl_buffer_view_type() { return &buffer_view; }

PyObject* new_shl_buffer_view(void* data, int64_t byte_count, bool read_only) {
    PyObject* self = PyType_GenericNew(&buffer_view, nullptr, nullptr);
    if (self == nullptr) return nullptr;
    auto* record = reinterpret_cast<ShlBufferViewObject*>(self);
    record->data = data;
    record->byte_count = byte_count;
    record->read_only = read_only ? 1 : 0;
    return self;
}

void release_shl_buffer_view(PyObject* view) {
    auto* record = reinterpret_cast<ShlBufferViewObject*>(view);
    record->data = nullptr;
    record->byte_count = 0;
    Py_DECREF(view);
}

}  // namespace tlx
