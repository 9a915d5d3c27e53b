// Calling a managed entry point whose C signature is known only from a table: the
// arguments and the result travel as Words, and one small invoker per signature
// makes the typed call. Shared by the module and the engine; no Python in it.
//
// Signature rules (the generator writes them from the description, both sides):
// - a handle, and the address of any record (StringView, ValueRecord, BufferArgument,
//   VariantRecord, GuidValue, an out cell), is a pointer;
// - bool is int32_t 0 or 1; the other numbers and enumeration values keep their width;
// - instance members take the object's handle first;
// - a constructor returns the new handle; a result typed as an interface is written
//   into a ValueRecord out-parameter after the other arguments, the entry returning
//   nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace tlx {

union Word {
    int64_t i;
    uint64_t u;
    double d;
    float f;
    void* p;
};

template <typename T>
T from_word(const Word& word) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<T>(word.p);
    } else if constexpr (std::is_same_v<T, float>) {
        return word.f;
    } else if constexpr (std::is_same_v<T, double>) {
        return word.d;
    } else if constexpr (std::is_unsigned_v<T>) {
        return static_cast<T>(word.u);
    } else {
        return static_cast<T>(word.i);
    }
}

// Integers are widened as their type says: signed ones sign-extended, unsigned ones
// zero-extended.
template <typename T>
Word to_word(T value) {
    Word word{};
    if constexpr (std::is_pointer_v<T>) {
        word.p = const_cast<void*>(static_cast<const void*>(value));
    } else if constexpr (std::is_same_v<T, float>) {
        word.f = value;
    } else if constexpr (std::is_same_v<T, double>) {
        word.d = value;
    } else if constexpr (std::is_unsigned_v<T>) {
        word.u = value;
    } else {
        word.i = value;
    }
    return word;
}

using Invoker = void (*)(void* entry, const Word* arguments, Word* result);

template <typename R, typename... A, size_t... I>
void invoke_indexed(void* entry, [[maybe_unused]] const Word* arguments, [[maybe_unused]] Word* result,
                    std::index_sequence<I...>) {
    auto function = reinterpret_cast<R (*)(A...)>(entry);
    if constexpr (std::is_void_v<R>) {
        function(from_word<A>(arguments[I])...);
    } else {
        *result = to_word<R>(function(from_word<A>(arguments[I])...));
    }
}

template <typename R, typename... A>
void invoke(void* entry, const Word* arguments, Word* result) {
    invoke_indexed<R, A...>(entry, arguments, result, std::index_sequence_for<A...>{});
}

}  // namespace tlx
