/*
 * Gives the managed stream wrapper the methods of a Python binary file object. A typical method
 * refuses a closed wrapper, calls an entry of the managed stream service on the wrapper's handle,
 * and then tests the Python error state, which is how a managed failure shows itself. Reads go
 * through read_chunk, which read_all and read_line repeat over a growing bytes object; writes go
 * through data_view and write_view. The closed flag in the wrapper is the only state kept on this
 * side, and stream_close and stream_exit set it. Line reading fetches blocks and seeks back, so it
 * needs a seekable stream.
 */
#include "stream_wrapper.h"

#include <algorithm>
#include <cstring>

#include "../protocol/stream_entries.h"
#include "../runtime/converters/converters.h"
#include "../runtime/errors.h"
#include "../runtime/exception_boundary.h"
#include "../runtime/exchange.h"
#include "../runtime/interned_names.h"
#include "service_bindings.h"

namespace tlx {
namespace {

using protocol::ManagedHandle;

// One managed call moves at most this many bytes.
constexpr Py_ssize_t kChunk = 2147483647;
// Also stands for "no bound" in read_line, and is the size at which grown gives up.
constexpr Py_ssize_t kLargest = PY_SSIZE_T_MAX;
constexpr Py_ssize_t kFirstSize = 1024;

// Returns a reference, so the same function reads and sets the flag; self must be laid out as a
// StreamWrapperObject.
int32_t& closed_of(PyObject* self) { return reinterpret_cast<StreamWrapperObject*>(self)->closed; }

// Fn has to be the signature of the entry at index; the index alone does not say which one that
// is.
template <typename Fn>
Fn service(size_t index) {
    return SiApiStream_binding().entry<Fn>(index);
}

bool failed() { return PyErr_Occurred() != nullptr; }

// True, with the ValueError raised, when the wrapper is closed.
bool refuse_closed(PyObject* self) {
    if (closed_of(self) == 0) return false;
    PyErr_SetString(PyExc_ValueError, "I/O operation on closed stream");
    return true;
}

// The cast loses nothing, because kChunk is the largest int32_t. The rest must not be negative.
int32_t chunk_of(Py_ssize_t rest) { return static_cast<int32_t>(std::min(rest, kChunk)); }

// One Read into destination: the count, or -1 with an error. A count outside what was
// asked is a managed failure, raised even when the managed side set no error.
Py_ssize_t read_chunk(ManagedHandle stream, char* destination, int32_t count) {
    const int32_t got = service<protocol::StreamReadEntry>(stream_entry::kRead)(stream, destination, count);
    // The error state is tested before the count, so that an exception set by the managed side is
    // kept and not replaced by the status messages below.
    if (failed()) return -1;
    if (got < 0) {
        PyErr_Format(PyExc_RuntimeError, "Read failed with status %d", static_cast<int>(got));
        return -1;
    }
    // Callers add the count to their fill position without another test, so a larger one would
    // take them past the end of the buffer.
    if (got > count) {
        PyErr_Format(PyExc_RuntimeError, "Read gave %d bytes for a request of %d", static_cast<int>(got),
                     static_cast<int>(count));
        return -1;
    }
    return got;
}

// The next size of a growing read buffer, or 0 (with the OverflowError) at the largest.
Py_ssize_t grown(Py_ssize_t size) {
    // Growth is quick at first and then proportional: 1024, 5120, 9216, 27648, 82944, 148480, and
    // later an eighth at a time once that is more than 65536. Zero can serve as the failure value
    // because a grown size is never zero.
    if (size == kLargest) {
        PyErr_SetString(PyExc_OverflowError, "unbounded read returned more bytes than a Python bytes buffer can hold");
        return 0;
    }
    Py_ssize_t step;
    if (size <= 8192)
        step = 4096;
    else if (size <= 65536)
        step = 2 * size;
    else
        step = std::max<Py_ssize_t>(size / 8, 65536);
    // Compares by subtraction, since size + step could overflow; close to the limit the result is
    // kLargest itself, and the next call then raises.
    return size > kLargest - step ? kLargest : size + step;
}

// Reads until the end of the stream (target -1) or target bytes.
PyObject* read_all(ManagedHandle stream, Py_ssize_t target) {
    // A target serves as the buffer size at once, so only an unbounded read ever grows the buffer.
    Py_ssize_t size = target < 0 ? kFirstSize : target;
    PyObject* bytes = PyBytes_FromStringAndSize(nullptr, size);
    if (bytes == nullptr) return nullptr;
    Py_ssize_t filled = 0;
    for (;;) {
        // The address is taken anew on every pass, because _PyBytes_Resize may move the object.
        const Py_ssize_t got = read_chunk(stream, PyBytes_AS_STRING(bytes) + filled, chunk_of(size - filled));
        if (got < 0) {
            Py_DECREF(bytes);
            return nullptr;
        }
        // At least one byte was asked for, so zero means the end of the stream, not a full buffer.
        if (got == 0) break;
        filled += got;
        // With a target of -1 this never holds, as filled is not negative; the loop then ends only
        // at the end of the stream or on an error.
        if (filled == target) break;
        if (filled == size) {
            size = grown(size);
            if (size == 0) {
                Py_DECREF(bytes);
                return nullptr;
            }
            // On failure _PyBytes_Resize has already released the object and set the pointer to
            // null, so there is nothing left to release here. It also requires that nobody else
            // holds the object, which is true until it is returned.
            if (_PyBytes_Resize(&bytes, size) < 0) return nullptr;
        }
    }
    // Cuts off the unfilled tail, whose bytes were never initialized.
    if (filled < size && _PyBytes_Resize(&bytes, filled) < 0) return nullptr;
    return bytes;
}

// One line of at most limit bytes (no bound when negative), the newline included; the
// bytes read past it are given back by seeking the managed stream back.
PyObject* read_line(ManagedHandle stream, Py_ssize_t limit) {
    // The cap keeps the buffer within the limit, so a bounded line never reads more than limit
    // bytes. A limit of 0 gives an empty result.
    const Py_ssize_t cap = limit < 0 ? kLargest : limit;
    Py_ssize_t size = std::min(cap, kFirstSize);
    PyObject* bytes = PyBytes_FromStringAndSize(nullptr, size);
    if (bytes == nullptr) return nullptr;
    Py_ssize_t filled = 0;
    Py_ssize_t line_end = 0;
    for (;;) {
        char* data = PyBytes_AS_STRING(bytes);
        const Py_ssize_t got = read_chunk(stream, data + filled, chunk_of(size - filled));
        if (got < 0) {
            Py_DECREF(bytes);
            return nullptr;
        }
        // At the end of the stream, what has been gathered is the line, without a newline; with
        // nothing gathered the result is empty, which stream_iternext takes as the end.
        if (got == 0) {
            line_end = filled;
            break;
        }
        // Only the new bytes are searched, as earlier passes found no newline in theirs.
        const void* newline = std::memchr(data + filled, '\n', static_cast<size_t>(got));
        filled += got;
        if (newline != nullptr) {
            line_end = static_cast<const char*>(newline) - data + 1;
            if (line_end < filled) {
                // Moves back from the current position (origin 1) by the surplus. If 1024 bytes
                // were read and the newline is at index 9, line_end is 10 and the seek is by
                // -1014, so the next read starts just after the line.
                service<protocol::StreamSeekEntry>(stream_entry::kSeek)(stream, line_end - filled, 1);
                if (failed()) {
                    Py_DECREF(bytes);
                    return nullptr;
                }
            }
            break;
        }
        line_end = filled;
        // Has to come before the growth step: at the limit the buffer is full as well, and growing
        // it would be pointless. With no limit the test never holds.
        if (filled == limit) break;
        if (filled == size) {
            size = grown(size);
            if (size == 0) {
                Py_DECREF(bytes);
                return nullptr;
            }
            // For a limit of 2000 the first buffer is 1024 bytes; grown proposes 5120 and the cap
            // brings that down to 2000.
            size = std::min(size, cap);
            if (_PyBytes_Resize(&bytes, size) < 0) return nullptr;
        }
    }
    if (line_end < size && _PyBytes_Resize(&bytes, line_end) < 0) return nullptr;
    return bytes;
}

// Line reading needs to seek back: true when the stream can.
bool require_seekable(ManagedHandle stream) {
    const uint8_t seekable = service<protocol::StreamFlagEntry>(stream_entry::kCanSeek)(stream);
    if (failed()) {
        // The exception from CanSeek is chained to the TypeError, so its cause stays visible to
        // the caller.
        raise_chained_error(PyExc_TypeError,
                            "the operation supported only for seekable inner streams. an exception was thrown "
                            "during 'CanSeek' check");
        return false;
    }
    if (seekable == 0) {
        PyErr_SetString(PyExc_TypeError,
                        "the operation supported only for seekable inner streams. the inner stream is not seekable");
        return false;
    }
    return true;
}

// The optional size of read, readline and readlines (-1 when absent or None), then
// the closed check.
bool size_argument(PyObject* self, PyObject* arguments, const char* name, Py_ssize_t* size) {
    *size = -1;
    const Py_ssize_t count = PyTuple_GET_SIZE(arguments);
    // check_arg_count answers true when the count is wrong, the reverse of this function's own
    // result. Argument errors are therefore reported ahead of the closed error.
    if (check_arg_count(count, name, 0, 1)) return false;
    if (count == 1 && !parse_optional_index_arg(arguments, size)) return false;
    return !refuse_closed(self);
}

// Error messages say "None" where the type's own name would be "NoneType".
const char* type_name_of(PyObject* object) { return object == Py_None ? "None" : Py_TYPE(object)->tp_name; }

// The buffer of a write: any C-contiguous bytes-like object. Strides are asked for so
// that a non-contiguous buffer is told apart from no buffer at all.
bool data_view(PyObject* data, Py_buffer* view) {
    if (PyObject_GetBuffer(data, view, PyBUF_STRIDES) < 0) {
        // The exporter's own error is dropped in favour of one message for every object that
        // cannot be used.
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "write argument must be bytes-like object, not '%s'", type_name_of(data));
        return false;
    }
    if (!PyBuffer_IsContiguous(view, 'C')) {
        // The buffer was obtained, so it has to be released on this refusal; on success the
        // release falls to write_view.
        PyBuffer_Release(view);
        PyErr_Format(PyExc_TypeError, "write argument must be contiguous buffer, not '%s'", type_name_of(data));
        return false;
    }
    return true;
}

// Writes the whole view, one Write per chunk and at least one; the view is released.
bool write_view(ManagedHandle stream, Py_buffer* view) {
    const char* data = static_cast<const char*>(view->buf);
    Py_ssize_t rest = view->len;
    const auto write = service<protocol::StreamWriteEntry>(stream_entry::kWrite);
    // The body runs before the test, so an empty view still reaches the managed stream as one
    // Write of 0 bytes. A view of 3000000000 bytes goes out as 2147483647 and then 852516353.
    do {
        const int32_t count = chunk_of(rest);
        write(stream, data, count);
        if (failed()) break;
        data += count;
        rest -= count;
    } while (rest > 0);
    // Reached after a failed chunk too, so the caller must not use or release the view again.
    PyBuffer_Release(view);
    return !failed();
}

ManagedHandle stream_handle(PyObject* self) { return handle_field(self); }

// The entry must be one with the StreamFlagEntry signature: kCanRead, kCanSeek or kCanWrite.
PyObject* flag(PyObject* self, size_t entry) {
    if (refuse_closed(self)) return nullptr;
    const uint8_t answer = service<protocol::StreamFlagEntry>(entry)(stream_handle(self));
    if (failed()) return nullptr;
    return PyBool_FromLong(answer != 0);
}

PyObject* closed_get(PyObject* self, void*) { return PyBool_FromLong(closed_of(self) != 0); }

PyGetSetDef stream_getset[] = {
    {const_cast<char*>("closed"), guarded<closed_get>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The stream is its own iterator. Seekability is tested at the start because stream_iternext reads
// through read_line, which may have to seek back.
PyObject* stream_iter(PyObject* self) {
    if (refuse_closed(self) || !require_seekable(stream_handle(self))) return nullptr;
    Py_INCREF(self);
    return self;
}

// The next line; an empty one ends the iteration, with no exception set.
PyObject* stream_iternext(PyObject* self) {
    PyObject* line = read_line(stream_handle(self), -1);
    // Null with no exception set is how tp_iternext reports the end. A blank line does not end the
    // iteration, since it still holds its newline.
    if (line != nullptr && PyBytes_GET_SIZE(line) == 0) Py_CLEAR(line);
    return line;
}

}  // namespace

// Works on a copy of the type passed in and returns it, so the result must be stored before the
// type is readied.
PyTypeObject stream_wrapper_slots(PyTypeObject type) {
    type.tp_iter = guarded<stream_iter>;
    type.tp_iternext = guarded<stream_iternext>;
    type.tp_getset = stream_getset;
    return type;
}

PyObject* stream_close(PyObject* self, PyObject*) {
    // A second close does nothing and raises nothing, as Python expects of file objects.
    if (closed_of(self) != 0) Py_RETURN_NONE;
    service<protocol::StreamActionEntry>(stream_entry::kClose)(stream_handle(self));
    // The flag is set before the error test, so a close that failed is not sent to the managed
    // stream again.
    closed_of(self) = 1;  // closed also when Close raised
    if (failed()) return nullptr;
    Py_RETURN_NONE;
}

PyObject* stream_flush(PyObject* self, PyObject*) {
    if (refuse_closed(self)) return nullptr;
    service<protocol::StreamActionEntry>(stream_entry::kFlush)(stream_handle(self));
    if (failed()) return nullptr;
    Py_RETURN_NONE;
}

PyObject* stream_readable(PyObject* self, PyObject*) { return flag(self, stream_entry::kCanRead); }
PyObject* stream_seekable(PyObject* self, PyObject*) { return flag(self, stream_entry::kCanSeek); }
PyObject* stream_writable(PyObject* self, PyObject*) { return flag(self, stream_entry::kCanWrite); }

PyObject* stream_tell(PyObject* self, PyObject*) {
    if (refuse_closed(self)) return nullptr;
    const int64_t position = service<protocol::StreamPositionEntry>(stream_entry::kPosition)(stream_handle(self));
    if (failed()) return nullptr;
    return PyLong_FromLongLong(position);
}

PyObject* stream_seek(PyObject* self, PyObject* arguments) {
    int64_t offset = 0;
    int32_t whence = 0;
    if (!PyArg_ParseTuple(arguments, "O&|O&:seek", int64_from_python, &offset, int32_from_python, &whence))
        return nullptr;
    // The unsigned cast covers negative values in the same test: -1 becomes 4294967295 and is
    // refused.
    if (static_cast<uint32_t>(whence) > 2) {
        PyErr_Format(PyExc_ValueError, "invalid whence (%i, should be 0, 1 or 2)", static_cast<int>(whence));
        return nullptr;
    }
    // Only an offset from the start has to be non-negative; from the current position or the end,
    // a negative one is a normal step back.
    if (offset < 0 && whence == 0) {
        PyErr_Format(PyExc_ValueError, "negative seek value %zd", static_cast<Py_ssize_t>(offset));
        return nullptr;
    }
    // The closed test follows the argument checks, so a bad argument is reported even on a closed
    // stream.
    if (refuse_closed(self)) return nullptr;
    const int64_t position = service<protocol::StreamSeekEntry>(stream_entry::kSeek)(stream_handle(self), offset, whence);
    if (failed()) return nullptr;
    return PyLong_FromLongLong(position);
}

PyObject* stream_truncate(PyObject* self, PyObject* arguments) {
    const Py_ssize_t count = PyTuple_GET_SIZE(arguments);
    if (check_arg_count(count, "truncate", 0, 1)) return nullptr;
    // Tells the managed side that no size was given, because a size of 0 is a valid request and
    // cannot stand for that. None counts as absent.
    uint8_t no_size = 1;
    int64_t size = 0;
    PyObject* given = count == 1 ? PyTuple_GET_ITEM(arguments, 0) : Py_None;
    if (given != Py_None) {
        const int integer = is_integer_object(given);
        if (integer < 0) return nullptr;
        if (integer == 0) {
            PyErr_Format(PyExc_TypeError, "integer argument expected, got '%s'", Py_TYPE(given)->tp_name);
            return nullptr;
        }
        size = PyLong_AsLongLong(given);
        // -1 is both a possible value and the error result, so the error state has to decide.
        if (size == -1 && failed()) return nullptr;
        no_size = 0;
    }
    if (refuse_closed(self)) return nullptr;
    const int64_t result =
        service<protocol::StreamSetLengthEntry>(stream_entry::kSetLength)(stream_handle(self), no_size, size);
    if (failed()) return nullptr;
    return PyLong_FromLongLong(result);
}

PyObject* stream_write(PyObject* self, PyObject* data) {
    if (refuse_closed(self)) return nullptr;
    Py_buffer view;
    if (!data_view(data, &view)) return nullptr;
    // Read before write_view, which releases the view. Success means that every chunk was
    // accepted, so the full length is the result.
    const Py_ssize_t length = view.len;
    if (!write_view(stream_handle(self), &view)) return nullptr;
    return PyLong_FromSsize_t(length);
}

PyObject* stream_writelines(PyObject* self, PyObject* lines) {
    if (refuse_closed(self)) return nullptr;
    PyObject* iterator = PyObject_GetIter(lines);
    if (iterator == nullptr) return nullptr;
    while (PyObject* item = PyIter_Next(iterator)) {
        Py_buffer view;
        // The flag is tested again for each item, because the iterator runs Python code that may
        // close the stream between two writes. Lines written before a failure stay written.
        const bool written = !refuse_closed(self) && data_view(item, &view) && write_view(stream_handle(self), &view);
        Py_DECREF(item);
        if (!written) break;
    }
    Py_DECREF(iterator);
    // PyIter_Next returns null both at the end and on an error, and a failed write also leaves its
    // exception set, so this one test covers all of them.
    if (failed()) return nullptr;
    Py_RETURN_NONE;
}

PyObject* stream_readline(PyObject* self, PyObject* arguments) {
    Py_ssize_t size;
    if (!size_argument(self, arguments, "readline", &size) || !require_seekable(stream_handle(self))) return nullptr;
    return read_line(stream_handle(self), size);
}

PyObject* stream_readlines(PyObject* self, PyObject* arguments) {
    Py_ssize_t hint;
    if (!size_argument(self, arguments, "readlines", &hint) || !require_seekable(stream_handle(self))) return nullptr;
    PyObject* lines = PyList_New(0);
    if (lines == nullptr) return nullptr;
    // Without a positive hint the list extends itself from the stream, which runs stream_iter and
    // stream_iternext until the end.
    if (hint <= 0) {
        PyObject* done = PyObject_CallMethodObjArgs(lines, names::extend, self, nullptr);
        if (done == nullptr) {
            Py_DECREF(lines);
            return nullptr;
        }
        Py_DECREF(done);
        return lines;
    }
    PyObject* iterator = PyObject_GetIter(self);
    if (iterator == nullptr) {
        Py_DECREF(lines);
        return nullptr;
    }
    Py_ssize_t total = 0;
    while (PyObject* line = PyIter_Next(iterator)) {
        const Py_ssize_t length = PyObject_Size(line);
        const bool appended = length >= 0 && PyList_Append(lines, line) == 0;
        Py_DECREF(line);
        // The line that reaches the hint is kept, as it is appended before the test. With a hint
        // of 10 and lines of 6 and 5 bytes, the second meets 5 >= 10 - 6 and ends the loop with
        // both in the list. Subtracting avoids an overflow of total + length.
        if (!appended || length >= hint - total) break;
        total += length;
    }
    Py_DECREF(iterator);
    if (failed()) {
        Py_DECREF(lines);
        return nullptr;
    }
    return lines;
}

PyObject* stream_readinto(PyObject* self, PyObject* buffer) {
    if (refuse_closed(self)) return nullptr;
    Py_buffer view;
    // Strides are requested for the same reason as in data_view; here the buffer must also be
    // writable.
    if (PyObject_GetBuffer(buffer, &view, PyBUF_STRIDES | PyBUF_WRITABLE) < 0) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "readinto argument must be read-write bytes-like object, not '%s'",
                     type_name_of(buffer));
        return nullptr;
    }
    if (!PyBuffer_IsContiguous(&view, 'C')) {
        PyBuffer_Release(&view);
        PyErr_Format(PyExc_TypeError, "readinto argument must be read-write contiguous buffer, not '%s'",
                     type_name_of(buffer));
        return nullptr;
    }
    char* data = static_cast<char*>(view.buf);
    Py_ssize_t total = 0;
    do {
        const int32_t asked = chunk_of(view.len - total);
        const Py_ssize_t got = read_chunk(stream_handle(self), data + total, asked);
        if (got < 0) break;  // what earlier chunks read stays in the buffer; the call fails
        total += got;
        // A short chunk ends the call, so a second Read happens only when the buffer is larger
        // than kChunk and the first chunk was filled.
        if (got < asked) break;
    } while (total < view.len);
    PyBuffer_Release(&view);
    if (failed()) return nullptr;
    return PyLong_FromSsize_t(total);
}

