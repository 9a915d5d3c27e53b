/*
 * Turns Python objects into list arguments for the managed side, and managed collection records
 * into Python objects. The list converter tries the cheapest answers first and asks the list
 * service only about objects that carry a handle of another type.
 */
#include "collection_arguments.h"

#include "../runtime/objects/result_wrapping.h"
#include "../runtime/objects/wrapper_object.h"
#include "interop_types.h"
#include "service_bindings.h"

namespace tlx {
namespace {

using protocol::ValueRecord;

// An index into the list service's entry table; it must move with that table.
constexpr size_t kListIsAssignable = 19;  // SiApiCntList's btp_IsAssignable (service_bindings.cpp)

}  // namespace

int IList_from_python(PyObject* object, void* out) {
    auto* record = static_cast<ValueRecord*>(out);
    if (object == Py_None) {
        *record = ValueRecord{protocol::kValueReference, nullptr};
        return 1;
    }
    if (Py_TYPE(object) == interop_list_wrapper_type()) {
        *record = ValueRecord{protocol::kValueReference, handle_field(object)};
        return 1;
    }
    // An object with a handle is judged only by the service: if refused, it ends in the TypeError
    // even when it is also a Python sequence.
    ValueRecord found{protocol::kValueReference, nullptr};
    if (handle_of_object(object, &found)) {
        if (IListWrapper_raise_init_error()) return 0;
        const auto is_assignable =
            SiApiCntList_binding().entry<protocol::IsAssignableRecordEntry>(kListIsAssignable);
        const int32_t answer = is_assignable(&found);
        if (PyErr_Occurred() != nullptr) return 0;  // a managed failure is no answer
        if (answer != 0) {
            *record = found;
            return 1;
        }
    } else if (PyList_Check(object)) {
        *record = ValueRecord{protocol::kValuePyObject, object};
        return 1;
    } else if (PySequence_Check(object) && Py_TYPE(object)->tp_as_sequence->sq_length != nullptr) {
        *record = ValueRecord{protocol::kValueSequence, object};
        return 1;
    }
    PyErr_Format(PyExc_TypeError, "can't build List value from '%s'", Py_TYPE(object)->tp_name);
    return 0;
}

PyObject* ICollection_to_python(const ValueRecord& record) {
    return value_record_to_wrapper(record, interop_collection_wrapper_type());
}

}  // namespace tlx
