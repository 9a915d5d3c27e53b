// The type functions of the static callback table: Python types reached by path, for
// the extra bindings of the drawing types, objects made from value records and calls.
#include "callback_tables.h"
#include "../converters/converters.h"
#include "../exchange.h"
#include "../interned_names.h"
#include "protocol_entry.h"
#include "../objects/result_wrapping.h"
#include "../siblings.h"
#include "../objects/wrapper_object.h"

namespace tlx {
namespace {

using names::TypePath;
using protocol::ManagedHandle;

constexpr int32_t kDrawingTypeCount = 4;

ManagedHandle failed(int32_t quiet) {
    if (quiet != 0) PyErr_Clear();
    return nullptr;
}

// Calls the class method of the type at the path, which must hand back a HandleHolder;
// what it returned goes to result for the caller to release.
ManagedHandle type_extra_handle(TypePath path, int32_t quiet, PyObject** result, PyObject* method) {
    *result = nullptr;
    PyObject* type = import_nested_type(path);
    if (type == nullptr) return failed(quiet);
    PyObject* answer = PyObject_CallMethodObjArgs(type, method, nullptr);
    Py_DECREF(type);
    if (answer == nullptr) return failed(quiet);
    *result = answer;
    ManagedHandle handle = nullptr;
    if (!handle_holder_handle(answer, &handle)) {
        if (quiet == 0) {
            PyErr_Format(PyExc_TypeError,
                         "The %U method is expected to return a target object safe handle, not '%.200s'", method,
                         Py_TYPE(answer)->tp_name);
        }
        return nullptr;
    }
    if (handle == nullptr && quiet == 0) {
        PyErr_Format(PyExc_ValueError, "The method '%U' returned a handle that is not set to an object instance (NULL)",
                     method);
    }
    return handle;
}

ManagedHandle get_drawing_type_extra_bind(int32_t index, int32_t quiet, PyObject** result) {
    if (index < 0 || index >= kDrawingTypeCount) {
        *result = nullptr;
        if (quiet == 0)
            PyErr_Format(PyExc_IndexError, "drawing type index %d is out of range", static_cast<int>(index));
        return nullptr;
    }
    return type_extra_handle(names::drawing_type_paths()[index], quiet, result, names::tlxsc2p_gettpextrabind);
}

ManagedHandle get_type_extra_tie(TypePath path, int32_t quiet, PyObject** result) {
    return type_extra_handle(path, quiet, result, names::tlxsc2p_gettpextratie);
}

// Takes over the record's handle: it goes to the new object or is released.
PyObject* value_record_to_path_type(TypePath path, const protocol::ValueRecord* record) {
    const bool carries_object = record->kind == protocol::kValuePyObject;
    PyObject* type = import_nested_type(path);
    if (type == nullptr) {
        if (!carries_object && record->value != nullptr) free_instance(record->value);
        return nullptr;
    }
    PyObject* result = nullptr;
    auto* type_object = reinterpret_cast<PyTypeObject*>(type);
    if (carries_object) {
        result = static_cast<PyObject*>(record->value);
        Py_INCREF(result);
    } else if (PyType_HasFeature(type_object, Py_TPFLAGS_HEAPTYPE)) {
        result = wrap_interface_handle(record->value, type_object);
    } else {
        result = wrap_handle(record->value, type_object);
    }
    Py_DECREF(type);
    return result;
}

// Consumes the argument on every path.
PyObject* call_path_type(TypePath path, PyObject* argument) {
    PyObject* type = import_nested_type(path);
    PyObject* result = type != nullptr ? PyObject_CallFunctionObjArgs(type, argument, nullptr) : nullptr;
    Py_XDECREF(type);
    Py_DECREF(argument);
    return result;
}

}  // namespace

const protocol::TypeApiTable type_api_table = {
    table_entry<&get_drawing_type_extra_bind>,
    table_entry<&get_type_extra_tie>,
    table_entry<&value_record_to_path_type>,
    table_entry<&call_path_type>,
};

}  // namespace tlx
