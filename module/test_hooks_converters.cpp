// Test hooks of the argument converters and of the date, time, decimal and GUID
// forms: run one by name on a value and hand back what it produced, with no API
// type in between. Inert unless called.
#include <Python.h>

#include <cstring>
#include <type_traits>

#include "../interop/stream_argument.h"
#include "../runtime/converters/converters.h"
#include "../runtime/converters/date_decimal_guid.h"

#define TEST_HOOK extern "C" __attribute__((visibility("default")))

namespace {

using namespace tlx;

// Buffer views the hooks gave back, as a caller of bytes_from_python must.
long long buffer_releases = 0;

template <typename T>
PyObject* integer_result(const T& value) {
    if constexpr (std::is_signed_v<T>) {
        return PyLong_FromLongLong(value);
    } else {
        return PyLong_FromUnsignedLongLong(value);
    }
}

template <typename T>
PyObject* float_result(const T& value) {
    return PyFloat_FromDouble(static_cast<double>(value));
}

PyObject* guid_result(const protocol::GuidValue& value) {
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(value.bytes), sizeof value.bytes);
}

PyObject* decimal_result(const protocol::DecimalValue& value) {
    return Py_BuildValue("(kkkk)", static_cast<unsigned long>(value.lo), static_cast<unsigned long>(value.mid),
                         static_cast<unsigned long>(value.hi), static_cast<unsigned long>(value.flags));
}

template <typename T, int (*Convert)(PyObject*, T*), PyObject* (*Result)(const T&)>
PyObject* run(PyObject* value) {
    T out{};
    if (!Convert(value, &out)) return nullptr;
    return Result(out);
}

// The shared tests that answer 1, 0 or -1, run as converters of their answer.
template <int (*Test)(PyObject*)>
int answer_of(PyObject* object, int32_t* out) {
    const int answer = Test(object);
    if (answer < 0) return 0;
    *out = answer;
    return 1;
}

// (length, width, data address, the text read through the view).
PyObject* run_string(PyObject* value) {
    protocol::StringView view{-1, 0, nullptr};
    if (!string_from_python(value, &view)) return nullptr;
    PyObject* text = Py_None;
    Py_INCREF(text);
    if (view.data != nullptr) {
        Py_DECREF(text);
        text = PyUnicode_FromKindAndData(view.width, view.data, view.length);
        if (text == nullptr) return nullptr;
    }
    return Py_BuildValue("(iiNN)", view.length, view.width, PyLong_FromVoidPtr(const_cast<void*>(view.data)), text);
}

// (held, data address, length, view read-only, the bytes read through the view);
// the view is released whenever it was held, also after a failed conversion.
template <int (*Convert)(PyObject*, protocol::BufferArgument*)>
PyObject* run_bytes(PyObject* value) {
    Py_buffer view;
    std::memset(&view, 0, sizeof view);
    protocol::BufferArgument argument{0, &view, nullptr, 0};
    PyObject* result = nullptr;
    if (Convert(value, &argument)) {
        PyObject* content = argument.data != nullptr
                                ? PyBytes_FromStringAndSize(static_cast<const char*>(argument.data), argument.length)
                                : (Py_INCREF(Py_None), Py_None);
        if (content != nullptr) {
            result = Py_BuildValue("(iNiiN)", argument.held, PyLong_FromVoidPtr(argument.data), argument.length,
                                   view.readonly, content);
        }
    }
    if (argument.held == 1) {
        PyBuffer_Release(&view);
        ++buffer_releases;
    }
    return result;
}

// (kind, handle as an int or None) for kinds 0 and 1, else (kind, the object).
PyObject* run_variant(PyObject* value) {
    protocol::VariantRecord record{-1, nullptr};
    if (!variant_from_python(value, &record)) return nullptr;
    PyObject* carried = nullptr;
    if (record.kind == protocol::kVariantReference || record.kind == protocol::kVariantValueType) {
        carried = record.value != nullptr ? PyLong_FromVoidPtr(record.value) : (Py_INCREF(Py_None), Py_None);
        if (carried == nullptr) return nullptr;
    } else {
        carried = static_cast<PyObject*>(record.value);
        Py_INCREF(carried);
    }
    return Py_BuildValue("(iN)", record.kind, carried);
}

