// The entry points of the described members: one per member the module binds, with
// exactly the C signature the module calls (written by the generator from the same
// description). Each logs its call, honours the test controls, then forwards to the
// engine's implementation of the member when there is one; otherwise the base-type
// protocol is answered from the object model, a property is a stored field, and any
// other member raises System.NotImplementedException.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "entry_call.h"
#include "managed.h"

namespace tlx::engine {

// The kinds of an entry's arguments and results, as the module passes them.
enum class ArgKind : uint8_t {
    kVoid,
    kHandle,    // a handle (null for None)
    kString,    // StringView*
    kRecord,    // ValueRecord*
    kBuffer,    // BufferArgument*
    kVariant,   // VariantRecord*
    kGuid,      // GuidValue*
    kBool,
    kInt8,
    kUInt8,
    kInt16,
    kUInt16,
    kInt32,
    kUInt32,
    kInt64,
    kUInt64,
    kChar,
    kFloat32,
    kFloat64,
    kDateTime,
    kTimeSpan,
    kPyObject,   // a result: a new reference to a Python object
    kOutHandle,  // ManagedHandle*
    kOutRecord,  // ValueRecord* to fill
    kOutInt8,
    kOutUInt8,
    kOutInt16,
    kOutUInt16,
    kOutInt32,
    kOutUInt32,
    kOutUInt64,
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
    kAsUniEnum,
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

// The C type tokens of a signature: "I32(P,P)".
template <typename T>
const char* type_token() {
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

template <typename R, typename... A>
std::string signature_of() {
    std::string text = std::string(type_token<R>()) + "(";
    const char* tokens[] = {type_token<A>()..., ""};
    for (size_t i = 0; i < sizeof...(A); ++i) text += (i ? "," : "") + std::string(tokens[i]);
    return text + ")";
}

// Logs the call and applies the test controls: true when they answered it (result
// set) or made it raise (a ManagedException is thrown).
bool answered_by_controls(size_t member, const Word* arguments, Word* result);

// The engine's own implementation of the member, when it has one with this signature.
void* implementation_of(size_t member, const std::string& signature);

// What the engine does without an implementation.
Word default_behaviour(size_t member, const Word* arguments);

template <size_t M, typename R, typename... A>
R member_entry(A... arguments) {
    const Word words[sizeof...(A) + 1] = {to_word(arguments)...};
    auto body = [&]() -> R {
        Word result{};
        if (!answered_by_controls(M, words, &result)) {
            if (void* implementation = implementation_of(M, signature_of<R, A...>()))
                return reinterpret_cast<R (*)(A...)>(implementation)(arguments...);
            result = default_behaviour(M, words);
        }
        if constexpr (!std::is_void_v<R>) return from_word<R>(result);
    };
    if constexpr (std::is_void_v<R>) {
        guarded_void(body);
    } else {
        return guarded<R>(R{}, body);
    }
}

template <size_t M, typename R, typename... A>
void* entry_point() {
    return reinterpret_cast<void*>(&member_entry<M, R, A...>);
}

// The engine's implementations of described members, by class key and entry name;
// each translation unit registers its own.
struct Implementation {
    const char* class_name;
    const char* entry;
    std::string signature;
    void* function;
};

template <typename R, typename... A>
Implementation implement(const char* class_name, const char* entry, R (*function)(A...)) {
    return {class_name, entry, signature_of<R, A...>(), reinterpret_cast<void*>(function)};
}

struct ImplementationRegistration {
    ImplementationRegistration(const Implementation* implementations, size_t count);
};

}  // namespace tlx::engine
