// The frame of the static wrapper types: their method and property tables, the
// generic methods (type, casts, reinterpretation, assignability) and the class
// constants. Every function finds its type from its row; nothing is per type.
#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "../runtime/exception_boundary.h"
#include "../runtime/class_binding.h"
#include "../runtime/objects/descriptors.h"
#include "../runtime/objects/result_wrapping.h"
#include "../runtime/siblings.h"
#include "../runtime/objects/wrapper_object.h"
#include "frame_extensions.h"
#include "frame_tables.h"
#include "member_calls.h"
#include "registered_types.h"
#include "registration_tables.h"
#include "../runtime/objects/held_holders.h"
#include "../runtime/startup_errors.h"

namespace tlx {
namespace {

using generated::kStaticTypes;
using protocol::ManagedHandle;
using protocol::ValueRecord;

// The base-type protocol of a class binding, from its first entry.
enum ClassProtocol { kTypeOf, kCastTo, kReInterpretObj, kCastAs, kIsAssignable };

// The typed iterators and iterables: their binding is their enumerator or enumerable class.
bool enumeration_protocol(const generated::StaticTypeRow& row) {
    return (row.flags & (generated::kIterator | generated::kTypedIterable)) != 0;
}

// Every static type's protocol has these entries in this order, less those its kind
// and flags leave out (registration_tables.h).
int protocol_slot(int index, ClassProtocol which) {
    static constexpr generated::ValueProtocol kAsValue[] = {generated::kValueTypeOf, generated::kValueCastTo,
                                                            generated::kValueReInterpretObj, generated::kValueCastAs,
                                                            generated::kValueIsAssignable};
    return generated::value_protocol_entry(kStaticTypes[index], kAsValue[which]);
}

template <typename Fn>
Fn protocol_entry(int index, ClassProtocol which) {
    return static_type_binding(index).entry<Fn>(protocol_slot(index, which));
}

template <typename Fn>
Fn value_entry(int index, generated::ValueProtocol which) {
    return static_type_binding(index).entry<Fn>(generated::value_protocol_entry(kStaticTypes[index], which));
}

// The bodies are kept out of line: each type's functions below only pass their index.
[[gnu::noinline]] PyObject* type_of(int index) {
    if (static_type_failed(index)) return nullptr;
    ManagedHandle out = nullptr;
    protocol_entry<protocol::TypeOfEntry>(index, kTypeOf)(&out);
    if (managed_call_failed(out)) return nullptr;
    return wrap_pymirror_Type(out);
}

// The answer of a cast: a new instance of the type holding the cast object, passed
// through the object-lifetime package.
PyObject* cast_result(int index, int32_t status, ManagedHandle out) {
    return cast_answer(status, out, [index](ManagedHandle handle) { return wrap_static(index, handle); });
}

[[gnu::noinline]] PyObject* cast_to(int index, PyObject* object) {
    if (static_type_failed(index)) return nullptr;
    ValueRecord record{protocol::kValueReference, nullptr};
    if (object != Py_None && handle_of_object(object, &record) == 0) return failed_cast();
    ManagedHandle out = nullptr;
    const int32_t status = protocol_entry<protocol::CastRecordEntry>(index, kCastTo)(&record, &out);
    return cast_result(index, status, out);
}

[[gnu::noinline]] PyObject* cast_as(int index, PyObject* object) {
    if (static_type_failed(index)) return nullptr;
    ManagedHandle handle = nullptr;
    if (reference_handle_of_object(object, &handle) == 0) return failed_cast();
    ManagedHandle out = nullptr;
    const int32_t status = protocol_entry<protocol::CastHandleEntry>(index, kCastAs)(handle, &out);
    return cast_result(index, status, out);
}

[[gnu::noinline]] PyObject* reinterpret_obj(int index, PyObject* object) {
    if (static_type_failed(index)) return nullptr;
    ManagedHandle handle = nullptr;
    if (!reinterpret_source(object, &handle)) return nullptr;
    ManagedHandle out = nullptr;
    protocol_entry<protocol::CastHandleEntry>(index, kReInterpretObj)(handle, &out);
    if (managed_call_failed(out)) return nullptr;
    return wrap_static(index, out);
}

[[gnu::noinline]] PyObject* is_assignable(int index, PyObject* object) {
    if (static_type_failed(index)) return nullptr;
    ManagedHandle handle = nullptr;
    if (reference_handle_of_object(object, &handle) == 0) Py_RETURN_FALSE;
    const int32_t answer = protocol_entry<protocol::IsAssignableHandleEntry>(index, kIsAssignable)(handle);
    if (PyErr_Occurred() != nullptr) return nullptr;  // a managed failure is not an answer
    return PyBool_FromLong(answer != 0);
}

// The value types, the types over an interface, the typed iterators and the typed
// iterables cast and test the record that handle_of_object fills; None has no handle,
// so it is never asked about.
[[gnu::noinline]] PyObject* record_cast_as(int index, PyObject* object) {
    if (static_type_failed(index)) return nullptr;
    ValueRecord record{protocol::kValueReference, nullptr};
    if (handle_of_object(object, &record) == 0) return failed_cast();
    ManagedHandle out = nullptr;
    const int32_t status = protocol_entry<protocol::CastRecordEntry>(index, kCastAs)(&record, &out);
    return cast_result(index, status, out);
}

[[gnu::noinline]] PyObject* record_is_assignable(int index, PyObject* object) {
    if (static_type_failed(index)) return nullptr;
    ValueRecord record{protocol::kValueReference, nullptr};
    if (handle_of_object(object, &record) == 0) Py_RETURN_FALSE;
    const int32_t answer = protocol_entry<protocol::IsAssignableRecordEntry>(index, kIsAssignable)(&record);
    if (PyErr_Occurred() != nullptr) return nullptr;  // a managed failure is not an answer
    return PyBool_FromLong(answer != 0);
}

// The managed side casts the instance to a reflection type (a class or value type with
// btp_CastFrom); the answer holds a reflection object, not an instance of the type.
[[gnu::noinline]] PyObject* value_cast_from(int index, PyObject* self, PyObject* object) {
    ManagedHandle type = nullptr;
    if (!pymirror_Type_from_python(object, &type)) {
        PyErr_Clear();  // replaced, not chained
        PyErr_Format(PyExc_TypeError, "_cast_from() expects a .Net Type argument, got a %.100s object",
                     Py_TYPE(object)->tp_name);
        return nullptr;
    }
    ManagedHandle out = nullptr;
    const int32_t status =
        value_entry<protocol::CastFromEntry>(index, generated::kValueCastFrom)(handle_field(self), type, &out);
    if (PyErr_Occurred() != nullptr) {  // a managed failure is no answer, whatever status came with it
        release_handle(out);
        return nullptr;
    }
    if (status == 0) {
        release_handle(out);
        return failed_cast();
    }
    PyObject* made = wrap_pymirror_Object(out);  // releases out on failure
    if (made == nullptr && PyErr_Occurred() != nullptr) return nullptr;
    PyObject* result = heap_cast_result(status, made);
    Py_XDECREF(made);
    return result;
}

// btp_GetTpExtraBind and btp_GetTpExtraTie: the handle goes to a new HandleHolder,
// also a null one.
template <generated::ValueProtocol Which>
[[gnu::noinline]] PyObject* value_handle_holder(int index) {
    if (static_type_failed(index)) return nullptr;
    ManagedHandle handle = value_entry<protocol::GetTpExtraBindEntry>(index, Which)();
    if (PyErr_Occurred() != nullptr) {
        release_handle(handle);
        return nullptr;
    }
    PyObject* holder = heap_new_handle_holder(handle);
    if (holder == nullptr) release_handle(handle);  // a holder that was not made does not own it
    return holder;
}

// Without btp_ReInterpretObj nothing can be reinterpreted; the type's state is not asked.
[[gnu::noinline]] PyObject* refused_reinterpret_obj(int index, PyObject* object) {
    PyErr_Format(PyExc_TypeError, "cannot convert from  '%.100s' to '%.100s'", Py_TYPE(object)->tp_name,
                 kStaticTypes[index].tp_name);
    return nullptr;
}

// The generic methods run as method objects that hold their type's index.
PyObject* type_of_method(const MethodObject& method, PyObject*, const CallArguments& arguments) {
    if (!takes_no_arguments(method, arguments)) return nullptr;
    return type_of(method.index);
}

template <PyObject* (*Generic)(int, PyObject*)>
PyObject* one_argument_method(const MethodObject& method, PyObject*, const CallArguments& arguments) {
    HeldHolders held;
    PyObject* object = nullptr;
    if (!takes_one_argument(method, arguments, &object)) return nullptr;
    return Generic(method.index, object);
}

template <generated::ValueProtocol Which>
PyObject* holder_method(const MethodObject& method, PyObject*, const CallArguments& arguments) {
    if (!takes_no_arguments(method, arguments)) return nullptr;
    return value_handle_holder<Which>(method.index);
}

PyObject* value_cast_from_method(const MethodObject& method, PyObject* self, const CallArguments& arguments) {
    PyObject* object = nullptr;
    if (!takes_one_argument(method, arguments, &object)) return nullptr;
    return value_cast_from(method.index, self, object);
}

constexpr int kStaticO = METH_STATIC | METH_O;

// The frame's methods after a type's own, in the order of its method table: method
// objects where the method needs its type, shared functions otherwise.
struct FrameMethod {
    const char* name;
    MethodBody body;         // a static method object holding the type's index
    PyMethodDef definition;  // or a shared function, where body is null
    MethodBinding binding = MethodBinding::kStatic;
};

PyMethodDef kSharedCastFrom = {"_cast_from", cast_from_unsupported, METH_O, nullptr};
PyMethodDef kSharedGetType = {"get_type", guarded<wrapper_get_type>, METH_NOARGS, nullptr};
PyMethodDef kSharedAssertTp = {"_tlxsc2p_asserttp", asserttp_true, METH_CLASS | METH_NOARGS, nullptr};

const FrameMethod kClassFrame[] = {
    {"_type_of", type_of_method, {}},
    {"_cast_to", one_argument_method<cast_to>, {}},
    {"_cast_from", nullptr, kSharedCastFrom},
    {"_reinterpret_obj", one_argument_method<reinterpret_obj>, {}},
    {"_cast_as", one_argument_method<cast_as>, {}},
    {"_is_assignable", one_argument_method<is_assignable>, {}},
    {"get_type", nullptr, kSharedGetType},
    {"_tlxsc2p_asserttp", nullptr, kSharedAssertTp},
};

const FrameMethod kStaticClassFrame[std::size(kClassFrame)] = {
    {"_type_of", type_of_method, {}},
    {"_cast_to", nullptr, {"_cast_to", cast_from_unsupported, kStaticO, nullptr}},
    {"_cast_from", nullptr, kSharedCastFrom},
    {"_reinterpret_obj", one_argument_method<refused_reinterpret_obj>, {}},
    {"_cast_as", nullptr, {"_cast_as", cast_from_unsupported, kStaticO, nullptr}},
    {"_is_assignable", nullptr, {"_is_assignable", is_assignable_false, kStaticO, nullptr}},
    {"get_type", nullptr, kSharedGetType},
    {"_tlxsc2p_asserttp", nullptr, kSharedAssertTp},
};

// A static type over a managed interface casts and tests records, as an interface
// does, and cannot reinterpret. The typed iterators and iterables take the same frame
// without its last method (an iterator then adds __enter__ and __exit__).
const FrameMethod kOverInterfaceFrame[] = {
    {"_type_of", type_of_method, {}},
    {"_cast_to", one_argument_method<cast_to>, {}},
    {"_cast_from", nullptr, kSharedCastFrom},
    {"_reinterpret_obj", one_argument_method<refused_reinterpret_obj>, {}},
    {"_cast_as", one_argument_method<record_cast_as>, {}},
    {"_is_assignable", one_argument_method<record_is_assignable>, {}},
    {"get_type", nullptr, kSharedGetType},
    {"_tlxsc2p_asserttp", nullptr, kSharedAssertTp},
    {"_tlxsc2p_gettpextrabind", holder_method<generated::kValueGetTpExtraBind>, {}},
};

// The value types: _cast_from is btp_CastFrom's where the type has it, else the
// shared one (chosen when the methods are installed).
const FrameMethod kValueFrame[] = {
    {"_type_of", type_of_method, {}},
    {"_cast_to", one_argument_method<cast_to>, {}},
    {"_cast_from", nullptr, kSharedCastFrom},
    {"_reinterpret_obj", one_argument_method<reinterpret_obj>, {}},
    {"_cast_as", one_argument_method<record_cast_as>, {}},
    {"_is_assignable", one_argument_method<record_is_assignable>, {}},
    {"get_type", nullptr, {"get_type", guarded<value_wrapper_get_type>, METH_NOARGS, nullptr}},
    {"_tlxsc2p_asserttp", nullptr, kSharedAssertTp},
    {"_tlxsc2p_gettpextrabind", holder_method<generated::kValueGetTpExtraBind>, {}},
    {"_tlxsc2p_gettpextratie", holder_method<generated::kValueGetTpExtraTie>, {}},
};
const FrameMethod kValueCastFrom = {"_cast_from", value_cast_from_method, {}, MethodBinding::kInstance};


PyMethodDef kDisposableMembers[] = {
    {"__enter__", static_cast<PyObject* (*)(PyObject*, PyObject*)>(return_self), METH_NOARGS, nullptr},
    {"__exit__", guarded<disposable_exit>, METH_VARARGS, nullptr},
};

// The definitions of the static members, for their _FieldDescrType descriptors.
PyGetSetDef* static_member_definitions() {
    static PyGetSetDef* definitions = [] {
        auto* all = new PyGetSetDef[generated::kStaticMemberStorage]();  // lives as long as the process
        for (int i = 0; i < generated::kStaticMemberCount; ++i) {
            const generated::PropertyRow& member = generated::kStaticMembers[i];
            all[i] = {const_cast<char*>(member.name), guarded<get_static_member>, nullptr, nullptr,
                      const_cast<generated::PropertyRow*>(&member)};
        }
        return all;
    }();
    return definitions;
}

// The mixed names: each has a static and an instance method definition, both with
// positional and keyword arguments, whose functions run the row's two methods.
template <int Mixed, bool Instance>
PyObject* call_mixed(PyObject* self, PyObject* arguments, PyObject* keywords) {
    const generated::MixedMethodRow& row = generated::kMixedMethods[Mixed];
    if (keywords != nullptr && PyDict_Size(keywords) == 0) keywords = nullptr;
    const CallArguments call{&PyTuple_GET_ITEM(arguments, 0), PyTuple_GET_SIZE(arguments), nullptr, keywords};
    return call_method_row(static_cast<int>(Instance ? row.instance_method : row.static_method),
                           Instance ? self : nullptr, call);
}

struct MixedDefinitions {
    PyMethodDef static_method;
    PyMethodDef instance_method;
};

template <int Mixed>
MixedDefinitions mixed_definitions() {
    const char* name = generated::kMethods[generated::kMixedMethods[Mixed].static_method].name;
    auto* as_static = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(
        guarded<call_mixed<Mixed, false>>));
    auto* as_instance = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(
        guarded<call_mixed<Mixed, true>>));
    return {{name, as_static, METH_VARARGS | METH_KEYWORDS | METH_STATIC, nullptr},
            {name, as_instance, METH_VARARGS | METH_KEYWORDS, nullptr}};
}

