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

// ---- callback tables ----
// Each table is a plain array of function pointers in a fixed order, without count or
// terminator; written as a struct so that both sides name the entries. Results are
// small codes (0 or 1 for success, -1 and -2 for failures with a Python error pending)
// unless an entry says otherwise. Objects passed in are borrowed unless marked as
// handed over (consumed on every path); every object handed out is a new reference
// the managed side releases through PyObjApiCallbackTable::decref_object.

// A type path: interned strs {module, type, nested types...}, null-terminated.
using TypePath = const PyRef*;

template <typename Out>
using ListElementReader = int32_t (*)(PyRef list, int32_t index, Out* out);
// Also hands the item back as a new reference, to be released once out is no longer used.
template <typename Out>
using SequenceElementReader = int32_t (*)(PyRef sequence, int32_t index, PyRef* item, Out* out);

struct ValueReaderTable {
    int32_t (*string_view_of)(PyRef text, StringView* view);
    int32_t (*read_variant_bool)(PyRef object);  // 1, 0, or -1
    // 1: fits int32, 2: fits int64, 3: the bits of a uint64; 0 with a TypeError.
    int32_t (*read_variant_int)(PyRef object, int64_t* value);
    int32_t (*read_variant_float)(PyRef object, double* value);
    int32_t (*read_variant_decimal)(PyRef object, DecimalValue* value);
    int32_t (*read_variant_decimal_tuple)(PyRef object, DecimalValue* value);
    // Two words: local ticks, offset ticks. 1 naive, 2 aware (offset written), 0 error.
    int32_t (*read_variant_datetime)(PyRef object, int64_t* ticks_and_offset);
    int32_t (*read_variant_date)(PyRef object, int64_t* ticks);
    int32_t (*read_variant_time)(PyRef object, int64_t* ticks_and_offset);
    int32_t (*timedelta_to_ticks)(PyRef object, int64_t* ticks);
    void (*read_variant_uuid)(PyRef object, GuidValue* value);
};

struct ValueBuilderTable {
    PyRef (*build_pymirror_Object)(ManagedHandle handle);  // the object owns the handle
    PyRef (*build_py_bool)(int32_t value);
    PyRef (*build_py_int32)(int32_t value);
    PyRef (*build_py_uint32)(uint32_t value);
    PyRef (*build_py_int64)(int64_t value);
    PyRef (*build_py_uint64)(uint64_t value);
    PyRef (*build_py_float)(double value);
    PyRef (*build_py_decimal)(const DecimalValue* value);
    // Two words: DateTime ticks with the kind in the top two bits, offset ticks.
    PyRef (*build_py_datetime)(const int64_t* ticks_and_offset);
    PyRef (*build_py_datetime_offset)(const int64_t* ticks_and_offset);  // local ticks, offset
    PyRef (*build_py_timedelta)(int64_t ticks);
    PyRef (*build_py_timezone)(const char16_t* name, int32_t count, int64_t offset_ticks);  // count -1: no name
    PyRef (*build_py_uuid)(const GuidValue* value);
    PyRef (*build_py_char)(uint16_t unit);
    PyRef (*build_py_int32_tuple)(const int32_t* counted);  // count n, then n values; n -1 gives None
};

struct BufferApiTable {
    int32_t (*py_buffer_size)();  // the bytes to reserve for a view
    void (*clear_py_buffer)(void* view);
    // Held is set once a view is taken; release it whenever held is 1, after a failure too.
    int32_t (*acquire_buffer_view)(PyRef object, BufferArgument* argument);
    void (*release_buffer_view)(void* view);
};

struct IteratorApiTable {
    // 0 an item (new reference in item), 1 exhausted, 2 error.
    int32_t (*iterator_next_variant)(PyRef iterator, PyRef* item, VariantRecord* record);
};

// Lengths and positions cross as int32; one that does not fit is an OverflowError.
struct CollectionApiTable {
    int32_t (*list_length)(PyRef list);
    int32_t (*list_pop_at)(PyRef list, int32_t index);  // -2 on IndexError
    int32_t (*list_clear)(PyRef list);
    int32_t (*sequence_length)(PyRef object);
    PyRef (*get_iterator)(PyRef object);
    int32_t (*object_length)(PyRef object);
    // 1: encoded (new reference) holds the UTF-16 form; units points at its first code unit.
    int32_t (*str_utf16_view)(PyRef text, PyRef* encoded, int32_t* count, const char16_t** units);
};

