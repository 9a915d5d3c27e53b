// The behaviour of the described members: the engine's implementations, the base-type
// protocol answered from the object model (class, base, interfaces), stored properties,
// and the managed NotImplementedException of every other member; while instrumented,
// the call log and test controls first.
//
// Each member is resolved once, when its entry is first resolved (never in a static
// initialiser: the implementations of other translation units may not be registered
// yet): its implementation, its class and, for a stored property, its field id go into
// a table by member index, so that a call looks up nothing by name.
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "entry_controls.h"
#include "entry_points.h"
#include "indexer.h"
#include "python_tables.h"

namespace tlx::engine {

bool write_out_value(ArgKind kind, void* cell, int64_t value) {
    switch (kind) {
        case ArgKind::kOutInt8: *static_cast<int8_t*>(cell) = static_cast<int8_t>(value); return true;
        case ArgKind::kOutUInt8: *static_cast<uint8_t*>(cell) = static_cast<uint8_t>(value); return true;
        case ArgKind::kOutInt16: *static_cast<int16_t*>(cell) = static_cast<int16_t>(value); return true;
        case ArgKind::kOutUInt16: *static_cast<uint16_t*>(cell) = static_cast<uint16_t>(value); return true;
        case ArgKind::kOutInt32: *static_cast<int32_t*>(cell) = static_cast<int32_t>(value); return true;
        case ArgKind::kOutUInt32: *static_cast<uint32_t*>(cell) = static_cast<uint32_t>(value); return true;
        case ArgKind::kOutInt64: *static_cast<int64_t*>(cell) = value; return true;
        case ArgKind::kOutUInt64: *static_cast<uint64_t*>(cell) = static_cast<uint64_t>(value); return true;
        default: return false;
    }
}

namespace {

using protocol::ValueRecord;

const char* key_of(const MemberRow& row) { return kDescribedClasses[row.class_index].name; }

// ---- resolution ----

enum ResolveState : uint8_t { kUnresolved, kResolved, kMismatched };

struct ResolvedMember {
    std::atomic<uint8_t> state{kUnresolved};
    void* function = nullptr;  // the implementation; null for the default behaviour
    Invoker invoke = nullptr;
    const ManagedClass* cls = nullptr;
    uint32_t field = 0;  // a stored property's field id
};

size_t static_accessor_count() {
    size_t count = 0;
    for (size_t i = 0; i < kMemberCount; ++i)
        count += kMembers[i].kind == MemberKind::kStaticGetter || kMembers[i].kind == MemberKind::kStaticSetter;
    return count;
}

// Never destroyed, like every registry of the engine: the module may call in during its
// exit processing.
struct Resolution {
    std::mutex lock;
    std::map<std::pair<std::string, std::string>, Implementation> implementations;
    std::vector<const EntryPoint*> entries;          // by member
    std::map<std::string, uint32_t> instance_fields;  // ids by managed property name
    std::map<std::string, uint32_t> static_fields;    // ids by "<class key>.<property>"
    // The static properties' values by field id; sized once, so never moved.
    std::vector<StoredValue> static_values = std::vector<StoredValue>(static_accessor_count());
};

Resolution& resolution() {
    static auto* instance = new Resolution;
    return *instance;
}

ResolvedMember* resolved_members() {
    static ResolvedMember* const table = new ResolvedMember[kMemberCount];
    return table;
}

uint32_t field_id(std::map<std::string, uint32_t>& ids, const std::string& name) {
    return ids.emplace(name, static_cast<uint32_t>(ids.size())).first->second;
}

bool same_signature(const std::vector<const char*>& implemented, const Signature* entry) {
    if (entry == nullptr || implemented.size() != entry->length) return false;
    for (size_t i = 0; i < entry->length; ++i) {
        if (std::strcmp(implemented[i], entry->tokens[i]) != 0) return false;
    }
    return true;
}

uint8_t resolve(size_t member, const Signature* signature) {
    ResolvedMember& slot = resolved_members()[member];
    const uint8_t state = slot.state.load(std::memory_order_acquire);
    if (state != kUnresolved) return state;
    Resolution& r = resolution();
    std::lock_guard<std::mutex> guard(r.lock);
    if (slot.state.load(std::memory_order_relaxed) != kUnresolved) return slot.state.load(std::memory_order_relaxed);
    const MemberRow& row = kMembers[member];
    slot.cls = &managed_class(key_of(row));
    bool matches = true;
    auto found = r.implementations.find({key_of(row), row.entry});
    if (found != r.implementations.end()) {
        matches = same_signature(found->second.signature, signature);
        slot.function = found->second.function;
        slot.invoke = found->second.invoke;
    }
    if (row.kind == MemberKind::kGetter || row.kind == MemberKind::kSetter) {
        slot.field = field_id(r.instance_fields, row.member);
    } else if (row.kind == MemberKind::kStaticGetter || row.kind == MemberKind::kStaticSetter) {
        slot.field = field_id(r.static_fields, std::string(key_of(row)) + "." + row.member);
    }
    const uint8_t resolved = matches ? kResolved : kMismatched;
    slot.state.store(resolved, std::memory_order_release);
    return resolved;
}

// A call of an entry that was never resolved (the runtime always resolves first).
[[gnu::noinline]] const ResolvedMember& resolve_for_call(size_t member) {
    const EntryPoint* row = member_entry_row(member);
    if (resolve(member, row != nullptr ? row->signature : nullptr) != kResolved) {
        throw ManagedException{"System.InvalidProgramException",
                               std::string("the implementation of ") + kMembers[member].entry +
                                   " has another signature"};
    }
    return resolved_members()[member];
}

const ResolvedMember& resolved(size_t member) {
    const ResolvedMember& slot = resolved_members()[member];
    if (slot.state.load(std::memory_order_acquire) == kResolved) return slot;
    return resolve_for_call(member);
}

ArgKind argument(const MemberRow& row, size_t i) { return kMemberArguments[row.argument_start + i]; }

std::shared_ptr<Object> object_of(void* handle) { return handle != nullptr ? handles().get(handle) : nullptr; }

// Every boxed value the managed side keeps or yields is a box of its own: copied when
// stored and when given out, so that changing what was read leaves its source as it was.
std::shared_ptr<Object> fresh_box(const std::shared_ptr<Object>& object) {
    const auto* boxed = dynamic_cast<const ValueObject*>(object.get());
    return boxed != nullptr ? std::make_shared<ValueObject>(*boxed) : object;
}

std::shared_ptr<Object> source_object(const MemberRow& row, const Word* arguments, bool* is_null) {
    const bool record = argument(row, 0) == ArgKind::kRecord;
    const void* raw = record ? static_cast<const ValueRecord*>(arguments[0].p)->value : arguments[0].p;
    const bool python = record && static_cast<const ValueRecord*>(arguments[0].p)->kind >= protocol::kValuePyObject;
    *is_null = raw == nullptr && !python;
    if (python) return nullptr;
    return object_of(const_cast<void*>(raw));
}

bool assignable(const std::shared_ptr<Object>& object, const ManagedClass& target) {
    return object != nullptr && object->managed_class().is_assignable_to(target);
}

// The enumeration value a boxed enumeration object holds.
bool enum_value_of(const std::shared_ptr<Object>& object, const ManagedClass& target, int64_t* value) {
    const auto* boxed = dynamic_cast<const ValueObject*>(object.get());
    if (boxed == nullptr || &boxed->managed_class() != &target || boxed->fields().empty()) return false;
    *value = boxed->fields()[0];
    return true;
}

Word status(int32_t value) { return to_word(value); }

// A test control for the benchmarks: methods and constructors without an
// implementation answer at once (a zero result, a new object) instead of raising, so
// that a caller's success path can be measured.
std::atomic<bool> methods_answer_at_once{false};

// Casts and reinterpretation: the source itself when it is of the class (a null
// source casts to null), else status 0.
Word cast(const MemberRow& row, const ManagedClass& target, const Word* arguments) {
    bool is_null = false;
    const std::shared_ptr<Object> source = source_object(row, arguments, &is_null);
    const ArgKind out = argument(row, 1);
    if (out == ArgKind::kOutHandle) {
        auto* cell = static_cast<ManagedHandle*>(arguments[1].p);
        if (is_null) return status(1);
        if (!assignable(source, target)) return status(0);
        *cell = handles().add(source);
        return status(1);
    }
    int64_t value = 0;
    if (!enum_value_of(source, target, &value)) return status(0);
    write_out_value(out, arguments[1].p, value);
    return status(1);
}

Word is_assignable(const MemberRow& row, const ManagedClass& target, const Word* arguments) {
    bool is_null = false;
    const std::shared_ptr<Object> object = source_object(row, arguments, &is_null);
    return status(assignable(object, target) ? 1 : 0);
}

Word type_handle(const ManagedClass& cls) { return to_word(handles().add(std::make_shared<TypeObject>(cls))); }

// ---- stored properties ----

std::string utf8_of(const protocol::StringView& view);

StoredValue stored_from(ArgKind kind, const Word& value) {
    StoredValue stored;
    switch (kind) {
        case ArgKind::kHandle:
            stored.kind = StoredValue::kObject;
            stored.object = fresh_box(object_of(value.p));
            break;
        case ArgKind::kRecord: {
            const auto* record = static_cast<const ValueRecord*>(value.p);
            if (record->kind == protocol::kValuePyObject || record->kind == protocol::kValueSequence) {
                StoredValue python;
                python.kind = StoredValue::kPython;
                python.python = record->value;
                // The record lends the object; the copy takes a reference of its own.
                stored = python;
                python.python = nullptr;
            } else {
                stored.kind = StoredValue::kObject;
                stored.object = fresh_box(object_of(record->value));
            }
            break;
        }
        case ArgKind::kArray: {
            // The managed side reads a list's or sequence's items into an array of its
            // own and keeps no Python object; the stand-in builds no such array.
            const auto* record = static_cast<const ValueRecord*>(value.p);
            stored.kind = StoredValue::kObject;
            if (record->kind == protocol::kValueReference) stored.object = object_of(record->value);
            break;
        }
        case ArgKind::kString: {
            const auto* view = static_cast<const protocol::StringView*>(value.p);
            stored.kind = view->length < 0 ? StoredValue::kNullText : StoredValue::kText;
            if (view->length >= 0) stored.text = utf8_of(*view);
            break;
        }
        case ArgKind::kBuffer: {
            const auto* buffer = static_cast<const protocol::BufferArgument*>(value.p);
            stored.kind = StoredValue::kBytes;
            if (buffer->data != nullptr)
                stored.text.assign(static_cast<const char*>(buffer->data), static_cast<size_t>(buffer->length));
            break;
        }
        case ArgKind::kFloat32: stored.kind = StoredValue::kNumber; stored.real = value.f; break;
        case ArgKind::kFloat64: stored.kind = StoredValue::kNumber; stored.real = value.d; break;
        default:
            stored.kind = StoredValue::kNumber;
            stored.number = value.i;
            break;
    }
    return stored;
}

}  // namespace

// What a stored value (or an answer) gives as a result of this kind; an out record
// is filled when the entry has one.
Word result_from(const StoredValue& stored, ArgKind result, ValueRecord* out) {
    Word word{};
    if (out != nullptr) {
        if (stored.kind == StoredValue::kPython) {
            *out = ValueRecord{protocol::kValuePyObject, stored.python};
        } else {
            *out = ValueRecord{protocol::kValueReference,
                               stored.object != nullptr ? handles().add(fresh_box(stored.object)) : nullptr};
        }
        return word;
    }
    switch (result) {
        case ArgKind::kHandle:
            word.p = stored.object != nullptr ? handles().add(fresh_box(stored.object)) : nullptr;
            break;
        case ArgKind::kPyObject:
            if (stored.kind == StoredValue::kText) {
                word.p = make_py_str(stored.text);
            } else if (stored.kind == StoredValue::kBytes && callbacks().py_bytes_builder != nullptr) {
                word.p = callbacks().py_bytes_builder(reinterpret_cast<const uint8_t*>(stored.text.data()),
                                                      static_cast<int32_t>(stored.text.size()));
            } else if (stored.kind == StoredValue::kPython) {
                callbacks().obj_api->incref_object(stored.python);
                word.p = stored.python;
            } else if (stored.kind == StoredValue::kNothing) {
                word.p = nullptr;  // a broken answer, for tests: no object, no exception
            } else {
                word.p = callbacks().obj_api->get_none();
            }
            break;
        case ArgKind::kPyChar:
            if (stored.kind == StoredValue::kPython) {
                callbacks().obj_api->incref_object(stored.python);
                word.p = stored.python;
            } else if (stored.kind == StoredValue::kText) {  // an answer: a str as it was given
                word.p = make_py_str(stored.text);
            } else {  // the stored code unit; an unset field holds U+0000
                word.p = python_tables().value_builders->build_py_char(static_cast<uint16_t>(stored.number));
            }
            break;
        case ArgKind::kFloat32: word.f = static_cast<float>(stored.real); break;
        case ArgKind::kFloat64: word.d = stored.real; break;
        case ArgKind::kUInt8: word.u = static_cast<uint8_t>(stored.number); break;
        case ArgKind::kUInt16: word.u = static_cast<uint16_t>(stored.number); break;
        case ArgKind::kUInt32: word.u = static_cast<uint32_t>(stored.number); break;
        default: word.i = stored.number; break;
    }
    return word;
}

namespace {

// A property read: the stored value, or the default of its type (zero, null, None).
Word get_field(const MemberRow& row, const StoredValue* stored, const Word* arguments) {
    ValueRecord* out = nullptr;
    if (row.argument_count > 0 && argument(row, row.argument_count - 1) == ArgKind::kOutRecord)
        out = static_cast<ValueRecord*>(arguments[row.argument_count - 1].p);
    static const StoredValue* const unset = new StoredValue;  // never destroyed, like the registries
    return result_from(stored != nullptr ? *stored : *unset, row.result, out);
}

ManagedException not_implemented(const MemberRow& row) {
    return ManagedException{"System.NotImplementedException", std::string("The method or operation is not "
                                                                          "implemented: ") +
                                                                  row.type_name + "." + row.member + " (" +
                                                                  row.entry + ")"};
}

std::string utf8_of(const protocol::StringView& view) {
    std::string text;
    for (int32_t i = 0; i < view.length; ++i) {
        uint32_t code = view.width == 1   ? static_cast<const uint8_t*>(view.data)[i]
                        : view.width == 2 ? static_cast<const uint16_t*>(view.data)[i]
                                          : static_cast<const uint32_t*>(view.data)[i];
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += static_cast<char>(0xE0 | (code >> 12));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (code >> 18));
            text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return text;
}

// ---- the engine's arrays ----

ArrayObject& array_of(const MemberRow& row, const Word* arguments) {
    auto* array = dynamic_cast<ArrayObject*>(object_of(arguments[0].p).get());
    if (array == nullptr) throw not_implemented(row);  // only the engine's own arrays answer
    return *array;
}

// The index of an item entry, in range; false for one past either end.
bool in_range(const ArrayObject& array, const Word& index) {
    return index.i >= 0 && static_cast<uint64_t>(index.i) < array.elements.size();
}

[[noreturn]] void out_of_range() {
    throw ManagedException{"System.IndexOutOfRangeException", "Index was outside the bounds of the array."};
}

// The result kind an out cell of this kind takes.
ArgKind result_of_cell(ArgKind cell) {
    switch (cell) {
        case ArgKind::kOutInt8: return ArgKind::kInt8;
        case ArgKind::kOutInt16: return ArgKind::kInt16;
        case ArgKind::kOutUInt16: return ArgKind::kUInt16;
        case ArgKind::kOutInt32: return ArgKind::kInt32;
        case ArgKind::kOutUInt32: return ArgKind::kUInt32;
        case ArgKind::kOutInt64: return ArgKind::kInt64;
        case ArgKind::kOutFloat32: return ArgKind::kFloat32;
        case ArgKind::kOutFloat64: return ArgKind::kFloat64;
        case ArgKind::kOutPyObject: return ArgKind::kPyObject;
        default: return ArgKind::kHandle;
    }
}

// Writes an element into the out cell an item entry was given.
void write_element(ArgKind cell, void* out, const StoredValue& element) {
    if (cell == ArgKind::kOutRecord) {
        result_from(element, ArgKind::kVoid, static_cast<ValueRecord*>(out));
        return;
    }
    const Word word = result_from(element, result_of_cell(cell), nullptr);
    switch (cell) {
        case ArgKind::kOutFloat32: *static_cast<float*>(out) = word.f; break;
        case ArgKind::kOutFloat64: *static_cast<double*>(out) = word.d; break;
        case ArgKind::kOutInt64: *static_cast<int64_t*>(out) = word.i; break;
        case ArgKind::kOutPyObject: *static_cast<PyRef*>(out) = word.p; break;
        case ArgKind::kOutHandle: *static_cast<ManagedHandle*>(out) = word.p; break;
        default: write_out_value(cell, out, word.i); break;
    }
}

// SqLength and the item entries answer from the elements (0 done, 2 out of range); the
// twin assigns no slice itself (MpSetItems 0); the rest is not implemented.
Word array_behaviour(const MemberRow& row, const Word* arguments) {
    switch (row.kind) {
        case MemberKind::kArrayLength:
            return status(static_cast<int32_t>(array_of(row, arguments).elements.size()));
        case MemberKind::kArrayGetItem: {
            ArrayObject& array = array_of(row, arguments);
            if (!in_range(array, arguments[1])) return status(2);
            write_element(argument(row, 2), arguments[2].p, array.elements[static_cast<size_t>(arguments[1].i)]);
            return status(0);
        }
        case MemberKind::kArrayGetItemNoCheck: {
            ArrayObject& array = array_of(row, arguments);
            if (!in_range(array, arguments[1])) out_of_range();
            const StoredValue& element = array.elements[static_cast<size_t>(arguments[1].i)];
            if (row.argument_count > 2) {  // an interface element fills an out record
                write_element(ArgKind::kOutRecord, arguments[2].p, element);
                return Word{};
            }
            return result_from(element, row.result, nullptr);
        }
        case MemberKind::kArraySetItem:
        case MemberKind::kArraySetItemNoCheck: {
            ArrayObject& array = array_of(row, arguments);
            if (!in_range(array, arguments[1])) {
                if (row.kind == MemberKind::kArraySetItemNoCheck) out_of_range();
                return status(2);
            }
            array.elements[static_cast<size_t>(arguments[1].i)] = stored_from(argument(row, 2), arguments[2]);
            return status(0);
        }
        case MemberKind::kArraySetItems: return status(0);
        default:
            report_exception(not_implemented(row));
            return Word{};
    }
}

// ---- the enumerators of the element hashes ----

// An enumerator over a snapshot of the elements, taken when it was asked for: MoveNext
// writes the next one into the cell, then answers the end, also once disposed.
class ElementEnumerator : public Object {
public:
    ElementEnumerator(const ManagedClass& cls, std::vector<StoredValue> items)
        : Object(cls), elements(std::move(items)) {}

