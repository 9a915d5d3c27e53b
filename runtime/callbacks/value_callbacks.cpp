// The value readers, value builders and buffer functions of the static callback
// table: how managed code reads the Python values a variant carries, makes Python
// values from managed ones and borrows the memory of a Python buffer.
#include <cstring>

#include "callback_tables.h"
#include "callbacks.h"
#include "../converters/converters.h"
#include "../converters/date_decimal_guid.h"
#include "../interned_names.h"
#include "protocol_entry.h"
#include "../objects/result_wrapping.h"
#include "../siblings.h"
#include "../objects/wrapper_object.h"

namespace tlx {
namespace {

using protocol::DecimalValue;
using protocol::GuidValue;

// ticks_with_offset picks between these two overflow messages: this one for a naive value, the
// next for a value with an offset.
constexpr const char* kDateTimeRange = "value too large or too small for .Net DateTime";
constexpr const char* kDateTimeOffsetRange = "value too large or too small for .Net DateTimeOffSet";

// Entries that build a value hand their caller an owned reference, so the shared True, False and
// None need a count of their own; without it the caller's release would take one the interpreter
// holds.
PyObject* new_reference(PyObject* object) {
    Py_INCREF(object);
    return object;
}

// A naive result is 1; an aware one writes its offset after the ticks and is 2.
int32_t ticks_with_offset(const DateParts& parts, const UtcOffsetResult& offset, int64_t* out) {
    // out must have room for two words. A naive value leaves out[1] untouched, so the return code
    // alone tells the caller whether to read it.
    if (!date_parts_to_ticks(parts, &out[0])) {
        PyErr_SetString(PyExc_OverflowError, offset.has_offset ? kDateTimeOffsetRange : kDateTimeRange);
        return 0;
    }
    if (!offset.has_offset) return 1;
    out[1] = offset.offset_ticks;
    return 2;
}

// ---- readers ----

int32_t read_variant_bool(PyObject* object) { return PyObject_IsTrue(object); }

// The code returned says how to read out: 1 for a value within int32, 2 for one that needs int64,
// 3 for one that fits only uint64, 0 with an error. So 5 gives 1, 3000000000 gives 2 and 2**63
// gives 3.
int32_t read_variant_int(PyObject* object, int64_t* out) {
    const long long value = PyLong_AsLongLong(object);
    // -1 is both a real value and the error marker, so only then is the pending error asked for. A
    // Python -1 passes here and returns 1.
    if (value != -1 || !PyErr_Occurred()) {
        *out = value;
        return value >= INT32_MIN && value <= INT32_MAX ? 1 : 2;
    }
    // The overflow from the signed attempt must go first: 2**64 - 1 converts to the same bits as
    // the unsigned error marker, and a stale error would make the next test reject it.
    PyErr_Clear();
    const unsigned long long bits = PyLong_AsUnsignedLongLong(object);
    // The bits are stored unchanged, so 2**63 sits in out as INT64_MIN and only the code 3 marks
    // it as unsigned.
    if (bits != static_cast<unsigned long long>(-1) || !PyErr_Occurred()) {
        *out = static_cast<int64_t>(bits);
        return 3;
    }
    // Integers outside both ranges, such as 2**64 or -2**63 - 1, end here like objects that are no
    // integer, and get the same TypeError.
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "can't build integer value from '%s'", Py_TYPE(object)->tp_name);
    return 0;
}

int32_t read_variant_float(PyObject* object, double* out) {
    const double value = PyFloat_AsDouble(object);
    // -1.0 is a valid result too; it is a failure only with an error pending.
    if (value == -1.0 && PyErr_Occurred()) return 0;
    *out = value;
    return 1;
}

// Both accepted types end in decimal_tuple_to_decimal: a DecimalTuple goes there directly, a
// Decimal by way of as_tuple(). A negative answer from either type check is an error already
// raised, not a "no".
int32_t read_variant_decimal(PyObject* object, DecimalValue* out) {
    const int is_tuple = is_instance_of_imported(object, names::decimal_module, names::DecimalTuple);
    if (is_tuple < 0) return 0;
    if (is_tuple == 1) return decimal_tuple_to_decimal(object, out);
    const int is_decimal = is_instance_of_imported(object, names::decimal_module, names::Decimal);
    if (is_decimal < 0) return 0;
    if (is_decimal == 0) {
        PyErr_Format(PyExc_TypeError, "can't build Decimal from '%s'", Py_TYPE(object)->tp_name);
        return 0;
    }
    PyObject* tuple = PyObject_CallMethodObjArgs(object, names::as_tuple, nullptr);
    if (tuple == nullptr) return 0;
    const int result = decimal_tuple_to_decimal(tuple, out);
    Py_DECREF(tuple);
    return result;
}

// The local date and time; no conversion to UTC.
int32_t read_variant_datetime(PyObject* object, int64_t* out) {
    if (import_datetime_api() == nullptr) return 0;
    const UtcOffsetResult offset = utc_offset_of(object);
    // Leaving here keeps out unwritten.
    if (offset.error) return 0;
    // The accessor macros read the fields straight from the object without checking its type, so
    // the caller must pass a datetime.datetime.
    const DateParts parts{0,
                          PyDateTime_GET_YEAR(object),
                          PyDateTime_GET_MONTH(object),
                          PyDateTime_GET_DAY(object),
                          PyDateTime_DATE_GET_HOUR(object),
                          PyDateTime_DATE_GET_MINUTE(object),
                          PyDateTime_DATE_GET_SECOND(object),
                          PyDateTime_DATE_GET_MICROSECOND(object)};
    return ticks_with_offset(parts, offset, out);
}

// No offset is asked for, since a datetime.date carries none.
int32_t read_variant_date(PyObject* object, int64_t* out) {
    if (import_datetime_api() == nullptr) return 0;
    return date_to_ticks(object, out);
}

// The time of day counted from midnight, not shifted by its offset.
int32_t read_variant_time(PyObject* object, int64_t* out) {
    if (import_datetime_api() == nullptr) return 0;
    const UtcOffsetResult offset = utc_offset_of(object);
    if (offset.error) return 0;
    // The date is fixed at year 1, month 1, day 1, where .NET ticks start, so the ticks hold the
    // time of day alone: 00:00:01 gives 10,000,000.
    const DateParts parts{0,
                          1,
                          1,
                          1,
                          PyDateTime_TIME_GET_HOUR(object),
                          PyDateTime_TIME_GET_MINUTE(object),
                          PyDateTime_TIME_GET_SECOND(object),
                          PyDateTime_TIME_GET_MICROSECOND(object)};
    return ticks_with_offset(parts, offset, out);
}

// Only ever called for instances of uuid.UUID, and it cannot report a failure: a
// subclass whose bytes_le is not 16 bytes gives the zero GUID and leaves its error
// pending for the check that follows the managed call.
void read_variant_uuid(PyObject* object, GuidValue* out) {
    PyObject* bytes = PyObject_GetAttr(object, names::bytes_le);
    // The order matters: PyBytes_GET_SIZE may be used only on an object known to be bytes.
    const bool whole = bytes != nullptr && PyBytes_Check(bytes) &&
                       PyBytes_GET_SIZE(bytes) == static_cast<Py_ssize_t>(sizeof out->bytes);
    if (whole) {
        std::memcpy(out->bytes, PyBytes_AS_STRING(bytes), sizeof out->bytes);
    } else {
        std::memset(out->bytes, 0, sizeof out->bytes);
        // A failed attribute lookup has left its own error, which is kept; only a value of the
        // wrong type or size needs one raised here.
        if (bytes != nullptr) PyErr_Format(PyExc_TypeError, "can't build Guid from '%s'", Py_TYPE(object)->tp_name);
    }
    Py_XDECREF(bytes);
}

// ---- builders ----

PyObject* build_py_bool(int32_t value) { return new_reference(value != 0 ? Py_True : Py_False); }
PyObject* build_py_int32(int32_t value) { return PyLong_FromLong(value); }
// Unsigned values have their own builders so that 0xFFFFFFFF arrives as 4294967295 and not as -1.
PyObject* build_py_uint32(uint32_t value) { return PyLong_FromUnsignedLong(value); }
PyObject* build_py_int64(int64_t value) { return PyLong_FromLongLong(value); }
PyObject* build_py_uint64(uint64_t value) { return PyLong_FromUnsignedLongLong(value); }
PyObject* build_py_float(double value) { return PyFloat_FromDouble(value); }
PyObject* build_py_decimal(const DecimalValue* value) { return decimal_to_python(*value); }

// words[0] holds the ticks, from which the kind is decoded as well. Kind 0 gives a naive datetime
// and kind 1 one in timezone.utc; words[1], the offset, is read only for another kind.
PyObject* build_py_datetime(const int64_t* words) {
    const PyDateTime_CAPI* api = import_datetime_api();
    if (api == nullptr) return nullptr;
    DateParts parts{};
    ticks_to_date_parts(words[0], &parts);
    if (parts.kind == 0) {
        return api->DateTime_FromDateAndTime(parts.year, parts.month, parts.day, parts.hour, parts.minute,
                                             parts.second, parts.microsecond, Py_None, api->DateTimeType);
    }
    if (parts.kind != 1) return datetime_with_offset(parts, words[1]);
    PyObject* timezone = import_type(names::datetime_module, names::timezone);
    if (timezone == nullptr) return nullptr;
    PyObject* utc = PyObject_GetAttr(timezone, names::utc);
    Py_DECREF(timezone);
    if (utc == nullptr) return nullptr;
    PyObject* result = datetime_from_parts(parts, utc);
    Py_DECREF(utc);
    return result;
}

// Unlike build_py_datetime, this ignores the decoded kind and passes words[1] on in every case,
// even when it is 0.
PyObject* build_py_datetime_offset(const int64_t* words) {
    DateParts parts{};
    ticks_to_date_parts(words[0], &parts);
    return datetime_with_offset(parts, words[1]);
}

PyObject* build_py_timezone(const char16_t* units, int32_t count, int64_t offset_ticks) {
    PyObject* type = import_type(names::datetime_module, names::timezone);
    if (type == nullptr) return nullptr;
    PyObject* offset = timedelta_from_ticks(offset_ticks);
    if (offset == nullptr) {
        Py_DECREF(type);
        return nullptr;
    }
    // timezone() takes no None for its name: without a name it gets the offset alone.
    PyObject* result = nullptr;
    // Only -1 means no name; a count of 0 still goes through build_py_str and is passed as a name.
    if (count == -1) {
        result = PyObject_CallFunctionObjArgs(type, offset, nullptr);
    } else if (PyObject* name = build_py_str(units, count)) {
        result = PyObject_CallFunctionObjArgs(type, offset, name, nullptr);
        Py_DECREF(name);
    }
    // Also reached with a null result, when the name could not be built or timezone() raised; the
    // error stays pending while both references are released.
    Py_DECREF(offset);
    Py_DECREF(type);
    return result;
}

PyObject* build_py_uuid(const GuidValue* value) {
    PyObject* type = import_type(names::uuid_module, names::UUID);
    if (type == nullptr) return nullptr;
    // Each step runs only if the one before it succeeded. After a failure the later pointers are
    // null, which the Py_XDECREF calls below accept.
    PyObject* bytes = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(value->bytes), sizeof value->bytes);
    PyObject* arguments = bytes != nullptr ? PyTuple_New(0) : nullptr;
    PyObject* keywords = arguments != nullptr ? PyDict_New() : nullptr;
    PyObject* result = nullptr;
    // The bytes must go by keyword, because the first positional parameter of UUID() is the hex
    // string. It is the same byte layout that read_variant_uuid copies out.
    if (keywords != nullptr && PyDict_SetItem(keywords, names::bytes_le, bytes) == 0)
        result = PyObject_Call(type, arguments, keywords);
    Py_XDECREF(keywords);
    Py_XDECREF(arguments);
    Py_XDECREF(bytes);
    Py_DECREF(type);
    return result;
}

