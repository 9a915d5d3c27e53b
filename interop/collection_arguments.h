// Untyped lists as arguments and read-only collections as results, for the members
// of the described types that take or give them.
#pragma once

#include <Python.h>

#include "../protocol/protocol.h"

namespace tlx {

// "O&" converter into a ValueRecord: None kind 0 with a null handle; an _IListWrapper
// kind 0 with its handle; an object carrying a handle the list service accepts, as
// found; a list (or subclass) kind 2 and another sized sequence kind 3, the object
// itself (borrowed). Else TypeError "can't build List value from '%s'".
int IList_from_python(PyObject* object, void* record);

// A collection result: kind 6 gives its object (the record's reference taken over),
// kind 2 its object with a new reference, any other kind None for a null handle or a
// new _IColWrapper that owns the handle (released when none can be made). Null with an
// error.
PyObject* ICollection_to_python(const protocol::ValueRecord& record);

}  // namespace tlx
