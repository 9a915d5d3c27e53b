// The engine's managed world: classes, objects, the handle table, managed
// exceptions and strings, and the callbacks the module registered at start.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "protocol.h"

namespace tlx::engine {

using protocol::ManagedHandle;
using protocol::PyRef;

// A managed exception inside the engine. It never leaves an entry point: the entry
// reports it through the module's exception callback and returns normally.
struct ManagedException {
    std::string type_name;
    std::string message;
};

struct ManagedClass {
    std::string full_name;
    const ManagedClass* base = nullptr;
    std::vector<const ManagedClass*> interfaces;
    bool is_value_type = false;

    bool is_assignable_to(const ManagedClass& target) const;
};

// The classes the engine knows, by full managed name.
const ManagedClass& managed_class(const std::string& full_name);
const ManagedClass& define_class(const std::string& full_name, const std::string& base_name,
                                 std::vector<std::string> interface_names = {}, bool is_value_type = false);

class Object;

// A value the engine keeps: a number (in a Word), a managed object, a text, bytes or
// a Python object it holds a reference to (released through the module's table).
struct StoredValue {
    enum Kind : uint8_t { kNone, kNumber, kObject, kText, kNullText, kBytes, kPython, kNothing } kind = kNone;
    int64_t number = 0;
    double real = 0;
    std::shared_ptr<Object> object;
    std::string text;
    PyRef python = nullptr;

    StoredValue() = default;
    StoredValue(const StoredValue& other);
    StoredValue& operator=(const StoredValue& other);
    ~StoredValue();
};

class Object {
public:
    explicit Object(const ManagedClass& cls) : class_(&cls) {}
    virtual ~Object() = default;

    const ManagedClass& managed_class() const { return *class_; }

    // The members the object service calls. Each first honours the test controls
    // below, then asks the object's own behaviour.
    std::optional<std::string> to_string() const;  // ToString, which may give null
    int32_t hash_code() const;
    bool equals(const Object& other) const;
    const ManagedClass* get_type() const;  // null when a test hid the type
    virtual void dispose();
    bool disposed() const { return disposed_; }

    // Values of properties the engine keeps for the object, by field id (one per
    // managed property name, given out when its entries resolve); null when unset.
    const StoredValue* field(uint32_t id) const;
    void set_field(uint32_t id, const StoredValue& value);

    // Test controls: make a member ("ToString", "GetHashCode", "Equals", "GetType",
    // "Dispose") throw the given managed exception; or make ToString give null,
    // GetHashCode a fixed value, GetType no type.
    void fail_member(const std::string& member, ManagedException exception);
    void answer_null_text() { null_text_ = true; }
    void answer_hash(int32_t hash) { fixed_hash_ = hash; }
    void answer_no_type() { no_type_ = true; }

protected:
    virtual std::string own_text() const;
    virtual int32_t own_hash() const;
    virtual bool own_equals(const Object& other) const;

private:
    void check_fault(const char* member) const;

