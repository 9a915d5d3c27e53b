// The tree of submodules under the root module, reachable only as attributes.
#pragma once

#include <Python.h>

#include <cstddef>

namespace tlx {

constexpr size_t kSubmoduleCount = 81;

// The index of each submodule in the tree (creation order), for the registrations.
enum SubmoduleIndex : size_t {
    kRezadoInterop = 79,
    kRezadoGeneric = 80,
};

const char* submodule_name(size_t index);

// Creates every submodule, attaches it to its parent and sets its package
// attributes. On failure an ImportError is set and false returned; the caller
// releases the root, which owns whatever was built. On success the borrowed
// pointers to the submodules are in submodules.
bool build_package_tree(PyObject* root, PyObject* submodules[kSubmoduleCount]);

}  // namespace tlx
