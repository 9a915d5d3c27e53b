// The frame of the interface types: their method and property tables, written when
// the library is loaded; the interface converter; and the nine generic methods.
#include <cstddef>

#include "../runtime/exception_boundary.h"
#include "../runtime/class_binding.h"
#include "../runtime/objects/interface_object.h"
#include "../runtime/objects/result_wrapping.h"
#include "../runtime/siblings.h"
#include "../runtime/objects/wrapper_object.h"
#include "frame_tables.h"
#include "member_calls.h"
#include "registered_types.h"
#include "registration_tables.h"
#include "../runtime/objects/held_holders.h"

namespace tlx {
namespace {

using generated::kInterfaceCount;
using generated::kInterfaces;
using protocol::ManagedHandle;
using protocol::ValueRecord;

enum InterfaceProtocol { kTypeOf, kCastTo, kCastAs, kIsAssignable, kGetType, kGetTpExtraBind };

template <typename Fn>
Fn protocol_entry(int index, InterfaceProtocol which) {
    return interface_binding(index).entry<Fn>(kInterfaces[index].members.protocol_start + which);
}

// The bodies are kept out of line: each interface's functions below only pass their index.
[[gnu::noinline]] PyObject* type_of(int index, PyObject*) {
    if (raise_init_error(interface_init_state(index))) return nullptr;
    ManagedHandle out = nullptr;
    protocol_entry<protocol::TypeOfEntry>(index, kTypeOf)(&out);
    if (managed_call_failed(out)) return nullptr;
    return wrap_pymirror_Type(out);
}

PyObject* cast(int index, PyObject* object, InterfaceProtocol which) {
    if (raise_init_error(interface_init_state(index))) return nullptr;
    ValueRecord record{protocol::kValueReference, nullptr};
    // None stands for a null source of _cast_to; for _cast_as it is an object without handle.
    if ((which == kCastAs || object != Py_None) && handle_of_object(object, &record) == 0) return failed_cast();
    ManagedHandle out = nullptr;
    const int32_t status = protocol_entry<protocol::CastRecordEntry>(index, which)(&record, &out);
    // A bound object of exactly this interface; its holder owns the handle from the start.
    return cast_answer(status, out, [index](ManagedHandle handle) {
        return wrap_interface_handle(handle, interface_type_object(index));
    });
}

[[gnu::noinline]] PyObject* cast_to(int index, PyObject* object) { return cast(index, object, kCastTo); }
[[gnu::noinline]] PyObject* cast_as(int index, PyObject* object) { return cast(index, object, kCastAs); }

[[gnu::noinline]] PyObject* reinterpret_obj(int index, PyObject* object) {
    PyErr_Format(PyExc_TypeError, "cannot convert from  '%.100s' to '%.100s'", Py_TYPE(object)->tp_name,
                 kInterfaces[index].spec_name);
    return nullptr;
}

[[gnu::noinline]] PyObject* is_assignable(int index, PyObject* object) {
    if (raise_init_error(interface_init_state(index))) return nullptr;
    ValueRecord record{protocol::kValueReference, nullptr};
    if (handle_of_object(object, &record) == 0) Py_RETURN_FALSE;
    const int32_t answer = protocol_entry<protocol::IsAssignableRecordEntry>(index, kIsAssignable)(&record);
    if (PyErr_Occurred() != nullptr) return nullptr;  // a managed failure is not an answer
    return PyBool_FromLong(answer != 0);
}

[[gnu::noinline]] PyObject* get_tp_extra_bind(int index, PyObject*) {
    if (raise_init_error(interface_init_state(index))) return nullptr;
    ManagedHandle handle = protocol_entry<protocol::GetTpExtraBindEntry>(index, kGetTpExtraBind)();
    if (PyErr_Occurred() != nullptr) return nullptr;
    PyObject* holder = heap_new_handle_holder(handle);
    if (holder == nullptr) release_handle(handle);  // a holder that was not made does not own it
    return holder;
}

[[gnu::noinline]] PyObject* get_type(int index, PyObject* self) {
    if (Py_TYPE(self) != interface_type_object(index)) {
        PyErr_SetString(PyExc_NotImplementedError, "get_type method should be implemented in subclasses");
        return nullptr;
    }
    ManagedHandle handle = nullptr;
    if (!bound_handle_of_object(self, &handle)) {
        PyErr_SetString(PyExc_NotImplementedError,
                        "the method cannot be invoked on an object that is not bound to clr object");
        return nullptr;
    }
    if (raise_init_error(interface_init_state(index))) return nullptr;
    ManagedHandle out = nullptr;
    protocol_entry<protocol::GetTypeEntry>(index, kGetType)(handle, &out);
    if (managed_call_failed(out)) return nullptr;
    return wrap_pymirror_Type(out);
}

[[gnu::noinline]] PyObject* asserttp(int index, PyObject* cls) {
    return PyBool_FromLong(reinterpret_cast<PyTypeObject*>(cls) == interface_type_object(index));
}

// The generic methods run as method objects that hold their interface's index: the
// static ones get no object, get_type its object, the class method its class.
PyObject* no_argument_method(const MethodObject& method, PyObject* self, const CallArguments& arguments,
                             PyObject* (*generic)(int, PyObject*)) {
    if (!takes_no_arguments(method, arguments)) return nullptr;
    HeldHolders held;
    return generic(method.index, self);
}

template <PyObject* (*Generic)(int, PyObject*)>
PyObject* without_argument(const MethodObject& method, PyObject* self, const CallArguments& arguments) {
    return no_argument_method(method, self, arguments, Generic);
}

template <PyObject* (*Generic)(int, PyObject*)>
PyObject* one_argument(const MethodObject& method, PyObject*, const CallArguments& arguments) {
    HeldHolders held;
    PyObject* object = nullptr;
    if (!takes_one_argument(method, arguments, &object)) return nullptr;
    return Generic(method.index, object);
}

PyMethodDef cast_from_definition = {"_cast_from", cast_from_unsupported, METH_O, nullptr};

// After the interface's own methods, in the order of its method table; _cast_from is
// the shared function (no body).
struct GenericMethod {
    const char* name;
    MethodBinding binding;
    MethodBody body;
};

const GenericMethod kGenerics[] = {
    {"_type_of", MethodBinding::kStatic, without_argument<type_of>},
    {"_cast_to", MethodBinding::kStatic, one_argument<cast_to>},
    {"_cast_from", MethodBinding::kInstance, nullptr},
    {"_reinterpret_obj", MethodBinding::kStatic, one_argument<reinterpret_obj>},
    {"_cast_as", MethodBinding::kStatic, one_argument<cast_as>},
    {"_is_assignable", MethodBinding::kStatic, one_argument<is_assignable>},
    {"get_type", MethodBinding::kInstance, without_argument<get_type>},
    {"_tlxsc2p_asserttp", MethodBinding::kClass, without_argument<asserttp>},
    {"_tlxsc2p_gettpextrabind", MethodBinding::kStatic, without_argument<get_tp_extra_bind>},
};

constexpr size_t kGetSetSlots = generated::kPropertyStorage + kInterfaceCount * 2;

// Static storage: the interpreter keeps pointers into these tables.
PyGetSetDef getset_storage[kGetSetSlots];
PyGetSetDef* getset_tables[kInterfaceCount];

// Writes every interface's tables when the library is loaded, before the module's
// entry point runs: no allocation and no call into the interpreter.
struct InterfaceTables {
    InterfaceTables() {
        size_t getsets = 0;
        for (int index = 0; index < kInterfaceCount; ++index) {
            const generated::TypeMembers& members = kInterfaces[index].members;
            getset_tables[index] = &getset_storage[getsets];
            getset_storage[getsets++] = {const_cast<char*>("__dict__"), PyObject_GenericGetDict, interface_set_dict,
                                         nullptr, nullptr};
            for (int k = 0; k < members.property_count; ++k) {
                const generated::PropertyRow& property = generated::kProperties[members.property_start + k];
                getset_storage[getsets++] = {const_cast<char*>(property.name), guarded<get_property>,
                                             property.setter >= 0 ? guarded<set_property> : nullptr, nullptr,
                                             const_cast<generated::PropertyRow*>(&property)};
            }
            getset_storage[getsets++] = {nullptr, nullptr, nullptr, nullptr, nullptr};
        }
    }
};

const InterfaceTables interface_tables;

}  // namespace

PyGetSetDef* interface_type_getset(int index) { return getset_tables[index]; }

int install_interface_methods(int index, PyTypeObject* type) {
    int status = add_row_methods(type, kInterfaces[index].members);
    for (const GenericMethod& generic : kGenerics) {
        if (status != 0) break;
        status = generic.body != nullptr
                     ? add_method_object(type, generic.name, generic.binding, generic.body, index, false)
                     : add_method_definition(type, &cast_from_definition, false);
    }
    PyType_Modified(type);
    return status;
}

int interface_from_python(int interface_index, PyObject* object, ValueRecord* record) {
    if (object == Py_None) {
        *record = ValueRecord{protocol::kValueReference, nullptr};
        return 1;
    }
    PyTypeObject* interface_type = interface_type_object(interface_index);
    int instance = PyObject_IsInstance(object, reinterpret_cast<PyObject*>(interface_type));
    if (instance < 0) {
        // An ordinary failure of the test counts as not an instance; an interrupt or a
        // memory error is no answer and fails the conversion.
        if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError)) return 0;
        PyErr_Clear();
        instance = 0;
    }
    if (instance == 1) {
        ManagedHandle handle = nullptr;
        *record = bound_handle_of_object(object, &handle) ? ValueRecord{protocol::kValueReference, handle}
                                                          : ValueRecord{protocol::kValuePyObject, object};
        return 1;
    }
    ValueRecord found{protocol::kValueReference, nullptr};
    if (handle_of_object(object, &found)) {
        if (raise_init_error(interface_init_state(interface_index))) return 0;
        if (protocol_entry<protocol::IsAssignableRecordEntry>(interface_index, kIsAssignable)(&found) != 0) {
            *record = found;
            return 1;
        }
    }
    PyErr_Format(PyExc_TypeError, "can't build %s value from '%s'", kInterfaces[interface_index].name,
                 Py_TYPE(object)->tp_name);
    return 0;
}

}  // namespace tlx
