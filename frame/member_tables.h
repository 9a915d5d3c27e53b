// The member rows the generator writes from the descriptions: each type's managed
// entries, the overloads of its constructors and methods with the converter of each
// parameter and the invoker of the managed call, its properties and static members.
// One shared frame (member_calls.h) runs them all.
#pragma once

#include <cstdint>

#include "../protocol/entry_call.h"
#include "../protocol/number_kinds.h"
#include "table_sizes.h"

namespace tlx::generated {

// How an argument or a property value is converted (the target says of which type).
enum class Conversion : uint8_t {
    kNone,
    TLX_NUMBER_KINDS(TLX_NUMBER_ENUMERATOR)
    kChar,
    kDateTime,
    kTimeSpan,
    kString,
    kBytes,
    kWritableBytes,  // a byte array the managed side writes into: a writable view
    kGuid,
    kVariant,
    kStream,
    kList,       // an untyped list: a managed list's handle, or a Python list or sequence itself
    kClass,      // target: a static type
    kValueType,  // target: a static type
    kInterface,  // target: an interface
    kEnum,       // target: an enumeration
    kArray,      // target: an array row (frame/array_tables.h)
    kListOut,    // an out-parameter list (exactly a list) that gets the target enumeration's member
    kSiblingEnum,  // a member of the drawing package's enumeration (the target: pycanvas.GraphicsUnit)
};

// How a managed result becomes a Python object.
enum class ResultKind : uint8_t {
    kNone,
    TLX_NUMBER_KINDS(TLX_NUMBER_ENUMERATOR)
    kObject,     // a finished Python object, returned as it comes
    kWrapper,    // a handle, wrapped as the target static type
    kInterface,  // a ValueRecord out-parameter, made an object of the target interface
    kEnum,       // a member of the target enumeration
    kSibling,    // a handle, made an object of the drawing package (the target: pycanvas.Color, PointF,
                 // Rectangle, RectangleF, Bitmap, Image, Brush, Font, Pen, StringFormat,
                 // drawing2d.ColorBlend, imaging.ColorMap, ColorMatrix, ImageAttributes, drawing2d.GraphicsPath,
                 // drawing2d.Matrix, Region, in this order)
    kSiblingEnum,  // a 32-bit value, made a member of the drawing package's enumeration (the target:
                   // pycanvas.RotateFlipType)
    kIterable,   // a ValueRecord out-parameter, made a typed iterable (the target static type), or the
                 // Python object it carries
    kStream,      // a ValueRecord out-parameter, made a stream (interop Stream_to_python)
    kCollection,  // a ValueRecord out-parameter, made a read-only collection or the Python object it carries
    kHandWritten,  // a property that is a hand-written protocol's getter (the target: the protocol)
};

// The hand-written protocols that override lines name (interop/list_wrappers.cpp), by
// the interop type whose functions they are; the generator writes them by number.
enum class HandWritten : uint8_t { kIListWrapper, kIColWrapper };

// The slot tables a hand-written protocol gives a type.
enum class HandWrittenSlots : uint8_t { kSequence, kMapping };

struct SlotOverrideRow {
    int16_t static_type;
    HandWritten protocol;
    HandWrittenSlots slots;
};

// A class whose objects give items by index (the item slot of the sequence protocol).
struct IndexerRow {
    int16_t static_type;
    int16_t item_type;  // the static type each item is wrapped as
    uint16_t entry;     // the item entry in the type's binding
};

// The owner of an overload or property: a static type, or an interface with this flag.
// The generator checks every value it writes against its field's range.
constexpr uint16_t kInterfaceOwner = 0x4000;
constexpr uint16_t kOwnerIndexMask = 0x3FFF;

struct ParameterRow {
    const char* keyword;
    Conversion conversion;
    int16_t target;
};

// One attempt of a dispatch: the managed entry of its owner's binding, its parameters
// (keywords in kKeywords, null-terminated) and how its result is made.
struct OverloadRow {
    uint16_t owner;
    uint16_t entry;
    uint32_t parameter_start;
    uint8_t parameter_count;
    uint32_t keyword_start;
    Invoker invoke;
    ResultKind result;
    int16_t result_target;
    bool instance;  // the entry takes the object's handle first
    bool has_out_lists;  // out-parameter lists get their values after the call
    int16_t number_reader;  // its row in kNumberReaders when every parameter is a number or bool, else -1
};

enum MethodFlags : uint8_t {
    kInstanceMethod = 0,
    kStaticMethod = 1,
    kNoArguments = 2,  // one overload without parameters
    kStaticSetter = 4,  // the set_ method of a writable static property
    kMixedMethod = 8,   // a half of a name that is static on the class and an instance method on an instance
    kProtocolMember = 16,  // a hand-written protocol's method of the same name (the protocol in static_member)
    kReadsNoHolder = 32,   // no parameter of any overload is converted from an object that may carry a holder
};

struct MethodRow {
    const char* name;
    uint16_t owner;
    uint32_t dispatch_start;  // its overloads in kDispatch, in the order tried
    uint8_t dispatch_count;
    uint8_t flags;
    int16_t static_member;  // a static setter's static member; a protocol member's HandWritten protocol
};

// A property or static member: its getter entry, its setter entry (-1 when read-only),
// the conversion of a written value and the making of a read one.
struct PropertyRow {
    const char* name;
    uint16_t owner;
    uint16_t getter;
    int16_t setter;
    Conversion conversion;
    int16_t target;
    ResultKind result;
    int16_t result_target;
    Invoker get;
    Invoker set;
};

// A name that is a static method on the class and an instance method on an instance:
// its two method rows, installed as one descriptor with the owner's class constants.
struct MixedMethodRow {
    uint32_t static_method;
    uint32_t instance_method;
};

// The described type behind an element kind of the generic callback table, whose
// converter reads its items (an array of float32: its array row); -1 where the type is
// not registered.
enum class ElementTarget : uint8_t { kNone, kClass, kValueType, kInterface, kEnumeration, kArray };

struct ElementTargetRow {
    ElementTarget kind;
    int16_t row;
};

// The managed enumerable class of a typed array's hash: GetEnumerator, then, with five
// entries, btp_TypeOf, btp_CastTo, btp_CastAs and btp_IsAssignable.
struct EnumerableRow {
    const char* managed_name;
    uint8_t member_count;
};

// A typed container with a protocol of its own (the typed list): its static type, its
// element type and the enumerable record of its hash.
struct ContainerRow {
    int16_t static_type;
    ElementTargetRow element;
    int16_t enumerable;
};

// A class that iterates as the typed arrays of an element hash: its static type and the
// enumerable record of the hash.
struct TypedEnumerableRow {
    int16_t static_type;
    int16_t enumerable;
};

extern const EnumerableRow kEnumerables[kEnumerableStorage];
extern const TypedEnumerableRow kTypedEnumerables[kTypedEnumerableStorage];
extern const ContainerRow kContainers[kContainerStorage];
extern const char* const kBindingNames[kBindingNameStorage];
extern const ParameterRow kParameters[kParameterStorage];
extern const char* const kKeywords[kKeywordStorage];
extern const OverloadRow kOverloads[kOverloadStorage];
extern const uint16_t kDispatch[kDispatchStorage];
extern const MethodRow kMethods[kMethodStorage];
extern const PropertyRow kProperties[kPropertyStorage];
extern const PropertyRow kStaticMembers[kStaticMemberStorage];
extern const MixedMethodRow kMixedMethods[kMixedMethodStorage];
extern const SlotOverrideRow kSlotOverrides[kSlotOverrideStorage];
extern const IndexerRow kIndexers[kIndexerStorage];
extern const ElementTargetRow kElementTargets[kElementKindStorage];

}  // namespace tlx::generated
