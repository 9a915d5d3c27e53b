// Conversions of Python arguments into the values and records managed code reads.
// Every converter follows the "O&" protocol: (object, out) -> 1 with out written, or
// 0 with one Python error pending.
#pragma once

#include <Python.h>

#include <cstdint>

#include "../../protocol/protocol.h"

namespace tlx {

// 1 when the object is an instance of the type module_name.attribute_name, imported
// at this call; 0 when not, -1 with an error pending.
int is_instance_of_imported(PyObject* object, PyObject* module_name, PyObject* attribute_name);

// 1 for an integer argument (exactly int, or a member of an enumeration class), 0 for
// anything else (bool included), -1 with an error pending.
int is_integer_object(PyObject* object);

// The interpreter's long and unsigned long reads, refused beyond 32 bits with the
// interpreter's own text for a 32-bit long: the managed side reads 32-bit longs.
bool read_long32(PyObject* object, long* out);
bool read_unsigned_long32(PyObject* object, unsigned long* out);

int bool_from_python(PyObject* object, int32_t* out);  // exactly bool
int int8_from_python(PyObject* object, int8_t* out);
int int16_from_python(PyObject* object, int16_t* out);
int int32_from_python(PyObject* object, int32_t* out);
int int64_from_python(PyObject* object, int64_t* out);
int uint8_from_python(PyObject* object, uint8_t* out);
int uint16_from_python(PyObject* object, uint16_t* out);
int uint32_from_python(PyObject* object, uint32_t* out);
int uint64_from_python(PyObject* object, uint64_t* out);
int float64_from_python(PyObject* object, double* out);
int float32_from_python(PyObject* object, float* out);
int char_from_python(PyObject* object, uint16_t* out);  // one UTF-16 code unit

// None gives length -1 and leaves the rest as the caller set it ({-1, 0, null}).
int string_from_python(PyObject* object, protocol::StringView* out);

// The caller sets {0, its zeroed Py_buffer, null, 0} and releases the view whenever
// held is 1, after a failed conversion too. None leaves the record unchanged.
int bytes_from_python(PyObject* object, protocol::BufferArgument* out);

// bytes_from_python for a byte array the managed side writes into: the view is asked
// for write access, so a read-only object is refused ("can't get internal buffer").
int writable_bytes_from_python(PyObject* object, protocol::BufferArgument* out);

// The lending part of bytes_from_python, for any object: a simple, C-contiguous view of
// at most 2**31 - 1 bytes. Sets held once the view is taken.
int acquire_buffer_view(PyObject* object, protocol::BufferArgument* out);

int variant_from_python(PyObject* object, protocol::VariantRecord* out);
int index_from_python(PyObject* object, Py_ssize_t* out);

// A view of a str's own storage. Returns 1, or 0 with an error pending.
int string_view_of(PyObject* text, protocol::StringView* view);

// The handle a HandleHolder of the object-lifetime package owns; false, with no error,
// when the object is no holder.
bool handle_holder_handle(PyObject* object, protocol::ManagedHandle* out);

// 1 closed, 0 open, -1 with an error pending.
int stream_is_closed(PyObject* stream);

}  // namespace tlx
