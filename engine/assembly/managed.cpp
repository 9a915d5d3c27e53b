/*
 * Keeps the engine's state in process-wide registries built on first use: classes by name, entry
 * points by type and method, live handles and test logs. A registration fills the class and entry
 * tables, and tlx_assembly_resolve then looks entries up for the module. Objects reach the module
 * as handles: add wraps an object, get turns the handle back into a shared pointer, and free ends
 * it. Failures inside are thrown as ManagedException and handed to the module by report_exception,
 * which needs the callbacks to be registered first.
 */
#include "managed.h"

#include <cstring>
#include <functional>

#include "assembly_abi.h"

namespace tlx::engine {
namespace {

struct ClassRegistry {
    std::mutex lock;
    // Each class sits behind its own pointer, so the references handed out stay valid as the map
    // grows. Classes are compared by address, which works because a name gets one ManagedClass and
    // no entry is removed.
    std::map<std::string, std::unique_ptr<ManagedClass>> classes;
};

// Never destroyed: the module may call in during its exit processing.
ClassRegistry& class_registry() {
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
}

using EntryTable = std::map<std::pair<std::string, std::string>, const EntryPoint*>;

// Built on first use, so a registration object that runs during static initialization finds the
// table ready whatever order the translation units start in.
EntryTable& entry_table() {
    static EntryTable* table = new EntryTable;
    return *table;
}

std::vector<std::string>& registrations() {
    static std::vector<std::string>* log = new std::vector<std::string>;
    return *log;
}

}  // namespace

bool ManagedClass::is_assignable_to(const ManagedClass& target) const {
    for (const ManagedClass* cls = this; cls != nullptr; cls = cls->base) {
        if (cls == &target) return true;
        for (const ManagedClass* implemented : cls->interfaces) {
            if (implemented->is_assignable_to(target)) return true;
        }
    }
    return false;
}

// The first definition of a name wins: a later call returns the existing class and ignores its own
// base, interfaces and value-type flag.
const ManagedClass& define_class(const std::string& full_name, const std::string& base_name,
                                 std::vector<std::string> interface_names, bool is_value_type) {
    // Base and interfaces are looked up before the lock is taken, because managed_class takes the
    // same non-recursive mutex and would deadlock under it.
    const ManagedClass* base = base_name.empty() ? nullptr : &managed_class(base_name);
    std::vector<const ManagedClass*> interfaces;
    for (const auto& name : interface_names) interfaces.push_back(&managed_class(name));
    ClassRegistry& registry = class_registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto& slot = registry.classes[full_name];
    if (!slot) {
        slot.reset(new ManagedClass{full_name, base, std::move(interfaces), is_value_type});
    }
    return *slot;
}

// Never fails for an unknown name: it defines the class on the spot. The inner block drops the
// lock first, since define_class locks again; if two threads both miss, the slot check there lets
// only one create the class.
const ManagedClass& managed_class(const std::string& full_name) {
    ClassRegistry& registry = class_registry();
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        auto found = registry.classes.find(full_name);
        if (found != registry.classes.end()) return *found->second;
    }
    // Every class derives from System.Object unless it was defined otherwise first.
    if (full_name == "System.Object") return define_class(full_name, "");
    return define_class(full_name, "System.Object");
}

// A fault set for ToString comes before the null answer, and the null answer before the object's
// own text.
std::optional<std::string> Object::to_string() const {
    check_fault("ToString");
    if (null_text_) return std::nullopt;
    return own_text();
}

int32_t Object::hash_code() const {
    check_fault("GetHashCode");
    return fixed_hash_ ? *fixed_hash_ : own_hash();
}

bool Object::equals(const Object& other) const {
    check_fault("Equals");
    return own_equals(other);
}

const ManagedClass* Object::get_type() const {
    check_fault("GetType");
    return no_type_ ? nullptr : class_;
}

// A fault leaves disposed_ unchanged, because it is thrown before the flag is set. Calling it
// again on a disposed object has no further effect.
void Object::dispose() {
    check_fault("Dispose");
    disposed_ = true;
}

std::string Object::own_text() const { return class_->full_name; }

// Folds the upper half of the address into the lower. This agrees with own_equals, which compares
// addresses, so equal objects hash alike.
int32_t Object::own_hash() const {
    const auto address = reinterpret_cast<uintptr_t>(this);
    return static_cast<int32_t>(address ^ (address >> 32));
}

bool Object::own_equals(const Object& other) const { return this == &other; }

void Object::fail_member(const std::string& member, ManagedException exception) {
    faults_[member] = std::move(exception);
}

