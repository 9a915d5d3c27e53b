// The result wrapping the callback tables use: managed handles turned into objects
// of a given wrapper, interface or sibling type. Each takes over the handle: it goes
// to the new object, or is released when no object can be made.
#pragma once

#include <Python.h>

#include "protocol.h"

namespace tlx {

// A new object of the static wrapper (or sibling) type owning the handle; None for a
// null handle; null with an error.
PyObject* wrap_handle(protocol::ManagedHandle handle, PyTypeObject* type);

// A new bound instance of the interface type whose holder owns the handle; None for a
// null handle; null with an error.
PyObject* wrap_interface_handle(protocol::ManagedHandle handle, PyTypeObject* type);

// A tellurix.pymirror Object owning the handle: entry 0 of the value builders.
PyObject* build_pymirror_Object(protocol::ManagedHandle handle);

}  // namespace tlx
