#include "result_wrapping.h"

#include <cstddef>

#include "../exchange.h"
#include "../interned_names.h"
#include "../siblings.h"
#include "held_holders.h"
#include "wrapper_object.h"

namespace tlx {
namespace {

using protocol::ManagedHandle;
using protocol::ValueRecord;

// The markers are only a claim: an object is read only as far as its type says it
// reaches, so a forged marker gives "no handle" rather than a read past the object.
bool reaches(PyObject* object, size_t end) {
    return Py_TYPE(object)->tp_basicsize >= static_cast<Py_ssize_t>(end);
}

constexpr size_t kHandleEnd = sizeof(HandleRecord);
constexpr size_t kKindEnd = offsetof(WrapperObject, kind) + sizeof(int32_t);

// The host marker in the object's own type: 0 reference, 1 value, -1 none.
int host_marker_kind(PyObject* object) {
    PyObject* dict = Py_TYPE(object)->tp_dict;
    if (dict == nullptr) return -1;
    PyObject* marker = PyDict_GetItemWithError(dict, names::tellurix_clr_host);
    if (marker == nullptr) {
        PyErr_Clear();
        return -1;
    }
    if (marker == Py_None) return kReferenceHandle;
    if (marker == Py_Ellipsis) return kValueHandle;
    return -1;
}

// The `_tlxsc2p_handle` attribute, or null (its lookup error cleared).
PyObject* handle_attribute(PyObject* object) {
    PyObject* attribute = PyObject_GetAttr(object, names::tlxsc2p_handle);
    if (attribute == nullptr) PyErr_Clear();
    return attribute;
}

bool is_holder(PyObject* attribute) { return heap_is_handle_holder(attribute) != 0; }

}  // namespace

PyObject* wrap_handle(ManagedHandle handle, PyTypeObject* type) {
    if (handle == nullptr) Py_RETURN_NONE;
    // The type's own tp_new, so that no tp_init runs. A static type's takes no argument
    // tuple; a Python class derived from a drawing type may run a __new__ of its own,
    // which needs one (empty).
    PyObject* object = nullptr;
    if ((type->tp_flags & Py_TPFLAGS_HEAPTYPE) == 0) {
        object = type->tp_new(type, nullptr, nullptr);
    } else if (PyObject* no_arguments = PyTuple_New(0)) {
        object = type->tp_new(type, no_arguments, nullptr);
        Py_DECREF(no_arguments);
        // Such a __new__ may give any object: the handle goes only into an instance.
        if (object != nullptr && !PyObject_TypeCheck(object, type)) {
            PyErr_Format(PyExc_TypeError, "%.200s.__new__() gave '%.200s', not an instance of it", type->tp_name,
                         Py_TYPE(object)->tp_name);
            Py_CLEAR(object);
        }
    }
    if (object == nullptr) {
        free_instance(handle);
        return nullptr;
    }
    handle_field(object) = handle;
    return object;
}

namespace {

// A record that carries a Python object: true, with a new reference to it (None for none);
// an owned one (kind 6) hands its reference over, a borrowed one (kind 2) gets one.
bool python_object_of_record(const ValueRecord& record, PyObject** out) {
    auto* object = static_cast<PyObject*>(record.value);
    if (record.kind != protocol::kValuePyObject && record.kind != protocol::kValueOwnedPyObject) return false;
    if (object == nullptr) {
        Py_INCREF(Py_None);
        *out = Py_None;
    } else {
        if (record.kind == protocol::kValuePyObject) Py_INCREF(object);
        *out = object;
    }
    return true;
}

}  // namespace

PyObject* value_record_to_wrapper(const ValueRecord& record, PyTypeObject* type) {
    PyObject* object = nullptr;
    if (python_object_of_record(record, &object)) return object;
    return wrap_handle(record.value, type);
}

PyObject* wrap_interface_handle(ManagedHandle handle, PyTypeObject* interface_type) {
    if (handle == nullptr) Py_RETURN_NONE;
    PyObject* holder = heap_new_handle_holder(handle);
    if (holder == nullptr) {
        free_instance(handle);
        return nullptr;
    }
    // From here the holder owns the handle.
    PyObject* instance = interface_type->tp_new(interface_type, nullptr, nullptr);
    if (instance == nullptr) {
        Py_DECREF(holder);
        return nullptr;
    }
    const int stored = PyObject_SetAttr(instance, names::tlxsc2p_handle, holder);
    Py_DECREF(holder);
    if (stored < 0) {
        Py_DECREF(instance);
        return nullptr;
    }
    return instance;
}

PyObject* value_record_to_interface(const ValueRecord& record, PyTypeObject* interface_type) {
    PyObject* object = nullptr;
    if (python_object_of_record(record, &object)) return object;
    return wrap_interface_handle(record.value, interface_type);
}

void release_handle(ManagedHandle handle) {
    if (handle != nullptr) free_instance(handle);
}

bool managed_call_failed(ManagedHandle handed_out) {
    if (PyErr_Occurred() == nullptr) return false;
    release_handle(handed_out);
    return true;
}

PyObject* failed_cast() { return heap_cast_result(0, nullptr); }

bool reinterpret_source(PyObject* object, ManagedHandle* handle) {
    if (pymirror_Object_from_python(object, handle)) return true;
    PyErr_Clear();  // replaced, not chained
    PyErr_Format(PyExc_TypeError, "_reinterpret_obj() expects a .Net Object argument, got a %.100s object",
                 Py_TYPE(object)->tp_name);
    return false;
}

PyObject* cast_answer_holding(int32_t status, PyObject* made) {
    if (made == nullptr) return PyErr_Occurred() != nullptr ? nullptr : heap_cast_result(status, nullptr);
    PyObject* result = heap_cast_result(status, made);
    Py_DECREF(made);
    return result;
}

void release_value_record(const ValueRecord& record) {
    if (record.kind == protocol::kValueReference) {
        release_handle(record.value);
    } else if (record.kind == protocol::kValueOwnedPyObject) {
        Py_XDECREF(static_cast<PyObject*>(record.value));
    }
}

int handle_of_object(PyObject* object, ValueRecord* record) {
    if (PyObject* attribute = handle_attribute(object)) {
        record->value = nullptr;
        if (attribute == Py_Ellipsis) {
            if (reaches(object, kKindEnd)) {
                const auto* wrapper = reinterpret_cast<WrapperObject*>(object);
                record->value = wrapper->handle;
                record->kind = wrapper->kind;
            }
        } else if (is_holder(attribute)) {
            record->value = handle_field(attribute);
            record->kind = protocol::kValueReference;
            if (record->value != nullptr) {
                keep_holder(attribute);
                return 1;
            }
        }
        Py_DECREF(attribute);
        if (record->value != nullptr) return 1;
    }
    const int kind = host_marker_kind(object);
    if (kind < 0 || !reaches(object, kHandleEnd)) return 0;
    record->kind = kind;
    record->value = handle_field(object);
    return 1;
}

int handle_of_object_or_none(PyObject* object, ValueRecord* record) {
    if (object == Py_None) {
        *record = ValueRecord{protocol::kValueReference, nullptr};
        return 1;
    }
    return handle_of_object(object, record);
}

int reference_handle_of_object(PyObject* object, ManagedHandle* handle) {
    if (PyObject* attribute = handle_attribute(object)) {
        *handle = nullptr;
        if (attribute == Py_Ellipsis) {
            const auto* wrapper = reinterpret_cast<WrapperObject*>(object);
            if (reaches(object, kKindEnd) && wrapper->kind == kReferenceHandle) *handle = wrapper->handle;
        } else if (is_holder(attribute)) {
            *handle = handle_field(attribute);
            if (*handle != nullptr) {
                keep_holder(attribute);
                return 1;
            }
        }
        Py_DECREF(attribute);
        if (*handle != nullptr) return 1;
    }
    if (host_marker_kind(object) != kReferenceHandle || !reaches(object, kHandleEnd)) return 0;
    *handle = handle_field(object);
    return 1;
}

int bound_handle_of_object(PyObject* object, ManagedHandle* handle) {
    PyObject* attribute = handle_attribute(object);
    if (attribute == nullptr) return 0;
    *handle = is_holder(attribute) ? handle_field(attribute) : nullptr;
    if (*handle == nullptr) {
        Py_DECREF(attribute);
        return 0;
    }
    keep_holder(attribute);
    return 1;
}

}  // namespace tlx