// The pointer refers into the vector, so a set_field that adds a new id can invalidate it. Use or
// copy the value before storing another field.
const StoredValue* Object::field(uint32_t id) const {
    for (const auto& entry : fields_) {
        if (entry.first == id) return &entry.second;
    }
    return nullptr;
}

void Object::set_field(uint32_t id, const StoredValue& value) {
    for (auto& entry : fields_) {
        if (entry.first == id) {
            entry.second = value;
            return;
        }
    }
    fields_.emplace_back(id, value);
}

// Throws a copy and keeps the fault in the map, so the member fails on every later call as well.
void Object::check_fault(const char* member) const {
    if (faults_.empty()) return;  // the usual case: no text made for the look-up
    auto found = faults_.find(member);
    if (found != faults_.end()) throw found->second;
}

std::string ValueObject::own_text() const {
    std::string text = "{";
    for (size_t i = 0; i < fields_.size(); ++i) text += (i == 0 ? "" : ", ") + std::to_string(fields_[i]);
    return text + "}";
}

// Multiplies by 31 and adds each field folded to 32 bits, in unsigned arithmetic so that overflow
// wraps instead of being undefined. For {1, 2}: 17 * 31 + 1 = 528, then 528 * 31 + 2 = 16370.
// Field order matters, as it does in own_equals.
int32_t ValueObject::own_hash() const {
    uint32_t hash = 17;
    for (int64_t field : fields_) {
        const auto bits = static_cast<uint64_t>(field);
        hash = hash * 31u + static_cast<uint32_t>(bits ^ (bits >> 32));
    }
    return static_cast<int32_t>(hash);
}

bool ValueObject::own_equals(const Object& other) const {
    const auto* value = dynamic_cast<const ValueObject*>(&other);
    // The exact class must match, so boxes of two classes with the same numbers are not equal.
    return value != nullptr && &value->managed_class() == &managed_class() && value->fields_ == fields_;
}

namespace {

const ManagedClass& runtime_type_class() {
    static const ManagedClass& runtime_type = engine::managed_class("System.RuntimeType");
    return runtime_type;
}

}  // namespace

TypeObject::TypeObject(const ManagedClass& described) : Object(runtime_type_class()), described_(&described) {}

// Hashes the name while own_equals compares class addresses; the two agree because the registry
// holds one class per name.
int32_t TypeObject::own_hash() const {
    return static_cast<int32_t>(std::hash<std::string>()(described_->full_name));
}

bool TypeObject::own_equals(const Object& other) const {
    const auto* type = dynamic_cast<const TypeObject*>(&other);
    return type != nullptr && type->described_ == described_;
}

namespace {

// The lowest 4 bits stay zero, the next 32 hold slot + 1, and the generation starts at bit 36.
// With 27 generation bits the highest bit used is 62.
constexpr unsigned kSlotShift = 4;
constexpr unsigned kGenerationShift = 36;
constexpr uint64_t kSlotMask = 0xFFFFFFFFu;
constexpr uint32_t kLastGeneration = (1u << 27) - 1;  // handles stay below 2^63
constexpr size_t kMaxSlots = kSlotMask - 1;

[[noreturn]] void not_live(ManagedHandle handle) {
    throw ManagedException{"System.ArgumentException",
                           handle == nullptr ? "The handle is null" : "The handle is not a live object handle"};
}

}  // namespace

// The caller must hold lock_. The pointer is good only under that lock, since add can grow the
// vector. Null fails the slot == 0 test, and a stale handle fails on the generation or the live
// flag.
const HandleTable::Slot* HandleTable::find(uintptr_t value) const {
    if ((value & ((uintptr_t{1} << kSlotShift) - 1)) != 0) return nullptr;
    const uint64_t slot = (static_cast<uint64_t>(value) >> kSlotShift) & kSlotMask;
    const uint64_t generation = static_cast<uint64_t>(value) >> kGenerationShift;
    if (slot == 0 || slot > slots_.size()) return nullptr;
    const Slot& found = slots_[slot - 1];
    return found.live && found.generation == generation ? &found : nullptr;
}

