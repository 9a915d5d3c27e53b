// The sub-tables of the static callback table and the generic callback table:
// constant data, complete before the module's entry point runs.
#pragma once

#include "../../protocol/protocol.h"

namespace tlx {

extern const protocol::ValueReaderTable value_reader_table;
extern const protocol::ValueBuilderTable value_builder_table;
extern const protocol::BufferApiTable buffer_api_table;
extern const protocol::IteratorApiTable iterator_api_table;
extern const protocol::CollectionApiTable collection_api_table;
extern const protocol::ListApiTable list_api_table;
extern const protocol::SequenceApiTable sequence_api_table;
extern const protocol::StreamApiTable stream_api_table;
extern const protocol::TypeApiTable type_api_table;

extern const protocol::PyGenericCallbackTable generic_callback_table;

}  // namespace tlx
