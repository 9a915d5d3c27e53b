/*
 * Converts between Python objects and the value record in which a stream crosses to the managed
 * side. Incoming objects are tried from the cheapest test to the dearest: None, the stream
 * wrapper, an object carrying a managed handle, then the Python file types. The first test that
 * applies decides, and results go back through the shared record conversion with the stream
 * wrapper type.
 */
#include "stream_argument.h"

#include "../runtime/interned_names.h"
#include "../runtime/objects/result_wrapping.h"
#include "../runtime/siblings.h"
#include "../runtime/objects/wrapper_object.h"
#include "interop_types.h"
#include "service_bindings.h"

namespace tlx {
namespace {

using protocol::ManagedHandle;
using protocol::ValueRecord;

// 1 an instance, 0 not, -1 with the error of the import or of the test.
int is_instance_of(PyObject* object, PyObject* module_name, PyObject* type_name) {
    PyObject* type = import_type(module_name, type_name);
    if (type == nullptr) return -1;
    const int result = PyObject_IsInstance(object, type);
    Py_DECREF(type);
    return result;
}

// Returns 0, the failure value of an "O&" converter, so callers can return its result directly.
int refuse(PyObject* object) {
    PyErr_Format(PyExc_TypeError, "can't build Stream from '%s'", Py_TYPE(object)->tp_name);
    return 0;
}

}  // namespace

int Stream_from_python(PyObject* object, void* out) {
    auto* record = static_cast<ValueRecord*>(out);
    if (object == Py_None) {
        *record = ValueRecord{protocol::kValueReference, nullptr};
        return 1;
    }
    // A stream wrapper, or a subclass of it, is taken without asking the managed service.
    if (PyObject_TypeCheck(object, interop_stream_wrapper_type())) {
        *record = ValueRecord{protocol::kValueReference, handle_field(object)};
        return 1;
    }
    ManagedHandle handle = nullptr;
    // An object with a handle is settled in this branch: when the service rejects it, the file
    // types are not tried.
    if (reference_handle_of_object(object, &handle)) {
        // Readiness comes before the entry is fetched, because a failed binding has no entry to
        // call.
        if (StreamWrapper_raise_init_error()) return 0;
        // The service takes the object's record, as every service's btp_IsAssignable does.
        const ValueRecord candidate{protocol::kValueReference, handle};
        const auto is_assignable =
            SiApiStream_binding().entry<protocol::IsAssignableRecordEntry>(stream_entry::kIsAssignable);
        const int32_t answer = is_assignable(&candidate);
        if (PyErr_Occurred() != nullptr) return 0;  // a managed failure is no answer
        if (answer == 0) return refuse(object);
        *record = ValueRecord{protocol::kValueReference, handle};
        return 1;
    }
    // The core package is imported only when the io tests fail.
    const struct {
        PyObject* module;
        PyObject* type;
    } file_types[] = {{names::io_module, names::RawIOBase},
                      {names::io_module, names::BufferedIOBase},
                      {names::pyframe_module, names::BytesAsStream}};
    for (const auto& file_type : file_types) {
        const int instance = is_instance_of(object, file_type.module, file_type.type);
        // An error from the import or the instance test is passed on as it is, not replaced by the
        // refusal message.
        if (instance < 0) return 0;
        // The record takes no reference, so the caller must keep the object alive while the record
        // is in use.
        if (instance == 1) {
            *record = ValueRecord{protocol::kValuePyObject, object};
            return 1;
        }
    }
    return refuse(object);
}

PyObject* Stream_to_python(const ValueRecord& record) {
    return value_record_to_wrapper(record, interop_stream_wrapper_type());
}

}  // namespace tlx