// The first handle of a new table is slot 0, generation 1: (1 << 36) | (1 << 4) = 0x1000000010.
// Once it is freed, the next add takes the same slot with generation 2 and gives 0x2000000010, so
// the old value no longer matches.
ManagedHandle HandleTable::add(std::shared_ptr<Object> object) {
    std::lock_guard<SpinLock> guard(lock_);
    uint32_t index;
    // The most recently freed slot is reused first; the table grows only when the free list is
    // empty.
    if (free_head_ != 0) {
        index = free_head_ - 1;
        free_head_ = slots_[index].next_free;
    } else {
        if (slots_.size() >= kMaxSlots) throw ManagedException{"System.OutOfMemoryException", "No handle is free"};
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    slot.object = std::move(object);
    slot.live = true;
    ++live_;
    const uint64_t value = (static_cast<uint64_t>(slot.generation) << kGenerationShift) |
                           ((static_cast<uint64_t>(index) + 1) << kSlotShift);
    return reinterpret_cast<ManagedHandle>(static_cast<uintptr_t>(value));
}

// Returns an owning pointer copied under the lock, so the object survives for the caller even if
// another thread frees the handle meanwhile.
std::shared_ptr<Object> HandleTable::get(ManagedHandle handle) const {
    std::lock_guard<SpinLock> guard(lock_);
    const Slot* slot = find(reinterpret_cast<uintptr_t>(handle));
    if (slot == nullptr) not_live(handle);
    return slot->object;
}

void HandleTable::free(ManagedHandle handle) {
    // Destroying an object can drop Python references and so run code that comes back to this
    // table. The spin lock is not recursive, and such a call would wait forever if the lock were
    // still held.
    std::shared_ptr<Object> released;  // destroyed outside the lock
    {
        std::lock_guard<SpinLock> guard(lock_);
        const Slot* found = find(reinterpret_cast<uintptr_t>(handle));
        if (found == nullptr)
            throw ManagedException{"System.ArgumentException", "The handle is not a live object handle"};
        // find gives a const slot, so its position is worked out to reach the slot for writing and
        // to link it into the free list.
        const auto index = static_cast<uint32_t>(found - slots_.data());
        Slot& slot = slots_[index];
        released = std::move(slot.object);
        slot.object.reset();
        slot.live = false;
        --live_;
        ++freed_;
        if (slot.generation < kLastGeneration) {  // else retired: its handles never come back
            ++slot.generation;
            slot.next_free = free_head_;
            free_head_ = index + 1;
        }
    }
}

size_t HandleTable::live_count() const {
    std::lock_guard<SpinLock> guard(lock_);
    return live_;
}

size_t HandleTable::freed_count() const {
    std::lock_guard<SpinLock> guard(lock_);
    return freed_;
}

HandleTable& handles() {
    static HandleTable* table = new HandleTable;
    return *table;
}

ModuleCallbacks& callbacks() {
    static ModuleCallbacks* instance = new ModuleCallbacks;
    return *instance;
}

std::map<std::string, ManagedException>& registration_failures() {
    static auto* failures = new std::map<std::string, ManagedException>;
    return *failures;
}

// Logs first, so a registration made to fail still appears in the log. The failure stays set and
// is reported again if the same name registers once more.
void log_registration(const std::string& name) {
    registrations().push_back(name);
    auto failure = registration_failures().find(name);
    if (failure != registration_failures().end()) report_exception(failure->second);
}

void fail_registration(const std::string& name, ManagedException exception) {
    registration_failures()[name] = std::move(exception);
}
const std::vector<std::string>& registration_log() { return registrations(); }

std::atomic<bool> instrumentation{false};

void BoundedLog::add(std::string line) {
    std::lock_guard<std::mutex> guard(lock_);
    if (lines_.size() < kLimit) {
        lines_.push_back(std::move(line));
    } else {
        ++dropped_;
    }
}

size_t BoundedLog::size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_.size();
}

size_t BoundedLog::dropped() const {
    std::lock_guard<std::mutex> guard(lock_);
    return dropped_;
}

// Only the look-up is under the lock; the returned text belongs to the log and is read after the
// lock is released.
const char* BoundedLog::line(size_t index) const {
    std::lock_guard<std::mutex> guard(lock_);
    return index < lines_.size() ? lines_[index].c_str() : nullptr;
}

void BoundedLog::clear() {
    // Declared before the guard, so it is destroyed after it: the swap is quick and the strings
    // are released once other threads can log again.
    std::vector<std::string> lines;  // released outside the lock
    std::lock_guard<std::mutex> guard(lock_);
    lines.swap(lines_);
    dropped_ = 0;
}

[[gnu::noinline]] void record_object_call(const char* entry, ManagedHandle handle, const protocol::ValueRecord* other) {
    std::string line = std::string(entry) + " " + std::to_string(reinterpret_cast<uintptr_t>(handle));
    if (other != nullptr)
        line += " " + std::to_string(other->kind) + " " + std::to_string(reinterpret_cast<uintptr_t>(other->value));
    object_call_log().add(std::move(line));
}

BoundedLog& object_call_log() {
    static auto* log = new BoundedLog;
    return *log;
}