    const std::vector<StoredValue> elements;
    size_t position = 0;
};

// The enumerator class of the enumerable class "...SiApiEnumerable_<hash>".
const ManagedClass& enumerator_class(const ManagedClass& enumerable) {
    std::string name = enumerable.full_name;
    const size_t at = name.rfind("SiApiEnumerable_");
    if (at != std::string::npos) name.replace(at, std::strlen("SiApiEnumerable"), "SiApiEnumerator");
    return managed_class(name);
}

// The engine's arrays, its collections (the typed list among them) and its enumerables
// over an array are enumerable; nothing else is.
Word get_enumerator(const MemberRow& row, const ManagedClass& cls, const Word* arguments) {
    const std::shared_ptr<Object> object = object_of(arguments[0].p);
    std::vector<StoredValue> snapshot;
    if (const auto* array = dynamic_cast<const ArrayObject*>(object.get())) {
        snapshot = array->elements;
    } else if (const auto* enumerable = dynamic_cast<const EnumerableObject*>(object.get())) {
        snapshot = enumerable->array->elements;
    } else if (const auto* sequence = dynamic_cast<const SequenceObject*>(object.get())) {
        snapshot = sequence->items;
    } else {
        throw not_implemented(row);
    }
    auto* out = static_cast<ValueRecord*>(arguments[1].p);
    *out = ValueRecord{protocol::kValueReference,
                       handles().add(std::make_shared<ElementEnumerator>(enumerator_class(cls), std::move(snapshot)))};
    return status(0);
}

Word move_next(const MemberRow& row, const Word* arguments) {
    const std::shared_ptr<Object> object = object_of(arguments[0].p);
    auto* enumerator = dynamic_cast<ElementEnumerator*>(object.get());
    if (enumerator == nullptr) throw not_implemented(row);
    if (enumerator->disposed() || enumerator->position >= enumerator->elements.size()) return status(1);
    write_element(argument(row, 1), arguments[1].p, enumerator->elements[enumerator->position++]);
    return status(0);
}

// What the engine does without an implementation.
Word default_behaviour(const MemberRow& row, const ResolvedMember& resolved, const Word* arguments) {
    const ManagedClass& cls = *resolved.cls;
    switch (row.kind) {
        case MemberKind::kTypeOf:
            *static_cast<ManagedHandle*>(arguments[0].p) = handles().add(std::make_shared<TypeObject>(cls));
            return status(1);
        case MemberKind::kCastTo:
        case MemberKind::kCastAs:
        case MemberKind::kReInterpretObj: return cast(row, cls, arguments);
        case MemberKind::kIsAssignable: return is_assignable(row, cls, arguments);
        case MemberKind::kGetType: {
            auto* cell = static_cast<ManagedHandle*>(arguments[1].p);
            if (argument(row, 0) == ArgKind::kHandle) {  // an interface: the object's own class
                *cell = type_handle(handles().get(arguments[0].p)->managed_class()).p;
            } else {  // an enumeration value
                *cell = type_handle(cls).p;
            }
            return status(1);
        }
        case MemberKind::kGetTpExtraBind:
        case MemberKind::kGetTpExtraTie: return type_handle(cls);
        case MemberKind::kCastFrom: return status(0);  // no conversion is computed
        case MemberKind::kAsUniEnum:
            *static_cast<ManagedHandle*>(arguments[1].p) =
                handles().add(std::make_shared<ValueObject>(cls, std::vector<int64_t>{arguments[0].i}));
            return status(1);
        case MemberKind::kGetter: {
            const std::shared_ptr<Object> object = handles().get(arguments[0].p);
            return get_field(row, object->field(resolved.field), arguments);
        }
        case MemberKind::kSetter:
            handles().get(arguments[0].p)->set_field(resolved.field, stored_from(argument(row, 1), arguments[1]));
            return Word{};
        case MemberKind::kStaticGetter:
            return get_field(row, &resolution().static_values[resolved.field], arguments);
        case MemberKind::kStaticSetter:
            resolution().static_values[resolved.field] = stored_from(argument(row, 0), arguments[0]);
            return Word{};
        case MemberKind::kArrayLength:
        case MemberKind::kArrayGetItem:
        case MemberKind::kArrayGetItemNoCheck:
        case MemberKind::kArraySetItem:
        case MemberKind::kArraySetItemNoCheck:
        case MemberKind::kArraySetItems: return array_behaviour(row, arguments);
        case MemberKind::kGetEnumerator: return get_enumerator(row, cls, arguments);
        case MemberKind::kMoveNext: return move_next(row, arguments);
        case MemberKind::kSqGetItem:
            return status(indexed_item(arguments[0].p, static_cast<int32_t>(arguments[1].i),
                                       static_cast<ManagedHandle*>(arguments[2].p)));
        case MemberKind::kConstructor:
            if (!methods_answer_at_once.load(std::memory_order_relaxed)) break;
            return to_word(handles().add(std::make_shared<Object>(cls)));
        case MemberKind::kStaticMethod:
            if (methods_answer_at_once.load(std::memory_order_relaxed)) return Word{};
            break;
        case MemberKind::kMethod:
            if (methods_answer_at_once.load(std::memory_order_relaxed)) return Word{};
            // An instance method reaches its object before anything else: a null or dead
            // handle fails as it would on the managed side.
            if (row.argument_count > 0 && argument(row, 0) == ArgKind::kHandle) handles().get(arguments[0].p);
            report_exception(not_implemented(row));
            return Word{};
        default: break;
    }
    // Reported as a thrown one would be, without the cost of unwinding.
    report_exception(not_implemented(row));
    return Word{};
}

Word call_member(size_t member, const Word* arguments) {
    const ResolvedMember& member_state = resolved(member);
    if (member_state.function == nullptr) return default_behaviour(kMembers[member], member_state, arguments);
    Word result{};
    member_state.invoke(member_state.function, arguments, &result);
    return result;
}

// Out of line: the test path stays off the hot path's code.
[[gnu::noinline]] Word run_instrumented(size_t member, const Word* arguments) {
    return guarded<Word>(Word{}, [&] {
        Word result{};
        if (answered_by_controls(member, arguments, &result)) return result;
        return call_member(member, arguments);
    });
}

}  // namespace

std::string text_of(const protocol::StringView& view) { return utf8_of(view); }

void answer_methods_at_once(bool on) { methods_answer_at_once.store(on, std::memory_order_relaxed); }

Word run_member(size_t member, const Word* arguments) {
    if (instrumented()) return run_instrumented(member, arguments);
    return guarded<Word>(Word{}, [&] { return call_member(member, arguments); });
}

bool resolve_member(const EntryPoint& row) {
    try {
        return resolve(row.member, row.signature) == kResolved;
    } catch (...) {  // never past the resolver's C boundary
        return false;
    }
}

void record_member_entry(const EntryPoint& row) {
    Resolution& r = resolution();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.entries.size() <= row.member) r.entries.resize(row.member + 1, nullptr);
    r.entries[row.member] = &row;
}

const EntryPoint* member_entry_row(size_t member) {
    Resolution& r = resolution();
    std::lock_guard<std::mutex> guard(r.lock);
    return member < r.entries.size() ? r.entries[member] : nullptr;
}

ImplementationRegistration::ImplementationRegistration(const Implementation* rows, size_t count) {
    Resolution& r = resolution();
    std::lock_guard<std::mutex> guard(r.lock);
    for (size_t i = 0; i < count; ++i) r.implementations[{rows[i].class_name, rows[i].entry}] = rows[i];
}

bool register_implementation(size_t member, const Implementation& implementation) {
    Resolution& r = resolution();
    std::lock_guard<std::mutex> guard(r.lock);
    if (resolved_members()[member].state.load(std::memory_order_acquire) != kUnresolved) return false;
    const MemberRow& row = kMembers[member];
    r.implementations[{key_of(row), row.entry}] = implementation;
    return true;
}

}  // namespace tlx::engine
