// Registering the classes of the module into their submodules, by the protocol of
// each kind, in the order the generator fixed.
#pragma once

#include <Python.h>

#include "package_tree.h"

namespace tlx {

// Every registration of the generated order, after the interop types: 0, or -1
// with an ImportError.
int register_classes(PyObject* root, PyObject* const submodules[kSubmoduleCount]);

}  // namespace tlx
