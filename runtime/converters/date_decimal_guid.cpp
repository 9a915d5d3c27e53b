/*
 * Converts dates, times, spans, GUIDs and decimals between Python objects and the integers and
 * words managed code uses. Times become counts of 100-nanosecond ticks, for a datetime from the
 * start of year 1, with the UTC mark added once an offset has been subtracted. Decimals are
 * gathered in groups of digits into a 96-bit mantissa with sign and scale. The functions that work
 * on bare parts report a value out of range by returning 0 without an error; their callers that
 * hold the Python object raise it.
 */
#include "date_decimal_guid.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "../interned_names.h"
#include "../siblings.h"

namespace tlx {

using protocol::DecimalValue;
using protocol::kDateTimeUtc;
using protocol::kMaxDateTimeTicks;
using protocol::kTicksPerDay;
using protocol::kTicksPerSecond;

namespace {

constexpr int64_t kTicksPerMicrosecond = 10;
constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr int64_t kTicksPerHour = 60 * kTicksPerMinute;

constexpr const char* kDateTimeRange = "value too large or too small for .Net DateTime";
constexpr const char* kTimeSpanRange = "value too large or too small for .Net TimeSpan";
constexpr const char* kDecimalRange = "value too large for .Net decimal";

// Days before each month, normal and leap year.
constexpr int32_t kDaysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// 1900 is divisible by 100 but not by 400 and is no leap year; 2000 is one.
bool is_leap_year(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A leap second counts as the second before it.
int64_t time_of_day_ticks(int64_t hour, int64_t minute, int64_t second, int64_t microsecond) {
    if (second == 60) second = 59;
    return ((hour * 60 + minute) * 60 + second) * kTicksPerSecond + microsecond * kTicksPerMicrosecond;
}

// Three outcomes: error is 1 with a Python error pending, has_offset is 0 for a naive value, or
// has_offset is 1 with the offset in ticks.
UtcOffsetResult offset_of(PyObject* object, const PyDateTime_CAPI* api) {
    UtcOffsetResult result{0, 0, 0};
    PyObject* tzinfo = PyObject_GetAttr(object, names::tzinfo);
    if (tzinfo == nullptr) {
        result.error = 1;
        return result;
    }
    const bool naive = tzinfo == Py_None;
    Py_DECREF(tzinfo);
    if (naive) return result;
    PyObject* offset = PyObject_CallMethodObjArgs(object, names::utcoffset, nullptr);
    if (offset == nullptr) {
        result.error = 1;
        return result;
    }
    // A tzinfo may answer None, as zones whose offset depends on the date do for a bare time. Such
    // a value counts as naive.
    if (offset == Py_None) {
        Py_DECREF(offset);
        return result;
    }
    // The PyDateTime_DELTA_GET macros read the fields without any check, so the type must be
    // settled before they are used on what an overridden utcoffset() returned.
    if (!PyObject_TypeCheck(offset, api->DeltaType)) {
        Py_DECREF(offset);
        PyErr_SetString(PyExc_TypeError, "instance utcoffset() return wrong value");
        result.error = 1;
        return result;
    }
    const int in_range = timedelta_parts_to_ticks(PyDateTime_DELTA_GET_DAYS(offset), PyDateTime_DELTA_GET_SECONDS(offset),
                                                  PyDateTime_DELTA_GET_MICROSECONDS(offset), &result.offset_ticks);
    Py_DECREF(offset);
    if (!in_range) {
        PyErr_SetString(PyExc_OverflowError, "value too large or too small utc offset");
        result.error = 1;
        return result;
    }
    result.has_offset = 1;
    return result;
}

DateParts date_parts_of(PyObject* date) {
    // The time fields stay 0, so a plain date converts to its midnight.
    return {0, PyDateTime_GET_YEAR(date), PyDateTime_GET_MONTH(date), PyDateTime_GET_DAY(date), 0, 0, 0, 0};
}

int aware_datetime_from_python(PyObject* object, const PyDateTime_CAPI* api, int64_t* out) {
    const UtcOffsetResult offset = offset_of(object, api);
    if (offset.error) return 0;
    DateParts parts = date_parts_of(object);
    parts.hour = PyDateTime_DATE_GET_HOUR(object);
    parts.minute = PyDateTime_DATE_GET_MINUTE(object);
    parts.second = PyDateTime_DATE_GET_SECOND(object);
    parts.microsecond = PyDateTime_DATE_GET_MICROSECOND(object);
    int64_t local = 0;
    if (date_parts_to_ticks(parts, &local)) {
        // A naive datetime passes as its local ticks, without the UTC mark.
        if (!offset.has_offset) {
            *out = local;
            return 1;
        }
        // local - offset must lie in 0 ... the largest value; tested without overflowing.
        if (offset.offset_ticks <= local && offset.offset_ticks >= local - kMaxDateTimeTicks) {
            *out = (local - offset.offset_ticks) | kDateTimeUtc;
            return 1;
        }
    }
    // Reached when the parts give no valid ticks and when the shift to UTC leaves the range;
    // neither has set an error yet.
    PyErr_SetString(PyExc_OverflowError, kDateTimeRange);
    return 0;
}

int time_from_python(PyObject* object, const PyDateTime_CAPI* api, int64_t* out) {
    const UtcOffsetResult offset = offset_of(object, api);
    if (offset.error) return 0;
    const int64_t ticks = time_of_day_ticks(PyDateTime_TIME_GET_HOUR(object), PyDateTime_TIME_GET_MINUTE(object),
                                            PyDateTime_TIME_GET_SECOND(object),
                                            PyDateTime_TIME_GET_MICROSECOND(object));
    // With an offset the result wraps around midnight: 01:00 at +02:00 gives -1 hour, and adding a
    // day makes it 23:00. Reducing the offset to less than a day first means one added day is
    // enough to avoid a negative sum, and the last remainder removes any whole days left over.
    if (!offset.has_offset) {
        *out = ticks;
        return 1;
    }
    // The UTC time of day.
    *out = ((ticks - offset.offset_ticks % kTicksPerDay + kTicksPerDay) % kTicksPerDay) | kDateTimeUtc;
    return 1;
}

// ---- decimals ----

struct DecimalAccumulator {
    int32_t overflow;  // 1 once the mantissa exceeded 96 bits
    int64_t exponent;  // the power of ten of the last digit taken
    int32_t sign;
    int32_t taken;     // digits accumulated so far
    int32_t round_at;  // 1-based position of the digit that decides the rounding, or -1
};

// The largest 96-bit number, 79228162514264337593543950335, has 29 digits. So 28 digits always
// fit, but 29 only up to that value.
constexpr int kMaxDecimalDigits = 29;
constexpr int kMaxDecimalScale = 28;
// Nine digits are the most that always fit a 32-bit word, and so does the matching factor 10^9.
constexpr int kDigitsPerGroup = 9;

// Count must be 0 to 9, as 10^10 no longer fits the result.
uint32_t power_of_ten(int count) {
    uint32_t result = 1;
    while (count-- > 0) result *= 10;
    return result;
}

// mantissa = mantissa * factor + addend over the three words; false on a carry out.
bool multiply_add(DecimalValue& value, uint32_t factor, uint32_t addend) {
    // The low word goes first so that each carry moves up. A 32-bit product plus a 32-bit carry
    // fits in 64 bits, so no single step can overflow.
    uint64_t carry = addend;
    for (uint32_t* word : {&value.lo, &value.mid, &value.hi}) {
        const uint64_t product = static_cast<uint64_t>(*word) * factor + carry;
        *word = static_cast<uint32_t>(product);
        carry = product >> 32;
    }
    return carry == 0;
}

bool fits_after(const DecimalValue& value, uint32_t factor, uint32_t addend) {
    // Tried on a copy, because multiply_add changes the words even when it returns false.
    DecimalValue copy = value;
    return multiply_add(copy, factor, addend);
}

// Drops the last `count` digits of v; the first dropped digit alone decides, and a
// 5 there rounds half to even.
uint32_t drop_digits(uint32_t v, int count) {
    // Count must be at least 1. With count 1, 125 gives 12 and 135 gives 14; with count 2, 1251
    // gives 12, as the 1 after the 5 is ignored. 995 gives 100, one digit longer than what was
    // kept, and the addition in add_digits carries it into the earlier digits.
    const uint32_t kept_and_first = v / power_of_ten(count - 1);
    uint32_t kept = kept_and_first / 10;
    const uint32_t first_dropped = kept_and_first % 10;
    if (first_dropped > 5 || (first_dropped == 5 && (kept & 1) != 0)) ++kept;
    return kept;
}

void add_digits(DecimalAccumulator& accumulator, DecimalValue& out, uint32_t v, int count) {
    const uint32_t group = v;
    int dropped = 0;
    uint32_t factor = power_of_ten(count);
    // Digits are read no further than round_at, so this can match only in the last group. Its
    // final digit is rounded away and not counted; a group of that one digit then adds 0 or 1 with
    // a factor of 1.
    if (accumulator.taken + count == accumulator.round_at) {
        v = drop_digits(group, 1);
        dropped = 1;
        factor /= 10;
        --count;
    }
    accumulator.taken += count;
    // A 7 followed by 28 nines at exponent -28 has 29 digits but exceeds 96 bits. The last group,
    // 99, is cut to 10 with factor 10 and the exponent becomes -27, which gives exactly 8. Without
    // a decimal to give up, the carry below marks an overflow instead.
    if (accumulator.taken == kMaxDecimalDigits && accumulator.exponent < 0 && !fits_after(out, factor, v)) {
        // One decimal fewer. Rounded once, from the group's own digits: rounding the
        // value already rounded above could round up twice.
        ++accumulator.exponent;
        v = drop_digits(group, dropped + 1);
        factor /= 10;
    }
    if (!multiply_add(out, factor, v)) accumulator.overflow = 1;
}

bool finish(DecimalAccumulator& accumulator, DecimalValue& out) {
    if (accumulator.overflow) return false;
    // Zero drops its sign and exponent, so -0.00 is sent as plain 0 and 0E+20 needs no scaling.
    if (out.lo == 0 && out.mid == 0 && out.hi == 0) {
        accumulator.sign = 0;
        accumulator.exponent = 0;
    }
    // The scale cannot be negative, so a positive exponent is multiplied into the mantissa: 5E+12
    // takes a step of 10^9 and one of 10^3. A huge exponent ends early, at the first carry out.
    while (accumulator.exponent > 0) {
        const int step = static_cast<int>(std::min<int64_t>(accumulator.exponent, kDigitsPerGroup));
        if (!multiply_add(out, power_of_ten(step), 0)) return false;
        accumulator.exponent -= step;
    }
    // Bit 31 holds the sign and the bits from 16 up the scale. The exponent lies between -28 and 0
    // by now, so its negation is a valid scale.
    out.flags = (static_cast<uint32_t>(accumulator.sign) << 31) | (static_cast<uint32_t>(-accumulator.exponent) << 16);
    return true;
}

// The exponent of a decimal tuple as a number, or 0 with the error of its str forms.
int read_exponent(PyObject* tuple, int64_t* out) {
    PyObject* exponent = PyObject_GetAttr(tuple, names::exponent);
    if (exponent == nullptr) return 0;
    int result = 0;
    // Special values carry a letter here instead of a number: F for infinity, n and N for the two
    // sorts of NaN.
    if (PyUnicode_Check(exponent)) {
        if (PyUnicode_CompareWithASCIIString(exponent, "F") == 0) {
            PyErr_Format(PyExc_OverflowError, "value too large for .Net '%s'", "Decimal");
        } else if (PyUnicode_CompareWithASCIIString(exponent, "n") == 0 ||
                   PyUnicode_CompareWithASCIIString(exponent, "N") == 0) {
            PyErr_SetString(PyExc_OverflowError, "value is not a number");
        } else {
            PyErr_Format(PyExc_TypeError, "can't build '%s' from exponent value '%U'", "Decimal", exponent);
        }
    } else if (PyLong_Check(exponent)) {
        const long long value = PyLong_AsLongLong(exponent);
        // An exponent beyond 64 bits leaves the interpreter's overflow error pending, and result
        // stays 0.
        if (value != -1 || !PyErr_Occurred()) {
            *out = value;
            result = 1;
        }
    } else {
        PyErr_Format(PyExc_TypeError, "unknown exponent type '%s'", Py_TYPE(exponent)->tp_name);
    }
    Py_DECREF(exponent);
    return result;
}

int read_sign(PyObject* tuple, int32_t* out) {
    PyObject* sign = PyObject_GetAttr(tuple, names::sign);
    if (sign == nullptr) return 0;
    // Any nonzero value counts as negative and is stored as 1, since finish shifts it straight
    // into the sign bit.
    const long value = PyLong_AsLong(sign);
    Py_DECREF(sign);
    if (value == -1 && PyErr_Occurred()) return 0;
    *out = value != 0 ? 1 : 0;
    return 1;
}

// The digits, most significant first, each checked to be 0 to 9.
int read_digits(PyObject* tuple, std::string* out) {
    PyObject* digits = PyObject_GetAttr(tuple, names::digits);
    if (digits == nullptr) return 0;
    // Gives a list or tuple with a reference of its own, so digits can be released right away
    // while the items stay valid.
    PyObject* items = PySequence_Fast(digits, "decimal digits must be a sequence");
    Py_DECREF(digits);
    if (items == nullptr) return 0;
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(items);
    out->reserve(static_cast<size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* item = PySequence_Fast_GET_ITEM(items, i);
        // A non-integer becomes -1 and so fails the same range test as a digit that is too large
        // or negative.
        const long digit = PyLong_Check(item) ? PyLong_AsLong(item) : -1;
        if (digit < 0 || digit > 9) {
            // PyLong_AsLong may have left an overflow error for a huge int; it is dropped so that
            // the ValueError stands alone.
            PyErr_Clear();
            PyErr_SetString(PyExc_ValueError, "decimal digits must be integers from 0 to 9");
            Py_DECREF(items);
            return 0;
        }
        // Stored as the number 0 to 9, not as a character code, because decimal_tuple_to_decimal
        // computes with it directly.
        out->push_back(static_cast<char>(digit));
    }
    Py_DECREF(items);
    return 1;
}

}  // namespace

const PyDateTime_CAPI* import_datetime_api() {
    // On failure this returns null with the import error pending, so callers just pass their
    // failure on. It does not set the static PyDateTimeAPI that the PyDateTime_Check macros read,
    // which is why type checks go through the returned table.
    return static_cast<const PyDateTime_CAPI*>(PyCapsule_Import(PyDateTime_CAPSULE_NAME, 0));
}

int date_parts_to_ticks(const DateParts& parts, int64_t* out) {
    // The month must be checked before it indexes the table: the day test below reads both
    // before[month] and before[month - 1].
    if (parts.year < 1 || parts.year > 9999 || parts.month < 1 || parts.month > 12) return 0;
    const int32_t* before = kDaysBeforeMonth[is_leap_year(parts.year) ? 1 : 0];
    if (parts.day < 1 || parts.day > before[parts.month] - before[parts.month - 1]) return 0;
    const int64_t y = parts.year - 1;
    // Days since 0001-01-01. For 2000-03-01, y is 1999: 729635 + 499 - 19 + 4 = 730119 days before
    // the year, plus 60 before March in a leap year, gives 730179.
    const int64_t days = y * 365 + y / 4 - y / 100 + y / 400 + before[parts.month - 1] + parts.day - 1;
    const int64_t ticks = days * kTicksPerDay + time_of_day_ticks(parts.hour, parts.minute, parts.second,
                                                                  parts.microsecond);
    *out = ticks;
    // The sum is already in out when this refuses it, so a caller must go by the return value.
    return ticks > kMaxDateTimeTicks ? 0 : 1;
}

int timedelta_parts_to_ticks(int32_t days, int32_t seconds, int32_t microseconds, int64_t* out) {
    int64_t whole_days = days;
    int64_t second_part = seconds;
    int64_t microsecond_part = microseconds;
    if (whole_days < 0) {
        // Give seconds and microseconds the sign of the whole value.
        ++whole_days;
        // A timedelta keeps seconds and microseconds positive and puts the sign in the days: -1
        // microsecond is -1 day, 86399 s and 999999 us. Here that gives 0 days and (86399 - 86400)
        // * 1000000 + 999999 = -1, and the truncating division leaves 0 s and -1 us.
        const int64_t combined = (second_part - 86400) * 1000000 + microsecond_part;
        second_part = combined / 1000000;
        microsecond_part = combined % 1000000;
    }
    const int64_t total_seconds = whole_days * 86400 + second_part;
    // The limits of signed 64-bit ticks.
    constexpr int64_t kSecondLimit = 922337203685;
    // 922337203685 s and 477580 us make 9223372036854775800 ticks, just under the signed 64-bit
    // limit of 9223372036854775807. One microsecond more would overflow, so the test must come
    // before the multiplication.
    constexpr int64_t kMicrosecondLimit = 477580;
    if (total_seconds < -kSecondLimit || total_seconds > kSecondLimit) return 0;
    if ((total_seconds == kSecondLimit || total_seconds == -kSecondLimit) &&
        (microsecond_part < -kMicrosecondLimit || microsecond_part > kMicrosecondLimit))
        return 0;
    *out = (total_seconds * 1000000 + microsecond_part) * kTicksPerMicrosecond;
    return 1;
}

UtcOffsetResult utc_offset_of(PyObject* object) {
    const PyDateTime_CAPI* api = import_datetime_api();
    if (api == nullptr) return {1, 0, 0};
    return offset_of(object, api);
}

int datetime_from_python(PyObject* object, int64_t* out) {
    const PyDateTime_CAPI* api = import_datetime_api();
    if (api == nullptr) return 0;
    // datetime is a subclass of date, so it must be tested first, or its time of day and offset
    // would be lost.
    if (PyObject_TypeCheck(object, api->DateTimeType)) return aware_datetime_from_python(object, api, out);
    if (PyObject_TypeCheck(object, api->DateType)) return date_to_ticks(object, out);
    if (PyObject_TypeCheck(object, api->TimeType)) return time_from_python(object, api, out);
    PyErr_Format(PyExc_TypeError, "can't build DateTime from '%s'", Py_TYPE(object)->tp_name);
    return 0;
}

int date_to_ticks(PyObject* date, int64_t* out) {
    if (!date_parts_to_ticks(date_parts_of(date), out)) {
        PyErr_SetString(PyExc_OverflowError, kDateTimeRange);
        return 0;
    }
    return 1;
}

int timespan_from_python(PyObject* object, int64_t* out) {
    const PyDateTime_CAPI* api = import_datetime_api();
    if (api == nullptr) return 0;
    if (!PyObject_TypeCheck(object, api->DeltaType)) {
        PyErr_Format(PyExc_TypeError, "can't build TimeSpan from '%s'", Py_TYPE(object)->tp_name);
        return 0;
    }
    return timedelta_to_ticks(object, out);
}

int timedelta_to_ticks(PyObject* delta, int64_t* out) {
    if (!timedelta_parts_to_ticks(PyDateTime_DELTA_GET_DAYS(delta), PyDateTime_DELTA_GET_SECONDS(delta),
                                  PyDateTime_DELTA_GET_MICROSECONDS(delta), out)) {
        PyErr_SetString(PyExc_OverflowError, kTimeSpanRange);
        return 0;
    }
    return 1;
}

int guid_from_python(PyObject* object, protocol::GuidValue* out) {
    PyObject* type = import_type(names::uuid_module, names::UUID);
    if (type == nullptr) return 0;
    const int instance = PyObject_IsInstance(object, type);
    Py_DECREF(type);
    if (instance < 0) return 0;
    bool copied = false;
    if (instance == 1) {
        // bytes_le has the first three fields in little-endian order, which is how a .NET Guid
        // lays them out.
        PyObject* bytes = PyObject_GetAttr(object, names::bytes_le);
        if (bytes == nullptr) return 0;
        // Only the 16 bytes of a GUID are copied; a subclass may hand back anything.
        copied = PyBytes_Check(bytes) && PyBytes_GET_SIZE(bytes) == static_cast<Py_ssize_t>(sizeof out->bytes);
        if (copied) std::memcpy(out->bytes, PyBytes_AS_STRING(bytes), sizeof out->bytes);
        Py_DECREF(bytes);
    }
    // A UUID whose bytes_le is not 16 bytes long gets this error too, not only an object of
    // another type.
    if (!copied) PyErr_Format(PyExc_TypeError, "can't build Guid from '%s'", Py_TYPE(object)->tp_name);
    return copied ? 1 : 0;
}

int decimal_tuple_to_decimal(PyObject* object, DecimalValue* out) {
    int64_t exponent = 0;
    int32_t sign = 0;
    std::string digits;
    // All three reads finish before out is written, so a malformed tuple leaves it unchanged.
    if (!read_exponent(object, &exponent) || !read_sign(object, &sign) || !read_digits(object, &digits)) return 0;
    *out = DecimalValue{0, 0, 0, 0};
    DecimalAccumulator accumulator{0, exponent, sign, 0, -1};
    int64_t count = static_cast<int64_t>(digits.size());

    // A single digit skips this test, so 0E+100 can still become zero in finish, while 1E+29 is
    // refused there by the carry.
    if (count > 1 && exponent > kMaxDecimalDigits - count) {  // more than 29 integer digits
        PyErr_SetString(PyExc_OverflowError, kDecimalRange);
        return 0;
    }
    if (exponent < -kMaxDecimalScale) {
        if (count + exponent < -kMaxDecimalScale) {
            count = 0;  // every digit lies beyond the largest scale
        } else {
            // Only the digits down to the 28th decimal are kept, and the next one decides the
            // rounding. For 6E-29 this gives 1 - 29 + 28 = 0 digits and round_at 1, so the 6 is
            // only rounded and the result is 1E-28.
            count = count + exponent + kMaxDecimalScale;
            accumulator.round_at = static_cast<int32_t>(count + 1);
        }
        accumulator.exponent = -kMaxDecimalScale;
    }
    if (count > kMaxDecimalDigits) {
        // 31 digits at exponent -5 become 29 at exponent -3, with digit 30 deciding the rounding.
        // As count + exponent is at most 29 after the test above, the new exponent cannot exceed
        // 0.
        accumulator.exponent += count - kMaxDecimalDigits;
        count = kMaxDecimalDigits;
        accumulator.round_at = kMaxDecimalDigits + 1;
    }

    // Only the digits up to the one that decides the rounding are read.
    const int64_t to_read = std::min<int64_t>(std::max<int64_t>(count, accumulator.round_at),
                                              static_cast<int64_t>(digits.size()));
    // Groups run from the most significant digit: 29 digits arrive as 9, 9, 9 and 2. With no
    // digits the loop does nothing and finish yields zero.
    for (int64_t start = 0; start < to_read; start += kDigitsPerGroup) {
        const int group_size = static_cast<int>(std::min<int64_t>(kDigitsPerGroup, to_read - start));
        uint32_t group = 0;
        for (int i = 0; i < group_size; ++i) group = group * 10 + static_cast<uint32_t>(digits[start + i]);
        add_digits(accumulator, *out, group, group_size);
    }
    if (!finish(accumulator, *out)) {
        PyErr_SetString(PyExc_OverflowError, kDecimalRange);
        return 0;
    }
    return 1;
}

void ticks_to_date_parts(int64_t value, DateParts* out) {
    const auto bits = static_cast<uint64_t>(value);
    // Shifted as an unsigned value, so that a set top bit is not spread over the result.
    out->kind = static_cast<int32_t>(bits >> protocol::kDateTimeKindShift);
    const auto ticks = static_cast<int64_t>(bits & protocol::kDateTimeTicksMask);

    int64_t n = ticks / kTicksPerDay;
    // 400 years have 146097 days, a century without the extra leap day 36524, and four years 1461.
    const int64_t y400 = n / 146097;
    n %= 146097;
    int64_t y100 = n / 36524;
    // The last day of a 400-year cycle has n = 146096, which divides to 4; it still belongs to the
    // fourth century, hence the cap at 3.
    if (y100 == 4) y100 = 3;
    n -= y100 * 36524;
    const int64_t y4 = n / 1461;
    n %= 1461;
    int64_t y1 = n / 365;
    // The same for December 31 of a leap year: n = 1460 divides to 4 but lies in the fourth year.
    if (y1 == 4) y1 = 3;
    n -= y1 * 365;  // day of the year, from 0
    out->year = static_cast<int32_t>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
    // The fourth year of a group is a leap year, except the one that closes a century (y4 is 24),
    // unless that century closes the 400-year cycle.
    const bool leap = y1 == 3 && (y4 != 24 || y100 == 3);
    const int32_t* before = kDaysBeforeMonth[leap ? 1 : 0];
    // before[month] counts the days up to the end of that month. Day 59 is February 29 in a leap
    // year, where 59 < 60, and March 1 in others. As n is below the table's last entry, the search
    // ends at 12 at the latest.
    int32_t month = 1;
    while (n >= before[month]) ++month;
    out->month = month;
    out->day = static_cast<int32_t>(n - before[month - 1] + 1);
    out->hour = static_cast<int32_t>(ticks / kTicksPerHour % 24);
    out->minute = static_cast<int32_t>(ticks / kTicksPerMinute % 60);
    out->second = static_cast<int32_t>(ticks / kTicksPerSecond % 60);
    // Whole microseconds only: the last decimal digit of the ticks is dropped.
    out->microsecond = static_cast<int32_t>(ticks / kTicksPerMicrosecond % 1000000);
}

PyObject* datetime_from_parts(const DateParts& parts, PyObject* tzinfo) {
    PyObject* type = import_type(names::datetime_module, names::datetime_type);
    if (type == nullptr) return nullptr;
    // tzinfo must not be null; a naive result needs Py_None. The tuple takes its own reference, so
    // the caller keeps and releases its own.
    PyObject* arguments = Py_BuildValue("(iiiiiiiO)", parts.year, parts.month, parts.day, parts.hour, parts.minute,
                                        parts.second, parts.microsecond, tzinfo);
    PyObject* result = arguments != nullptr ? PyObject_Call(type, arguments, nullptr) : nullptr;
    Py_XDECREF(arguments);
    Py_DECREF(type);
    return result;
}

// The parts are taken as local time in the zone of that offset; nothing is shifted here.
PyObject* datetime_with_offset(const DateParts& parts, int64_t offset_ticks) {
    PyObject* offset = timedelta_from_ticks(offset_ticks);
    if (offset == nullptr) return nullptr;
    PyObject* type = import_type(names::datetime_module, names::timezone);
    // timezone accepts only offsets strictly between -24 and 24 hours. For others it raises, and
    // the function returns null.
    PyObject* zone = type != nullptr ? PyObject_CallFunctionObjArgs(type, offset, nullptr) : nullptr;
    Py_XDECREF(type);
    Py_DECREF(offset);
    if (zone == nullptr) return nullptr;
    PyObject* result = datetime_from_parts(parts, zone);
    Py_DECREF(zone);
    return result;
}

PyObject* timedelta_from_ticks(int64_t ticks) {
    const PyDateTime_CAPI* api = import_datetime_api();
    if (api == nullptr) return nullptr;
    // Each division truncates toward zero, so all parts share the sign of ticks: -15 ticks give 0
    // days, 0 s and -1 us. A 64-bit count spans fewer than 10.7 million days, so the casts to int
    // below lose nothing.
    const int64_t days = ticks / kTicksPerDay;
    const int64_t seconds = ticks / kTicksPerSecond - days * 86400;
    const int64_t microseconds = ticks / kTicksPerMicrosecond - ticks / kTicksPerSecond * 1000000;
    // The interpreter normalises negative spans; parts of a microsecond go toward zero.
    return api->Delta_FromDelta(static_cast<int>(days), static_cast<int>(seconds), static_cast<int>(microseconds), 1,
                                api->DeltaType);
}

PyObject* decimal_to_python(const DecimalValue& value) {
    // The mantissa's decimal digits, least significant first.
    uint32_t words[3] = {value.hi, value.mid, value.lo};
    std::string digits;
    // Each pass divides the 96-bit number by 10, from the high word down, and takes the remainder
    // as the next digit. The body runs at least once, so zero gives the single digit 0, not an
    // empty tuple.
    do {
        uint64_t remainder = 0;
        for (uint32_t& word : words) {
            const uint64_t current = (remainder << 32) | word;
            word = static_cast<uint32_t>(current / 10);
            remainder = current % 10;
        }
        digits.push_back(static_cast<char>(remainder));
    } while (words[0] != 0 || words[1] != 0 || words[2] != 0);

    PyObject* digit_tuple = PyTuple_New(static_cast<Py_ssize_t>(digits.size()));
    if (digit_tuple == nullptr) return nullptr;
    for (size_t i = 0; i < digits.size(); ++i) {
        // Read from the back, as the tuple needs the most significant digit first.
        PyObject* digit = PyLong_FromLong(digits[digits.size() - 1 - i]);
        if (digit == nullptr) {
            Py_DECREF(digit_tuple);
            return nullptr;
        }
        // The tuple takes over the reference to digit, so it is not released here.
        PyTuple_SET_ITEM(digit_tuple, static_cast<Py_ssize_t>(i), digit);
    }
    const int sign = static_cast<int>(value.flags >> 31);
    // With flags 0x80020000 and mantissa 12345 the sign is 1 and the exponent -2, which is
    // -123.45. The scale is kept as sent, so trailing zeros survive.
    const int exponent = -static_cast<int>((value.flags >> 16) & 0xFF);
    PyObject* argument = Py_BuildValue("(iOi)", sign, digit_tuple, exponent);
    Py_DECREF(digit_tuple);
    if (argument == nullptr) return nullptr;
    PyObject* type = import_type(names::decimal_module, names::Decimal);
    // Decimal takes the (sign, digits, exponent) tuple as one argument; PyObject_Call would spread
    // it into three.
    PyObject* result = type != nullptr ? PyObject_CallFunctionObjArgs(type, argument, nullptr) : nullptr;
    Py_XDECREF(type);
    Py_DECREF(argument);
    return result;
}

}  // namespace tlx
