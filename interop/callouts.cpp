// The call-outs: the one body every function of the call-out table runs, over the
// function's row. A call-out makes the Python value of each argument, gets, sets or
// calls the member by its interned name, and converts the result into the slot the
// managed side supplied. Every object it makes or is handed goes into its cell as a
// new reference, for the managed side to release; on a failure the arguments not yet
// made are released here.
#include <cstddef>
#include <utility>

#include "../frame/callout_tables.h"
#include "../frame/frame_extensions.h"
#include "../frame/member_calls.h"
#include "../frame/registered_types.h"
#include "../runtime/converters/converters.h"
#include "../runtime/converters/date_decimal_guid.h"
#include "../runtime/exception_boundary.h"
#include "../runtime/interned_names.h"
#include "../runtime/objects/result_wrapping.h"
#include "stream_argument.h"

namespace tlx {
namespace {

using generated::CalloutRow;
using generated::CalloutShape;
using generated::CalloutValue;
using generated::Conversion;
using protocol::ManagedHandle;
using protocol::ValueRecord;

constexpr int kMaxArguments = 16;  // codegen/callouts.py refuses more

const ValueRecord* record_at(const Word& word) { return static_cast<const ValueRecord*>(word.p); }

bool is_unsigned(generated::EnumWidth width) {
    return width == generated::EnumWidth::kUInt8 || width == generated::EnumWidth::kUInt16 ||
           width == generated::EnumWidth::kUInt32;
}

// An enumeration value crosses as 32 bits (unsigned for the unsigned widths) or 64.
PyObject* enum_argument(int enum_index, const Word& word) {
    const generated::EnumWidth width = generated::kEnums[enum_index].width;
    PyObject* number = width == generated::EnumWidth::kUInt64
                           ? PyLong_FromUnsignedLongLong(word.u)
                           : is_unsigned(width) ? PyLong_FromUnsignedLong(static_cast<uint32_t>(word.u))
                                                : PyLong_FromLong(static_cast<int32_t>(word.i));
    if (number == nullptr) return nullptr;
    PyObject* member = enum_member_of(enum_index, number);
    Py_DECREF(number);
    return member;
}

// The Python value of one argument, a new reference; what the argument carried is
// taken over (kept in the object, or released on failure). Null with an error.
PyObject* make_argument(const CalloutValue& value, const Word& word) {
    switch (value.conversion) {
        case Conversion::kBool: return PyBool_FromLong(static_cast<int32_t>(word.i) != 0);
        case Conversion::kInt8: return PyLong_FromLong(static_cast<int8_t>(word.i));
        case Conversion::kInt16: return PyLong_FromLong(static_cast<int16_t>(word.i));
        case Conversion::kInt32: return PyLong_FromLong(static_cast<int32_t>(word.i));
        case Conversion::kUInt8: return PyLong_FromUnsignedLong(static_cast<uint8_t>(word.u));
        case Conversion::kUInt16: return PyLong_FromUnsignedLong(static_cast<uint16_t>(word.u));
        case Conversion::kUInt32: return PyLong_FromUnsignedLong(static_cast<uint32_t>(word.u));
        case Conversion::kInt64: return PyLong_FromLongLong(word.i);
        case Conversion::kUInt64: return PyLong_FromUnsignedLongLong(word.u);
        case Conversion::kFloat32: return PyFloat_FromDouble(word.f);
        case Conversion::kFloat64: return PyFloat_FromDouble(word.d);
        case Conversion::kString:
        case Conversion::kBytes:
        case Conversion::kGuid:
            // Built by the managed side; null with its error pending when that failed.
            // A null without an error would end a method's argument list there, or
            // delete the attribute: it stands for None.
            if (word.p != nullptr) return static_cast<PyObject*>(word.p);
            if (PyErr_Occurred() != nullptr) return nullptr;
            Py_RETURN_NONE;
        case Conversion::kClass:
        case Conversion::kValueType:
        case Conversion::kArray: return wrap_static(value.target, word.p);
        case Conversion::kInterface:
            if (word.p == nullptr) Py_RETURN_NONE;
            return value_record_to_interface(*record_at(word), interface_type_object(value.target));
        case Conversion::kStream:
            if (word.p == nullptr) Py_RETURN_NONE;
            return Stream_to_python(*record_at(word));
        case Conversion::kEnum: return enum_argument(value.target, word);
        default: break;
    }
    PyErr_SetString(PyExc_SystemError, "no call-out form for this argument kind");
    return nullptr;
}

// Releases what an argument not made into an object carries.
void release_argument(const CalloutValue& value, const Word& word) {
    switch (value.conversion) {
        case Conversion::kString:
        case Conversion::kBytes:
        case Conversion::kGuid: Py_XDECREF(static_cast<PyObject*>(word.p)); break;
        case Conversion::kClass:
        case Conversion::kValueType:
        case Conversion::kArray: release_handle(word.p); break;
        case Conversion::kInterface:
        case Conversion::kStream:
            if (word.p != nullptr) release_value_record(*record_at(word));
            break;
        default: break;  // numbers own nothing
    }
}

// Writes one number through its converter into the slot's width.
template <typename T>
int convert_number(int (*converter)(PyObject*, T*), PyObject* object, void* slot) {
    return converter(object, static_cast<T*>(slot));
}

int convert_enum(int enum_index, PyObject* object, void* slot) {
    Word value{};
    if (!enum_from_python(enum_index, object, &value)) return 0;
    const generated::EnumWidth width = generated::kEnums[enum_index].width;
    if (width == generated::EnumWidth::kUInt64) {
        *static_cast<uint64_t*>(slot) = value.u;
    } else if (is_unsigned(width)) {
        *static_cast<uint32_t*>(slot) = static_cast<uint32_t>(value.u);
    } else {
        *static_cast<int32_t*>(slot) = static_cast<int32_t>(value.i);
    }
    return 1;
}

// The result converters: 1 with the slot written, 0 with the error pending.
int convert_result(const CalloutValue& result, PyObject* object, void* slot) {
    switch (result.conversion) {
        case Conversion::kBool: return convert_number(bool_from_python, object, slot);
        case Conversion::kInt8: return convert_number(int8_from_python, object, slot);
        case Conversion::kUInt8: return convert_number(uint8_from_python, object, slot);
        case Conversion::kInt16: return convert_number(int16_from_python, object, slot);
        case Conversion::kUInt16: return convert_number(uint16_from_python, object, slot);
        case Conversion::kInt32: return convert_number(int32_from_python, object, slot);
        case Conversion::kUInt32: return convert_number(uint32_from_python, object, slot);
        case Conversion::kInt64: return convert_number(int64_from_python, object, slot);
        case Conversion::kUInt64: return convert_number(uint64_from_python, object, slot);
        case Conversion::kFloat32: return convert_number(float32_from_python, object, slot);
        case Conversion::kFloat64: return convert_number(float64_from_python, object, slot);
        case Conversion::kString: return string_from_python(object, static_cast<protocol::StringView*>(slot));
        case Conversion::kBytes: return bytes_from_python(object, static_cast<protocol::BufferArgument*>(slot));
        case Conversion::kGuid: return guid_from_python(object, static_cast<protocol::GuidValue*>(slot));
        case Conversion::kClass: return class_from_python(result.target, object, static_cast<ManagedHandle*>(slot));
        case Conversion::kValueType:
            return value_type_from_python(result.target, object, static_cast<ValueRecord*>(slot));
        case Conversion::kInterface:
            return interface_from_python(result.target, object, static_cast<ValueRecord*>(slot));
        case Conversion::kArray: return kFrameExtensions.array_from_python(result.target, object, static_cast<ValueRecord*>(slot));
        case Conversion::kEnum: return convert_enum(result.target, object, slot);
        default: break;
    }
    PyErr_SetString(PyExc_SystemError, "no call-out form for this result kind");
    return 0;
}

// The method call with the argument objects in order, no tuple made here.
template <size_t... I>
PyObject* call_with(PyObject* self, PyObject* name, PyObject* const* arguments, std::index_sequence<I...>) {
    return PyObject_CallMethodObjArgs(self, name, arguments[I]..., nullptr);
}

using MethodCall = PyObject* (*)(PyObject*, PyObject*, PyObject* const*);

template <size_t... N>
constexpr auto method_calls(std::index_sequence<N...>) {
    struct Calls {
        MethodCall by_count[sizeof...(N)];
    };
    return Calls{{[](PyObject* self, PyObject* name, PyObject* const* arguments) {
        return call_with(self, name, arguments, std::make_index_sequence<N>{});
    }...}};
}

constexpr auto kMethodCalls = method_calls(std::make_index_sequence<kMaxArguments + 1>{});

// A null object with no error would be a broken call; it fails as one.
bool failed(PyObject* made) {
    if (made != nullptr) return false;
    if (PyErr_Occurred() == nullptr) PyErr_SetString(PyExc_SystemError, "a call-out step gave no object");
    return true;
}

int32_t run(const CalloutRow& row, const Word* words) {
    auto* self = static_cast<PyObject*>(words[0].p);
    const Word* arguments = words + 1;
    const int count = row.value_count;
    const CalloutValue* values = &generated::kCalloutValues[row.value_start];
    const bool has_result = row.result.conversion != Conversion::kNone;
    void* slot = has_result ? words[1 + count].p : nullptr;
    auto** cells = static_cast<PyObject**>(words[1 + count + (has_result ? 1 : 0)].p);
    PyObject* name = names::callout_names[row.name];

    PyObject* objects[kMaxArguments + 1] = {};
    for (int i = 0; i < count; ++i) {
        PyObject* made = make_argument(values[i], arguments[i]);
        if (failed(made)) {
            for (int later = i + 1; later < count; ++later) release_argument(values[later], arguments[later]);
            return 0;
        }
        cells[i] = made;
        objects[i] = made;
    }
    switch (row.shape) {
        case CalloutShape::kSet: return PyObject_SetAttr(self, name, objects[0]) >= 0 ? 1 : 0;
        case CalloutShape::kGet: {
            PyObject* value = PyObject_GetAttr(self, name);
            if (failed(value)) return 0;
            cells[0] = value;
            return convert_result(row.result, value, slot);
        }
        case CalloutShape::kMethod: break;
    }
    PyObject* returned = kMethodCalls.by_count[count](self, name, objects);
    if (failed(returned)) return 0;
    cells[count] = returned;
    return has_result ? convert_result(row.result, returned, slot) : 1;
}

}  // namespace

int32_t run_callout(int row, const Word* words) {
    return guard(int32_t{0}, [&] { return run(generated::kCalloutRows[row], words); });
}

}  // namespace tlx
