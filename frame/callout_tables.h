// The call-out rows the generator writes from the interface descriptions, and the
// table of call-out functions handed to the managed side. Every function is one
// instance of a thin template that packs its arguments as Words and runs its row in
// the one call-out body (interop/callouts.cpp); nothing in it is written per entry.
#pragma once

#include <cstdint>

#include "../protocol/entry_call.h"
#include "../protocol/protocol.h"
#include "../runtime/callbacks/callout_names.h"
#include "member_tables.h"

namespace tlx::generated {

enum class CalloutShape : uint8_t { kMethod, kGet, kSet };

// An argument made into a Python value, or a result converted into its slot.
// Targets: the static type of a class, value-type or array argument, the array twin
// of an array result, the interface, or the enumeration.
struct CalloutValue {
    Conversion conversion;
    int16_t target;
};

// One function: the Python name it reaches (a row of kCalloutNames), its shape, its
// arguments in kCalloutValues (a set's new value is its one argument) and its result
// (kNone for none).
struct CalloutRow {
    uint16_t name;
    CalloutShape shape;
    uint16_t value_start;
    uint8_t value_count;
    CalloutValue result;
};

extern const CalloutValue kCalloutValues[kCalloutValueStorage];
extern const CalloutRow kCalloutRows[kCalloutFunctionStorage];


}  // namespace tlx

namespace tlx {

// The body of every call-out. words: the Python object, each argument, the result
// slot (when the function has a result), the cells. 1 done, 0 with the error pending.
int32_t run_callout(int row, const Word* words);

template <int Row, typename Signature>
struct Callout;

template <int Row, typename... A>
struct Callout<Row, int32_t(A...)> {
    static int32_t call(A... arguments) {
        const Word words[] = {to_word(arguments)...};
        return run_callout(Row, words);
    }
};

namespace generated {

template <int Row, typename Signature>
CalloutFunction callout_function() {
    return reinterpret_cast<CalloutFunction>(&Callout<Row, Signature>::call);
}

}  // namespace generated
}  // namespace tlx
