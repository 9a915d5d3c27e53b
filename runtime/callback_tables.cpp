// The callback tables handed to the managed side at start, by address. Their entries
// are filled in as the value, container, stream and interface call-out services
// arrive; an empty cell is never called by the engine.
#include "callbacks.h"
#include "wrapper_object.h"

namespace tlx {
namespace {

using Cell = void*;

// Value readers, value builders, buffers, iterator, collection, list, sequence,
// stream and type functions, in this order.
struct StaticCallbackTable {
    const Cell* tables[9];
};

Cell value_readers[11];
Cell value_builders[15] = {reinterpret_cast<Cell>(&build_pymirror_Object)};
Cell buffer_functions[4];
Cell iterator_functions[1];
Cell collection_functions[7];
Cell list_functions[7];
Cell sequence_functions[3];
Cell stream_functions[13];
Cell type_functions[4];

// The list readers of 51 element kinds, then their sequence readers.
Cell generic_callback_table[102];

Cell callout_table[418];

}  // namespace

const void* py_static_callback_table() {
    static const StaticCallbackTable table = {{value_readers, value_builders, buffer_functions, iterator_functions,
                                               collection_functions, list_functions, sequence_functions,
                                               stream_functions, type_functions}};
    return &table;
}

const void* py_generic_callback_table() { return generic_callback_table; }
const void* py_to_cs_callout_table() { return callout_table; }

}  // namespace tlx