// The items passed to these entries are handed over.
struct ListApiTable {
    ListElementReader<VariantRecord> list_read_variant;  // the record carries the list's own item
    int32_t (*list_set_item)(PyRef list, int32_t index, PyRef item);  // -2 on IndexError
    int32_t (*list_append)(PyRef list, PyRef item);                   // the new length
    int32_t (*list_insert)(PyRef list, int32_t index, PyRef item);
    int32_t (*list_remove)(PyRef list, PyRef item);
    int32_t (*list_contains)(PyRef list, PyRef item);  // 1 found, 0 not found
    int32_t (*list_index)(PyRef list, PyRef item);     // the position; -1 not found, -2 error
};

struct SequenceApiTable {
    SequenceElementReader<VariantRecord> sequence_get_variant;
    int32_t (*sequence_contains)(PyRef sequence, PyRef item);  // 1 found, 0 not found, -1 error
    int32_t (*sequence_index)(PyRef sequence, PyRef item);     // the position; -1 not found, -2 error
};

// Over a Python file object of bytes.
struct StreamApiTable {
    int32_t (*stream_write)(PyRef file, const void* data, int32_t count);  // bytes written, -1 error
    int32_t (*stream_write_byte)(PyRef file, int32_t value);
    int32_t (*stream_readinto)(PyRef file, void* buffer, int32_t count);  // bytes read, -1 error
    int32_t (*stream_read_byte)(PyRef file);                              // 0-255, -1 at the end, -2 error
    int64_t (*stream_seek)(PyRef file, int64_t offset, int32_t origin);
    int32_t (*stream_set_length)(PyRef file, int64_t length);
    int32_t (*stream_flush)(PyRef file);
    void (*stream_close)(PyRef file);
    int32_t (*stream_can_read)(PyRef file);  // 1, 0 (also when closed), -1 error
    int32_t (*stream_can_write)(PyRef file);
    int32_t (*stream_can_seek)(PyRef file);
    int64_t (*stream_position)(PyRef file);
    int64_t (*stream_length)(PyRef file);  // -3 closed, -2 not seekable, -1 error
};

struct TypeApiTable {
    // The handle of the type's extra binding or tie, or null; result receives what the
    // type's method returned. A non-zero quiet gives null without an error on failure.
    ManagedHandle (*get_drawing_type_extra_bind)(int32_t index, int32_t quiet, PyRef* result);
    ManagedHandle (*get_type_extra_tie)(TypePath path, int32_t quiet, PyRef* result);
    PyRef (*value_record_to_path_type)(TypePath path, const ValueRecord* record);  // takes the record's handle
    PyRef (*call_path_type)(TypePath path, PyRef argument);                         // argument handed over
};

struct PyStaticCallbackTable {
    const ValueReaderTable* value_readers;
    const ValueBuilderTable* value_builders;
    const BufferApiTable* buffer_api;
    const IteratorApiTable* iterator_api;
    const CollectionApiTable* collection_api;
    const ListApiTable* list_api;
    const SequenceApiTable* sequence_api;
    const StreamApiTable* stream_api;
    const TypeApiTable* type_api;
};

template <typename Table, size_t Entries>
constexpr bool is_function_array = sizeof(Table) == Entries * sizeof(void (*)());
static_assert(is_function_array<ValueReaderTable, 11> && is_function_array<ValueBuilderTable, 15> &&
                  is_function_array<BufferApiTable, 4> && is_function_array<IteratorApiTable, 1> &&
                  is_function_array<CollectionApiTable, 7> && is_function_array<ListApiTable, 7> &&
                  is_function_array<SequenceApiTable, 3> && is_function_array<StreamApiTable, 13> &&
                  is_function_array<TypeApiTable, 4> && sizeof(PyStaticCallbackTable) == 9 * sizeof(void*),
              "callback table layouts");

