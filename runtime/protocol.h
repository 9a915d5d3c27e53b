// The records and callback signatures of the exchange protocol between the module
// and the managed side. Shared by both sides, so it holds no Python type: a Python
// object crosses as an opaque pointer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tlx::protocol {

using PyRef = void*;          // a Python object
using ManagedHandle = void*;  // keeps one managed object alive until released

// Kinds of a ValueRecord.
enum ValueKind : int32_t {
    kValueReference = 0,  // handle of a reference object, null for None
    kValueValueType = 1,  // handle of a value-type object
    kValuePyObject = 2,   // a Python object passed unchanged
    kValueSequence = 3,   // any other Python sequence
    kValueOwnedPyObject = 6,
};

struct ValueRecord {
    int32_t kind;
    void* value;
};
static_assert(sizeof(ValueRecord) == 16 && offsetof(ValueRecord, value) == 8, "ValueRecord layout");

// Kinds of a VariantRecord: an argument of managed type object.
enum VariantKind : int32_t {
    kVariantReference = 0,  // None, or the handle of a reference object
    kVariantValueType = 1,  // the handle of a value-type object
    kVariantStr = 2,
    kVariantBytes = 3,
    kVariantBool = 4,
    kVariantInteger = 5,
    kVariantFloat = 6,
    kVariantDecimal = 7,
    kVariantDecimalTuple = 8,
    kVariantDateTime = 9,
    kVariantDate = 10,
    kVariantTime = 11,
    kVariantTimeDelta = 12,
    kVariantUuid = 13,
    kVariantList = 14,
    kVariantTuple = 15,
};

// The Python object itself (borrowed) for kinds 2 to 15, a managed handle for 0 and 1.
struct VariantRecord {
    int32_t kind;
    void* value;
};
static_assert(sizeof(VariantRecord) == 16 && offsetof(VariantRecord, value) == 8, "VariantRecord layout");

// A view of a str's own storage; length -1 stands for None.
struct StringView {
    int32_t length;
    int32_t width;  // bytes per character: 1, 2 or 4
    const void* data;
};
static_assert(sizeof(StringView) == 16 && offsetof(StringView, data) == 8, "StringView layout");

// A byte[] argument lent from a Python buffer. The caller owns the view's storage
// (a zeroed Py_buffer) and releases the view whenever held is 1.
struct BufferArgument {
    int32_t held;
    void* view;  // Py_buffer*
    void* data;  // null for None
    int32_t length;
};
static_assert(sizeof(BufferArgument) == 32 && offsetof(BufferArgument, view) == 8 &&
                  offsetof(BufferArgument, data) == 16 && offsetof(BufferArgument, length) == 24,
              "BufferArgument layout");

// A managed decimal: the 96-bit mantissa hi:mid:lo, the scale in bits 16-23 of flags
// and the sign in bit 31.
struct DecimalValue {
    uint32_t lo;
    uint32_t mid;
    uint32_t hi;
    uint32_t flags;
};
static_assert(sizeof(DecimalValue) == 16, "DecimalValue is 16 bytes");

// A managed date-time: ticks of 100 ns since 0001-01-01 in bits 0-61, the kind in
// bits 62-63 (0 unspecified, 1 UTC, 2 and 3 local). A time span is signed ticks.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;
constexpr int64_t kMaxDateTimeTicks = 3155378975999999999;  // 9999-12-31T23:59:59.9999999
constexpr int kDateTimeKindShift = 62;
constexpr uint64_t kDateTimeTicksMask = (uint64_t{1} << kDateTimeKindShift) - 1;
constexpr int64_t kDateTimeUtc = int64_t{1} << kDateTimeKindShift;

// A managed GUID: the bytes of uuid.UUID.bytes_le.
struct GuidValue {
    uint8_t bytes[16];
};
static_assert(sizeof(GuidValue) == 16, "GuidValue is 16 bytes");

// The native UTF-16 string the module builds for the managed side, which owns it.
struct U16String {
    union {
        char16_t inline_units[8];
        char16_t* heap_units;
    } storage;
    uint64_t length;
    uint64_t capacity;
};
static_assert(sizeof(U16String) == 32, "U16String is 32 bytes");
constexpr uint64_t kU16InlineCapacity = 7;

inline const char16_t* u16_units(const U16String& text) {
    return text.capacity > kU16InlineCapacity ? text.storage.heap_units : text.storage.inline_units;
}

extern "C" {
// Single callbacks, registered through the exchange service.
typedef void (*ExceptionCallback)(PyRef type_text, PyRef message_text);
typedef int32_t (*CatchAndClearErrorCallback)(PyRef* text, StringView* view);
typedef U16String* (*U16StrBuilderCallback)(const char16_t* units, int32_t count);
typedef PyRef (*PyStrBuilderCallback)(const char16_t* units, int32_t count);
typedef PyRef (*PyBytesBuilderCallback)(const uint8_t* bytes, int32_t count);
}

// The object-API table: None, add a reference, drop a reference, intern a str.
struct PyObjApiCallbackTable {
    PyRef (*get_none)();
    void (*incref_object)(PyRef);
    void (*decref_object)(PyRef);
    PyRef (*intern_str)(const char*);
};

// Signatures of the exchange-service entries.
extern "C" {
typedef void (*SetCallbackEntry)(void* callback);
typedef void (*SetTableEntry)(const void* table);
typedef void (*FreeInstanceEntry)(ManagedHandle handle);
typedef void (*InitServicesEntry)();
typedef int32_t (*GetTypeNameEntry)(ManagedHandle handle, PyRef* name);
typedef int32_t (*BoxStcTargetEntry)(ManagedHandle handle, ManagedHandle* boxed);

// Signatures of the object-service entries.
typedef int32_t (*ToStringEntry)(ManagedHandle handle, PyRef* text);
typedef int32_t (*GetHashEntry)(ManagedHandle handle);
typedef uint8_t (*IsEqualsEntry)(ManagedHandle handle, const ValueRecord* other);
typedef uint8_t (*IsTypeOfEntry)(ManagedHandle handle, ManagedHandle type);
typedef int32_t (*GetObjTypeEntry)(ManagedHandle handle, ManagedHandle* type);
typedef void (*DisposeEntry)(ManagedHandle handle);
}

// Signatures of the base-type protocol entries of the wrapped classes (codegen/members.py
// writes the engine's entries from the same rules). Statuses and answers are int32_t.
extern "C" {
typedef int32_t (*TypeOfEntry)(ManagedHandle* type);
typedef int32_t (*CastRecordEntry)(const ValueRecord* source, ManagedHandle* out);  // CastTo; CastAs of interfaces
typedef int32_t (*CastHandleEntry)(ManagedHandle source, ManagedHandle* out);      // CastAs, ReInterpretObj
typedef int32_t (*IsAssignableHandleEntry)(ManagedHandle object);                   // classes, array twins
typedef int32_t (*IsAssignableRecordEntry)(const ValueRecord* object);              // value types, interfaces
typedef int32_t (*GetTypeEntry)(ManagedHandle object, ManagedHandle* type);          // interfaces
typedef ManagedHandle (*GetTpExtraBindEntry)();
}

}  // namespace tlx::protocol