// One UTF-16 code unit, a lone surrogate too.
PyObject* build_py_char(uint16_t unit) {
    const char16_t units[] = {static_cast<char16_t>(unit)};
    return build_py_str(units, 1);
}

// The first element is the count and the items follow it: {3, 10, 20, 30} gives (10, 20, 30), {0}
// gives an empty tuple and {-1} gives None.
PyObject* build_py_int32_tuple(const int32_t* counted) {
    const int32_t count = counted[0];
    if (count == -1) return new_reference(Py_None);
    PyObject* tuple = PyTuple_New(count);
    if (tuple == nullptr) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        PyObject* item = PyLong_FromLong(counted[1 + i]);
        if (item == nullptr) {
            // A partly filled tuple can be released: its unset slots are null and are skipped.
            Py_DECREF(tuple);
            return nullptr;
        }
        // The tuple takes over the reference to item, so it is not released here.
        PyTuple_SET_ITEM(tuple, i, item);
    }
    return tuple;
}

// ---- buffers ----

static_assert(sizeof(Py_buffer) == 80, "the managed side reserves 80 bytes for a view");

int32_t py_buffer_size() { return static_cast<int32_t>(sizeof(Py_buffer)); }
// A zeroed view has a null obj, for which PyBuffer_Release does nothing, so a view that was
// cleared but never filled can still go to release_buffer_view.
void clear_py_buffer(void* view) { std::memset(view, 0, sizeof(Py_buffer)); }
void release_buffer_view(void* view) { PyBuffer_Release(static_cast<Py_buffer*>(view)); }

}  // namespace

