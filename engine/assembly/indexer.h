// The items a class with an indexer gives by index (btp_SqGetItem): none unless a test
// gave the object some, so that every index is out of range.
#pragma once

#include <cstdint>

#include "managed.h"

namespace tlx::engine {

// 0 with a new handle of item index in *out, or 2 when the object has no such item.
int32_t indexed_item(ManagedHandle object, int32_t index, ManagedHandle* out);

}  // namespace tlx::engine
