// The enumeration family: each described enumeration is an IntEnum or IntFlag class
// built at start from its (name, value) pairs, with a converter, a member maker, the
// binding of its base-type protocol and nine generic methods. Values cross in the
// enumeration's own width.
#include "enum_family.h"

#include <string>

#include "../runtime/class_binding.h"
#include "../runtime/converters/converters.h"
#include "../runtime/errors.h"
#include "../runtime/exception_boundary.h"
#include "../runtime/interned_names.h"
#include "../runtime/objects/result_wrapping.h"
#include "../runtime/objects/wrapper_object.h"
#include "../runtime/siblings.h"
#include "member_calls.h"
#include "registered_types.h"
#include "../runtime/objects/held_holders.h"
#include "../runtime/startup_errors.h"

namespace tlx {
namespace {

using generated::EnumRow;
using generated::EnumWidth;
using generated::kEnums;
using protocol::ManagedHandle;
using protocol::ValueRecord;

// The classes of the last start, each held for the life of the process.
PyObject* enum_classes[generated::kEnumStorage];
// Each class's _value2member_map_: its members by value, looked up before the class is
// called (which looks there first itself, after a slower path through its metaclass).
PyObject* enum_value_maps[generated::kEnumStorage];

enum EnumProtocol { kTypeOf, kCastTo, kReInterpretObj, kAsUniEnum, kCastAs, kIsAssignable, kGetType };

template <typename Fn>
Fn protocol_entry(int index, EnumProtocol which) {
    return enum_binding(index).entry<Fn>(which);
}

// Calls the function with a value of the enumeration's C type.
template <typename Function>
auto with_width(EnumWidth width, Function&& function) {
    switch (width) {
        case EnumWidth::kInt8: return function(int8_t{});
        case EnumWidth::kUInt8: return function(uint8_t{});
        case EnumWidth::kInt16: return function(int16_t{});
        case EnumWidth::kUInt16: return function(uint16_t{});
        case EnumWidth::kUInt32: return function(uint32_t{});
        case EnumWidth::kUInt64: return function(uint64_t{});
        default: return function(int32_t{});
    }
}

bool is_signed(EnumWidth width) {
    return width == EnumWidth::kInt8 || width == EnumWidth::kInt16 || width == EnumWidth::kInt32;
}

// A Python int of a value: signed widths sign-extended, unsigned ones zero-extended.
PyObject* int_of(EnumWidth width, const Word& value) {
    if (width == EnumWidth::kUInt64) return PyLong_FromUnsignedLongLong(value.u);
    return with_width(width, [&](auto typed) -> PyObject* {
        using T = decltype(typed);
        const T cut = from_word<T>(value);
        if (is_signed(width)) return PyLong_FromLong(static_cast<long>(cut));
        return PyLong_FromUnsignedLong(static_cast<unsigned long>(cut));
    });
}

// The integer converters' texts for a value beyond a narrow width (none for the others).
const char* range_text(EnumWidth width, long long value) {
    switch (width) {
        case EnumWidth::kInt8: return value < -128 || value > 127 ? "value '%li' is out of the INT8 range" : nullptr;
        case EnumWidth::kUInt8: return value > 255 ? "value '%lu' is out of the UINT8 range" : nullptr;
        case EnumWidth::kInt16:
            return value < -32768 || value > 32767 ? "value '%li' is out of the INT16 range" : nullptr;
        case EnumWidth::kUInt16: return value > 65535 ? "value '%lu' is out of the UINT16 range" : nullptr;
        default: return nullptr;
    }
}

// The value of a member in the enumeration's width: read as a 32-bit long (unsigned
// for the unsigned widths), or as an unsigned 64-bit value. A flag combination that
// does not fit a narrower width is refused as the integer converters refuse it, never
// cut: its high bits would be lost without a word.
bool value_of(EnumWidth width, PyObject* member, Word* out) {
    if (width == EnumWidth::kUInt64) {
        const unsigned long long value = PyLong_AsUnsignedLongLong(member);
        if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr) return false;
        out->u = value;
        return true;
    }
    if (is_signed(width)) {
        long value = 0;
        if (!read_long32(member, &value)) return false;
        if (const char* text = range_text(width, value)) {
            PyErr_Format(PyExc_OverflowError, text, value);
            return false;
        }
        return with_width(width, [&](auto typed) {
            *out = to_word(static_cast<decltype(typed)>(value));
            return true;
        });
    }
    unsigned long value = 0;
    if (!read_unsigned_long32(member, &value)) return false;
    if (const char* text = range_text(width, static_cast<long long>(value))) {
        PyErr_Format(PyExc_OverflowError, text, value);
        return false;
    }
    return with_width(width, [&](auto typed) {
        *out = to_word(static_cast<decltype(typed)>(value));
        return true;
    });
}

// The enumeration of a class (or of a member's type): the registered class itself,
// or one in its MRO.
int enum_index_of(PyObject* cls) {
    auto* type = reinterpret_cast<PyTypeObject*>(cls);
    PyObject* order = type->tp_mro;
    const Py_ssize_t count = order != nullptr ? PyTuple_GET_SIZE(order) : 0;
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* candidate = PyTuple_GET_ITEM(order, i);
        for (int k = 0; k < generated::kEnumCount; ++k) {
            if (enum_classes[k] == candidate) return k;
        }
    }
    return -1;
}

