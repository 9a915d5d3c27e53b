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
static_assert(sizeof(ValueRecord) == 16, "ValueRecord is 16 bytes");

// A view of a str's own storage; length -1 stands for None.
struct StringView {
    int32_t length;
    int32_t width;  // bytes per character: 1, 2 or 4
    const void* data;
};
static_assert(sizeof(StringView) == 16, "StringView is 16 bytes");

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

}  // namespace tlx::protocol