// ---- element readers ----
// The element kinds of the generic callback table in table order, with the value a
// reader writes (a ValueRecord for value types, interfaces and float32 arrays, the
// reference handle for module classes): written by the generator from the
// descriptions' element list.
#include "element_kinds.h"

enum ElementKind : int32_t {
#define TLX_ELEMENT_KIND_ENUMERATOR(kind, Out) kElement_##kind,
    TLX_ELEMENT_KINDS(TLX_ELEMENT_KIND_ENUMERATOR)
#undef TLX_ELEMENT_KIND_ENUMERATOR
        kElementKindCount
};
static_assert(kElementKindCount == 51, "51 element kinds");

template <ElementKind Kind>
struct ElementTraits;
#define TLX_ELEMENT_TRAITS(kind, OutType)                \
    template <>                                          \
    struct ElementTraits<kElement_##kind> {              \
        using Out = OutType;                             \
        static constexpr const char* type_name = #kind; \
    };
TLX_ELEMENT_KINDS(TLX_ELEMENT_TRAITS)
#undef TLX_ELEMENT_TRAITS

template <ElementKind Kind>
using ElementOut = typename ElementTraits<Kind>::Out;

// 102 cells: the list readers of every kind, then the sequence readers of the same
// kinds. The managed side follows two pointers: to the cell, then to the reader.
struct PyGenericCallbackTable {
#define TLX_LIST_READER_CELL(kind, Out) const ListElementReader<Out>* list_##kind;
    TLX_ELEMENT_KINDS(TLX_LIST_READER_CELL)
#undef TLX_LIST_READER_CELL
#define TLX_SEQUENCE_READER_CELL(kind, Out) const SequenceElementReader<Out>* sequence_##kind;
    TLX_ELEMENT_KINDS(TLX_SEQUENCE_READER_CELL)
#undef TLX_SEQUENCE_READER_CELL
};
static_assert(sizeof(PyGenericCallbackTable) == 2 * kElementKindCount * sizeof(void*), "102 reader cells");

// ---- call-outs ----
// The table of call-out functions through which the managed side gets, sets and calls
// the members of Python implementations of interfaces: a plain array of function
// pointers, handed over by the address of entry 0. Each returns 1, or 0 with a Python
// error pending (the managed side then calls the catch-and-clear callback):
// - method: (object, each argument, the result slot when the member has a result, cells)
// - get: (object, result slot, cells); set: (object, new value, cells)
// The object is borrowed. Arguments: a handle (class, value type, array), the address
// of a ValueRecord (interface, stream), a new reference to a Python object the
// managed side built (byte array, string, Guid; null with the builder's error
// pending), a number in its width, bool as int32, an enumeration value as int32
// (uint32 for unsigned ones, uint64 for 64-bit ones). The cells (one per argument and
// one for the returned object; one for a get or a set) come zeroed; every non-null
// cell holds a new reference the managed side releases after reading the result slot.
constexpr int kCalloutTableSize = 418;
using CalloutTemps = PyRef*;

// Signatures of the base-type protocol entries of the wrapped classes (codegen/members.py
// writes the engine's entries from the same rules). Statuses and answers are int32_t.
extern "C" {
typedef int32_t (*TypeOfEntry)(ManagedHandle* type);
typedef int32_t (*CastRecordEntry)(const ValueRecord* source, ManagedHandle* out);  // CastTo; CastAs of interfaces
typedef int32_t (*CastHandleEntry)(ManagedHandle source, ManagedHandle* out);      // CastAs, ReInterpretObj
typedef int32_t (*IsAssignableHandleEntry)(ManagedHandle object);                   // classes, array twins
typedef int32_t (*IsAssignableRecordEntry)(const ValueRecord* object);              // value types, interfaces
typedef int32_t (*GetTypeEntry)(ManagedHandle object, ManagedHandle* type);          // interfaces
typedef ManagedHandle (*GetTpExtraBindEntry)();                                    // also btp_GetTpExtraTie
typedef int32_t (*CastFromEntry)(ManagedHandle self, ManagedHandle type, ManagedHandle* out);  // value types
}

}  // namespace tlx::protocol