// Every method that calls the managed side first raises the state's error.
int checked(PyObject* cls) {
    const int index = enum_index_of(cls);
    if (index < 0) {
        PyErr_SetString(PyExc_TypeError, "not an enumeration of this module");
        return -1;
    }
    return raise_init_error(enum_init_state(index)) ? -1 : index;
}


PyObject* type_of(PyObject* cls, PyObject*) {
    const int index = checked(cls);
    if (index < 0) return nullptr;
    ManagedHandle out = nullptr;
    protocol_entry<protocol::TypeOfEntry>(index, kTypeOf)(&out);
    if (managed_call_failed(out)) return nullptr;
    return wrap_pymirror_Type(out);
}

// Calls a cast entry of the enumeration (its argument, then the value out in the
// enumeration's width): the entry's status, the value written to *value.
template <typename Argument>
int32_t call_in_width(int index, EnumProtocol which, Argument argument, Word* value) {
    return with_width(kEnums[index].width, [&](auto typed) {
        using T = decltype(typed);
        T out{};
        const int32_t answer = protocol_entry<int32_t (*)(Argument, T*)>(index, which)(argument, &out);
        *value = to_word(out);
        return answer;
    });
}

// The casts differ only in how the object crosses and which entry takes it.
template <typename Argument>
PyObject* cast_answer(int index, EnumProtocol which, Argument argument) {
    Word value{};
    const int32_t status = call_in_width(index, which, argument, &value);
    if (managed_call_failed(nullptr)) return nullptr;  // whatever status came with it
    if (status == 0) return failed_cast();
    return cast_answer_holding(status, enum_from_value(index, value));
}

PyObject* cast_to(PyObject* cls, PyObject* object) {
    const int index = checked(cls);
    if (index < 0) return nullptr;
    ValueRecord record{protocol::kValueReference, nullptr};
    if (handle_of_object_or_none(object, &record) == 0) return failed_cast();
    return cast_answer<const ValueRecord*>(index, kCastTo, &record);
}

PyObject* cast_as(PyObject* cls, PyObject* object) {
    const int index = checked(cls);
    if (index < 0) return nullptr;
    ManagedHandle handle = nullptr;
    if (reference_handle_of_object(object, &handle) == 0) return failed_cast();
    return cast_answer(index, kCastAs, handle);
}

PyObject* reinterpret_obj(PyObject* cls, PyObject* object) {
    const int index = checked(cls);
    if (index < 0) return nullptr;
    ManagedHandle handle = nullptr;
    if (!reinterpret_source(object, &handle)) return nullptr;
    Word value{};
    call_in_width(index, kReInterpretObj, handle, &value);
    if (managed_call_failed(nullptr)) return nullptr;  // a value, no handle to release
    return enum_from_value(index, value);
}

