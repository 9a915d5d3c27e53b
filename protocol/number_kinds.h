// The number kinds that cross the exchange in their own width, in one order. The
// frame's conversions and results and the engine's argument kinds list them through
// this macro, so that the three lists cannot drift apart.
#pragma once

#define TLX_NUMBER_KINDS(KIND)                                                                          \
    KIND(Bool) KIND(Int8) KIND(UInt8) KIND(Int16) KIND(UInt16) KIND(Int32) KIND(UInt32) KIND(Int64)     \
        KIND(UInt64) KIND(Float32) KIND(Float64)

// An enumerator of a number kind: kBool, kInt8, ...
#define TLX_NUMBER_ENUMERATOR(name) k##name,
