// The generic callback table: a cell for each element reader, the list readers of
// every element kind first, then the sequence readers.
#include "element_readers.h"

#include "callback_tables.h"

namespace tlx {
namespace {

template <protocol::ElementKind Kind>
constexpr protocol::ListElementReader<protocol::ElementOut<Kind>> list_reader_cell = &list_read<Kind>;

template <protocol::ElementKind Kind>
constexpr protocol::SequenceElementReader<protocol::ElementOut<Kind>> sequence_reader_cell = &sequence_read<Kind>;

}  // namespace

const protocol::PyGenericCallbackTable generic_callback_table = {
#define TLX_LIST_CELL(kind, Out) &list_reader_cell<protocol::kElement_##kind>,
    TLX_ELEMENT_KINDS(TLX_LIST_CELL)
#undef TLX_LIST_CELL
#define TLX_SEQUENCE_CELL(kind, Out) &sequence_reader_cell<protocol::kElement_##kind>,
    TLX_ELEMENT_KINDS(TLX_SEQUENCE_CELL)
#undef TLX_SEQUENCE_CELL
};

}  // namespace tlx