// (kind, handle as an int or None) for kind 0, else (kind, the object).
PyObject* run_stream(PyObject* value) {
    protocol::ValueRecord record{-1, nullptr};
    if (!Stream_from_python(value, &record)) return nullptr;
    if (record.kind == protocol::kValuePyObject) return Py_BuildValue("(iO)", record.kind, record.value);
    if (record.value == nullptr) return Py_BuildValue("(iO)", record.kind, Py_None);
    return Py_BuildValue("(iN)", record.kind, PyLong_FromVoidPtr(record.value));
}

struct NamedConverter {
    const char* name;
    PyObject* (*run)(PyObject* value);
};

const NamedConverter kConverters[] = {
    {"is_integer", run<int32_t, answer_of<is_integer_object>, integer_result<int32_t>>},
    {"stream_is_closed", run<int32_t, answer_of<stream_is_closed>, integer_result<int32_t>>},
    {"bool", run<int32_t, bool_from_python, integer_result<int32_t>>},
    {"int8", run<int8_t, int8_from_python, integer_result<int8_t>>},
    {"int16", run<int16_t, int16_from_python, integer_result<int16_t>>},
    {"int32", run<int32_t, int32_from_python, integer_result<int32_t>>},
    {"int64", run<int64_t, int64_from_python, integer_result<int64_t>>},
    {"uint8", run<uint8_t, uint8_from_python, integer_result<uint8_t>>},
    {"uint16", run<uint16_t, uint16_from_python, integer_result<uint16_t>>},
    {"uint32", run<uint32_t, uint32_from_python, integer_result<uint32_t>>},
    {"uint64", run<uint64_t, uint64_from_python, integer_result<uint64_t>>},
    {"float32", run<float, float32_from_python, float_result<float>>},
    {"float64", run<double, float64_from_python, float_result<double>>},
    {"char", run<uint16_t, char_from_python, integer_result<uint16_t>>},
    {"index", run<Py_ssize_t, index_from_python, integer_result<Py_ssize_t>>},
    {"string", run_string},
    {"bytes", run_bytes<bytes_from_python>},
    {"writable_bytes", run_bytes<writable_bytes_from_python>},
    {"variant", run_variant},
    {"stream", run_stream},
    {"datetime", run<int64_t, datetime_from_python, integer_result<int64_t>>},
    {"timespan", run<int64_t, timespan_from_python, integer_result<int64_t>>},
    {"guid", run<protocol::GuidValue, guid_from_python, guid_result>},
    {"decimal_tuple", run<protocol::DecimalValue, decimal_tuple_to_decimal, decimal_result>},
};

DateParts parts_of_ticks(int64_t value) {
    DateParts parts{};
    ticks_to_date_parts(value, &parts);
    return parts;
}

}  // namespace

// Runs the named converter on the value: what it produced, or its error raised.
TEST_HOOK PyObject* tlx_psd_test_convert(const char* name, PyObject* value) {
    for (const NamedConverter& converter : kConverters) {
        if (std::strcmp(converter.name, name) == 0) return converter.run(value);
    }
    PyErr_Format(PyExc_LookupError, "no converter named '%s'", name);
    return nullptr;
}

TEST_HOOK long long tlx_psd_test_buffer_releases() { return buffer_releases; }

// (kind, year, month, day, hour, minute, second, microsecond) of a date-time value.
TEST_HOOK PyObject* tlx_psd_test_date_parts(int64_t value) {
    const DateParts p = parts_of_ticks(value);
    return Py_BuildValue("(iiiiiiii)", p.kind, p.year, p.month, p.day, p.hour, p.minute, p.second, p.microsecond);
}

TEST_HOOK PyObject* tlx_psd_test_datetime_from_ticks(int64_t value, PyObject* tzinfo) {
    return datetime_from_parts(parts_of_ticks(value), tzinfo);
}

TEST_HOOK PyObject* tlx_psd_test_datetime_with_offset(int64_t value, int64_t offset_ticks) {
    return datetime_with_offset(parts_of_ticks(value), offset_ticks);
}

TEST_HOOK PyObject* tlx_psd_test_timedelta_from_ticks(int64_t ticks) { return timedelta_from_ticks(ticks); }

TEST_HOOK PyObject* tlx_psd_test_decimal_to_python(uint32_t lo, uint32_t mid, uint32_t hi, uint32_t flags) {
    return decimal_to_python(protocol::DecimalValue{lo, mid, hi, flags});
}