template <int... Mixed>
MixedDefinitions* make_mixed_definitions(std::integer_sequence<int, Mixed...>) {
    return new MixedDefinitions[sizeof...(Mixed)]{mixed_definitions<Mixed>()...};  // lives as long as the process
}

MixedDefinitions* mixed_method_definitions() {
    static MixedDefinitions* definitions =
        make_mixed_definitions(std::make_integer_sequence<int, generated::kMixedMethodCount>());
    return definitions;
}

// Puts one descriptor into the owner's dictionary: 0, or -1 with the import error.
int store_class_attribute(PyTypeObject* type, const char* name, PyObject* descriptor) {
    const bool stored = descriptor != nullptr && PyDict_SetItemString(type->tp_dict, name, descriptor) == 0;
    Py_XDECREF(descriptor);
    if (stored) return 0;
    raise_type_init_error_pair(kSetClassAttribute, type->tp_name, name);
    return -1;
}

}  // namespace

bool is_framed(const generated::StaticTypeRow& row) {
    return row.managed_name != nullptr && row.members.protocol_start >= 0;
}

// A method of a hand-written protocol, the one of the row's name.
static int add_protocol_method(PyTypeObject* type, const generated::MethodRow& row) {
    const auto protocol = static_cast<generated::HandWritten>(row.static_member);
    const PyMethodDef* definition = kFrameExtensions.hand_written_method(protocol, row.name);
    if (definition == nullptr) {
        PyErr_Format(PyExc_SystemError, "no hand-written method %s", row.name);
        return -1;
    }
    return add_method_definition(type, const_cast<PyMethodDef*>(definition), true);
}

