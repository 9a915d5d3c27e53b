// Conversions of Python arguments into the records managed code reads.
#pragma once

#include <Python.h>

#include "protocol.h"

namespace tlx {

// A view of a str's own storage. Returns 1, or 0 with an error pending.
int string_view_of(PyObject* text, protocol::StringView* view);

}  // namespace tlx
