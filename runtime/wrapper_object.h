// The instance of every static wrapper type: one managed handle and its kind.
#pragma once

#include <Python.h>

#include <cstdint>

#include "protocol.h"

namespace tlx {

enum HandleKind : int32_t {
    kReferenceHandle = 0,
    kValueHandle = 1,  // a boxed managed value
};

struct WrapperObject {
    PyObject_HEAD
    protocol::ManagedHandle handle;  // owned; null until a constructor or a wrapping stores one
    int32_t kind;
};
static_assert(sizeof(WrapperObject) == 32, "WrapperObject is 32 bytes");

// Deallocation: releases the handle through the exchange service, then frees.
void wrapper_dealloc(PyObject* self);
void value_wrapper_dealloc(PyObject* self);

// The init slot of types without a public constructor.
int init_without_constructor(PyObject* self, PyObject* arguments, PyObject* keywords);

}  // namespace tlx
