// The readers of the overloads whose parameters are all numbers and bools: one per
// list of kinds, which the generator writes for the rows that name it. A reader takes
// the arguments of a positional call straight into the words of the entry, as the
// converters would, and says false at the first argument the quick reads leave to
// the converters. Built with the interpreter's headers, so in the module.
#pragma once

#include <Python.h>

#include "../protocol/entry_call.h"
#include "../runtime/converters/quick_numbers.h"
#include "member_tables.h"

namespace tlx::generated {

using NumberReader = bool (*)(PyObject* const* items, Word* words);

template <Conversion Kind>
bool read_number(PyObject* object, Word* word) {
    auto read = [&](auto typed, auto quick) {
        if (!quick(object, &typed)) return false;
        *word = to_word(typed);
        return true;
    };
    if constexpr (Kind == Conversion::kBool) return read(int32_t{}, quick_bool);
    else if constexpr (Kind == Conversion::kInt8) return read(int8_t{}, quick_integer<int8_t>);
    else if constexpr (Kind == Conversion::kUInt8) return read(uint8_t{}, quick_integer<uint8_t>);
    else if constexpr (Kind == Conversion::kInt16) return read(int16_t{}, quick_integer<int16_t>);
    else if constexpr (Kind == Conversion::kUInt16) return read(uint16_t{}, quick_integer<uint16_t>);
    else if constexpr (Kind == Conversion::kInt32) return read(int32_t{}, quick_integer<int32_t>);
    else if constexpr (Kind == Conversion::kUInt32) return read(uint32_t{}, quick_integer<uint32_t>);
    else if constexpr (Kind == Conversion::kInt64) return read(int64_t{}, quick_integer<int64_t>);
    else if constexpr (Kind == Conversion::kUInt64) return read(uint64_t{}, quick_integer<uint64_t>);
    else if constexpr (Kind == Conversion::kFloat32) return read(float{}, quick_floating<float>);
    else if constexpr (Kind == Conversion::kFloat64) return read(double{}, quick_floating<double>);
    else static_assert(Kind == Conversion::kBool && Kind != Conversion::kBool, "not a number kind");
}

// The quick read of each number kind, by its Conversion (null for the other kinds).
#define TLX_QUICK_READ(name) read_number<Conversion::k##name>,
constexpr bool (*const kQuickReads[])(PyObject*, Word*) = {nullptr, TLX_NUMBER_KINDS(TLX_QUICK_READ)};
#undef TLX_QUICK_READ
static_assert(static_cast<int>(Conversion::kFloat64) == 11, "the number kinds follow kNone in Conversion");

template <Conversion... Kinds>
bool read_numbers_as([[maybe_unused]] PyObject* const* items, [[maybe_unused]] Word* words) {
    [[maybe_unused]] int i = 0;
    // In parameter order, and no further than the first that is left.
    return ((read_number<Kinds>(items[i], &words[i]) && (++i, true)) && ...);
}

extern const NumberReader kNumberReaders[kNumberReaderStorage];

}  // namespace tlx::generated