PyObject* stream_read(PyObject* self, PyObject* arguments) {
    Py_ssize_t size;
    if (!size_argument(self, arguments, "read", &size)) return nullptr;
    const ManagedHandle stream = stream_handle(self);
    // A negative size, which includes an absent one or None, reads to the end of the stream.
    if (size < 0) return read_all(stream, -1);
    // Too large for one managed Read, so read_all repeats until the target or the end of the
    // stream is reached.
    if (size > kChunk) return read_all(stream, size);
    PyObject* bytes = PyBytes_FromStringAndSize(nullptr, size);
    if (bytes == nullptr) return nullptr;
    // A single Read, so the result may be shorter than asked even before the end of the stream.
    const Py_ssize_t got = read_chunk(stream, PyBytes_AS_STRING(bytes), static_cast<int32_t>(size));
    if (got < 0) {
        Py_DECREF(bytes);
        return nullptr;
    }
    if (got < size && _PyBytes_Resize(&bytes, got) < 0) return nullptr;
    return bytes;
}

PyObject* stream_readall(PyObject* self, PyObject*) {
    if (refuse_closed(self)) return nullptr;
    return read_all(stream_handle(self), -1);
}

// Raises the same error for an open and a closed stream, without looking at the flag.
PyObject* stream_fileno(PyObject*, PyObject*) {
    PyErr_SetString(PyExc_ValueError, "fileno method is not supported");
    return nullptr;
}

PyObject* stream_isatty(PyObject* self, PyObject*) {
    // An open stream is never a terminal; the managed side is not asked.
    if (refuse_closed(self)) return nullptr;
    Py_RETURN_FALSE;
}

// Disposes of the managed stream (never Close), whatever the state; the block's
// exception goes on.
PyObject* stream_exit(PyObject* self, PyObject*) {
    dispose_object(stream_handle(self));
    // Set even when the disposal raised, so a later stream_close does nothing and the methods that
    // test the flag refuse.
    closed_of(self) = 1;
    if (failed()) return nullptr;
    Py_RETURN_NONE;
}

}  // namespace tlx
