#pragma once

#include <Python.h>

namespace tlx {

// The root module's definition, by which the module object is found again.
PyModuleDef& root_module_definition();

// Readies a type and adds it to a module under a name: 0, or -1 with an ImportError
// (-1015 when it cannot be readied, -1014 when it cannot be added).
int add_type_to_module(PyObject* module, PyTypeObject* type, const char* name);

}  // namespace tlx