// Entries are matched to the protocol struct by position, so their order must follow its fields.
// The two decimal readers name 0 as their failure value, so a C++ exception gives the same 0 that
// read_variant_decimal returns for a Python error; the other integer results use -1.
const protocol::ValueReaderTable value_reader_table = {
    table_entry<&string_view_of>,
    table_entry<&read_variant_bool>,
    table_entry<&read_variant_int>,
    table_entry<&read_variant_float>,
    table_entry<&read_variant_decimal, 0>,
    table_entry<&decimal_tuple_to_decimal, 0>,
    table_entry<&read_variant_datetime>,
    table_entry<&read_variant_date>,
    table_entry<&read_variant_time>,
    table_entry<&timedelta_to_ticks>,
    table_entry<&read_variant_uuid>,
};

// Position decides here too. A C++ exception in a builder that returns a pointer comes out as null
// with the Python error set.
const protocol::ValueBuilderTable value_builder_table = {
    table_entry<&build_pymirror_Object>,
    table_entry<&build_py_bool>,
    table_entry<&build_py_int32>,
    table_entry<&build_py_uint32>,
    table_entry<&build_py_int64>,
    table_entry<&build_py_uint64>,
    table_entry<&build_py_float>,
    table_entry<&build_py_decimal>,
    table_entry<&build_py_datetime>,
    table_entry<&build_py_datetime_offset>,
    table_entry<&timedelta_from_ticks>,
    table_entry<&build_py_timezone>,
    table_entry<&build_py_uuid>,
    table_entry<&build_py_char>,
    table_entry<&build_py_int32_tuple>,
};

// Three entries need no table_entry: their signatures already use plain protocol types, and they
// call only C functions, which throw no C++ exception.
const protocol::BufferApiTable buffer_api_table = {
    &py_buffer_size,
    &clear_py_buffer,
    table_entry<&acquire_buffer_view>,
    &release_buffer_view,
};

}  // namespace tlx
