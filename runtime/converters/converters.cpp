/*
 * Turns Python arguments into the numbers, views and tagged records managed code reads, and
 * refuses what does not fit with a Python error. The integer converters share one path:
 * is_integer_object judges the type, a 32-bit or 64-bit read follows, and the narrow widths add a
 * range check. A str is lent by pointer and must outlive its record, while a buffer is held
 * through a Py_buffer that the caller releases. variant_from_python sorts an object into a kind by
 * a fixed order of tests and falls back on a managed handle the object may carry.
 */
#include "converters.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

#include "date_decimal_guid.h"
#include "../errors.h"
#include "../interned_names.h"
#include "../objects/result_wrapping.h"
#include "../siblings.h"
#include "../objects/wrapper_object.h"

namespace tlx {
namespace {

const char* type_name(PyObject* object) { return Py_TYPE(object)->tp_name; }

// Where the handle of an object that carries one ends: right after the object header.
constexpr auto kHandleEnd = static_cast<Py_ssize_t>(offsetof(WrapperObject, handle) + sizeof(void*));

// The integer test, or the TypeError the integer converters give for a non-integer.
bool check_integer(PyObject* object, const char* refusal) {
    const int integer = is_integer_object(object);
    // Only a plain 0 raises the refusal: on -1 the test itself failed and its own error is already
    // pending.
    if (integer == 0) PyErr_Format(PyExc_TypeError, refusal, type_name(object));
    return integer == 1;
}

}  // namespace

// The managed build reads these as a 32-bit long; where long is wider, a value
// beyond 32 bits fails with the interpreter's text for a 32-bit long instead of
// being cut short.
bool read_long32(PyObject* object, long* out) {
    const long value = PyLong_AsLong(object);
    // -1 is also a valid value, so only a pending error tells a failed read from it.
    if (value == -1 && PyErr_Occurred()) return false;
    if (value < INT32_MIN || value > INT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C long");
        return false;
    }
    *out = value;
    return true;
}

bool read_unsigned_long32(PyObject* object, unsigned long* out) {
    // A negative int already fails in this read with an OverflowError, so the check below needs
    // the upper bound only.
    const unsigned long value = PyLong_AsUnsignedLong(object);
    if (value == static_cast<unsigned long>(-1) && PyErr_Occurred()) return false;
    if (value > UINT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C unsigned long");
        return false;
    }
    *out = value;
    return true;
}

namespace {

constexpr const char* kIntegerExpected = "integer argument expected, got '%s'";
constexpr const char* kNumericExpected = "numeric argument expected, got '%s'";

// Signed widths up to 32 bits, with the range check of the narrower ones.
template <typename T>
int signed_from_python(PyObject* object, T* out, const char* range_error) {
    long value = 0;
    if (!check_integer(object, kIntegerExpected) || !read_long32(object, &value)) return 0;
    // The 32-bit converter passes a null text, since read_long32 has already confined the value.
    // For int8_t, 128 passes the 32-bit read and is refused here, while -128 is accepted.
    if (range_error != nullptr && (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())) {
        PyErr_Format(PyExc_OverflowError, range_error, value);
        return 0;
    }
    *out = static_cast<T>(value);
    return 1;
}

// The unsigned counterpart of signed_from_python. Its range_error must format an unsigned long
// (%lu), where the signed texts take a long (%li).
template <typename T>
int unsigned_from_python(PyObject* object, T* out, const char* range_error) {
    unsigned long value = 0;
    if (!check_integer(object, kIntegerExpected) || !read_unsigned_long32(object, &value)) return 0;
    if (range_error != nullptr && value > std::numeric_limits<T>::max()) {
        PyErr_Format(PyExc_OverflowError, range_error, value);
        return 0;
    }
    *out = static_cast<T>(value);
    return 1;
}

// A finite double beyond the single range is undefined to cast: it gives what rounding
// to nearest gives, the largest float up to the halfway point and an infinity from there.
template <typename T>
T narrowed(double value) {
    if constexpr (std::is_same<T, float>::value) {
        constexpr double kLargest = static_cast<double>(std::numeric_limits<float>::max());
        // The largest float is 2^128 - 2^104 and the next step up would be 2^128, so the midpoint
        // is 2^128 - 2^103. A tie there rounds to even, which is upward, hence the >= below.
        const double halfway = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
        const double magnitude = std::fabs(value);
        // An infinity is excluded and a NaN fails the first comparison, so both reach the plain
        // cast, like any value in range.
        if (magnitude > kLargest && magnitude != std::numeric_limits<double>::infinity()) {
            const float bound = magnitude >= halfway ? std::numeric_limits<float>::infinity()
                                                     : std::numeric_limits<float>::max();
            return value < 0 ? -bound : bound;
        }
    }
    return static_cast<T>(value);
}

// Floats as they are; integers through the signed 64-bit read and, beyond it, the
// unsigned one.
template <typename T>
int floating_from_python(PyObject* object, T* out) {
    if (PyFloat_Check(object)) {
        const double value = PyFloat_AsDouble(object);
        if (value == -1.0 && PyErr_Occurred()) return 0;
        *out = narrowed<T>(value);
        return 1;
    }
    if (!check_integer(object, kNumericExpected)) return 0;
    // 2**63 overflows this read and is taken by the unsigned one below. 2**64 and values under
    // -2**63 fail both, and the error of the second read is the one the caller sees.
    const long long value = PyLong_AsLongLong(object);
    if (value != -1 || !PyErr_Occurred()) {
        *out = static_cast<T>(value);
        return 1;
    }
    // The overflow of the signed read must go first, or the check after the unsigned read could
    // mistake it for a new failure.
    PyErr_Clear();
    const unsigned long long unsigned_value = PyLong_AsUnsignedLongLong(object);
    if (unsigned_value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return 0;
    *out = static_cast<T>(unsigned_value);
    return 1;
}

// The kind of a variant that is none of the tested value kinds, by its type alone.
int32_t container_or_buffer_kind(PyObject* object) {
    if (PyUnicode_Check(object)) return protocol::kVariantStr;
    // Offering the buffer protocol is not enough: an array.array does so but is none of these
    // three types, so it is not sent as bytes.
    const bool buffer_type = PyBytes_Check(object) || PyByteArray_Check(object) || PyMemoryView_Check(object);
    if (buffer_type && PyObject_CheckBuffer(object)) return protocol::kVariantBytes;
    // Exact types only: a namedtuple falls through to -1, and variant_from_python then looks for a
    // managed handle instead.
    if (PyList_CheckExact(object)) return protocol::kVariantList;
    if (PyTuple_CheckExact(object)) return protocol::kVariantTuple;
    return -1;
}

}  // namespace

int is_instance_of_imported(PyObject* object, PyObject* module_name, PyObject* attribute_name) {
    PyObject* type = import_type(module_name, attribute_name);
    if (type == nullptr) return -1;
    // This gives -1 as well when a type's __instancecheck__ raises, and the callers treat that
    // like a failed import.
    const int result = PyObject_IsInstance(object, type);
    Py_DECREF(type);
    return result;
}

int is_integer_object(PyObject* object) {
    // A plain int is answered at once, without importing the enum module.
    if (PyLong_CheckExact(object)) return 1;
    if (!PyLong_Check(object) || PyBool_Check(object)) return 0;
    // Other int subclasses pass only as members of an enumeration class. EnumMeta
    // is the metaclass's name in every version (EnumType only from 3.11).
    PyObject* metaclass = import_type(names::enum_module, names::EnumMeta);
    if (metaclass == nullptr) return -1;
    // The object's type is tested, not the object: the class of an IntEnum member is an instance
    // of EnumMeta, while an ordinary int subclass has another metaclass and gives 0.
    const int result = PyObject_IsInstance(reinterpret_cast<PyObject*>(Py_TYPE(object)), metaclass);
    Py_DECREF(metaclass);
    return result;
}

int bool_from_python(PyObject* object, int32_t* out) {
    // bool cannot be subclassed, so True and False are the only objects that pass and the identity
    // test below settles the value. An int 1 is refused.
    if (!PyBool_Check(object)) {
        PyErr_Format(PyExc_TypeError, "can't build bool from '%s'", type_name(object));
        return 0;
    }
    *out = object == Py_True ? 1 : 0;
    return 1;
}

int int8_from_python(PyObject* object, int8_t* out) {
    return signed_from_python(object, out, "value '%li' is out of the INT8 range");
}
int int16_from_python(PyObject* object, int16_t* out) {
    return signed_from_python(object, out, "value '%li' is out of the INT16 range");
}
int int32_from_python(PyObject* object, int32_t* out) { return signed_from_python(object, out, nullptr); }

int int64_from_python(PyObject* object, int64_t* out) {
    if (!check_integer(object, kIntegerExpected)) return 0;
    // A long long holds the whole 64-bit range, so the interpreter's own overflow error serves and
    // no further range check is needed.
    const long long value = PyLong_AsLongLong(object);
    if (value == -1 && PyErr_Occurred()) return 0;
    *out = value;
    return 1;
}

int uint8_from_python(PyObject* object, uint8_t* out) {
    return unsigned_from_python(object, out, "value '%lu' is out of the UINT8 range");
}
int uint16_from_python(PyObject* object, uint16_t* out) {
    return unsigned_from_python(object, out, "value '%lu' is out of the UINT16 range");
}
int uint32_from_python(PyObject* object, uint32_t* out) { return unsigned_from_python(object, out, nullptr); }

int uint64_from_python(PyObject* object, uint64_t* out) {
    if (!check_integer(object, kIntegerExpected)) return 0;
    const unsigned long long value = PyLong_AsUnsignedLongLong(object);
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return 0;
    *out = value;
    return 1;
}

int float64_from_python(PyObject* object, double* out) { return floating_from_python(object, out); }
// Only Python floats go through narrowed. Integers are cast directly, as even 2**64 - 1 lies well
// within the single range.
int float32_from_python(PyObject* object, float* out) { return floating_from_python(object, out); }

int char_from_python(PyObject* object, uint16_t* out) {
    if (!PyUnicode_Check(object)) {
        PyErr_Format(PyExc_TypeError, "can't build Char from '%s'", type_name(object));
        return 0;
    }
    PyObject* encoded = PyUnicode_AsUTF16String(object);  // a byte-order mark, then the units
    // A lone surrogate ends here, as the encoder refuses it with its own error.
    if (encoded == nullptr) return 0;
    // Two bytes of mark plus two for one unit. An empty str gives 2 bytes, and a character beyond
    // U+FFFF gives 6, as it needs a surrogate pair; both are refused.
    const bool one_unit = PyBytes_GET_SIZE(encoded) == 4;
    // The encoder writes native byte order, so the unit is copied as it stands. This must come
    // before the release of the bytes object it reads from.
    if (one_unit) std::memcpy(out, PyBytes_AS_STRING(encoded) + 2, sizeof *out);
    Py_DECREF(encoded);
    if (!one_unit) {
        PyErr_SetString(PyExc_TypeError, "string must contain one UTF-16 code unit");
        return 0;
    }
    return 1;
}

int string_from_python(PyObject* object, protocol::StringView* out) {
    if (object == Py_None) {
        // -1 sets None apart from an empty str, whose length is 0.
        out->length = -1;
        return 1;
    }
    if (!PyUnicode_Check(object)) {
        PyErr_Format(PyExc_TypeError, "can't build String from '%s'", type_name(object));
        return 0;
    }
    return string_view_of(object, out);
}

namespace {

// A simple view, C-contiguous and shorter than 2**31 bytes; held is set once it is taken.
int acquire_view(PyObject* object, protocol::BufferArgument* out, int flags) {
    // The Py_buffer belongs to the caller and arrives through the record, so the view outlives
    // this call.
    auto* view = static_cast<Py_buffer*>(out->view);
    if (PyObject_GetBuffer(object, view, flags) != 0) {
        PyErr_Clear();  // replaced, not chained
        PyErr_SetString(PyExc_BufferError, "can't get internal buffer");
        return 0;
    }
    // Set before the checks below: a view refused for its layout or length is still held, and this
    // flag is what tells the caller to release it.
    out->held = 1;
    if (!PyBuffer_IsContiguous(view, 'C')) {
        PyErr_SetString(PyExc_BufferError, "buffer is not contiguous");
        return 0;
    }
    if (view->len > INT32_MAX) {
        PyErr_SetString(PyExc_BufferError, "buffer is too long");
        return 0;
    }
    out->data = view->buf;
    out->length = static_cast<int32_t>(view->len);
    return 1;
}

int byte_array_from_python(PyObject* object, protocol::BufferArgument* out, int flags) {
    // Success with held untouched: the caller has nothing to release, and the record it prepared
    // stands for null.
    if (object == Py_None) return 1;
    if (!PyObject_CheckBuffer(object)) {
        PyErr_Format(PyExc_TypeError, "can't build byte[] from '%s'", type_name(object));
        return 0;
    }
    return acquire_view(object, out, flags);
}

}  // namespace

int bytes_from_python(PyObject* object, protocol::BufferArgument* out) {
    return byte_array_from_python(object, out, PyBUF_SIMPLE);
}

// The managed side writes into this one: a read-only object gives no view.
int writable_bytes_from_python(PyObject* object, protocol::BufferArgument* out) {
    return byte_array_from_python(object, out, PyBUF_WRITABLE);
}

// Unlike bytes_from_python, this has no test for None, which fails here with the BufferError of
// acquire_view.
int acquire_buffer_view(PyObject* object, protocol::BufferArgument* out) {
    return acquire_view(object, out, PyBUF_SIMPLE);
}

bool handle_holder_handle(PyObject* object, protocol::ManagedHandle* out) {
    // The check is called through a pointer that may be null, and then no object counts as a
    // holder.
    if (heap_is_handle_holder == nullptr || !heap_is_handle_holder(object)) return false;
    // The handle is read at a fixed offset past the object header, so instances of the type must
    // be at least that large, or the read would run past their end.
    if (Py_TYPE(object)->tp_basicsize < kHandleEnd) return false;
    *out = reinterpret_cast<WrapperObject*>(object)->handle;
    return true;
}

int variant_from_python(PyObject* object, protocol::VariantRecord* out) {
    // The object itself is the default payload, and only None and objects carrying a handle
    // replace it. No reference is taken, so the object must stay alive while the record is used.
    out->value = object;
    if (object == Py_None) {
        // None has no kind of its own: it travels as a reference with a null value.
        out->kind = protocol::kVariantReference;
        out->value = nullptr;
        return 1;
    }
    if (PyBool_Check(object)) {
        out->kind = protocol::kVariantBool;
        return 1;
    }
    const int integer = is_integer_object(object);
    if (integer < 0) return 0;
    if (integer == 1) {
        out->kind = protocol::kVariantInteger;
        return 1;
    }
    if (PyFloat_Check(object)) {
        out->kind = protocol::kVariantFloat;
        return 1;
    }
    const struct {
        PyObject* module;
        PyObject* type;
        int32_t kind;
    } imported_kinds[] = {
        {names::decimal_module, names::DecimalTuple, protocol::kVariantDecimalTuple},
        {names::decimal_module, names::Decimal, protocol::kVariantDecimal},
        {names::uuid_module, names::UUID, protocol::kVariantUuid},
    };
    // These types are looked up by import, so every object that gets past the float test pays for
    // it, and a failed import ends the conversion. DecimalTuple needs its own entry, as a tuple
    // subclass would not pass the exact tuple test further down.
    for (const auto& imported : imported_kinds) {
        const int instance = is_instance_of_imported(object, imported.module, imported.type);
        if (instance < 0) return 0;
        if (instance == 1) {
            out->kind = imported.kind;
            return 1;
        }
    }
    const PyDateTime_CAPI* api = import_datetime_api();
    if (api == nullptr) return 0;
    // datetime before date: it is a subclass of date.
    const struct {
        PyTypeObject* type;
        int32_t kind;
    } datetime_kinds[] = {
        {api->DeltaType, protocol::kVariantTimeDelta},
        {api->DateTimeType, protocol::kVariantDateTime},
        {api->DateType, protocol::kVariantDate},
        {api->TimeType, protocol::kVariantTime},
    };
    // Subclasses match too, and such an object takes the kind of the first type in the table that
    // fits.
    for (const auto& candidate : datetime_kinds) {
        if (PyObject_TypeCheck(object, candidate.type)) {
            out->kind = candidate.kind;
            return 1;
        }
    }
    const int32_t kind = container_or_buffer_kind(object);
    if (kind >= 0) {
        out->kind = kind;
        return 1;
    }
    protocol::ValueRecord carried{protocol::kValueReference, nullptr};
    // An object that carries a managed handle is sent as that handle, and the carried kind chooses
    // between value type and reference.
    if (handle_of_object(object, &carried)) {
        out->kind = carried.kind == kValueHandle ? protocol::kVariantValueType : protocol::kVariantReference;
        out->value = carried.value;
        return 1;
    }
    PyErr_SetString(PyExc_TypeError, "unknown variant type");
    return 0;
}

int index_from_python(PyObject* object, Py_ssize_t* out) {
    // Anything with __index__ passes, so True is accepted here, unlike in the integer converters.
    if (!PyIndex_Check(object)) {
        PyErr_Format(PyExc_TypeError, "argument should be integer or None, not '%.200s'", type_name(object));
        return 0;
    }
    // Given an exception class, this read raises instead of clamping: 2**70 gives an
    // OverflowError, not the largest Py_ssize_t.
    const Py_ssize_t value = PyNumber_AsSsize_t(object, PyExc_OverflowError);
    if (value == -1 && PyErr_Occurred()) return 0;
    *out = value;
    return 1;
}

int string_view_of(PyObject* text, protocol::StringView* view) {
#if PY_VERSION_HEX < 0x030C0000
    // Before Python 3.12 a str could exist without its final storage. PyUnicode_READY builds it,
    // and kind, length and data may be read only after that.
    if (PyUnicode_READY(text) != 0) {
        PyErr_SetString(PyExc_TypeError, "unicode object is not ready");
        return 0;
    }
#endif
    const int kind = static_cast<int>(PyUnicode_KIND(text));
    if (kind != PyUnicode_1BYTE_KIND && kind != PyUnicode_2BYTE_KIND && kind != PyUnicode_4BYTE_KIND) {
        PyErr_Format(PyExc_TypeError, "unknown unicode encoding '%i'", kind);
        return 0;
    }
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    // The record holds a 32-bit length: a longer str must not pass cut short.
    if (length > INT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "string is too long to be passed to managed code");
        return 0;
    }
    view->length = static_cast<int32_t>(length);
    view->width = kind;
    // Borrowed from the str: the view takes no reference and there is nothing to free.
    view->data = PyUnicode_DATA(text);
    return 1;
}

int stream_is_closed(PyObject* stream) {
    // Reading the attribute may run the stream's own code, which can raise.
    PyObject* closed = PyObject_GetAttr(stream, names::closed);
    if (closed != nullptr) {
        if (PyBool_Check(closed)) {
            const int result = closed == Py_True ? 1 : 0;
            Py_DECREF(closed);
            return result;
        }
        PyErr_Format(PyExc_TypeError, "can't build bool from '%s'", type_name(closed));
        Py_DECREF(closed);
    }
    // Both failures arrive here, the read that raised and the value that was no bool, so an error
    // is already pending when the outer one is added.
    raise_chained_error(PyExc_TypeError, "An error occurred while checking if the stream is closed");
    return -1;
}

}  // namespace tlx
