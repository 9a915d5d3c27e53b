// The C signatures of the call-out entries, written by the generator from the
// interface descriptions, so that the engine can call any entry of the table the
// module handed over as a managed proxy calls it.
#pragma once

#include <cstddef>

#include "entry_points.h"

namespace tlx::engine {

enum class CalloutShape : uint8_t { kMethod, kGet, kSet };

// The result slot the caller supplies: none, a plain value (zeroed), or a
// BufferArgument that needs the storage of a buffer view.
enum class CalloutSlot : uint8_t { kNone, kPlain, kBuffer };

struct CalloutSignature {
    CalloutShape shape;
    uint16_t argument_start;  // kCalloutArguments
    uint8_t argument_count;
    CalloutSlot slot;
    Invoker invoke;  // (object, arguments..., slot when there is one, cells)
};

extern const ArgKind kCalloutArguments[];
extern const CalloutSignature kCalloutSignatures[];
extern const size_t kCalloutSignatureCount;

}  // namespace tlx::engine
