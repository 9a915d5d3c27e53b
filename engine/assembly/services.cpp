// The two interop services: ExchangeHost (callbacks, services, handle release)
// and ObjectHost (text, hash, equality, type, dispose of any object).
#include "entry_controls.h"
#include "managed.h"
#include "python_tables.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace tlx::engine {
namespace {

using protocol::ValueRecord;

// ---- Tellurix.RezAdo.Interop.ExchangeHost ----

template <typename Fn>
void store(const char* name, Fn& slot, void* callback) {
    // Fn is deduced from the slot, so the cast gives the callback exactly the signature the slot
    // declares. Nothing checks that the caller's function really has it; a mismatch shows only
    // when the slot is called.
    slot = reinterpret_cast<Fn>(callback);
    log_registration(name);
}

void set_exception_callback(void* fn) { store("SetExceptionCallback", callbacks().exception, fn); }
void set_catch_and_clear_error_callback(void* fn) {
    store("SetCatchAndClearErrorCallback", callbacks().catch_and_clear_error, fn);
}
void set_u16_str_builder_callback(void* fn) { store("SetU16StrBuilderCallback", callbacks().u16_str_builder, fn); }
void set_py_str_builder_callback(void* fn) { store("SetPyStrBuilderCallback", callbacks().py_str_builder, fn); }
void set_py_unraisable_str_builder_callback(void* fn) {
    store("SetPyUnraisableStrBuilderCallback", callbacks().py_unraisable_str_builder, fn);
}
void set_py_bytes_builder_callback(void* fn) {
    store("SetPyBytesBuilderCallback", callbacks().py_bytes_builder, fn);
}
void set_py_obj_api_callbacks(const void* table) {
    // Only the pointer is stored, so the table must stay in place for as long as python_objects()
    // may hand it out. Registering null brings back the exception that python_objects() throws.
    callbacks().obj_api = static_cast<const protocol::PyObjApiCallbackTable*>(table);
    log_registration("SetPyObjApiCallbacks");
}
void set_py_static_callbacks(const void* table) {
    callbacks().static_tables = static_cast<const protocol::PyStaticCallbackTable*>(table);
    log_registration("SetPyStaticCallbacks");
}
void set_py_generic_callbacks(const void* table) {
    callbacks().generic_tables = static_cast<const protocol::PyGenericCallbackTable*>(table);
    log_registration("SetPyGenericCallbacks");
}
void set_py_to_cs_callout_table(const void* table) {
    // Kept as an untyped pointer, unlike the three tables above. The name logged next is the
    // entry's bound name from kServiceEntries, not this function's.
    callbacks().callout_table = table;
    log_registration("SetPyToCsReglTpFx");
}

void free_instance(ManagedHandle handle) {
    guarded_void([&] { handles().free(handle); });
}

void init_services() {
    callbacks().services_initialized = true;
    log_registration("InitServices");
}

// Bound by the module but never called by it.
int32_t exchange_get_type_name(ManagedHandle handle, PyRef* name) {
    // Serves the GetTypeName rows of both hosts. *name is written even when no string could be
    // made, so it is null whenever the body itself returns 0.
    return guarded<int32_t>(0, [&] {
        *name = make_py_str(handles().get(handle)->managed_class().full_name);
        return *name != nullptr ? 1 : 0;
    });
}

int32_t box_stc_target(ManagedHandle handle, ManagedHandle* boxed) {
    // Adds the same shared object to the handle table again: the boxed value is not copied, and a
    // change made through one handle is seen through the other.
    return guarded<int32_t>(0, [&] {
        *boxed = handles().add(handles().get(handle));
        return 1;
    });
}

// ---- Tellurix.RezAdo.Interop.ObjectHost ----
// The Obj entries serve reference objects and the Stc entries boxed values; both ask
// the object itself, whose kind decides how it answers.

int32_t to_string(ManagedHandle handle, PyRef* text) {
    // A return of 0 stands both for a null text and for a failure. With a null text *text is left
    // unwritten, so a caller has to look at the status before it reads the cell.
    return guarded<int32_t>(0, [&] {
        const std::optional<std::string> value = handles().get(handle)->to_string();
        if (!value) return 0;  // a null text: no str, and no error
        *text = make_py_str(*value);
        return *text != nullptr ? 1 : 0;
    });
}

int32_t get_hash(ManagedHandle handle) {
    // The fallback is -1, not the 0 of the neighbouring entries, since 0 is an ordinary hash.
    // CPython's own hash protocol uses -1 for an error too.
    return guarded<int32_t>(-1, [&] { return handles().get(handle)->hash_code(); });
}

uint8_t is_equals(ManagedHandle handle, const ValueRecord* other) {
    return guarded<uint8_t>(0, [&]() -> uint8_t {
        // This copy of the shared pointer keeps the object alive until equals() has returned.
        const auto self = handles().get(handle);
        // Only these two kinds carry a handle in value. For any other kind the field must not be
        // looked up as one, so the answer is plain "not equal" with no exception; a null reference
        // is answered the same way.
        const bool handle_kind = other->kind == protocol::kValueReference || other->kind == protocol::kValueValueType;
        if (!handle_kind || other->value == nullptr) return 0;
        return self->equals(*handles().get(other->value)) ? 1 : 0;
    });
}

uint8_t is_type_of(ManagedHandle handle, ManagedHandle type) {
    return guarded<uint8_t>(0, [&]() -> uint8_t {
        const auto object = handles().get(handle);
        // The two negative outcomes differ: an object of an unrelated class is an answer, 0, while
        // a type handle that leads to something other than a TypeObject is a caller's mistake and
        // raises ArgumentException.
        const auto* described = dynamic_cast<const TypeObject*>(handles().get(type).get());
        if (described == nullptr) throw ManagedException{"System.ArgumentException", "The handle is not a type"};
        // The direction matters: the object's class is the source and the described type the
        // target. Swapped, the test would ask whether the type fits the object.
        return object->managed_class().is_assignable_to(described->described()) ? 1 : 0;
    });
}

// A new handle of the object's type; 0 and no handle when the object gives no type.
int32_t get_type(ManagedHandle handle, ManagedHandle* type) {
    return guarded<int32_t>(0, [&] {
        // managed_class() gives a reference and so cannot say "no type"; get_type() gives a
        // pointer that may be null. In that case *type stays unwritten.
        const ManagedClass* cls = handles().get(handle)->get_type();
        if (cls == nullptr) return 0;
        *type = handles().add(std::make_shared<TypeObject>(*cls));
        return 1;
    });
}

void dispose(ManagedHandle handle) {
    // Only the object is disposed. Its handle is not given back here; that takes a separate call
    // of free_instance.
    guarded_void([&] { handles().get(handle)->dispose(); });
}

// The object-service entries log each call for the tests (while instrumented), then
// run the shared body; the *Obj and *Stc entries of one operation share it.
const ValueRecord* other_operand() { return nullptr; }
// Overload resolution picks the operand to log from whatever follows the handle: nothing for the
// hash and dispose entries, an out cell (PyRef* or ManagedHandle*) for the text and type entries,
// which this template maps to null.
template <typename Out>
const ValueRecord* other_operand(Out*) { return nullptr; }
// A const ValueRecord* fits the template above equally well, and the non-template wins the tie, so
// the record reaches the log. A pointer to a non-const ValueRecord would choose the template and
// be logged as null.
const ValueRecord* other_operand(const ValueRecord* other) { return other; }

// Name and Body are template arguments, so each combination is a plain function of its own whose
// address fits in an EntryPoint. Args must be spelled out in kServiceEntries, as in
// logged<kToStringOfObj, to_string, PyRef*>, because taking an address offers no call arguments to
// deduce them from.
template <const char* Name, auto Body, typename... Args>
auto logged(ManagedHandle handle, Args... args) {
    // Logged before the body runs, so a call that fails is in the log as well.
    log_object_call(Name, handle, other_operand(args...));
    return Body(handle, args...);
}

// Named arrays because a string literal cannot be a template argument; an array with static
// storage can. The same constants name the rows in kServiceEntries, which keeps the logged name
// and the bound name equal.
constexpr char kToStringOfObj[] = "ToStringOfObj";
constexpr char kToStringOfStc[] = "ToStringOfStc";
constexpr char kGetHashOfObj[] = "GetHashOfObj";
constexpr char kGetHashOfStc[] = "GetHashOfStc";
constexpr char kIsEqualsOfObj[] = "IsEqualsOfObj";
constexpr char kIsEqualsOfStc[] = "IsEqualsOfStc";
constexpr char kGetObjType[] = "GetObjType";
constexpr char kGetStcType[] = "GetStcType";
constexpr char kDispose[] = "Dispose";

// ---- Tellurix.RezAdo.Interop.SiApiStream ----
// What stream arguments ask: whether an object is a managed stream.

// A record argument as the call log writes it.
std::string logged_record(const ValueRecord* record) {
    // The pointer is written as a decimal number: kind 1 with value 0x20 gives {"kind": 1,
    // "value": 32}. The record is read here, so it must not be null.
    return "{\"kind\": " + std::to_string(record->kind) +
           ", \"value\": " + std::to_string(reinterpret_cast<uintptr_t>(record->value)) + "}";
}

int32_t stream_is_assignable(const ValueRecord* object) {
    // instrumented() is asked first so that ordinary calls do not pay for building the log text.
    if (instrumented()) log_service_call("Tellurix.RezAdo.Interop.SiApiStream", "btp_IsAssignable", logged_record(object));
    return guarded<int32_t>(0, [&] {
        // Looked up at the first call and kept. If the lookup throws, the static stays
        // uninitialised and the next call tries again; because it sits inside guarded, that
        // exception takes the same route as the others.
        static const ManagedClass& stream = managed_class("System.IO.Stream");
        const bool handle_kind = object->kind == protocol::kValueReference || object->kind == protocol::kValueValueType;
        // A null reference or a value that is no handle is simply not a stream: 0, without an
        // exception.
        if (!handle_kind || object->value == nullptr) return 0;
        return handles().get(object->value)->managed_class().is_assignable_to(stream) ? 1 : 0;
    });
}

// ---- Tellurix.RezAdo.Interop.SiApiCntList's assignability ----
// The engine's collections and sequences are managed lists, and so is the library's
// non-generic list.

int32_t list_is_assignable(const ValueRecord* object) {
    if (instrumented()) log_service_call("Tellurix.RezAdo.Interop.SiApiCntList", "btp_IsAssignable", logged_record(object));
    return guarded<int32_t>(0, [&] {
        static const ManagedClass& list = managed_class("WrpNs_Tellurix.WrpNs_PSD.WrpCs_NonGener_B9FB7A9E");
        const bool handle_kind = object->kind == protocol::kValueReference || object->kind == protocol::kValueValueType;
        if (!handle_kind || object->value == nullptr) return 0;
        // Held in a local because two questions are put to the same object, first its C++ type and
        // then its managed class.
        const std::shared_ptr<Object> found = handles().get(object->value);
        // Asked first, since a sequence counts as a list whatever its managed class is.
        if (dynamic_cast<const SequenceObject*>(found.get()) != nullptr) return 1;
        return found->managed_class().is_assignable_to(list) ? 1 : 0;
    });
}

// ---- Tellurix.RezAdo.Interop.SiApiEnumerable and SiApiEnumerator ----
// Over the engine's sequences (made by a test control): GetEnumerator gives a new
// enumerator, MoveNext a new reference to each item, then the end. Other objects are
// not enumerable here.

int32_t get_enumerator(ManagedHandle handle, ValueRecord* out) {
    return guarded<int32_t>(-1, [&] {
        // The cast keeps shared ownership, and the enumerator made below is given this shared
        // pointer rather than the handle, so it does not depend on the sequence's handle.
        const auto sequence = std::dynamic_pointer_cast<SequenceObject>(handles().get(handle));
        if (sequence == nullptr)
            throw ManagedException{"System.NotImplementedException",
                                   "The method or operation is not implemented: " INTEROP_SERVICE(
                                       "SiApiEnumerable") ".GetEnumerator"};
        // An ordinary sequence takes the default branch. The other two hand out something that is
        // no enumerator, yet the status is 0 in all three, so the caller has to inspect the
        // record. kPythonObject needs at least one item: at(0) throws std::out_of_range on an
        // empty sequence.
        switch (sequence->answer) {
            case SequenceObject::kPythonObject:
                *out = ValueRecord{protocol::kValuePyObject, sequence->items.at(0).python};
                break;
            case SequenceObject::kNullEnumerator:
                *out = ValueRecord{protocol::kValueReference, nullptr};
                break;
            default:
                *out = ValueRecord{protocol::kValueReference, handles().add(std::make_shared<EnumeratorObject>(sequence))};
        }
        return 0;
    });
}

int32_t move_next(ManagedHandle handle, PyRef* item) {
    return guarded<int32_t>(-1, [&] {
        const auto enumerator = std::dynamic_pointer_cast<EnumeratorObject>(handles().get(handle));
        if (enumerator == nullptr)
            throw ManagedException{"System.NotImplementedException",
                                   "The method or operation is not implemented: " INTEROP_SERVICE(
                                       "SiApiEnumerator") ".MoveNext"};
        const std::vector<StoredValue>& items = enumerator->sequence->items;
        // The status is 0 for an item, 1 for the end and -1 for a failure. At the end neither the
        // position nor *item changes, so the answer repeats: a sequence of two items gives 0, 0,
        // 1, 1.
        if (enumerator->position >= items.size()) return 1;
        // The position moves on before the item is converted, so an item whose conversion throws
        // is passed over by the next call.
        const StoredValue& value = items[enumerator->position++];
        // The sequence keeps its own pointer to a Python item, so the count is raised before the
        // caller gets one. A managed object is given a new handle and wrapped by the module's
        // builder; whatever is left, a null object included, becomes None.
        if (value.kind == StoredValue::kPython) {
            callbacks().obj_api->incref_object(value.python);
            *item = value.python;
        } else if (value.kind == StoredValue::kObject && value.object != nullptr) {  // a collection's managed element
            *item = python_tables().value_builders->build_pymirror_Object(handles().add(value.object));
        } else {
            *item = python_objects().get_none();
        }
        return 0;
    });
}

// ---- The services of the untyped interop types ----
// Bound by name; an entry without a body of its own raises NotImplementedException.

struct ServiceMember {
    const char* service;
    const char* member;
};

constexpr char kArray[] = "Tellurix.RezAdo.Interop.SiApiArray";
constexpr char kArrayList[] = "Tellurix.RezAdo.Interop.SiApiArrayList";
constexpr char kCollectionBase[] = "Tellurix.RezAdo.Interop.SiApiCollectionBase";
constexpr char kReadOnlyCollectionBase[] = "Tellurix.RezAdo.Interop.SiApiReadOnlyCollectionBase";
constexpr char kStream[] = "Tellurix.RezAdo.Interop.SiApiStream";
constexpr char kCntCollection[] = "Tellurix.RezAdo.Interop.SiApiCntCollection";
constexpr char kCntList[] = "Tellurix.RezAdo.Interop.SiApiCntList";
constexpr char kEnumerator[] = "Tellurix.RezAdo.Interop.SiApiEnumerator";
constexpr char kEnumerable[] = "Tellurix.RezAdo.Interop.SiApiEnumerable";
constexpr char kDisposable[] = "Tellurix.RezAdo.Interop.SiApiDisposable";

// A row's index is its identity: it is the template argument of the row's default body, the key in
// ServiceAnswers and the index that answered() takes. Adding a row is enough to get an entry.
// Members with a body in kServiceEntries, such as btp_IsAssignable of SiApiStream and
// SiApiCntList, are left out here.
constexpr ServiceMember kServiceMembers[] = {
    // SiApiArray and SiApiArrayList: the list protocol is in collections.cpp
    {kArray, "btp_IsAssignable"}, {kArray, "btp_TypeOf"}, {kArray, "btp_CastTo"}, {kArray, "btp_ReInterpretObj"},
    {kArray, "btp_CastAs"}, {kArrayList, "btp_IsAssignable"}, {kArrayList, "btp_TypeOf"}, {kArrayList, "btp_CastTo"},
    {kArrayList, "btp_ReInterpretObj"}, {kArrayList, "btp_CastAs"},
    // SiApiCollectionBase
    {kCollectionBase, "btp_IsAssignable"}, {kCollectionBase, "btp_TypeOf"}, {kCollectionBase, "btp_CastTo"},
    {kCollectionBase, "btp_ReInterpretObj"}, {kCollectionBase, "btp_CastAs"},
    // SiApiReadOnlyCollectionBase
    {kReadOnlyCollectionBase, "btp_IsAssignable"}, {kReadOnlyCollectionBase, "btp_TypeOf"},
    {kReadOnlyCollectionBase, "btp_CastTo"}, {kReadOnlyCollectionBase, "btp_ReInterpretObj"},
    {kReadOnlyCollectionBase, "btp_CastAs"},
    // SiApiStream (its I/O entries: streams.cpp)
    {kStream, "btp_TypeOf"}, {kStream, "btp_CastTo"}, {kStream, "btp_ReInterpretObj"}, {kStream, "btp_CastAs"},
    // SiApiCntCollection and SiApiCntList: the list protocol is in collections.cpp
    {kCntCollection, "btp_IsAssignable"}, {kCntCollection, "btp_TypeOf"}, {kCntCollection, "btp_CastTo"},
    {kCntCollection, "btp_CastAs"}, {kCntList, "btp_TypeOf"},
    {kCntList, "btp_CastTo"}, {kCntList, "btp_CastAs"},
    // SiApiEnumerator
    {kEnumerator, "btp_IsAssignable"}, {kEnumerator, "btp_TypeOf"},
    {kEnumerator, "btp_CastTo"}, {kEnumerator, "btp_CastAs"},
    // SiApiEnumerable
    {kEnumerable, "btp_IsAssignable"}, {kEnumerable, "btp_TypeOf"},
    {kEnumerable, "btp_CastTo"}, {kEnumerable, "btp_CastAs"},
    // SiApiDisposable
    {kDisposable, "btp_IsAssignable"}, {kDisposable, "btp_TypeOf"}, {kDisposable, "btp_CastTo"},
    {kDisposable, "btp_CastAs"},
};

// A compile-time constant, as it sizes both the std::array of entries and the index sequence that
// generates their bodies.
constexpr size_t kServiceMemberCount = sizeof kServiceMembers / sizeof kServiceMembers[0];

// A test's answer for a protocol entry of a service: the status it returns and the
// object it hands out (a fresh handle at each call), honoured while instrumented.
struct ServiceAnswer {
    int64_t status;
    // The object itself is kept, not the test's handle, so the answer still works after that
    // handle is freed. Null means the entry answers with a null handle.
    std::shared_ptr<Object> object;
};

struct ServiceAnswers {
    // Guards by_row; held for each lookup, insertion and clearing.
    std::mutex lock;
    // Keyed by the row's index in kServiceMembers. A row with no key here raises
    // NotImplementedException.
    std::map<size_t, ServiceAnswer> by_row;
};

ServiceAnswers& service_answers() {
    static auto* answers = new ServiceAnswers;  // never destroyed: outlives static destructors
    return *answers;
}

// Where a protocol entry hands out its object: btp_TypeOf its only argument, the casts
// their second; btp_IsAssignable answers with the status alone.
void** out_cell(const ServiceMember& row, void* first, void* second) {
    // Made a std::string so that == compares the text and not the pointers.
    const std::string member = row.member;
    if (member == "btp_TypeOf") return static_cast<void**>(first);
    // rfind with position 0 can match only at the start, which makes it a prefix test: btp_CastTo
    // and btp_CastAs both pass.
    if (member.rfind("btp_Cast", 0) == 0 || member == "btp_ReInterpretObj") return static_cast<void**>(second);
    return nullptr;
}

bool answered(size_t index, void* first, void* second, int64_t* status) {
    // Checked before the lock, so calls outside instrumentation never wait on it. *status is
    // written only when the result is true.
    if (!instrumented()) return false;
    ServiceAnswers& answers = service_answers();
    std::lock_guard<std::mutex> hold(answers.lock);
    // The iterator points into the map, so the lock has to be held until the status has been read
    // through it.
    auto found = answers.by_row.find(index);
    if (found == answers.by_row.end()) return false;
    // A null cell, either because the member has none or because the caller passed null, skips the
    // whole statement, so no handle is created that nobody would receive.
    if (void** out = out_cell(kServiceMembers[index], first, second))
        *out = found->second.object != nullptr ? handles().add(found->second.object) : nullptr;
    *status = found->second.status;
    return true;
}

// No service entry takes more than four word-sized arguments, and each answers with a
// status; the default body fails with the managed exception unless a test answered it.
template <size_t Index>
int64_t service_not_implemented(void* first, void* second, void*, void*) {
    // Index is fixed at compile time, which is how a function called with no hint of its own name
    // finds its row. Only the first two arguments can be out cells, so the others are not looked
    // at.
    return guarded<int64_t>(0, [first, second]() -> int64_t {
        const ServiceMember& row = kServiceMembers[Index];
        int64_t status = 0;
        if (answered(Index, first, second, &status)) return status;
        // Row 2, for example, gives "The method or operation is not implemented:
        // Tellurix.RezAdo.Interop.SiApiArray.btp_CastTo".
        throw ManagedException{"System.NotImplementedException",
                               std::string("The method or operation is not implemented: ") + row.service + "." +
                                   row.member};
    });
}

template <size_t... Indices>
std::array<EntryPoint, sizeof...(Indices)> service_entries(std::index_sequence<Indices...>) {
    // The pack expands to one EntryPoint per index, in table order, and taking the address of
    // service_not_implemented<i> is what instantiates the body of row i.
    return {EntryPoint{kServiceMembers[Indices].service, kServiceMembers[Indices].member,
                       reinterpret_cast<void*>(&service_not_implemented<Indices>)}...};
}

// Has to stand before service_registration: dynamic initialisation within a source file follows
// the order of definition, so the rows are filled in before the registration is constructed.
const std::array<EntryPoint, kServiceMemberCount> kServiceDefaultEntries =
    service_entries(std::make_index_sequence<kServiceMemberCount>());

// Registers as a side effect of its construction during static initialisation. It receives a
// pointer to the rows, which have static storage.
const EntryRegistration service_registration(kServiceDefaultEntries.data(), kServiceDefaultEntries.size());

}  // namespace

