// Reads of the commonest arguments without a call: exact ints small enough for one digit
// of the interpreter's representation, exact floats, the two bools. Each says false for
// anything else, and the full converter (converters.h) then takes the object, with
// its texts and its treatment of subclasses, enumeration members and large values.
#pragma once

#include <Python.h>

#include <cstdint>
#include <limits>
#include <type_traits>

namespace tlx {

// The representation of an int changed in 3.12; both are read through the
// interpreter's own headers.
inline bool compact_int_value(PyObject* object, long* value) {
    if (!PyLong_CheckExact(object)) return false;
    auto* number = reinterpret_cast<PyLongObject*>(object);
#if PY_VERSION_HEX >= 0x030C0000
    if (!PyUnstable_Long_IsCompact(number)) return false;
    *value = static_cast<long>(PyUnstable_Long_CompactValue(number));
#else
    const Py_ssize_t size = Py_SIZE(object);
    if (size < -1 || size > 1) return false;
    *value = static_cast<long>(size) * static_cast<long>(number->ob_digit[0]);
#endif
    return true;
}

// A compact int within the range of T.
template <typename T>
bool quick_integer(PyObject* object, T* out) {
    long value = 0;
    if (!compact_int_value(object, &value)) return false;
    // A compact value has at most one digit of PyLong_SHIFT bits: a type as wide needs no range test.
    if constexpr (std::numeric_limits<T>::digits < PyLong_SHIFT) {
        if (value < static_cast<long>(std::numeric_limits<T>::min()) ||
            value > static_cast<long>(std::numeric_limits<T>::max()))
            return false;
    } else if constexpr (!std::is_signed<T>::value) {
        if (value < 0) return false;
    }
    *out = static_cast<T>(value);
    return true;
}

// An exact float that needs no rounding to the width, or a compact int.
template <typename T>
bool quick_floating(PyObject* object, T* out) {
    if (PyFloat_CheckExact(object)) {
        const double value = PyFloat_AS_DOUBLE(object);
        if (!(value <= static_cast<double>(std::numeric_limits<T>::max()) &&
              value >= -static_cast<double>(std::numeric_limits<T>::max())))
            return false;
        *out = static_cast<T>(value);
        return true;
    }
    long value = 0;
    if (!compact_int_value(object, &value)) return false;
    *out = static_cast<T>(value);
    return true;
}

inline bool quick_bool(PyObject* object, int32_t* out) {
    if (object != Py_True && object != Py_False) return false;
    *out = object == Py_True ? 1 : 0;
    return true;
}

}  // namespace tlx
