/*
 * Lends a str's own character storage to managed code as pointer, length and character width,
 * without copying. The pointer holds only while the str lives, so the caller must keep a reference
 * for as long as the view is used.
 */
#include "converters.h"

#include <cstdint>

namespace tlx {

int string_view_of(PyObject* text, protocol::StringView* view) {
#if PY_VERSION_HEX < 0x030C0000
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
    // The kind's value is the width in bytes: 1, 2 or 4.
    view->width = kind;
    view->data = PyUnicode_DATA(text);
    return 1;
}

}  // namespace tlx
