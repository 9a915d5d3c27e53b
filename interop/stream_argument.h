// Stream arguments: a managed stream (a _StreamWrapper, or an object carrying a
// handle the managed stream service accepts) or a Python file object.
#pragma once

#include <Python.h>

#include "../protocol/protocol.h"
#include "service_bindings.h"

namespace tlx {

// "O&" converter into a ValueRecord: None kind 0 with a null handle; a managed stream
// kind 0 with its handle; an io.RawIOBase, io.BufferedIOBase or pyframe BytesAsStream
// kind 2 with the object itself (borrowed). Else TypeError "can't build Stream from '%s'".
int Stream_from_python(PyObject* object, void* record);

// A stream result: kind 6 gives its object (the record's reference taken over), kind 2
// its object with a new reference, any other kind None for a null handle or a new
// _StreamWrapper that owns the handle (released when none can be made). Null with an
// error.
PyObject* Stream_to_python(const protocol::ValueRecord& record);

}  // namespace tlx
