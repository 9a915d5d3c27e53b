// The C signatures of the managed stream service's I/O entries, as the stream wrapper
// calls them and the engine serves them. Each takes the stream's handle first; a
// managed exception arrives as the caller's pending Python error.
#pragma once

#include <cstdint>

#include "protocol.h"

namespace tlx::protocol {

typedef uint8_t (*StreamFlagEntry)(ManagedHandle stream);       // CanRead, CanSeek, CanWrite
typedef int64_t (*StreamPositionEntry)(ManagedHandle stream);   // Length, Position
typedef void (*StreamActionEntry)(ManagedHandle stream);        // Close, Flush
// The number of bytes read into destination, at most count; 0 at the end of the stream.
typedef int32_t (*StreamReadEntry)(ManagedHandle stream, void* destination, int32_t count);
// origin: 0 begin, 1 current, 2 end; the new position.
typedef int64_t (*StreamSeekEntry)(ManagedHandle stream, int64_t offset, int32_t origin);
// no_size is 1 when no size was given (size is then 0).
typedef int64_t (*StreamSetLengthEntry)(ManagedHandle stream, uint8_t no_size, int64_t size);
typedef void (*StreamWriteEntry)(ManagedHandle stream, const void* data, int32_t count);

}  // namespace tlx::protocol
