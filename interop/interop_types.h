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

// The other interop types, for the instances their generic methods make.
PyTypeObject* interop_array_list_wrapper_type();
PyTypeObject* interop_collection_base_type();
PyTypeObject* interop_readonly_collection_base_type();
PyTypeObject* interop_collection_wrapper_type();
PyTypeObject* interop_list_wrapper_type();
PyTypeObject* interop_iter_wrapper_type();
PyTypeObject* interop_iterable_wrapper_type();
PyTypeObject* interop_disposable_wrapper_type();

}  // namespace tlx
