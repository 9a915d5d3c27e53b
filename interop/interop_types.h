// The untyped interop types of tellurix.psd._rezado._interop.
#pragma once

#include <Python.h>

#include <cstdint>

namespace tlx {

// Registers the eleven interop types into their module: 0, or -1 with an ImportError.
int register_interop_types(PyObject* module);

// _ArrayWrapper, the base of every typed array.
PyTypeObject* interop_array_wrapper_type();

// _StreamWrapper, the file object over a managed stream.
PyTypeObject* interop_stream_wrapper_type();

}  // namespace tlx
