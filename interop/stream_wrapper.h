// _StreamWrapper: a managed stream as a binary Python file object. Every operation
// goes to the stream service; the wrapper adds the closed state, argument checks,
// chunking into managed calls of at most 2**31 - 1 bytes, the growth of unbounded
// reads and line reading over plain reads.
#pragma once

#include <Python.h>

#include "../runtime/objects/wrapper_object.h"

namespace tlx {

struct StreamWrapperObject {
    WrapperObject base;
    int32_t closed;  // 0 open, 1 closed; the allocation starts it at 0
};

// The stream's slots (iteration, the closed property) on the interop type.
PyTypeObject stream_wrapper_slots(PyTypeObject type);

PyObject* stream_close(PyObject* self, PyObject* unused);
PyObject* stream_flush(PyObject* self, PyObject* unused);
PyObject* stream_readable(PyObject* self, PyObject* unused);
PyObject* stream_seekable(PyObject* self, PyObject* unused);
PyObject* stream_writable(PyObject* self, PyObject* unused);
PyObject* stream_tell(PyObject* self, PyObject* unused);
PyObject* stream_seek(PyObject* self, PyObject* arguments);
PyObject* stream_truncate(PyObject* self, PyObject* arguments);
PyObject* stream_write(PyObject* self, PyObject* data);
PyObject* stream_writelines(PyObject* self, PyObject* lines);
PyObject* stream_readline(PyObject* self, PyObject* arguments);
PyObject* stream_readlines(PyObject* self, PyObject* arguments);
PyObject* stream_readinto(PyObject* self, PyObject* buffer);
PyObject* stream_read(PyObject* self, PyObject* arguments);
PyObject* stream_readall(PyObject* self, PyObject* unused);
PyObject* stream_fileno(PyObject* self, PyObject* unused);
PyObject* stream_isatty(PyObject* self, PyObject* unused);
PyObject* stream_exit(PyObject* self, PyObject* arguments);

}  // namespace tlx

// The stream's own methods, in table order, before the generic ones.
#define TLX_STREAM_METHODS                                                                        \
    {"close", tlx::guarded<tlx::stream_close>, METH_NOARGS, nullptr},                             \
    {"flush", tlx::guarded<tlx::stream_flush>, METH_NOARGS, nullptr},                             \
    {"readable", tlx::guarded<tlx::stream_readable>, METH_NOARGS, nullptr},                       \
    {"seekable", tlx::guarded<tlx::stream_seekable>, METH_NOARGS, nullptr},                       \
    {"writable", tlx::guarded<tlx::stream_writable>, METH_NOARGS, nullptr},                       \
    {"tell", tlx::guarded<tlx::stream_tell>, METH_NOARGS, nullptr},                               \
    {"seek", tlx::guarded<tlx::stream_seek>, METH_VARARGS, nullptr},                              \
    {"truncate", tlx::guarded<tlx::stream_truncate>, METH_VARARGS, nullptr},                      \
    {"write", tlx::guarded<tlx::stream_write>, METH_O, nullptr},                                  \
    {"writelines", tlx::guarded<tlx::stream_writelines>, METH_O, nullptr},                        \
    {"readline", tlx::guarded<tlx::stream_readline>, METH_VARARGS, nullptr},                      \
    {"readlines", tlx::guarded<tlx::stream_readlines>, METH_VARARGS, nullptr},                    \
    {"readinto", tlx::guarded<tlx::stream_readinto>, METH_O, nullptr},                            \
    {"read", tlx::guarded<tlx::stream_read>, METH_VARARGS, nullptr},                              \
    {"readall", tlx::guarded<tlx::stream_readall>, METH_NOARGS, nullptr},                         \
    {"fileno", tlx::guarded<tlx::stream_fileno>, METH_NOARGS, nullptr},                           \
    {"isatty", tlx::guarded<tlx::stream_isatty>, METH_NOARGS, nullptr},                           \
    {"__enter__", static_cast<PyObject* (*)(PyObject*, PyObject*)>(tlx::return_self), METH_NOARGS, nullptr}, \
    {"__exit__", tlx::guarded<tlx::stream_exit>, METH_VARARGS, nullptr}
