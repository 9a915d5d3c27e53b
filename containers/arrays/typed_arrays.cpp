#include "typed_arrays.h"

#include <vector>

#include "../../interop/list_wrappers.h"
#include "../../interop/service_bindings.h"
#include "../../frame/member_calls.h"
#include "../../frame/registered_types.h"
#include "../../runtime/exception_boundary.h"
#include "../../runtime/exchange.h"
#include "../../runtime/objects/result_wrapping.h"
#include "../../runtime/objects/wrapper_object.h"

namespace tlx {

using generated::ArrayRow;
using generated::kArrays;
using protocol::ManagedHandle;
using protocol::ValueRecord;

namespace {

}  // namespace

int array_of_static(int static_index) {
    static const std::vector<int16_t>* by_static = [] {
        auto* all = new std::vector<int16_t>(generated::kStaticTypeCount, -1);  // lives as long as the types
        for (int a = 0; a < generated::kArrayCount; ++a) {
            if (kArrays[a].array_type >= 0) (*all)[kArrays[a].array_type] = static_cast<int16_t>(a);
        }
        return all;
    }();
    return static_index < 0 ? -1 : (*by_static)[static_index];
}

int array_of_type(PyTypeObject* type) { return array_of_static(static_type_index(type)); }

bool refuse_unbound(PyObject* self) {
    if (handle_field(self) != nullptr) return false;
    PyErr_Format(PyExc_TypeError, "'%.100s' object is not bound to a managed array", Py_TYPE(self)->tp_name);
    return true;
}

namespace {

// The array row whose enumerable record a type iterates through: the typed arrays', the
// typed lists', the typed iterables' and the typed-enumerable classes' of the hash, by
// static type; -1 for the others.
int iterated_array(int static_index) {
    static const std::vector<int16_t>* by_static = [] {
        auto* all = new std::vector<int16_t>(generated::kStaticTypeCount, -1);  // lives as long as the types
        for (int t = 0; t < generated::kStaticTypeCount; ++t) {
            int enumerable = container_enumerable(t);
            if (generated::kStaticTypes[t].flags & generated::kTypedIterable)
                enumerable = enumerable_index(generated::kStaticTypes[t].managed_name);
            for (int k = 0; k < generated::kTypedEnumerableCount; ++k) {
                const generated::TypedEnumerableRow& row = generated::kTypedEnumerables[k];
                if (row.static_type == t) enumerable = row.enumerable;
            }
            for (int a = 0; a < generated::kArrayCount; ++a) {
                if (kArrays[a].array_type == t || (enumerable >= 0 && kArrays[a].enumerable == enumerable))
                    (*all)[t] = static_cast<int16_t>(a);
            }
        }
        return all;
    }();
    return static_index < 0 ? -1 : (*by_static)[static_index];
}

}  // namespace

// A typed iterator of the hash over the enumerator the enumerable record gives: the
// typed arrays' iteration slot, which the typed list and the typed iterable of a hash share.
PyObject* typed_iteration(PyObject* self) {
    const int static_index = static_type_index(Py_TYPE(self));
    if (static_index >= 0 && (generated::kStaticTypes[static_index].flags & generated::kTypedIterable)) {
        if (handle_field(self) == nullptr) {  // made by the type's __new__: no enumerable to ask
            PyErr_Format(PyExc_TypeError, "'%.100s' object is not bound to a managed enumerable",
                         Py_TYPE(self)->tp_name);
            return nullptr;
        }
    } else if (refuse_unbound(self)) {
        return nullptr;
    }
    const int array = iterated_array(static_index);
    if (array < 0) {
        PyErr_Format(PyExc_TypeError, "'%.100s' object has no typed iteration", Py_TYPE(self)->tp_name);
        return nullptr;
    }
    ValueRecord enumerator{protocol::kValueReference, nullptr};
    const int32_t status =
        array_enumerable_binding(array).entry<GetEnumeratorEntry>(0)(handle_field(self), &enumerator);
    if (PyErr_Occurred() != nullptr) {  // a managed failure is no answer, whatever the status
        release_value_record(enumerator);
        return nullptr;
    }
    if (status < 0) {
        release_value_record(enumerator);
        PyErr_Format(PyExc_RuntimeError, "GetEnumerator failed with status %d", static_cast<int>(status));
        return nullptr;
    }
    if (enumerator.kind == protocol::kValuePyObject) {
        auto* object = static_cast<PyObject*>(enumerator.value);
        Py_INCREF(object);
        return object;
    }
    return wrap_static(kArrays[array].iterator_type, enumerator.value);
}

const ClassBinding& array_twin(int array) {
    const ArrayRow& row = kArrays[array];
    return row.array_type >= 0 ? static_type_binding(row.array_type) : array_twin_binding(array);
}

const TypeInitState& array_init_state(int array) {
    const ArrayRow& row = kArrays[array];
    return row.array_type >= 0 ? static_type_init_state(row.array_type) : array_twin_init_state(array);
}

const ClassBinding& array_enumerable_binding(int array) { return enumerable_binding(kArrays[array].enumerable); }

bool array_dependency_failed(int array, std::string& text) {
    if (ArrayWrapper_copy_init_error(text)) return true;
    return copy_binding_error(array_enumerable_binding(array), text);
}

PyObject* wrap_array(int array, ManagedHandle handle) { return wrap_static(kArrays[array].array_type, handle); }

// ---- array arguments ----

// None, an object of the array type, a managed object the twin accepts, a list (kind 2)
// or another sequence with a length (kind 3); the items are read later, through the
// element readers, when the managed side asks for them.
int array_from_python(int array, PyObject* object, ValueRecord* record) {
    const ArrayRow& row = kArrays[array];
    if (object == Py_None) {
        *record = ValueRecord{protocol::kValueReference, nullptr};
        return 1;
    }
    if (row.array_type >= 0 && PyObject_TypeCheck(object, static_type_object(row.array_type))) {
        if (refuse_unbound(object)) return 0;  // it would pass as None
        *record = ValueRecord{protocol::kValueReference, handle_field(object)};
        return 1;
    }
    ManagedHandle found = nullptr;
    if (reference_handle_of_object(object, &found)) {
        // The whole state of the array type, not only the twin's assignability entry.
        if (raise_init_error(array_init_state(array))) return 0;
        const ClassBinding& twin = array_twin(array);
        const size_t is_assignable = row.array_type >= 0 ? static_cast<size_t>(array_entry::kIsAssignable) : 0;
        if (twin.entry<protocol::IsAssignableHandleEntry>(is_assignable)(found) != 0) {
            *record = ValueRecord{protocol::kValueReference, found};
            return 1;
        }
    } else if (PyList_Check(object)) {
        *record = ValueRecord{protocol::kValuePyObject, object};
        return 1;
    } else if (PySequence_Check(object) && Py_TYPE(object)->tp_as_sequence->sq_length != nullptr) {
        *record = ValueRecord{protocol::kValueSequence, object};
        return 1;
    }
    PyErr_Format(PyExc_TypeError, "can't build Array value from '%s'", Py_TYPE(object)->tp_name);
    return 0;
}

}  // namespace tlx
