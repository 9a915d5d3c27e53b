/*
 * Binds the managed interop services by name and derives from them whether each untyped interop
 * type can be used. A member table and a full managed name form a constant spec, class_binding
 * turns the spec into the service's binding record, and a readiness record is built from a type's
 * own service and then the services it also depends on. Bindings and records come into being on
 * first access, so nothing here binds at load time. The raise and copy functions at the end pass
 * the failure kept in a record or binding on to Python or to a string.
 */
#include "service_bindings.h"

#include <cstring>

namespace tlx {
namespace {

// Joins adjacent string literals, so the argument has to be a literal: TLX_SERVICE("SiApiArray")
// is "Tellurix.RezAdo.Interop.SiApiArray".
#define TLX_SERVICE(name) "Tellurix.RezAdo.Interop." name

const char* const kArrayMembers[] = {"SqLength", "SqContains", "SqGetItem", "SqGetItemNoCheck", "SqSetItem",
    "SqSetItemNoChek", "MpSetItems", "Reverse", "Sort", "IndexBy", "CountOf", "btp_IsAssignable", "btp_TypeOf",
    "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs"};
const char* const kArrayListMembers[] = {"SqLength", "Add", "Remove", "Clear", "SqContains", "SqGetItem",
    "SqGetItemNoCheck", "SqSetItem", "SqSetItemNoChek", "Insert", "RemoveAt", "Pop", "SqInplaceConcat",
    "SqInplaceRepeat", "MpSetItems", "MpRemoveItems", "Reverse", "Sort", "IndexBy", "CountOf", "EnsureCapacity",
    "btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs"};
// Two specs share this table, kCollectionBase and kReadOnlyCollectionBase, so a name added here is
// asked of both services.
const char* const kCollectionBaseMembers[] = {"btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj",
    "btp_CastAs"};
// The order must stay that of the stream_entry enumerators, which callers use as entry indexes:
// "Read" stands at position 7 and kRead is 7. A name put in the middle needs its enumerator at the
// same place.
const char* const kStreamMembers[] = {"CanRead", "CanSeek", "CanWrite", "Length", "Position", "Close", "Flush", "Read",
    "Seek", "SetLength", "Write", "btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs"};
const char* const kCntCollectionMembers[] = {"SqLength", "SqContains", "CountOf", "btp_IsAssignable", "btp_TypeOf",
    "btp_CastTo", "btp_CastAs"};
// SqLength is not in this table but in kCntCollectionMembers; the readiness records that test the
// list service also test the collection service.
const char* const kCntListMembers[] = {"SqGetItem", "SqGetItemNoCheck", "SqSetItem", "SqSetItemNoCheck", "Add",
    "Insert", "Remove", "RemoveAt", "Pop", "Clear", "SqInplaceConcat", "SqInplaceRepeat", "MpSetItems", "MpRemoveItems",
    "Reverse", "Sort", "IndexBy", "SqContains", "CountOf", "btp_IsAssignable", "btp_TypeOf", "btp_CastTo",
    "btp_CastAs"};
const char* const kEnumeratorMembers[] = {"MoveNext", "btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_CastAs"};
const char* const kEnumerableMembers[] = {"GetEnumerator", "btp_IsAssignable", "btp_TypeOf", "btp_CastTo",
    "btp_CastAs"};
const char* const kDisposableMembers[] = {"btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_CastAs"};

// Takes the array by reference so that N is deduced from it; a table that had decayed to a pointer
// would not compile instead of giving a wrong count. kDisposableMembers gives 4.
template <size_t N>
constexpr size_t count_of(const char* const (&)[N]) {
    return N;
}

// The specs are template arguments of class_binding, and interop_service_binding keeps their
// addresses, so they have to stay named constants at namespace scope.
constexpr ClassSpec kArray{TLX_SERVICE("SiApiArray"), kArrayMembers, count_of(kArrayMembers)};
constexpr ClassSpec kArrayList{TLX_SERVICE("SiApiArrayList"), kArrayListMembers, count_of(kArrayListMembers)};
constexpr ClassSpec kCollectionBase{TLX_SERVICE("SiApiCollectionBase"), kCollectionBaseMembers,
                                    count_of(kCollectionBaseMembers)};
constexpr ClassSpec kReadOnlyCollectionBase{TLX_SERVICE("SiApiReadOnlyCollectionBase"), kCollectionBaseMembers,
                                            count_of(kCollectionBaseMembers)};
constexpr ClassSpec kStream{TLX_SERVICE("SiApiStream"), kStreamMembers, count_of(kStreamMembers)};
constexpr ClassSpec kCntCollection{TLX_SERVICE("SiApiCntCollection"), kCntCollectionMembers,
                                   count_of(kCntCollectionMembers)};
constexpr ClassSpec kCntList{TLX_SERVICE("SiApiCntList"), kCntListMembers, count_of(kCntListMembers)};
constexpr ClassSpec kEnumerator{TLX_SERVICE("SiApiEnumerator"), kEnumeratorMembers, count_of(kEnumeratorMembers)};
constexpr ClassSpec kEnumerable{TLX_SERVICE("SiApiEnumerable"), kEnumerableMembers, count_of(kEnumerableMembers)};
constexpr ClassSpec kDisposable{TLX_SERVICE("SiApiDisposable"), kDisposableMembers, count_of(kDisposableMembers)};

#undef TLX_SERVICE

using BindingGetter = ClassBinding& (*)();

// A readiness record from the own service and the referenced ones, in test order.
template <size_t N>
TypeInitState state_of(BindingGetter own, const BindingGetter (&referenced)[N]) {
    // The referenced services are passed as getters behind a callback, so one of them is bound
    // only when the build asks for its index; the type's own service is bound before the build
    // starts.
    return build_init_state(
        &own(), N, [&referenced](size_t i, std::string& text) { return copy_binding_error(referenced[i](), text); });
}

// For a type that depends on no other service: no callback and a count of zero.
TypeInitState state_of(BindingGetter own) { return build_init_state(&own(), nullptr, 0); }

// As in the other readiness functions, the function-local static is computed by the first call,
// and C++ makes that initialization happen once even with several threads. Later calls get the
// same record, so a failure is kept and not tried again.
const TypeInitState& IColWrapper_init_state() {
    static const BindingGetter referenced[] = {SiApiEnumerable_binding};
    static const TypeInitState state = state_of(SiApiCntCollection_binding, referenced);
    return state;
}

const TypeInitState& IListWrapper_init_state() {
    // Both the collection and the enumerable service are tested after the list service, so a
    // failure of either one also makes the list wrapper unready.
    static const BindingGetter referenced[] = {SiApiCntCollection_binding, SiApiEnumerable_binding};
    static const TypeInitState state = state_of(SiApiCntList_binding, referenced);
    return state;
}

const TypeInitState& IterWrapper_init_state() {
    static const TypeInitState state = state_of(SiApiEnumerator_binding);
    return state;
}

const TypeInitState& IterableWrapper_init_state() {
    static const TypeInitState state = state_of(SiApiEnumerable_binding);
    return state;
}

const TypeInitState& IDisposableWrapper_init_state() {
    static const TypeInitState state = state_of(SiApiDisposable_binding);
    return state;
}

}  // namespace

// Each getter names its own spec, which selects a separate instantiation of class_binding and with
// it a separate record. A new service needs a table, a spec, a getter and a row in
// interop_service_binding.
ClassBinding& SiApiArray_binding() { return class_binding<kArray>(); }
ClassBinding& SiApiArrayList_binding() { return class_binding<kArrayList>(); }
ClassBinding& SiApiCollectionBase_binding() { return class_binding<kCollectionBase>(); }
ClassBinding& SiApiReadOnlyCollectionBase_binding() { return class_binding<kReadOnlyCollectionBase>(); }
ClassBinding& SiApiStream_binding() { return class_binding<kStream>(); }
ClassBinding& SiApiCntCollection_binding() { return class_binding<kCntCollection>(); }
ClassBinding& SiApiCntList_binding() { return class_binding<kCntList>(); }
ClassBinding& SiApiEnumerator_binding() { return class_binding<kEnumerator>(); }
ClassBinding& SiApiEnumerable_binding() { return class_binding<kEnumerable>(); }
ClassBinding& SiApiDisposable_binding() { return class_binding<kDisposable>(); }

// Compares the exact, case-sensitive full name with each spec in turn:
// "Tellurix.RezAdo.Interop.SiApiStream" is found, while "SiApiStream" alone gives null. The name
// must not be null, since strcmp reads it.
ClassBinding* interop_service_binding(const char* managed_name) {
    // Each row has to pair a spec with the getter built on that same spec; nothing checks the
    // pairing, and a mismatch would return another service's binding.
    static const struct {
        const ClassSpec* spec;
        BindingGetter getter;
    } services[] = {{&kArray, SiApiArray_binding},
                    {&kArrayList, SiApiArrayList_binding},
                    {&kCollectionBase, SiApiCollectionBase_binding},
                    {&kReadOnlyCollectionBase, SiApiReadOnlyCollectionBase_binding},
                    {&kStream, SiApiStream_binding},
                    {&kCntCollection, SiApiCntCollection_binding},
                    {&kCntList, SiApiCntList_binding},
                    {&kEnumerator, SiApiEnumerator_binding},
                    {&kEnumerable, SiApiEnumerable_binding},
                    {&kDisposable, SiApiDisposable_binding}};
    // Only the getter of the matching row is called, so a lookup binds no other service, and an
    // unknown name binds none.
    for (const auto& service : services)
        if (std::strcmp(service.spec->managed_name, managed_name) == 0) return &service.getter();
    return nullptr;
}

const TypeInitState& ArrayWrapper_init_state() {
    static const BindingGetter referenced[] = {SiApiEnumerable_binding};
    static const TypeInitState state = state_of(SiApiArray_binding, referenced);
    return state;
}

const TypeInitState& ArrListWrapper_init_state() {
    static const BindingGetter referenced[] = {SiApiEnumerable_binding};
    static const TypeInitState state = state_of(SiApiArrayList_binding, referenced);
    return state;
}

const TypeInitState& ColBaseWrapper_init_state() {
    // The longest chain of the readiness records: the own service comes first, then list,
    // collection and enumerable, in the order in which they are tested.
    static const BindingGetter referenced[] = {SiApiCntList_binding, SiApiCntCollection_binding,
                                               SiApiEnumerable_binding};
    static const TypeInitState state = state_of(SiApiCollectionBase_binding, referenced);
    return state;
}

const TypeInitState& RoColBaseWrapper_init_state() {
    static const BindingGetter referenced[] = {SiApiCntCollection_binding, SiApiEnumerable_binding};
    static const TypeInitState state = state_of(SiApiReadOnlyCollectionBase_binding, referenced);
    return state;
}

const TypeInitState& StreamWrapper_init_state() {
    static const TypeInitState state = state_of(SiApiStream_binding);
    return state;
}

// These compute the readiness record when it is first needed and raise from it, so a caller can
// use the result directly as its failure test.
bool StreamWrapper_raise_init_error() { return raise_init_error(StreamWrapper_init_state()); }
bool IColWrapper_raise_init_error() { return raise_init_error(IColWrapper_init_state()); }
bool IListWrapper_raise_init_error() { return raise_init_error(IListWrapper_init_state()); }
bool IterWrapper_raise_init_error() { return raise_init_error(IterWrapper_init_state()); }
bool IterableWrapper_raise_init_error() { return raise_init_error(IterableWrapper_init_state()); }
bool IDisposableWrapper_raise_init_error() { return raise_init_error(IDisposableWrapper_init_state()); }

// Reports on the whole record, so a failure of the enumerable service counts here as well as one
// of the array service.
bool ArrayWrapper_copy_init_error(std::string& error_text) {
    return copy_init_error(ArrayWrapper_init_state(), error_text);
}
// Unlike the record functions, this and the next one look at a single binding, with no referenced
// services.
bool SiApiDisposable_copy_binding_error(std::string& error_text) {
    return copy_binding_error(SiApiDisposable_binding(), error_text);
}
bool SiApiEnumerable_copy_binding_error(std::string& error_text) {
    return copy_binding_error(SiApiEnumerable_binding(), error_text);
}

}  // namespace tlx
