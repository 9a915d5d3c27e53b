// The rows the generator writes from the package tree and the API descriptions,
// which the start-up turns into type objects and registrations.
#pragma once

#include <cstdint>

#include "table_sizes.h"

namespace tlx::generated {

struct SubmoduleRow {
    const char* full_name;
    const char* attribute;
    int parent;  // 0 the root, else the 1-based row of the parent
    bool is_package;
};

enum StaticKind : uint8_t { kReferenceType, kStaticClass, kValueType };
// kCastFromType: a class or value type whose binding has btp_CastFrom after btp_CastTo.
// kTypedArray: _ArrayWrapper_<hash>, whose slots are the array template's.
// kEnumerable: iterates through the untyped enumerable service.
// kOverInterface: a class over a managed interface: no btp_ReInterpretObj, btp_GetTpExtraBind last.
// kIterator, kTypedIterable: _IterWrapper_<hash> and _IterableWrapper_<hash>, whose
// binding is their enumerator or enumerable class (its own entry, then the base-type
// protocol without btp_ReInterpretObj).
enum StaticFlags : uint8_t {
    kDisposable = 1,
    kHasClassConstants = 2,
    kIterator = 4,
    kCastFromType = 8,
    kTypedArray = 16,
    kEnumerable = 32,
    kTypedIterable = 64,
    kOverInterface = 128
};
constexpr int kInteropArrayBase = -2;  // the base is _ArrayWrapper of the interop types

// A dependency of a type's initialisation state: a static type's index, or a flag
// with the index of an interface or of a service, or both flags with an array row (the
// base _ArrayWrapper, then the enumerable twin of the array's hash).
constexpr uint16_t kInterfaceDependency = 0x4000;
constexpr uint16_t kServiceDependency = 0x8000;
constexpr uint16_t kArrayDependency = kInterfaceDependency | kServiceDependency;
constexpr uint16_t kDependencyIndexMask = 0x3FFF;

// Where a type's members stand in the member tables (member_tables.h).
// The generator checks every value against its field's range.
struct TypeMembers {
    uint32_t binding_start;  // its managed entries in kBindingNames, in binding order
    uint16_t binding_count;
    int16_t protocol_start;     // the first base-type protocol entry in its binding; -1 for none
    int32_t constructor_start;  // its constructor overloads in kDispatch; -1 without constructors
    uint8_t constructor_count;
    uint32_t method_start;  // kMethods, in method-table order
    uint16_t method_count;
    uint32_t property_start;  // kProperties
    uint16_t property_count;
    uint32_t static_start;  // kStaticMembers
    uint16_t static_count;
};

struct StaticTypeRow {
    const char* tp_name;
    const char* name;
    int submodule;  // 0 the root, else the 1-based submodule row
    int base;       // a static type's index, -1 for none, or kInteropArrayBase
    StaticKind kind;
    uint8_t flags;
    const char* managed_name;  // the class key, or the managed twin of a container
    int state_start;           // its dependencies in kStateDependencies
    int state_count;
    TypeMembers members;
};

// The base-type protocol of a static type, in binding order; each type binds the
// entries its kind and flags give (a class the five of a reference type), in this
// order, so the later ones move up over those it has not.
enum ValueProtocol : int {
    kValueTypeOf,
    kValueCastTo,
    kValueCastFrom,
    kValueReInterpretObj,
    kValueCastAs,
    kValueIsAssignable,
    kValueGetTpExtraBind,
    kValueGetTpExtraTie,
};

inline bool has_protocol_entry(const StaticTypeRow& row, ValueProtocol which) {
    switch (which) {
        case kValueCastFrom: return (row.flags & kCastFromType) != 0;
        case kValueReInterpretObj: return (row.flags & (kOverInterface | kIterator | kTypedIterable)) == 0;
        case kValueGetTpExtraBind: return row.kind == kValueType || (row.flags & kOverInterface) != 0;
        case kValueGetTpExtraTie: return row.kind == kValueType;
        default: return true;
    }
}

inline int value_protocol_entry(const StaticTypeRow& row, ValueProtocol which) {
    int position = row.members.protocol_start;
    for (int k = kValueTypeOf; k < which; ++k) position += has_protocol_entry(row, static_cast<ValueProtocol>(k));
    return position;
}

struct InterfaceRow {
    const char* spec_name;
    const char* name;
    int submodule;
    int base;  // an interface's index, or -1
    const char* class_key;
    int state_start;
    int state_count;
    TypeMembers members;
};

// The managed width of an enumeration's values.
enum class EnumWidth : uint8_t { kInt8, kUInt8, kInt16, kUInt16, kInt32, kUInt32, kUInt64 };

struct EnumRow {
    const char* name;
    const char* qualified_name;  // the module and name, or the class it is stored in, "+" and the name
    int submodule;
    int owner;  // the static type whose dictionary receives it, or -1
    bool is_flag;
    EnumWidth width;
    int member_start;  // kEnumMembers
    int member_count;
    const char* class_key;
};

struct EnumMemberRow {
    const char* name;
    uint64_t bits;  // the value, two's complement for the signed widths
};

enum class RegistrationKind : uint8_t { kStaticType, kInterface, kEnumeration };

struct RegistrationStep {
    RegistrationKind kind;
    int index;
};

extern const SubmoduleRow kSubmodules[kSubmoduleCount];
extern const char* const kServiceNames[kServiceCount];
extern const uint16_t kStateDependencies[];
extern const StaticTypeRow kStaticTypes[kStaticTypeCount];
extern const InterfaceRow kInterfaces[kInterfaceCount];
extern const EnumRow kEnums[kEnumStorage];
extern const EnumMemberRow kEnumMembers[kEnumMemberStorage];
extern const RegistrationStep kRegistrationOrder[kRegistrationCount];

}  // namespace tlx::generated
