// Test controls of the member entries: the log of every call an entry received (its
// class, entry name and marshalled arguments, one JSON object a line), making an
// entry raise a managed exception, and answering an entry with a given result. The
// entries log and honour the faults and answers only while the instrumentation is on
// (tlx_engine_test_instrument); a fault or answer set while it is off is kept for then.
// Inert unless called.
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "entry_controls.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

using namespace tlx::engine;
using tlx::Word;
using tlx::protocol::ValueRecord;

namespace {

struct EntryControls {
    std::mutex lock;
    BoundedLog calls;
    std::map<size_t, ManagedException> faults;
    std::map<size_t, StoredValue> answers;
    std::map<size_t, std::vector<int64_t>> out_numbers;  // what an entry writes into its number out cells
};

EntryControls& controls() {
    static auto* instance = new EntryControls;
    return *instance;
}

// The member of a class key and entry name; -1 when no entry has them.
long member_of(const char* class_name, const char* entry) {
    static const auto* index = [] {
        auto* all = new std::map<std::pair<std::string, std::string>, size_t>;
        for (size_t i = 0; i < kMemberCount; ++i)
            (*all)[{kDescribedClasses[kMembers[i].class_index].name, kMembers[i].entry}] = i;
        return all;
    }();
    auto found = index->find({class_name, entry});
    return found != index->end() ? static_cast<long>(found->second) : -1;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string number(uint64_t value) { return std::to_string(value); }

// The log is read as JSON: printf's "nan" and "inf" are no JSON, Python's tokens are.
std::string real_text(double value, const char* printed) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    return printed;
}
std::string address(const void* pointer) { return number(reinterpret_cast<uintptr_t>(pointer)); }

// One argument as the entry received it; out cells are not arguments.
bool marshalled(ArgKind kind, const Word& word, std::string* text) {
    switch (kind) {
        case ArgKind::kHandle: *text = "{\"handle\": " + address(word.p) + "}"; return true;
        case ArgKind::kString: {
            const auto* view = static_cast<const tlx::protocol::StringView*>(word.p);
            *text = view->length < 0 ? "null" : quoted(text_of(*view));
            return true;
        }
        case ArgKind::kRecord:
        case ArgKind::kArray: {
            const auto* record = static_cast<const ValueRecord*>(word.p);
            *text = "{\"kind\": " + std::to_string(record->kind) + ", \"value\": " + address(record->value) + "}";
            return true;
        }
        case ArgKind::kVariant: {
            const auto* record = static_cast<const tlx::protocol::VariantRecord*>(word.p);
            *text = "{\"variant\": " + std::to_string(record->kind) + ", \"value\": " + address(record->value) + "}";
            return true;
        }
        case ArgKind::kBuffer: {
            const auto* buffer = static_cast<const tlx::protocol::BufferArgument*>(word.p);
            *text = buffer->data == nullptr ? "null" : "{\"bytes\": " + std::to_string(buffer->length) + "}";
            return true;
        }
        case ArgKind::kGuid: {
            const auto* guid = static_cast<const tlx::protocol::GuidValue*>(word.p);
            std::string hex;
            char digits[3];
            for (uint8_t byte : guid->bytes) {
                std::snprintf(digits, sizeof digits, "%02x", byte);
                hex += digits;
            }
            *text = "{\"guid\": \"" + hex + "\"}";
            return true;
        }
        case ArgKind::kFloat32: {
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(word.f));
            *text = real_text(static_cast<double>(word.f), buffer);
            return true;
        }
        case ArgKind::kFloat64: {
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "%.17g", word.d);
            *text = real_text(word.d, buffer);
            return true;
        }
        case ArgKind::kUInt8:
        case ArgKind::kUInt16:
        case ArgKind::kUInt32:
        case ArgKind::kUInt64: *text = number(word.u); return true;
        case ArgKind::kOutHandle:
        case ArgKind::kOutRecord:
        case ArgKind::kOutInt8:
        case ArgKind::kOutUInt8:
        case ArgKind::kOutInt16:
        case ArgKind::kOutUInt16:
        case ArgKind::kOutInt32:
        case ArgKind::kOutUInt32:
        case ArgKind::kOutUInt64:
        case ArgKind::kOutInt64:
        case ArgKind::kOutFloat32:
        case ArgKind::kOutFloat64:
        case ArgKind::kOutPyObject: return false;
        default: *text = std::to_string(word.i); return true;
    }
}