// Answers a protocol entry of a service (btp_TypeOf, the casts, btp_IsAssignable) with a
// status and the engine object of a handle (or none); 0, or -1 when no such entry is.
extern "C" __attribute__((visibility("default"))) int tlx_engine_test_answer_service(const char* service,
                                                                                    const char* member,
                                                                                    int64_t status,
                                                                                    ManagedHandle handle) {
    // -1 covers an unknown name and a failed handle lookup alike. Members with their own body are
    // not in kServiceMembers, so asking for btp_IsAssignable of SiApiStream gives -1 too.
    return guarded<int>(-1, [&] {
        for (size_t i = 0; i < kServiceMemberCount; ++i) {
            // service and member are compared as text and must not be null.
            if (std::string(kServiceMembers[i].service) != service || std::string(kServiceMembers[i].member) != member)
                continue;
            ServiceAnswers& answers = service_answers();
            std::lock_guard<std::mutex> hold(answers.lock);
            // Replaces an earlier answer for the row. The right side is evaluated first, so a
            // lookup that throws leaves the earlier answer in place.
            answers.by_row[i] = ServiceAnswer{status, handle != nullptr ? handles().get(handle) : nullptr};
            return 0;
        }
        return -1;
    });
}

// Forgets every service answer.
extern "C" __attribute__((visibility("default"))) void tlx_engine_test_clear_service_answers() {
    ServiceAnswers& answers = service_answers();
    std::lock_guard<std::mutex> hold(answers.lock);
    // Also drops the stored references to the objects; handles already given out are not touched.
    // Until answered again, the entries go back to NotImplementedException.
    answers.by_row.clear();
}