    const ManagedClass* class_;
    bool disposed_ = false;
    bool null_text_ = false;
    bool no_type_ = false;
    std::optional<int32_t> fixed_hash_;
    std::map<std::string, ManagedException> faults_;
    std::vector<std::pair<uint32_t, StoredValue>> fields_;  // few per object: searched in order
};



// A boxed managed value: its fields are its identity, so two boxes of the same
// class with the same fields are equal and hash alike.
class ValueObject : public Object {
public:
    ValueObject(const ManagedClass& cls, std::vector<int64_t> fields) : Object(cls), fields_(std::move(fields)) {}
    const std::vector<int64_t>& fields() const { return fields_; }

protected:
    std::string own_text() const override;  // "{1, 2}"
    int32_t own_hash() const override;
    bool own_equals(const Object& other) const override;

private:
    std::vector<int64_t> fields_;
};

// An object standing for a managed type, as GetObjType hands out.
class TypeObject : public Object {
public:
    explicit TypeObject(const ManagedClass& described);
    const ManagedClass& described() const { return *described_; }

protected:
    std::string own_text() const override { return described_->full_name; }
    int32_t own_hash() const override;
    bool own_equals(const Object& other) const override;

private:
    const ManagedClass* described_;
};

// Every handle keeps one object alive until it is freed. Handles are checked: an
// unknown or freed handle is a managed exception, never a crash.
//
// A handle is a slot of the table and the slot's generation: (generation << 36) |
// ((slot + 1) << 4). It is never null, never a small integer (generations start at 1)
// and never a neighbour of another (the low four bits are zero). A freed slot is
// reused with its generation bumped, so an old handle of it never reaches the newer
// object; a slot whose generation is used up is retired.
// A lock for the short critical sections of the handle table: a handle lookup is on
// every call's path, where a mutex costs more than the lookup itself.
class SpinLock {
public:
    void lock() {
        while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    void unlock() { flag_.clear(std::memory_order_release); }

private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

class HandleTable {
public:
    ManagedHandle add(std::shared_ptr<Object> object);
    std::shared_ptr<Object> get(ManagedHandle handle) const;
    void free(ManagedHandle handle);
    size_t live_count() const;
    size_t freed_count() const;

private:
    struct Slot {
        std::shared_ptr<Object> object;
        uint32_t generation = 1;
        uint32_t next_free = 0;  // the next free slot + 1, 0 for none
        bool live = false;
    };

    // The live slot of a handle; null for any other value.
    const Slot* find(uintptr_t value) const;

    mutable SpinLock lock_;
    std::vector<Slot> slots_;
    uint32_t free_head_ = 0;  // slot + 1, 0 for none
    size_t live_ = 0;
    size_t freed_ = 0;
};

HandleTable& handles();

// What the module handed over through the exchange service.
struct ModuleCallbacks {
    protocol::ExceptionCallback exception = nullptr;
    protocol::CatchAndClearErrorCallback catch_and_clear_error = nullptr;
    protocol::U16StrBuilderCallback u16_str_builder = nullptr;
    protocol::PyStrBuilderCallback py_str_builder = nullptr;
    protocol::PyStrBuilderCallback py_unraisable_str_builder = nullptr;
    protocol::PyBytesBuilderCallback py_bytes_builder = nullptr;
    const protocol::PyObjApiCallbackTable* obj_api = nullptr;
    const protocol::PyStaticCallbackTable* static_tables = nullptr;
    const protocol::PyGenericCallbackTable* generic_tables = nullptr;
    const void* callout_table = nullptr;
    bool services_initialized = false;
};

ModuleCallbacks& callbacks();

// Log of the registrations the module made, for tests. A registration a test made
// fail reports its managed exception after it is logged.
void log_registration(const std::string& name);
void fail_registration(const std::string& name, ManagedException exception);
const std::vector<std::string>& registration_log();

// The test instrumentation, off until a test turns it on: while it is off the entries
// log nothing and the entry controls (faults, answers) do not act.
extern std::atomic<bool> instrumentation;

inline bool instrumented() { return instrumentation.load(std::memory_order_relaxed); }

// A log of calls, for tests. It keeps its first kLimit lines; later lines are dropped
// and only counted, until the log is cleared.
class BoundedLog {
public:
    static constexpr size_t kLimit = 100000;

    void add(std::string line);
    size_t size() const;
    size_t dropped() const;
    // The text stays valid until the log changes; null past the end.
    const char* line(size_t index) const;
    void clear();

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    size_t dropped_ = 0;
};

// Log of the object-service calls, kept while instrumented: one line per call,
// "<entry> <handle>", with "<kind> <value>" of the other operand's record for the
// equality entries (numbers in decimal).
[[gnu::noinline]] void record_object_call(const char* entry, ManagedHandle handle, const protocol::ValueRecord* other);
BoundedLog& object_call_log();

inline void log_object_call(const char* entry, ManagedHandle handle, const protocol::ValueRecord* other = nullptr) {
    if (instrumented()) record_object_call(entry, handle, other);
}

std::u16string to_utf16(const std::string& text);

// A new Python str, or null with the module's error pending.
PyRef make_py_str(const std::string& text);

// Reports a managed exception to the module, which raises it as a Python error.
void report_exception(const ManagedException& exception);

// Runs an entry's body; a managed exception (or any C++ exception) is reported
// through the module and the fallback result returned.
template <typename Result, typename Body>
Result guarded(Result fallback, Body&& body) {
    try {
        return body();
    } catch (const ManagedException& exception) {
        report_exception(exception);
    } catch (const std::exception& exception) {
        report_exception({"System.Exception", exception.what()});
    } catch (...) {
        report_exception({"System.Exception", "unknown engine failure"});
    }
    return fallback;
}

template <typename Body>
void guarded_void(Body&& body) {
    guarded<int>(0, [&] {
        body();
        return 0;
    });
}

// The C signature of an entry: its type tokens ("V", "P", "I32" ...), result first.
struct Signature {
    const char* const* tokens;
    size_t length;
};

constexpr uint32_t kNoMember = UINT32_MAX;

// The entry points the engine registers, by managed type and method. The entry of a
// described member carries its member index and its signature, checked against the
// member's implementation when the entry is first resolved.
struct EntryPoint {
    const char* type_name;
    const char* method_name;
    void* entry;
    uint32_t member = kNoMember;
    const Signature* signature = nullptr;
};

// Resolves the member of an entry once: its implementation, class and field. False
// when the implementation has another signature than the entry, which then does not
// resolve.
bool resolve_member(const EntryPoint& row);

// Notes the entry of a member, for a call that comes before any resolution.
void record_member_entry(const EntryPoint& row);

// A managed class the engine knows from the API descriptions, with its base and the
// interfaces it implements (interface_start/count in the registration's name list).
struct ClassRow {
    const char* name;       // the class key, or the managed name of a service or container
    const char* base_name;  // null for System.Object
    bool is_value_type;
    uint16_t interface_start;
    uint16_t interface_count;
};

struct ClassRegistration {
    ClassRegistration(const ClassRow* rows, size_t count, const char* const* interface_names);
};

#define INTEROP_SERVICE(name) "Tellurix.RezAdo.Interop." name

// A sequence of Python objects that the enumerable service enumerates (a test
// fixture): GetEnumerator answers with an enumerator over the items, with the first
// item itself (a record of kind 2), or with a null handle.
class SequenceObject : public Object {
public:
    enum Answer : int { kEnumerator, kPythonObject, kNullEnumerator };

    SequenceObject(std::vector<StoredValue> values, Answer how)
        : Object(engine::managed_class("System.Collections.ArrayList")), items(std::move(values)), answer(how) {}

    std::vector<StoredValue> items;  // the collection services change them
    const Answer answer;
};

// The enumerator of a sequence, positioned before its next item.
class EnumeratorObject : public Object {
public:
    explicit EnumeratorObject(std::shared_ptr<SequenceObject> over)
        : Object(engine::managed_class("System.Collections.IEnumerator")), sequence(std::move(over)) {}

    const std::shared_ptr<SequenceObject> sequence;
    size_t position = 0;
};

// A managed array of one element hash (a test fixture, made from a Python list or
// sequence read as managed code reads an array argument): its elements as the twin's
// entries take and give them, a boxed value kept as a box of its own.
class ArrayObject : public Object {
public:
    ArrayObject(const ManagedClass& cls, std::vector<StoredValue> values) : Object(cls), elements(std::move(values)) {}

    std::vector<StoredValue> elements;
};

// A managed enumerable of one element hash over an engine array (a test fixture): its
// GetEnumerator walks the array's elements as they are when it is called.
class EnumerableObject : public Object {
public:
    EnumerableObject(const ManagedClass& cls, std::shared_ptr<ArrayObject> over) : Object(cls), array(std::move(over)) {}

    const std::shared_ptr<ArrayObject> array;
};

// Adds a block of entry points; each translation unit of the engine registers its own.
struct EntryRegistration {
    EntryRegistration(const EntryPoint* entries, size_t count);
};

}  // namespace tlx::engine
