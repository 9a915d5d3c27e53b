// Native callbacks the managed side calls to raise Python errors, take a pending
// error as text, build strs, bytearrays and native UTF-16 strings, and manage the
// references of Python objects it holds. All are entered with the GIL held.
#pragma once

#include <Python.h>

#include "../../protocol/protocol.h"

namespace tlx {

extern "C" {
void on_managed_exception(PyObject* type_text, PyObject* message_text);
int32_t catch_and_clear_error(PyObject** text, protocol::StringView* view);
protocol::U16String* build_u16_string(const char16_t* units, int32_t count);
PyObject* build_py_str(const char16_t* units, int32_t count);
PyObject* build_py_str_unraisable(const char16_t* units, int32_t count);
PyObject* build_py_bytes(const uint8_t* bytes, int32_t count);
}

const protocol::PyObjApiCallbackTable& py_obj_api_callback_table();

// The callback tables handed over by address at start.
const void* py_static_callback_table();
const void* py_generic_callback_table();
const void* py_to_cs_callout_table();

}  // namespace tlx