// The integer out cells of the entry's arguments, in order, get the values.
void write_out_numbers(const MemberRow& row, const Word* arguments, const std::vector<int64_t>& values) {
    size_t next = 0;
    for (size_t i = 0; i < row.argument_count && next < values.size(); ++i) {
        if (write_out_value(kMemberArguments[row.argument_start + i], arguments[i].p, values[next])) ++next;
    }
}

template <typename Change>
int change(const char* class_name, const char* entry, Change&& body) {
    const long member = member_of(class_name, entry);
    if (member < 0) return -1;
    std::lock_guard<std::mutex> guard(controls().lock);
    body(static_cast<size_t>(member));
    return 0;
}

int answer(const char* class_name, const char* entry, const StoredValue& value) {
    return change(class_name, entry, [&](size_t member) { controls().answers[member] = value; });
}

}  // namespace

namespace tlx::engine {

bool answered_by_controls(size_t member, const Word* arguments, Word* result) {
    const MemberRow& row = kMembers[member];
    std::string line = "{\"class\": " + quoted(kDescribedClasses[row.class_index].name) +
                       ", \"entry\": " + quoted(row.entry) + ", \"args\": [";
    bool first = true;
    for (size_t i = 0; i < row.argument_count; ++i) {
        std::string text;
        if (!marshalled(kMemberArguments[row.argument_start + i], arguments[i], &text)) continue;
        line += (first ? "" : ", ") + text;
        first = false;
    }
    line += "]}";
    StoredValue answered;
    {
        EntryControls& c = controls();
        c.calls.add(std::move(line));
        std::lock_guard<std::mutex> guard(c.lock);
        auto fault = c.faults.find(member);
        if (fault != c.faults.end()) throw fault->second;
        auto outs = c.out_numbers.find(member);
        if (outs != c.out_numbers.end()) write_out_numbers(row, arguments, outs->second);
        auto found = c.answers.find(member);
        if (found == c.answers.end()) {
            if (outs == c.out_numbers.end()) return false;
            *result = Word{};  // the out values are its answer
            return true;
        }
        answered = found->second;
    }
    ValueRecord* out = nullptr;
    for (size_t i = 0; i < row.argument_count; ++i) {
        const ArgKind kind = kMemberArguments[row.argument_start + i];
        if (kind == ArgKind::kOutRecord) out = static_cast<ValueRecord*>(arguments[i].p);
        // A protocol entry answered with an object hands it out through its cell.
        if (kind == ArgKind::kOutHandle && answered.object != nullptr)
            *static_cast<ManagedHandle*>(arguments[i].p) = handles().add(answered.object);
    }
    *result = result_from(answered, row.result, out);
    return true;
}

void log_service_call(const char* service, const char* entry, const std::string& arguments) {
    if (!instrumented()) return;
    controls().calls.add("{\"class\": " + quoted(service) + ", \"entry\": " + quoted(entry) + ", \"args\": [" +
                         arguments + "]}");
}

}  // namespace tlx::engine

// Turns the instrumentation on (1) or off (0); returns the state it had.
TEST_EXPORT int tlx_engine_test_instrument(int on) { return instrumentation.exchange(on != 0) ? 1 : 0; }

TEST_EXPORT int tlx_engine_test_entry_call_count() { return static_cast<int>(controls().calls.size()); }

// The text stays valid until the log changes.
TEST_EXPORT const char* tlx_engine_test_entry_call(int index) {
    return index < 0 ? nullptr : controls().calls.line(static_cast<size_t>(index));
}

// The calls the log had no room for since it was last cleared.
TEST_EXPORT uint64_t tlx_engine_test_dropped_entry_calls() { return controls().calls.dropped(); }

TEST_EXPORT void tlx_engine_test_clear_entry_calls() { controls().calls.clear(); }

// Makes every later call of the entry raise this managed exception; -1 for an entry
// the engine does not have.
TEST_EXPORT int tlx_engine_test_fail_entry(const char* class_name, const char* entry, const char* type_name,
                                           const char* message) {
    return change(class_name, entry,
                  [&](size_t member) { controls().faults[member] = ManagedException{type_name, message}; });
}

// Answers every later call of the entry: a new handle of the object behind the handle
// (null for none), a number, a real, a text (a str result; null for None) or a Python
// object (a record of kind 2, or an object result, with a reference of its own).
TEST_EXPORT int tlx_engine_test_answer_handle(const char* class_name, const char* entry, ManagedHandle handle) {
    return guarded<int>(-1, [&] {
        StoredValue value;
        value.kind = StoredValue::kObject;
        value.object = handle != nullptr ? handles().get(handle) : nullptr;
        return answer(class_name, entry, value);
    });
}