int add_row_methods(PyTypeObject* type, const generated::TypeMembers& members) {
    for (int k = 0; k < members.method_count; ++k) {
        const int method = members.method_start + k;
        if (generated::kMethods[method].flags & generated::kMixedMethod) continue;  // with the class constants
        if (generated::kMethods[method].flags & generated::kProtocolMember) {
            if (add_protocol_method(type, generated::kMethods[method]) < 0) return -1;
            continue;
        }
        const MethodBinding binding =
            generated::kMethods[method].flags & generated::kStaticMethod ? MethodBinding::kStatic
                                                                        : MethodBinding::kInstance;
        if (add_method_object(type, generated::kMethods[method].name, binding, call_method, method, true) < 0)
            return -1;
    }
    return 0;
}

// The methods of a framed type, in the order of its method table: the disposable
// ones, its own, then the frame's. A name keeps its first method.
int install_static_type_methods(int index, PyTypeObject* type) {
    const generated::StaticTypeRow& row = kStaticTypes[index];
    if (!is_framed(row)) return 0;
    int status = 0;
    if (row.flags & generated::kDisposable) {
        for (PyMethodDef& definition : kDisposableMembers) {
            if (status == 0) status = add_method_definition(type, &definition, false);
        }
    }
    if (status == 0) status = add_row_methods(type, row.members);
    const bool value = row.kind == generated::kValueType;
    const bool over_interface = (row.flags & generated::kOverInterface) != 0;
    const FrameMethod* frame = value                                          ? kValueFrame
                               : over_interface || enumeration_protocol(row) ? kOverInterfaceFrame
                               : row.kind == generated::kStaticClass         ? kStaticClassFrame
                                                                             : kClassFrame;
    const size_t count = value            ? std::size(kValueFrame)
                         : over_interface ? std::size(kOverInterfaceFrame)
                                          : std::size(kClassFrame);
    for (size_t k = 0; status == 0 && k < count; ++k) {
        const bool own_cast_from = (row.flags & generated::kCastFromType) && k == 2;
        const FrameMethod& method = own_cast_from ? kValueCastFrom : frame[k];
        status = method.body != nullptr
                     ? add_method_object(type, method.name, method.binding, method.body, index, false)
                     : add_method_definition(type, const_cast<PyMethodDef*>(&method.definition), false);
    }
    if (row.flags & generated::kIterator) {  // a context manager whose exit disposes the enumerator
        for (PyMethodDef& definition : kDisposableMembers) {
            if (status == 0) status = add_method_definition(type, &definition, false);
        }
    }
    if (status == 0) status = kFrameExtensions.container_type_methods(index, type);  // the typed lists' protocol
    if (status == 0) status = kFrameExtensions.typed_array_methods(index, type);     // the typed arrays' protocol
    PyType_Modified(type);
    return status;
}

