// Managed dates, times, time spans, decimals and GUIDs: the argument converters
// ("O&" protocol) and the arithmetic that the value readers and builders share.
// The calendar is computed here; Python values are made and read through the
// datetime C interface, imported afresh at every conversion.
#pragma once

#include <Python.h>
#include <datetime.h>

#include <cstdint>

#include "../../protocol/protocol.h"

namespace tlx {

// The interpreter's datetime C interface, imported from its capsule at every call;
// null with an error pending.
const PyDateTime_CAPI* import_datetime_api();

struct DateParts {
    int32_t kind;  // the date-time kind bits
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t microsecond;
};

struct UtcOffsetResult {
    int32_t error;  // 1 with a Python error pending
    int32_t has_offset;
    int64_t offset_ticks;
};

int datetime_from_python(PyObject* object, int64_t* out);  // datetime, date or time
int timespan_from_python(PyObject* object, int64_t* out);
int guid_from_python(PyObject* object, protocol::GuidValue* out);

// For callers that established the type already.
int date_to_ticks(PyObject* date, int64_t* out);
int timedelta_to_ticks(PyObject* delta, int64_t* out);

// Pure arithmetic: 1, or 0 when the value lies outside the managed range (no error set).
int date_parts_to_ticks(const DateParts& parts, int64_t* out);
int timedelta_parts_to_ticks(int32_t days, int32_t seconds, int32_t microseconds, int64_t* out);

// The offset of an aware datetime or time object.
UtcOffsetResult utc_offset_of(PyObject* object);

// From an object with the attributes sign, digits and exponent (a DecimalTuple).
int decimal_tuple_to_decimal(PyObject* object, protocol::DecimalValue* out);

void ticks_to_date_parts(int64_t value, DateParts* out);

// New references, or null with an error pending.
PyObject* datetime_from_parts(const DateParts& parts, PyObject* tzinfo);
PyObject* datetime_with_offset(const DateParts& parts, int64_t offset_ticks);
PyObject* timedelta_from_ticks(int64_t ticks);
PyObject* decimal_to_python(const protocol::DecimalValue& value);

}  // namespace tlx