namespace {

// Erases the function's type so that all signatures fit one table. The compiler can no longer
// check it, so each function must match the signature its caller uses.
template <typename Fn>
void* entry(Fn fn) {
    return reinterpret_cast<void*>(fn);
}

const char* const kExchangeHost = "Tellurix.RezAdo.Interop.ExchangeHost";
const char* const kObjectHost = "Tellurix.RezAdo.Interop.ObjectHost";
const char* const kStreamService = "Tellurix.RezAdo.Interop.SiApiStream";

// A row ties the bound names to a function whatever that function is called: SetPyToCsReglTpFx
// leads to set_py_to_cs_callout_table. The Obj and Stc rows of one operation differ only in the
// name they log.
const EntryPoint kServiceEntries[] = {
    {kExchangeHost, "GetTypeName", entry(&exchange_get_type_name)},
    {kExchangeHost, "SetExceptionCallback", entry(&set_exception_callback)},
    {kExchangeHost, "SetCatchAndClearErrorCallback", entry(&set_catch_and_clear_error_callback)},
    {kExchangeHost, "SetU16StrBuilderCallback", entry(&set_u16_str_builder_callback)},
    {kExchangeHost, "SetPyStrBuilderCallback", entry(&set_py_str_builder_callback)},
    {kExchangeHost, "SetPyUnraisableStrBuilderCallback", entry(&set_py_unraisable_str_builder_callback)},
    {kExchangeHost, "SetPyBytesBuilderCallback", entry(&set_py_bytes_builder_callback)},
    {kExchangeHost, "SetPyObjApiCallbacks", entry(&set_py_obj_api_callbacks)},
    {kExchangeHost, "SetPyStaticCallbacks", entry(&set_py_static_callbacks)},
    {kExchangeHost, "SetPyGenericCallbacks", entry(&set_py_generic_callbacks)},
    {kExchangeHost, "SetPyToCsReglTpFx", entry(&set_py_to_cs_callout_table)},
    {kExchangeHost, "FreeInstance", entry(&free_instance)},
    {kExchangeHost, "InitServices", entry(&init_services)},
    {kExchangeHost, "BoxStcTarget", entry(&box_stc_target)},
    {kObjectHost, kToStringOfObj, entry(&logged<kToStringOfObj, to_string, PyRef*>)},
    {kObjectHost, kToStringOfStc, entry(&logged<kToStringOfStc, to_string, PyRef*>)},
    {kObjectHost, kGetHashOfObj, entry(&logged<kGetHashOfObj, get_hash>)},
    {kObjectHost, kGetHashOfStc, entry(&logged<kGetHashOfStc, get_hash>)},
    {kObjectHost, kIsEqualsOfObj, entry(&logged<kIsEqualsOfObj, is_equals, const ValueRecord*>)},
    {kObjectHost, kIsEqualsOfStc, entry(&logged<kIsEqualsOfStc, is_equals, const ValueRecord*>)},
    {kObjectHost, "IsTypeOf", entry(&is_type_of)},
    {kObjectHost, "GetTypeName", entry(&exchange_get_type_name)},
    {kObjectHost, kGetObjType, entry(&logged<kGetObjType, get_type, ManagedHandle*>)},
    {kObjectHost, kGetStcType, entry(&logged<kGetStcType, get_type, ManagedHandle*>)},
    {kObjectHost, kDispose, entry(&logged<kDispose, dispose>)},
    {kStreamService, "btp_IsAssignable", entry(&stream_is_assignable)},
    {INTEROP_SERVICE("SiApiCntList"), "btp_IsAssignable", entry(&list_is_assignable)},
    {INTEROP_SERVICE("SiApiEnumerable"), "GetEnumerator", entry(&get_enumerator)},
    {INTEROP_SERVICE("SiApiEnumerator"), "MoveNext", entry(&move_next)},
};

// Defined after the table for the same reason of initialisation order as service_registration.
const EntryRegistration registration(kServiceEntries, sizeof kServiceEntries / sizeof kServiceEntries[0]);

}  // namespace
}  // namespace tlx::engine