TEST_EXPORT int tlx_engine_test_answer_number(const char* class_name, const char* entry, int64_t number) {
    StoredValue value;
    value.kind = StoredValue::kNumber;
    value.number = number;
    return answer(class_name, entry, value);
}

TEST_EXPORT int tlx_engine_test_answer_real(const char* class_name, const char* entry, double real) {
    StoredValue value;
    value.kind = StoredValue::kNumber;
    value.real = real;
    return answer(class_name, entry, value);
}

TEST_EXPORT int tlx_engine_test_answer_text(const char* class_name, const char* entry, const char* text) {
    StoredValue value;
    value.kind = text != nullptr ? StoredValue::kText : StoredValue::kNone;
    if (text != nullptr) value.text = text;
    return answer(class_name, entry, value);
}

// A byte-array result built anew, through the module's builder, on every call.
TEST_EXPORT int tlx_engine_test_answer_bytes(const char* class_name, const char* entry, const char* data,
                                             int length) {
    StoredValue value;
    value.kind = StoredValue::kBytes;
    if (data != nullptr && length > 0) value.text.assign(data, static_cast<size_t>(length));
    return answer(class_name, entry, value);
}

TEST_EXPORT int tlx_engine_test_answer_python(const char* class_name, const char* entry, PyRef object) {
    StoredValue value;
    value.kind = StoredValue::kPython;
    value.python = object;
    const int done = answer(class_name, entry, value);  // the stored copy took a reference
    value.python = nullptr;
    return done;
}

// The entry answers a finished Python object with null and no exception pending.
TEST_EXPORT int tlx_engine_test_answer_nothing(const char* class_name, const char* entry) {
    StoredValue value;
    value.kind = StoredValue::kNothing;
    return answer(class_name, entry, value);
}

// Makes every later call of the entry write these values into its integer out cells,
// in argument order, and return (with its answer, if it has one, else nothing).
TEST_EXPORT int tlx_engine_test_answer_out_numbers(const char* class_name, const char* entry, const int64_t* values,
                                                   int count) {
    if (count < 0 || (count > 0 && values == nullptr)) return -1;
    return guarded<int>(-1, [&] {
        std::vector<int64_t> numbers(values, values + count);
        return change(class_name, entry, [&](size_t member) { controls().out_numbers[member] = numbers; });
    });
}

TEST_EXPORT void tlx_engine_test_answer_methods_at_once(int on) { answer_methods_at_once(on != 0); }

TEST_EXPORT void tlx_engine_test_clear_entry_controls() {
    std::map<size_t, StoredValue> answers;  // released outside the lock
    std::lock_guard<std::mutex> guard(controls().lock);
    controls().faults.clear();
    controls().out_numbers.clear();
    answers.swap(controls().answers);
}

namespace {

void mismatched_implementation() {
    throw ManagedException{"System.InvalidProgramException", "an implementation of another signature ran"};
}

}  // namespace

// Gives the entry an implementation whose signature is not the entry's (one argument
// more), as an engine implementation written against another description would have:
// the entry then fails to resolve, so the class that binds it does not bind. Only
// before the entry's first resolution; -1 for an entry the engine does not have or one
// resolved already.
TEST_EXPORT int tlx_engine_test_implement_mismatched(const char* class_name, const char* entry) {
    const long member = member_of(class_name, entry);
    if (member < 0) return -1;
    const EntryPoint* row = member_entry_row(static_cast<size_t>(member));
    if (row == nullptr) return -1;
    const MemberRow& described = kMembers[member];
    Implementation implementation{kDescribedClasses[described.class_index].name, described.entry,
                                  {row->signature->tokens, row->signature->tokens + row->signature->length},
                                  reinterpret_cast<void*>(&mismatched_implementation), &tlx::invoke<void>};
    implementation.signature.push_back("I32");
    return register_implementation(static_cast<size_t>(member), implementation) ? 0 : -1;
}

// The entries the engine has for described members: "<class> <entry>".
TEST_EXPORT int tlx_engine_test_member_count() { return static_cast<int>(kMemberCount); }

TEST_EXPORT const char* tlx_engine_test_member(int index) {
    static std::vector<std::string>* names = [] {
        auto* all = new std::vector<std::string>;
        for (size_t i = 0; i < kMemberCount; ++i)
            all->push_back(std::string(kDescribedClasses[kMembers[i].class_index].name) + " " + kMembers[i].entry);
        return all;
    }();
    if (index < 0 || static_cast<size_t>(index) >= names->size()) return nullptr;
    return (*names)[static_cast<size_t>(index)].c_str();
}
