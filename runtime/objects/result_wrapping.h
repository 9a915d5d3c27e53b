// The layer between managed results and Python objects: wrapping returned handles
// and records as objects of a given type, finding the handle any Python object
// carries, and releasing handles and records that are not passed on.
#pragma once

#include <Python.h>

#include <cstdint>

#include "../../protocol/protocol.h"

namespace tlx {

// Each takes over the handle (or the record's): the new object owns it, or it is
// released on failure. None for a null handle; null with an error.
PyObject* wrap_handle(protocol::ManagedHandle handle, PyTypeObject* type);
// A record carrying a Python object (kind 2 borrowed, kind 6 owned) gives that object.
PyObject* value_record_to_wrapper(const protocol::ValueRecord& record, PyTypeObject* type);
PyObject* wrap_interface_handle(protocol::ManagedHandle handle, PyTypeObject* interface_type);
PyObject* value_record_to_interface(const protocol::ValueRecord& record, PyTypeObject* interface_type);

void release_handle(protocol::ManagedHandle handle);
void release_value_record(const protocol::ValueRecord& record);

// A managed failure is no answer, whatever status came with it: true, with the handle
// the entry handed out released.
bool managed_call_failed(protocol::ManagedHandle handed_out);

// The failed-cast answer of the object-lifetime package (status 0, no object).
PyObject* failed_cast();

// The source of a _reinterpret_obj: a mirror-package Object's handle (borrowed), or
// false with the method's TypeError.
bool reinterpret_source(PyObject* object, protocol::ManagedHandle* handle);

// The lifetime package's answer holding the object made of a cast's handle (null when
// it could not be made: the error, or the answer without an object).
PyObject* cast_answer_holding(int32_t status, PyObject* made);

// The answer of a cast entry: a managed failure raised, status 0 the failed cast, else
// what wrap makes of the handle (taking it over: None for null, null with an error).
template <typename Wrap>
PyObject* cast_answer(int32_t status, protocol::ManagedHandle out, Wrap&& wrap) {
    if (managed_call_failed(out)) return nullptr;
    if (status == 0) {
        release_handle(out);
        return failed_cast();
    }
    return cast_answer_holding(status, wrap(out));
}

// The handle an object carries, borrowed from it: 1 when found, 0 when not. Never
// leave an error pending.
int handle_of_object(PyObject* object, protocol::ValueRecord* record);
int handle_of_object_or_none(PyObject* object, protocol::ValueRecord* record);
int reference_handle_of_object(PyObject* object, protocol::ManagedHandle* handle);
int bound_handle_of_object(PyObject* object, protocol::ManagedHandle* handle);

}  // namespace tlx