// Decodes UTF-8 by the lead byte, which gives the sequence length and the first bits, then adds
// six bits per following byte. A sequence cut off at the end of the text is built from the bytes
// present, without reading past the end.
std::u16string to_utf16(const std::string& text) {
    std::u16string units;
    units.reserve(text.size());  // never more units than bytes
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        uint32_t code = lead;
        size_t length = 1;
        if (lead >= 0xF0) {
            code = lead & 0x07;
            length = 4;
        } else if (lead >= 0xE0) {
            code = lead & 0x0F;
            length = 3;
        } else if (lead >= 0xC0) {
            code = lead & 0x1F;
            length = 2;
        }
        for (size_t k = 1; k < length && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        if (code >= 0x10000) {
            // Codes above the 16-bit range become a surrogate pair. For U+1F600 the rest is
            // 0xF600: its upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
            code -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
    }
    return units;
}

PyRef make_py_str(const std::string& text) {
    const std::u16string units = to_utf16(text);
    if (callbacks().py_str_builder == nullptr) return nullptr;
    // The length passed is in UTF-16 units, not bytes or characters; a character outside the
    // 16-bit range counts as two.
    return callbacks().py_str_builder(units.data(), static_cast<int32_t>(units.size()));
}

void report_exception(const ManagedException& exception) {
    const ModuleCallbacks& module = callbacks();
    if (module.exception == nullptr) return;  // nothing registered: nobody to tell
    PyRef type_text = make_py_str(exception.type_name);
    PyRef message_text = make_py_str(exception.message);
    module.exception(type_text, message_text);
}

// Row order matters because looking up an unknown base or interface defines it as a plain class
// under System.Object, and its own later row would then be ignored.
ClassRegistration::ClassRegistration(const ClassRow* rows, size_t count, const char* const* interface_names) {
    // The rows name only classes of earlier rows: interfaces first, bases first.
    for (size_t i = 0; i < count; ++i) {
        const ClassRow& row = rows[i];
        std::vector<std::string> interfaces(interface_names + row.interface_start,
                                            interface_names + row.interface_start + row.interface_count);
        define_class(row.name, row.base_name != nullptr ? row.base_name : "System.Object", std::move(interfaces),
                     row.is_value_type);
    }
}

// The members start from their defaults, so python is null and the assignment has no old reference
// to release. There is no move constructor: moving a StoredValue copies it and takes another
// Python reference.
StoredValue::StoredValue(const StoredValue& other) { *this = other; }

StoredValue& StoredValue::operator=(const StoredValue& other) {
    if (this == &other) return *this;
    const auto* api = callbacks().obj_api;
    // The new reference is taken before the old one is released. Both may be the same Python
    // object, which could otherwise be destroyed between the two steps.
    if (other.python != nullptr && api != nullptr) api->incref_object(other.python);
    if (python != nullptr && api != nullptr) api->decref_object(python);
    kind = other.kind;
    number = other.number;
    real = other.real;
    object = other.object;
    text = other.text;
    python = other.python;
    return *this;
}

// Objects go while the module holds the interpreter lock (it frees the handles).
StoredValue::~StoredValue() {
    const auto* api = callbacks().obj_api;
    if (python != nullptr && api != nullptr) api->decref_object(python);
}

// The table keeps pointers into the given array, so the array must outlive it. A later row with
// the same type and method replaces the earlier one.
EntryRegistration::EntryRegistration(const EntryPoint* entries, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        entry_table()[{entries[i].type_name, entries[i].method_name}] = &entries[i];
        if (entries[i].member != kNoMember) record_member_entry(entries[i]);
    }
}

}  // namespace tlx::engine

// Writes *entry only when it returns kResolved. A described member whose resolution fails is
// answered as kNoSuchMethod, just like a method that is not registered.
extern "C" __attribute__((visibility("default"))) int tlx_assembly_resolve(const char* type_name,
                                                                           const char* method_name, void** entry) {
    using namespace tlx::engine;
    const EntryTable& table = entry_table();
    auto found = table.find({type_name, method_name});
    if (found != table.end()) {
        const EntryPoint& row = *found->second;
        if (row.member != kNoMember && !resolve_member(row)) return kNoSuchMethod;
        *entry = row.entry;
        return kResolved;
    }
    // An empty method name sorts before every other, so this finds the first key at or after the
    // type's own. With only types A and C registered, asking for B lands on C, the names differ,
    // and the answer is kNoSuchType.
    auto type_entries = table.lower_bound({type_name, std::string()});
    const bool type_known = type_entries != table.end() && type_entries->first.first == type_name;
    return type_known ? kNoSuchMethod : kNoSuchType;
}