PyGetSetDef* static_type_getset(int index) {
    const generated::TypeMembers& members = kStaticTypes[index].members;
    auto* table = new PyGetSetDef[members.property_count + 1]();  // lives as long as the type object
    for (int k = 0; k < members.property_count; ++k) {
        const generated::PropertyRow& property = generated::kProperties[members.property_start + k];
        if (property.result == generated::ResultKind::kHandWritten) {  // its protocol's own getter
            table[k] = {const_cast<char*>(property.name),
                        kFrameExtensions.hand_written_getter(static_cast<generated::HandWritten>(property.target), property.name),
                        nullptr, nullptr, nullptr};
            continue;
        }
        table[k] = {const_cast<char*>(property.name), guarded<get_property>,
                    property.setter >= 0 ? guarded<set_property> : nullptr,
                    nullptr, const_cast<generated::PropertyRow*>(&property)};
    }
    return table;
}

int install_class_constants(int index, PyTypeObject* type) {
    const generated::TypeMembers& members = kStaticTypes[index].members;
    PyGetSetDef* definitions = static_member_definitions();
    for (int k = 0; k < members.static_count; ++k) {
        const PyGetSetDef* definition = &definitions[members.static_start + k];
        PyObject* descriptor = startup_fault(kSetClassAttribute, definition->name) ? nullptr
                                                                                   : new_field_descr(type, definition);
        if (store_class_attribute(type, definition->name, descriptor) < 0) return -1;
    }
    // Then the mixed names, in the order of the type's method table.
    for (int k = 0; k < generated::kMixedMethodCount; ++k) {
        const generated::MethodRow& method = generated::kMethods[generated::kMixedMethods[k].static_method];
        if (method.owner != index) continue;
        MixedDefinitions& mixed = mixed_method_definitions()[k];
        PyObject* descriptor =
            startup_fault(kSetClassAttribute, method.name)
                ? nullptr
                : new_mix_method_descr(type, &mixed.static_method, &mixed.instance_method);
        if (store_class_attribute(type, method.name, descriptor) < 0) return -1;
    }
    return 0;
}

}  // namespace tlx
