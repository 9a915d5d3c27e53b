// The starting point of every statically allocated type object of the module.
#pragma once

#include <Python.h>

namespace tlx {

// A type object with its header as a static definition would have it, the name,
// instance size and flags set, and every slot empty.
inline PyTypeObject static_type(const char* name, Py_ssize_t basic_size, unsigned long flags) {
    struct Head {
        PyVarObject head;
    };
    static const Head kStaticHead = {PyVarObject_HEAD_INIT(nullptr, 0)};
    PyTypeObject type{};
    type.ob_base = kStaticHead.head;
    type.tp_name = name;
    type.tp_basicsize = basic_size;
    type.tp_flags = flags;
    return type;
}

}  // namespace tlx
