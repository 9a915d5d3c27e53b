// The names the call-outs reach in their Python objects and the table of call-out
// functions handed to the managed side, both generated; the rows behind the functions
// belong to the frame (frame/callout_tables.h).
#pragma once

#include "../../protocol/protocol.h"
#include "callout_sizes.h"

namespace tlx::generated {

extern const char* const kCalloutNames[kCalloutNameStorage];

using CalloutFunction = void (*)();
extern const CalloutFunction kCalloutTable[protocol::kCalloutTableSize];

}  // namespace tlx::generated