PyObject* is_assignable(PyObject* cls, PyObject* object) {
    const int index = checked(cls);
    if (index < 0) return nullptr;
    ManagedHandle handle = nullptr;
    if (reference_handle_of_object(object, &handle) == 0) Py_RETURN_FALSE;
    const int32_t answer = protocol_entry<protocol::IsAssignableHandleEntry>(index, kIsAssignable)(handle);
    if (PyErr_Occurred() != nullptr) return nullptr;  // a managed failure is not an answer
    return PyBool_FromLong(answer != 0);
}

// A handle the managed side makes from a member's value (its boxed value or its type).
PyObject* from_member(PyObject* self, EnumProtocol which, PyObject* (*wrap)(ManagedHandle)) {
    const int index = checked(reinterpret_cast<PyObject*>(Py_TYPE(self)));
    if (index < 0) return nullptr;
    Word value{};
    if (!value_of(kEnums[index].width, self, &value)) return nullptr;
    ManagedHandle out = nullptr;
    with_width(kEnums[index].width, [&](auto typed) {
        using T = decltype(typed);
        return protocol_entry<int32_t (*)(T, ManagedHandle*)>(index, which)(from_word<T>(value), &out);
    });
    if (managed_call_failed(out)) return nullptr;
    return wrap(out);
}

PyObject* as_uni_enum(PyObject* self, PyObject*) { return from_member(self, kAsUniEnum, wrap_pymirror_Enum); }

PyObject* get_type(PyObject* self, PyObject*) {
    const int index = enum_index_of(reinterpret_cast<PyObject*>(Py_TYPE(self)));
    if (index < 0 || reinterpret_cast<PyObject*>(Py_TYPE(self)) != enum_classes[index]) {
        PyErr_SetString(PyExc_NotImplementedError, "get_type method should be implemented in subclasses");
        return nullptr;
    }
    return from_member(self, kGetType, wrap_pymirror_Type);
}

PyObject* asserttp(PyObject* cls, PyObject*) {
    const int index = enum_index_of(cls);
    if (index >= 0 && enum_classes[index] == cls) {
        Py_INCREF(Py_Ellipsis);
        return Py_Ellipsis;
    }
    Py_RETURN_FALSE;
}

// The nine methods of every enumeration, in its method-table order. They are shared
// and find their enumeration from the class they are called with, so no entry carries
// METH_STATIC: a function marked so is called without that class.
PyMethodDef kEnumMethods[] = {
    {"_type_of", guarded<type_of>, METH_NOARGS, nullptr},
    {"_cast_to", holding<cast_to>, METH_O, nullptr},
    {"_cast_from", cast_from_unsupported, METH_O, nullptr},
    {"_reinterpret_obj", guarded<reinterpret_obj>, METH_O, nullptr},
    {"_as_uni_enum", guarded<as_uni_enum>, METH_NOARGS, nullptr},
    {"_cast_as", holding<cast_as>, METH_O, nullptr},
    {"_is_assignable", holding<is_assignable>, METH_O, nullptr},
    {"get_type", guarded<get_type>, METH_NOARGS, nullptr},
    {"_tlxsc2p_asserttp", guarded<asserttp>, METH_NOARGS | METH_CLASS, nullptr},
};
const bool kClassMethod[] = {true, true, false, true, false, true, true, false, true};

// The (name, value) pairs of the members, in the class's order.
PyObject* member_pairs(const EnumRow& row) {
    PyObject* pairs = PyTuple_New(row.member_count);
    if (pairs == nullptr) return nullptr;
    for (int i = 0; i < row.member_count; ++i) {
        const generated::EnumMemberRow& member = generated::kEnumMembers[row.member_start + i];
        Word bits{};
        bits.u = member.bits;
        PyObject* value = int_of(row.width, bits);
        PyObject* name = value != nullptr ? PyUnicode_FromString(member.name) : nullptr;
        PyObject* pair = name != nullptr ? PyTuple_New(2) : nullptr;
        if (pair == nullptr) {
            Py_XDECREF(value);
            Py_XDECREF(name);
            Py_DECREF(pairs);
            return nullptr;
        }
        PyTuple_SET_ITEM(pair, 0, name);
        PyTuple_SET_ITEM(pair, 1, value);
        PyTuple_SET_ITEM(pairs, i, pair);
    }
    return pairs;
}

