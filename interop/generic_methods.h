// The generic methods of the interop types (type, casts, reinterpretation,
// assignability), each over its type's own service.
#pragma once

#include <Python.h>

namespace tlx {

// The method tables of the interop types, the generic methods last.
PyMethodDef* interop_methods_array();
PyMethodDef* interop_methods_array_list();
PyMethodDef* interop_methods_collection_base();
PyMethodDef* interop_methods_readonly_collection_base();
PyMethodDef* interop_methods_stream();
PyMethodDef* interop_methods_collection();
PyMethodDef* interop_methods_list();
PyMethodDef* interop_methods_iterator();
PyMethodDef* interop_methods_iterable();
PyMethodDef* interop_methods_disposable();

}  // namespace tlx
