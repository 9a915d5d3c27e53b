// The behaviour of the described members: the call log and test controls every entry
// honours, the engine's implementations, the base-type protocol answered from the
// object model (class, base, interfaces), stored properties, and the managed
// NotImplementedException of every other member.
#include <cstring>
#include <map>
#include <mutex>

#include "entry_controls.h"
#include "entry_points.h"

namespace tlx::engine {
namespace {

using protocol::ValueRecord;

std::map<std::pair<std::string, std::string>, Implementation>& implementations() {
    static auto* table = new std::map<std::pair<std::string, std::string>, Implementation>;
    return *table;
}

const ManagedClass& class_of(const MemberRow& row) {
    return managed_class(kDescribedClasses[row.class_index].name);
}

const char* key_of(const MemberRow& row) { return kDescribedClasses[row.class_index].name; }

ArgKind argument(const MemberRow& row, size_t i) { return kMemberArguments[row.argument_start + i]; }

std::shared_ptr<Object> object_of(void* handle) { return handle != nullptr ? handles().get(handle) : nullptr; }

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

void write_out_value(ArgKind kind, void* cell, int64_t value) {
    switch (kind) {
        case ArgKind::kOutInt8: *static_cast<int8_t*>(cell) = static_cast<int8_t>(value); break;
        case ArgKind::kOutUInt8: *static_cast<uint8_t*>(cell) = static_cast<uint8_t>(value); break;
        case ArgKind::kOutInt16: *static_cast<int16_t*>(cell) = static_cast<int16_t>(value); break;
        case ArgKind::kOutUInt16: *static_cast<uint16_t*>(cell) = static_cast<uint16_t>(value); break;
        case ArgKind::kOutInt32: *static_cast<int32_t*>(cell) = static_cast<int32_t>(value); break;
        case ArgKind::kOutUInt32: *static_cast<uint32_t*>(cell) = static_cast<uint32_t>(value); break;
        case ArgKind::kOutUInt64: *static_cast<uint64_t*>(cell) = static_cast<uint64_t>(value); break;
        default: break;
    }
}

Word status(int32_t value) { return to_word(value); }

// Casts and reinterpretation: the source itself when it is of the class (a null
// source casts to null), else status 0.
Word cast(const MemberRow& row, const Word* arguments) {
    const ManagedClass& target = class_of(row);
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

Word is_assignable(const MemberRow& row, const Word* arguments) {
    bool is_null = false;
    const std::shared_ptr<Object> object = source_object(row, arguments, &is_null);
    return status(assignable(object, class_of(row)) ? 1 : 0);
}

Word type_handle(const ManagedClass& cls) { return to_word(handles().add(std::make_shared<TypeObject>(cls))); }

// ---- stored properties ----

std::string utf8_of(const protocol::StringView& view);

StoredValue stored_from(ArgKind kind, const Word& value) {
    StoredValue stored;
    switch (kind) {
        case ArgKind::kHandle:
            stored.kind = StoredValue::kObject;
            stored.object = object_of(value.p);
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
                stored.object = object_of(record->value);
            }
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
                               stored.object != nullptr ? handles().add(stored.object) : nullptr};
        }
        return word;
    }
    switch (result) {
        case ArgKind::kHandle: word.p = stored.object != nullptr ? handles().add(stored.object) : nullptr; break;
        case ArgKind::kPyObject:
            if (stored.kind == StoredValue::kText) {
                word.p = make_py_str(stored.text);
            } else if (stored.kind == StoredValue::kBytes && callbacks().py_bytes_builder != nullptr) {
                word.p = callbacks().py_bytes_builder(reinterpret_cast<const uint8_t*>(stored.text.data()),
                                                      static_cast<int32_t>(stored.text.size()));
            } else if (stored.kind == StoredValue::kPython) {
                callbacks().obj_api->incref_object(stored.python);
                word.p = stored.python;
            } else {
                word.p = callbacks().obj_api->get_none();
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

std::map<std::string, StoredValue>& static_fields() {
    static auto* fields = new std::map<std::string, StoredValue>;
    return *fields;
}

// A property read: the stored value, or the default of its type (zero, null, None).
Word get_field(const MemberRow& row, const std::map<std::string, StoredValue>& fields, const std::string& name,
               const Word* arguments) {
    ValueRecord* out = nullptr;
    if (row.argument_count > 0 && argument(row, row.argument_count - 1) == ArgKind::kOutRecord)
        out = static_cast<ValueRecord*>(arguments[row.argument_count - 1].p);
    auto found = fields.find(name);
    return result_from(found != fields.end() ? found->second : StoredValue{}, row.result, out);
}

std::string static_field_name(const MemberRow& row) { return std::string(key_of(row)) + "." + row.member; }

[[noreturn]] void not_implemented(const MemberRow& row) {
    throw ManagedException{"System.NotImplementedException", std::string("The method or operation is not "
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

}  // namespace

std::string text_of(const protocol::StringView& view) { return utf8_of(view); }

Word default_behaviour(size_t member, const Word* arguments) {
    const MemberRow& row = kMembers[member];
    switch (row.kind) {
        case MemberKind::kTypeOf:
            *static_cast<ManagedHandle*>(arguments[0].p) = handles().add(std::make_shared<TypeObject>(class_of(row)));
            return status(1);
        case MemberKind::kCastTo:
        case MemberKind::kCastAs:
        case MemberKind::kReInterpretObj: return cast(row, arguments);
        case MemberKind::kIsAssignable: return is_assignable(row, arguments);
        case MemberKind::kGetType: {
            auto* cell = static_cast<ManagedHandle*>(arguments[1].p);
            if (argument(row, 0) == ArgKind::kHandle) {  // an interface: the object's own class
                *cell = type_handle(handles().get(arguments[0].p)->managed_class()).p;
            } else {  // an enumeration value
                *cell = type_handle(class_of(row)).p;
            }
            return status(1);
        }
        case MemberKind::kGetTpExtraBind: return type_handle(class_of(row));
        case MemberKind::kAsUniEnum:
            *static_cast<ManagedHandle*>(arguments[1].p) =
                handles().add(std::make_shared<ValueObject>(class_of(row), std::vector<int64_t>{arguments[0].i}));
            return status(1);
        case MemberKind::kGetter: return get_field(row, handles().get(arguments[0].p)->fields(), row.member, arguments);
        case MemberKind::kSetter:
            handles().get(arguments[0].p)->fields()[row.member] = stored_from(argument(row, 1), arguments[1]);
            return Word{};
        case MemberKind::kStaticGetter: return get_field(row, static_fields(), static_field_name(row), arguments);
        case MemberKind::kStaticSetter:
            static_fields()[static_field_name(row)] = stored_from(argument(row, 0), arguments[0]);
            return Word{};
        default: not_implemented(row);
    }
}

Word run_member(size_t member, const Word* arguments, const char* const* signature, size_t signature_length) {
    return guarded<Word>(Word{}, [&] {
        Word result{};
        if (answered_by_controls(member, arguments, &result)) return result;
        const MemberRow& row = kMembers[member];
        auto found = implementations().find({key_of(row), row.entry});
        if (found == implementations().end()) return default_behaviour(member, arguments);
        const Implementation& implementation = found->second;
        bool same = implementation.signature.size() == signature_length;
        for (size_t i = 0; same && i < signature_length; ++i)
            same = std::strcmp(implementation.signature[i], signature[i]) == 0;
        if (!same) {
            throw ManagedException{"System.InvalidProgramException",
                                   std::string("the implementation of ") + row.entry + " has another signature"};
        }
        implementation.invoke(implementation.function, arguments, &result);
        return result;
    });
}

ImplementationRegistration::ImplementationRegistration(const Implementation* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) implementations()[{rows[i].class_name, rows[i].entry}] = rows[i];
}

}  // namespace tlx::engine
