// The tree of submodules under the root module, reachable only as attributes.
#pragma once

#include <Python.h>

#include <cstddef>

#include "table_sizes.h"

namespace tlx {

constexpr size_t kSubmoduleCount = generated::kSubmoduleCount;

// Finds a submodule by its full name among the pointers the tree kept.
PyObject* find_submodule(PyObject* const submodules[kSubmoduleCount], const char* full_name);

// Creates every submodule, attaches it to its parent and sets its package
// attributes. On failure an ImportError is set and false returned; the caller
// releases the root, which owns whatever was built. On success the borrowed
// pointers to the submodules are in submodules.
bool build_package_tree(PyObject* root, PyObject* submodules[kSubmoduleCount]);

}  // namespace tlx
