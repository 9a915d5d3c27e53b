// The rows the generator writes from the container descriptions: every typed array and
// every array taken only as an argument, with its managed twin, its types, its
// enumerable twin and its element.
#pragma once

#include <cstdint>

#include "array_sizes.h"

namespace tlx::generated {

// What one element of an array is, and so how it crosses the twin's entries: a handle
// (classes, the drawing package's ColorMap, a float array read back), a ValueRecord
// (value types and the drawing package's Color and PointF going in, interfaces both
// ways, a float array going in), a number of its width, or a string (a StringView in,
// a str object out).
enum class ElementType : uint8_t {
    kClass,        // target: a static type
    kValueType,    // target: a static type
    kInterface,    // target: an interface
    kEnumeration,  // target: an enumeration of 32-bit values
    kPycanvasColor,
    kPycanvasPointF,
    kImagingColorMap,
    kInt8,
    kInt16,
    kInt32,
    kInt64,
    kUInt16,
    kUInt32,
    kFloat32,
    kFloat64,
    kString,
    kFloat32Array,  // target: the array row of the float32 arrays
    kVariant,       // any object (argument-only arrays)
};

struct ArrayRow {
    const char* twin;           // the managed array class
    int16_t array_type;         // the static type _ArrayWrapper_<hash>; -1 for an argument-only array
    int16_t iterator_type;      // the static type _IterWrapper_<hash>; -1 for none
    int16_t enumerable;         // the enumerable record of the hash (kEnumerables); -1 for an argument-only array
    ElementType element;
    int16_t element_target;
    int8_t element_kind;  // its kind in the generic callback table, -1 when not taken as an argument
    bool argument;        // has an array-argument converter
    const char* assignable;  // a drawing-package element: the managed class that tests a foreign object
};

extern const ArrayRow kArrays[kArrayStorage];

}  // namespace tlx::generated
