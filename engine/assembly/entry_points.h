// The entry points of the described members: one per member the module binds, with
// exactly the C signature the module calls (written by the generator from the same
// description). Each forwards to the engine's implementation of the member when there
// is one; otherwise the base-type protocol is answered from the object model, a
// property is a stored field, and any other member raises
// System.NotImplementedException. While the engine is instrumented for a test, each
// first logs its call and honours the test controls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "entry_call.h"
#include "managed.h"
#include "number_kinds.h"

namespace tlx::engine {

// The kinds of an entry's arguments and results, as the module passes them.
enum class ArgKind : uint8_t {
    kVoid,
    kHandle,    // a handle (null for None)
    kString,    // StringView*
    kRecord,    // ValueRecord*
    kArray,     // ValueRecord* of an array: a managed array, or a Python list or sequence
    kBuffer,    // BufferArgument*
    kVariant,   // VariantRecord*
    kGuid,      // GuidValue*
    TLX_NUMBER_KINDS(TLX_NUMBER_ENUMERATOR)
    kChar,
    kDateTime,
    kTimeSpan,
    kPyObject,   // a result: a new reference to a Python object
    kPyChar,     // a result: a new one-character str, built from a 16-bit code unit
    kOutHandle,  // ManagedHandle*
    kOutRecord,  // ValueRecord* to fill
    kOutInt8,
    kOutUInt8,
    kOutInt16,
    kOutUInt16,
    kOutInt32,
    kOutUInt32,
    kOutUInt64,
    kOutInt64,
    kOutFloat32,
    kOutFloat64,
    kOutPyObject,  // PyRef* to fill with a new reference (a str element)
};

enum class MemberKind : uint8_t {
    kConstructor,
    kMethod,
    kStaticMethod,
    kGetter,
    kSetter,
    kStaticGetter,
    kStaticSetter,
    kTypeOf,
    kCastTo,
    kCastAs,
    kReInterpretObj,
    kIsAssignable,
    kGetType,
    kGetTpExtraBind,
    kGetTpExtraTie,
    kCastFrom,
    kAsUniEnum,
    // The own entries of an array twin.
    kArrayLength,
    kArrayContains,
    kArrayGetItem,
    kArrayGetItemNoCheck,
    kArraySetItem,
    kArraySetItemNoCheck,
    kArraySetItems,
    kArrayReverse,
    kArraySort,
    kArrayIndexBy,
    kArrayCountOf,
    // The own entries of the enumerable and enumerator classes of an element hash.
    kGetEnumerator,
    kMoveNext,
    // The item entry of a class with an indexer.
    kSqGetItem,
};

struct MemberRow {
    uint16_t class_index;  // kDescribedClasses
    const char* entry;     // "call_001_Load"
    MemberKind kind;
    uint16_t argument_start;  // kMemberArguments
    uint8_t argument_count;
    ArgKind result;
    const char* member;     // the managed member: "Load", "Palette"
    const char* type_name;  // the Python type that binds it
};

extern const ClassRow kDescribedClasses[];
extern const ArgKind kMemberArguments[];
extern const MemberRow kMembers[];
extern const size_t kMemberCount;

// The C type token of a signature element ("V", "P", "I32" ...).
template <typename T>
constexpr const char* type_token() {
    if constexpr (std::is_void_v<T>) return "V";
    else if constexpr (std::is_pointer_v<T>) return "P";
    else if constexpr (std::is_same_v<T, float>) return "F32";
    else if constexpr (std::is_same_v<T, double>) return "F64";
    else if constexpr (std::is_same_v<T, int8_t>) return "I8";
    else if constexpr (std::is_same_v<T, uint8_t>) return "U8";
    else if constexpr (std::is_same_v<T, int16_t>) return "I16";
    else if constexpr (std::is_same_v<T, uint16_t>) return "U16";
    else if constexpr (std::is_same_v<T, int32_t>) return "I32";
    else if constexpr (std::is_same_v<T, uint32_t>) return "U32";
    else if constexpr (std::is_same_v<T, int64_t>) return "I64";
    else return "U64";
}

// The signature of an entry or implementation of this C type.
template <typename R, typename... A>
struct SignatureOf {
    static constexpr const char* kTokens[] = {type_token<R>(), type_token<A>()...};
    static constexpr Signature kSignature{kTokens, sizeof...(A) + 1};
};

// Runs a call of a member, guarded: the member's implementation (resolved with its
// entry) or the default behaviour; while instrumented, first the call log and the test
// controls. A managed failure is reported and gives a zero result.
Word run_member(size_t member, const Word* arguments);

// Logs the call and applies the test controls, while instrumented: true when they
// answered it (result set); a fault the test set is thrown as its ManagedException.
bool answered_by_controls(size_t member, const Word* arguments, Word* result);

// The entry of member M: only the packing of the arguments is per entry.
template <size_t M, typename R, typename... A>
R member_entry(A... arguments) {
    const Word words[sizeof...(A) + 1] = {to_word(arguments)...};
    const Word result = run_member(M, words);
    if constexpr (!std::is_void_v<R>) {
        return from_word<R>(result);
    } else {
        (void)result;
    }
}

// The registered row of member M's entry, under the class key and entry name.
template <size_t M, typename R, typename... A>
EntryPoint entry_point(const char* type_name, const char* method_name) {
    return {type_name, method_name, reinterpret_cast<void*>(&member_entry<M, R, A...>), static_cast<uint32_t>(M),
            &SignatureOf<R, A...>::kSignature};
}

// The engine's implementations of described members, by class key and entry name;
// each translation unit registers its own. A member's entry takes its implementation
// when it is first resolved, and does not resolve when the signatures differ.
struct Implementation {
    const char* class_name;
    const char* entry;
    std::vector<const char*> signature;  // result token first
    void* function;
    Invoker invoke;
};

template <typename R, typename... A>
Implementation implement(const char* class_name, const char* entry, R (*function)(A...)) {
    return {class_name, entry, {type_token<R>(), type_token<A>()...}, reinterpret_cast<void*>(function),
            &invoke<R, A...>};
}

struct ImplementationRegistration {
    ImplementationRegistration(const Implementation* implementations, size_t count);
};

// Adds an implementation of a member not resolved yet; false when it is.
bool register_implementation(size_t member, const Implementation& implementation);

// The registered entry row of a member; null when it has none.
const EntryPoint* member_entry_row(size_t member);

}  // namespace tlx::engine