PyObject* enum_base(const EnumRow& row) {
#if PY_VERSION_HEX >= 0x03060000
    PyObject* name = row.is_flag ? names::IntFlag : names::IntEnum;
#else
    (void)row;
    PyObject* name = names::IntEnum;
#endif
    return import_type(names::enum_module, name);
}

}  // namespace

PyObject* build_enumeration(int index) {
    const EnumRow& row = kEnums[index];
    PyObject* pairs = member_pairs(row);
    if (pairs == nullptr) return nullptr;
    PyObject* base = enum_base(row);
    if (base == nullptr) {
        Py_DECREF(pairs);
        return nullptr;
    }
    // The functional form with exactly the name and the pairs: no module, no qualname.
    PyObject* name = PyUnicode_FromString(row.name);
    PyObject* cls = name != nullptr ? PyObject_CallFunctionObjArgs(base, name, pairs, nullptr) : nullptr;
    Py_XDECREF(name);
    Py_DECREF(pairs);
    Py_DECREF(base);
    if (cls == nullptr) return nullptr;
    auto* type = reinterpret_cast<PyTypeObject*>(cls);
    for (size_t k = 0; k < sizeof kEnumMethods / sizeof kEnumMethods[0]; ++k) {
        PyMethodDef* method = &kEnumMethods[k];
        PyObject* descriptor = kClassMethod[k] ? PyDescr_NewClassMethod(type, method) : PyDescr_NewMethod(type, method);
        if (descriptor == nullptr) {
            Py_DECREF(cls);
            return nullptr;
        }
        const std::string step = std::string(row.name) + "." + method->ml_name;
        if (startup_fault(kSetClassAttribute, step.c_str()) ||
            PyDict_SetItemString(type->tp_dict, method->ml_name, descriptor) < 0) {
            raise_type_init_error_pair(kSetClassAttribute, row.name, method->ml_name);
            Py_DECREF(descriptor);
            Py_DECREF(cls);
            return nullptr;
        }
        Py_DECREF(descriptor);
    }
    PyType_Modified(type);
    return cls;
}

void store_enumeration(int index, PyObject* cls) {
    Py_XINCREF(cls);
    Py_XSETREF(enum_classes[index], cls);
    PyObject* map = nullptr;
    if (cls != nullptr) {  // a class that failed to build leaves its error pending
        map = PyObject_GetAttrString(cls, "_value2member_map_");
        if (map != nullptr && !PyDict_Check(map)) Py_CLEAR(map);
        if (map == nullptr) PyErr_Clear();  // the class is called instead
    }
    Py_XSETREF(enum_value_maps[index], map);
}

PyObject* enumeration_class(int index) { return enum_classes[index]; }

int enum_from_python(int enum_index, PyObject* object, Word* value) {
    const EnumRow& row = kEnums[enum_index];
    PyObject* cls = enum_classes[enum_index];
    if (cls == nullptr || !PyObject_TypeCheck(object, reinterpret_cast<PyTypeObject*>(cls))) {
        PyErr_Format(PyExc_TypeError, "can't build %s value from '%s'", row.name, Py_TYPE(object)->tp_name);
        return 0;
    }
    return value_of(row.width, object, value) ? 1 : 0;
}

PyObject* enum_from_value(int enum_index, const Word& value) {
    PyObject* number = int_of(kEnums[enum_index].width, value);
    if (number == nullptr) return nullptr;
    PyObject* member = enum_member_of(enum_index, number);
    Py_DECREF(number);
    return member;
}

PyObject* enum_member_of(int enum_index, PyObject* number) {
    if (PyObject* map = enum_value_maps[enum_index]) {
        PyObject* found = PyDict_GetItemWithError(map, number);  // borrowed
        if (found != nullptr) {
            Py_INCREF(found);
            return found;
        }
        if (PyErr_Occurred() != nullptr) return nullptr;
    }
    PyObject* cls = enum_classes[enum_index];
    if (cls == nullptr) {
        PyErr_Format(PyExc_TypeError, "the enumeration %s is not built", kEnums[enum_index].name);
        return nullptr;
    }
    return PyObject_CallFunctionObjArgs(cls, number, nullptr);
}

}  // namespace tlx
