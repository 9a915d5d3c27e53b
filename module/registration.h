// Registering the classes of the module into their submodules, by the protocol of
// each kind, in the order the generator fixed.
#pragma once

#include <Python.h>

#include "package_tree.h"

namespace tlx {

struct StaticRegistration {
    PyTypeObject* type;
    const char* name;
    bool marked;      // gets the host and handle markers
    bool value_type;  // its host marker is Ellipsis
    int installer = -1;  // the static type whose class constants are installed, if any
    int frame = -1;      // the static type whose method objects are installed, if any
};

// Readies a static type, marks it and adds it to the module: 0, or -1 with an ImportError.
int register_static_type(PyObject* module, const StaticRegistration& registration);

bool mark_reference_type(PyTypeObject* type);
bool mark_value_type(PyTypeObject* type);

// Every registration of the generated order, after the interop types: 0, or -1
// with an ImportError.
int register_classes(PyObject* root, PyObject* const submodules[kSubmoduleCount]);

}  // namespace tlx
