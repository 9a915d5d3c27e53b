// Readying a static type, marking it as a wrapper type of the host and adding it to
// its module: the one protocol the generated types and the interop types share.
#pragma once

#include <Python.h>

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

// The name a module was created with.
const char* module_name(PyObject* module);

}  // namespace tlx
