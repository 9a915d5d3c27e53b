// The callback tables handed to the managed side at start, by address.
#include "callback_tables.h"

#include "callout_names.h"
#include "callbacks.h"

namespace tlx {
namespace {

const protocol::PyStaticCallbackTable static_callback_table = {
    &value_reader_table,    &value_builder_table, &buffer_api_table,  &iterator_api_table, &collection_api_table,
    &list_api_table,        &sequence_api_table,  &stream_api_table,  &type_api_table,
};

}  // namespace

const void* py_static_callback_table() { return &static_callback_table; }
const void* py_generic_callback_table() { return &generic_callback_table; }
const void* py_to_cs_callout_table() { return generated::kCalloutTable; }

}  // namespace tlx
