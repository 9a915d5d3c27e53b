// The stream functions of the static callback table: a Python file object of bytes
// used as a managed stream. Data crosses without a copy, through a _ShlBufferView
// lent to one write or readinto call.
#include "../objects/buffer_view.h"
#include "callback_tables.h"
#include "../converters/converters.h"
#include "../errors.h"
#include "../interned_names.h"
#include "protocol_entry.h"

namespace tlx {
namespace {

// method(view) over the memory; the view is emptied right after the call.
PyObject* call_over_view(PyObject* file, PyObject* method, void* data, int32_t count, bool read_only) {
    PyObject* view = new_shl_buffer_view(data, count, read_only);
    if (view == nullptr) return nullptr;
    PyObject* result = PyObject_CallMethodObjArgs(file, method, view, nullptr);
    release_shl_buffer_view(view);
    return result;
}

// The count a write or readinto reported: an int from 0 to what the view held. The
// result is released; false with an error.
bool reported_count(PyObject* result, PyObject* method, int32_t limit, int32_t* count) {
    const int converted = int32_from_python(result, count);
    Py_DECREF(result);
    if (!converted) return false;
    if (*count < 0 || *count > limit) {
        PyErr_Format(PyExc_OSError, "%U() returned invalid length %d (should have been between 0 and %d)", method,
                     static_cast<int>(*count), static_cast<int>(limit));
        return false;
    }
    return true;
}

// Bytes moved, 0 when the method returned None, -1 on error.
int32_t transfer(PyObject* file, PyObject* method, void* data, int32_t count, bool read_only) {
    PyObject* result = call_over_view(file, method, data, count, read_only);
    if (result == nullptr) return -1;
    if (result == Py_None) {
        Py_DECREF(result);
        return 0;
    }
    int32_t moved = 0;
    return reported_count(result, method, count, &moved) ? moved : -1;
}

// The int64 a method returned, or -1 with an error; the result is released.
int64_t int64_result(PyObject* result) {
    if (result == nullptr) return -1;
    int64_t value = 0;
    const int converted = int64_from_python(result, &value);
    Py_DECREF(result);
    return converted ? value : -1;
}

PyObject* call_seek(PyObject* file, PyObject* offset, PyObject* origin) {
    return PyObject_CallMethodObjArgs(file, names::seek, offset, origin, nullptr);
}

bool call_and_release(PyObject* file, PyObject* method, PyObject* argument = nullptr) {
    PyObject* result = PyObject_CallMethodObjArgs(file, method, argument, nullptr);
    Py_XDECREF(result);
    return result != nullptr;
}

// 1 or 0 from a method that must answer exactly a bool; -1 with an error.
int32_t bool_answer(PyObject* file, PyObject* method) {
    PyObject* answer = PyObject_CallMethodObjArgs(file, method, nullptr);
    if (answer == nullptr) return -1;
    int32_t value = 0;
    const int converted = bool_from_python(answer, &value);
    Py_DECREF(answer);
    return converted ? value : -1;
}

int32_t stream_write(PyObject* file, const void* data, int32_t count) {
    return transfer(file, names::write, const_cast<void*>(data), count, true);
}

int32_t stream_write_byte(PyObject* file, int32_t value) {
    unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    return transfer(file, names::write, &byte, 1, true);
}

int32_t stream_readinto(PyObject* file, void* buffer, int32_t count) {
    return transfer(file, names::readinto, buffer, count, false);
}

int32_t stream_read_byte(PyObject* file) {
    unsigned char byte = 0;
    PyObject* result = call_over_view(file, names::readinto, &byte, 1, false);
    if (result == nullptr) return -2;
    if (result == Py_None) {
        Py_DECREF(result);
        PyErr_SetString(PyExc_OSError, "no bytes are available for reading");
        return -2;
    }
    int32_t count = 0;
    if (!reported_count(result, names::readinto, 1, &count)) return -2;
    return count == 0 ? -1 : byte;
}

int64_t stream_seek(PyObject* file, int64_t offset, int32_t origin) {
    PyObject* offset_object = PyLong_FromLongLong(offset);
    PyObject* origin_object = offset_object != nullptr ? PyLong_FromLong(origin) : nullptr;
    PyObject* result = origin_object != nullptr ? call_seek(file, offset_object, origin_object) : nullptr;
    Py_XDECREF(origin_object);
    Py_XDECREF(offset_object);
    return int64_result(result);
}

// A managed length change: truncate, then move a position left past the new end back
// to it. Only a failing truncate is reported.
int32_t stream_set_length(PyObject* file, int64_t length) {
    PyObject* length_object = PyLong_FromLongLong(length);
    if (length_object == nullptr) return -1;
    if (!call_and_release(file, names::truncate, length_object)) {
        Py_DECREF(length_object);
        return -1;
    }
    PyObject* position_object = PyObject_CallMethodObjArgs(file, names::tell, nullptr);
    const long long position = position_object != nullptr ? PyLong_AsLongLong(position_object) : -1;
    Py_XDECREF(position_object);
    if (PyErr_Occurred() != nullptr) {
        PyErr_Clear();
    } else if (position >= 0 && length >= 0 && position > length) {
        PyObject* start = PyLong_FromLong(0);
        PyObject* moved = start != nullptr ? call_seek(file, length_object, start) : nullptr;
        Py_XDECREF(start);
        if (moved == nullptr) PyErr_Clear();
        Py_XDECREF(moved);
    }
    Py_DECREF(length_object);
    return 0;
}

int32_t stream_flush(PyObject* file) { return call_and_release(file, names::flush) ? 0 : -1; }

// Leaves no error of its own and keeps one that was pending.
void stream_close(PyObject* file) {
    FetchedError pending;
    FetchedError::fetch(pending);
    if (!call_and_release(file, names::close)) PyErr_WriteUnraisable(file);
    pending.restore();
}

template <PyObject** Method>
int32_t stream_can(PyObject* file) {
    const int closed = stream_is_closed(file);
    if (closed != 0) return closed < 0 ? -1 : 0;
    return bool_answer(file, *Method);
}

int64_t stream_position(PyObject* file) { return int64_result(PyObject_CallMethodObjArgs(file, names::tell, nullptr)); }

// The end found by seeking there, with the position restored by seeking to the object
// the first seek returned.
bool measure_end(PyObject* file, int64_t* end) {
    PyObject* zero = PyLong_FromLong(0);
    PyObject* current = zero != nullptr ? PyLong_FromLong(1) : nullptr;
    PyObject* last = current != nullptr ? PyLong_FromLong(2) : nullptr;
    PyObject* position = last != nullptr ? call_seek(file, zero, current) : nullptr;
    PyObject* end_object = position != nullptr ? call_seek(file, zero, last) : nullptr;
    const bool restored = end_object != nullptr && call_and_release(file, names::seek, position);
    const bool measured = restored && int64_from_python(end_object, end);
    Py_XDECREF(end_object);
    Py_XDECREF(position);
    Py_XDECREF(last);
    Py_XDECREF(current);
    Py_XDECREF(zero);
    return measured;
}

int64_t stream_length(PyObject* file) {
    const int closed = stream_is_closed(file);
    if (closed < 0) return -1;
    if (closed == 1) return -3;
    const int32_t seekable = bool_answer(file, names::seekable);
    if (seekable == 0) return -2;
    int64_t end = 0;
    if (seekable < 0 || !measure_end(file, &end)) {
        raise_chained_error(PyExc_TypeError, "While calculating the length of the stream, an error occurred.");
        return -1;
    }
    return end;
}

}  // namespace

const protocol::StreamApiTable stream_api_table = {
    table_entry<&stream_write>,
    table_entry<&stream_write_byte>,
    table_entry<&stream_readinto>,
    table_entry<&stream_read_byte>,
    table_entry<&stream_seek>,
    table_entry<&stream_set_length>,
    table_entry<&stream_flush>,
    table_entry<&stream_close>,
    table_entry<&stream_can<&names::readable>>,
    table_entry<&stream_can<&names::writable>>,
    table_entry<&stream_can<&names::seekable>>,
    table_entry<&stream_position>,
    table_entry<&stream_length>,
};

}  // namespace tlx
