/*
 * Carries errors, text and references between the managed side and Python. Managed exceptions
 * become pending Python errors, while a pending Python error is taken off the thread and turned
 * into text, first by the traceback module and then by a plainer formatter. The string builders
 * copy UTF-16 units or bytes into new objects, so the source buffer need not outlive the call.
 * Ownership differs by entry: some consume the references passed in, others hand out new ones the
 * receiver must release.
 */
#include "callbacks.h"

#include <cstdlib>
#include <cstring>

#include "../converters/converters.h"
#include "../errors.h"
#include "../interned_names.h"

namespace tlx {
namespace {

// The fallback is borrowed, so callers release their original pointer and not this result.
PyObject* or_unknown(PyObject* text) { return text != nullptr ? text : names::unknown; }

// The text of an exception as the traceback module formats it, or null with the
// failure's error pending.
PyObject* traceback_module_text(PyObject* type, PyObject* value, PyObject* traceback) {
    PyObject* module = PyImport_ImportModule("traceback");
    if (module == nullptr) return nullptr;
    // Without a traceback only the exception's own lines are asked for, and the call below then
    // passes two arguments instead of three.
    PyObject* format = PyObject_GetAttr(module, traceback != nullptr ? names::format_exception
                                                                     : names::format_exception_only);
    Py_DECREF(module);
    if (format == nullptr) return nullptr;
    if (!PyCallable_Check(format)) {
        PyErr_SetString(PyExc_TypeError, "the traceback formatter is not callable");
        Py_DECREF(format);
        return nullptr;
    }
    PyObject* lines = traceback != nullptr ? PyObject_CallFunctionObjArgs(format, type, value, traceback, nullptr)
                                           : PyObject_CallFunctionObjArgs(format, type, value, nullptr);
    Py_DECREF(format);
    if (lines == nullptr) return nullptr;
    PyObject* text = PyUnicode_Join(names::empty, lines);
    Py_DECREF(lines);
    return text;
}

// The reference macros of 3.12 and later leave immortal objects' counts alone.
protocol::PyRef get_none() {
    Py_INCREF(Py_None);
    return Py_None;
}

void incref_object(protocol::PyRef object) { Py_XINCREF(static_cast<PyObject*>(object)); }
void decref_object(protocol::PyRef object) { Py_XDECREF(static_cast<PyObject*>(object)); }
protocol::PyRef intern_str(const char* text) { return PyUnicode_InternFromString(text); }

}  // namespace

// Consumes both references, either of which may be null; they are released only after the message
// has been formatted from them.
extern "C" void on_managed_exception(PyObject* type_text, PyObject* message_text) {
    PyErr_Format(PyExc_RuntimeError, "Proxy error(%U): %U", or_unknown(type_text), or_unknown(message_text));
    Py_XDECREF(type_text);
    Py_XDECREF(message_text);
}

// Returns 0 with a new reference in text_out, or -1 with text_out untouched, both when nothing was
// pending and when no text could be made.
extern "C" int32_t catch_and_clear_error(PyObject** text_out, protocol::StringView* view) {
    if (PyErr_Occurred() == nullptr) return -1;
    FetchedError error;
    FetchedError::fetch(error);

    PyObject* text = nullptr;
    FetchedError held_aside;
    if (error.value != nullptr) {
        text = traceback_module_text(error.type, error.value, error.traceback);
        // The formatter's own failure is set aside so that the fallback runs with no error
        // pending.
        if (text == nullptr) FetchedError::fetch(held_aside);
    }
    if (text == nullptr && format_exception_text(error.type, error.value, error.traceback, &text) == 0)
        text = nullptr;
    error.clear();

    bool handed_over = false;
    if (text != nullptr) {
        if (string_view_of(text, view) != 0) {
            *text_out = text;  // the caller owns it; the view points into it
            handed_over = true;
        } else {
            Py_DECREF(text);
        }
    }
    if (!held_aside.empty()) {
        // A newer error from the fallback or the view wins over the one set aside; whichever
        // remains is reported below, even if the fallback produced text.
        if (PyErr_Occurred() != nullptr) {
            held_aside.clear();
        } else {
            held_aside.restore();
        }
    }
    if (PyErr_Occurred() != nullptr) write_unraisable_format_error();
    return handed_over ? 0 : -1;
}

extern "C" protocol::U16String* build_u16_string(const char16_t* units, int32_t count) {
    // Plain C allocation: the managed side owns the string and frees it with free().
    auto* text = static_cast<protocol::U16String*>(std::calloc(1, sizeof(protocol::U16String)));
    if (text == nullptr) return nullptr;
    // A negative count gives an empty string, and units is then not read.
    const uint64_t length = count > 0 ? static_cast<uint64_t>(count) : 0;
    char16_t* target = text->storage.inline_units;
    text->capacity = protocol::kU16InlineCapacity;
    if (length > protocol::kU16InlineCapacity) {
        // Rounds up to a multiple of eight units including the terminator: a heap string of 20
        // units gets capacity 23 and 24 allocated units.
        const uint64_t capacity = length | 7u;
        target = static_cast<char16_t*>(std::malloc((capacity + 1) * sizeof(char16_t)));
        if (target == nullptr) {
            std::free(text);
            return nullptr;
        }
        text->storage.heap_units = target;
        text->capacity = capacity;
    }
    if (length > 0) std::memcpy(target, units, length * sizeof(char16_t));
    target[length] = u'\0';
    text->length = length;
    return text;
}

// Managed text may hold lone surrogates; they pass as they are, as a str can hold them.
extern "C" PyObject* build_py_str(const char16_t* units, int32_t count) {
    // With the order fixed, a leading byte-order mark stays in the str as a character.
    int byte_order = -1;  // little-endian
    return PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(units), static_cast<Py_ssize_t>(count) * 2,
                                 "surrogatepass", &byte_order);
}

extern "C" PyObject* build_py_str_unraisable(const char16_t* units, int32_t count) {
    PyObject* text = build_py_str(units, count);
    if (text == nullptr && PyErr_Occurred() != nullptr) write_unraisable_format_error();
    return text;
}

extern "C" PyObject* build_py_bytes(const uint8_t* bytes, int32_t count) {
    return PyByteArray_FromStringAndSize(reinterpret_cast<const char*>(bytes), count);
}

const protocol::PyObjApiCallbackTable& py_obj_api_callback_table() {
    static const protocol::PyObjApiCallbackTable table = {&get_none, &incref_object, &decref_object, &intern_str};
    return table;
}

}  // namespace tlx
