// Error reporting shared by the whole module.
#pragma once

#include <Python.h>

namespace tlx {

// Raises a new exception on top of the pending one, which becomes both its cause
// and its context and keeps its own traceback. Without a pending exception the new
// one is raised alone.
void raise_chained_error(PyObject* type, const char* format, ...);

// Raises through raise_chained_error when an exception is pending, plainly otherwise.
void raise_error(PyObject* type, const char* format, ...);

}  // namespace tlx
