// The item slot of the classes whose objects give items by index: obj[i] only (no
// length, mapping, iteration or assignment slot), iteration being CPython's over the
// item slot.
#pragma once

#include <Python.h>

namespace tlx {

// Gives the static type of the row its item slot, when the row has an indexer.
void indexer_slots(int static_index, PyTypeObject& type);

}  // namespace tlx
