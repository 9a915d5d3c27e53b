/*
 * Carries Python's iteration over to managed enumerators. enumerable_iter obtains an enumerator
 * and stores its handle in a new _IterWrapper, and IterWrapper_iternext passes that handle back
 * for each item. The handle is the only state on this side. A failed call raises RuntimeError
 * unless a Python error is already set.
 */
#include "iteration.h"

#include "../runtime/exchange.h"
#include "../runtime/objects/wrapper_object.h"
#include "interop_types.h"
#include "service_bindings.h"

namespace tlx {
namespace {

using protocol::ManagedHandle;
using protocol::ValueRecord;

// An entry is picked by index alone, so these signatures must agree with the positions below.
typedef int32_t (*GetEnumeratorEntry)(ManagedHandle enumerable, ValueRecord* result);
typedef int32_t (*MoveNextEntry)(ManagedHandle enumerator, protocol::PyRef* item);

constexpr size_t kGetEnumerator = 0;  // the first entry of SiApiEnumerable
constexpr size_t kMoveNext = 0;       // the first entry of SiApiEnumerator

}  // namespace

PyObject* enumerable_iter(PyObject* self) {
    // Preset to a null reference, which ends as None if the call leaves it untouched.
    ValueRecord result{protocol::kValueReference, nullptr};
    const int32_t status =
        SiApiEnumerable_binding().entry<GetEnumeratorEntry>(kGetEnumerator)(handle_field(self), &result);
    if (status < 0) {
        if (PyErr_Occurred() == nullptr)
            PyErr_Format(PyExc_RuntimeError, "GetEnumerator failed with status %d", static_cast<int>(status));
        return nullptr;
    }
    if (result.kind == protocol::kValuePyObject) {
        auto* object = static_cast<PyObject*>(result.value);
        // The slot must return a new reference.
        Py_INCREF(object);
        return object;
    }
    // iter() rejects None with a TypeError, while iterate_into, which calls the slot directly,
    // checks for a non-iterator itself.
    if (result.value == nullptr) Py_RETURN_NONE;
    PyTypeObject* type = interop_iter_wrapper_type();
    PyObject* no_arguments = PyTuple_New(0);
    PyObject* iterator = no_arguments != nullptr ? type->tp_new(type, no_arguments, nullptr) : nullptr;
    Py_XDECREF(no_arguments);
    if (iterator == nullptr) {
        // No wrapper took over the enumerator, so it would leak unless released here.
        free_instance(result.value);
        return nullptr;
    }
    // A fresh wrapper's handle is null, so nothing is lost by overwriting it.
    handle_field(iterator) = result.value;
    return iterator;
}

PyObject* IterWrapper_iternext(PyObject* self) {
    protocol::PyRef item = nullptr;
    const int32_t status = SiApiEnumerator_binding().entry<MoveNextEntry>(kMoveNext)(handle_field(self), &item);
    // The item is passed on without another increment.
    if (status == 0 && item != nullptr) return static_cast<PyObject*>(item);
    if (status == 1) {
        PyErr_SetNone(PyExc_StopIteration);
        return nullptr;
    }
    // A failure without an error would read as the end of the data: it is raised.
    if (PyErr_Occurred() == nullptr) {
        if (status == 0)
            PyErr_SetString(PyExc_RuntimeError, "MoveNext gave no item");
        else
            PyErr_Format(PyExc_RuntimeError, "MoveNext failed with status %d", static_cast<int>(status));
    }
    return nullptr;
}

}  // namespace tlx
