#include "member_calls.h"

#include <atomic>
#include <cstddef>
#include <iterator>
#include <string>

#include "../runtime/class_binding.h"
#include "../runtime/converters/converters.h"
#include "../runtime/converters/date_decimal_guid.h"
#include "../runtime/converters/out_lists.h"
#include "../runtime/exception_boundary.h"
#include "../runtime/objects/held_holders.h"
#include "../runtime/objects/result_wrapping.h"
#include "../runtime/objects/wrapper_object.h"
#include "../runtime/overload_failures.h"
#include "../runtime/siblings.h"
#include "frame_extensions.h"
#include "number_readers.h"
#include "registered_types.h"

namespace tlx {
namespace {

using generated::Conversion;
using generated::kDispatch;
using generated::kInterfaceOwner;
using generated::kKeywords;
using generated::kMethods;
using generated::kOverloads;
using generated::kOwnerIndexMask;
using generated::kParameters;
using generated::kStaticMembers;
using generated::MethodRow;
using generated::OverloadRow;
using generated::PropertyRow;
using generated::ResultKind;
using protocol::ManagedHandle;
using protocol::ValueRecord;

constexpr int kMaxParameters = 16;  // codegen/members.py refuses longer parameter lists

bool is_interface_owner(uint16_t owner) { return (owner & kInterfaceOwner) != 0; }
int owner_index(uint16_t owner) { return owner & kOwnerIndexMask; }

const ClassBinding& owner_binding(uint16_t owner) {
    return is_interface_owner(owner) ? interface_binding(owner_index(owner)) : static_type_binding(owner);
}

const TypeInitState& owner_state(uint16_t owner) {
    return is_interface_owner(owner) ? interface_init_state(owner_index(owner)) : static_type_init_state(owner);
}

// The entry of the owner's binding; an entry that did not bind is never called: the
// owner's init error is raised instead. An interface's objects exist whatever its
// state, so its members test the state before each call, even for an entry bound
// ahead of the failing one.
// Once found usable, an entry is kept by its row in the binding names, so that later
// calls load it with one read.
std::atomic<void*> usable_entries[generated::kBindingNameStorage];

std::atomic<void*>& usable_entry(uint16_t owner, uint16_t entry) {
    const generated::TypeMembers& members = is_interface_owner(owner)
                                                ? generated::kInterfaces[owner_index(owner)].members
                                                : generated::kStaticTypes[owner].members;
    return usable_entries[members.binding_start + entry];
}

[[gnu::noinline]] void* find_bound_entry(uint16_t owner, uint16_t entry, std::atomic<void*>& usable) {
    if (is_interface_owner(owner) && raise_init_error(owner_state(owner))) return nullptr;
    const ClassBinding& binding = owner_binding(owner);
    void* function = entry < binding.entries.size() ? binding.entries[entry] : nullptr;
    if (function == nullptr) {
        if (!raise_init_error(owner_state(owner))) PyErr_SetString(PyExc_SystemError, "a managed entry is not bound");
        return nullptr;
    }
    // An interface whose binding failed later on keeps refusing its earlier entries.
    if (!is_interface_owner(owner) || !owner_state(owner).failed) usable.store(function, std::memory_order_release);
    return function;
}

void* bound_entry(uint16_t owner, uint16_t entry) {
    std::atomic<void*>& usable = usable_entry(owner, entry);
    if (void* function = usable.load(std::memory_order_acquire)) return function;
    return find_bound_entry(owner, entry, usable);
}

// The same, kept by overload row too, so that a call finds it without its owner's members.
std::atomic<void*> usable_overload_entries[generated::kOverloadStorage];

void* bound_entry(const OverloadRow& overload) {
    std::atomic<void*>& usable = usable_overload_entries[&overload - kOverloads];
    if (void* function = usable.load(std::memory_order_acquire)) return function;
    return find_bound_entry(overload.owner, overload.entry, usable);
}

// The bound test of an interface member: the handle, or the NotImplementedError of
// an unbound object (its text depends on whether the object is exactly the owner).
bool bound_handle_or_raise(PyObject* self, uint16_t owner, const char* name, bool is_method, ManagedHandle* handle) {
    if (bound_handle_of_object(self, handle)) return true;
    if (Py_TYPE(self) == interface_type_object(owner_index(owner))) {
        PyErr_SetString(PyExc_NotImplementedError,
                        is_method ? "the method cannot be invoked on an object that is not bound to clr object"
                                  : "the property cannot be get/set on an object that is not bound to clr object");
    } else {
        PyErr_Format(PyExc_NotImplementedError,
                     is_method ? "'%s' abstract method should be implemented in subclasses"
                               : "'%s' abstract property should be implemented in subclasses",
                     name);
    }
    return false;
}

// "", "O&", "O&O&", ... for up to kMaxParameters parameters.
const char* format_of(int count) {
    static const std::string* formats = [] {
        auto* all = new std::string[kMaxParameters + 1];  // lives as long as the process
        for (int n = 1; n <= kMaxParameters; ++n) all[n] = all[n - 1] + "O&";
        return all;
    }();
    return formats[count].c_str();
}

void release_slots(ArgumentSlot* slots, int count) {
    for (int i = 0; i < count; ++i) slots[i].release();
}

// Parses one overload's arguments into the slots as the interpreter's parser does,
// from the tuple and dictionary it takes. False with the parse error pending, every
// view a converter took released.
bool parse(const OverloadRow& overload, PyObject* arguments, PyObject* keywords, ArgumentSlot* slots) {
    const int count = overload.parameter_count;
    for (int i = 0; i < count; ++i) {
        const generated::ParameterRow& parameter = kParameters[overload.parameter_start + i];
        slots[i].prepare(parameter.conversion, parameter.target);
    }
    auto names = const_cast<char**>(&kKeywords[overload.keyword_start]);
    auto c = convert_argument;
    // The format takes as many converter pairs as the overload has parameters; the
    // parser reads no further.
    const int parsed = PyArg_ParseTupleAndKeywords(
        arguments, keywords, format_of(count), names, c, &slots[0], c, &slots[1], c, &slots[2], c, &slots[3], c,
        &slots[4], c, &slots[5], c, &slots[6], c, &slots[7], c, &slots[8], c, &slots[9], c, &slots[10], c, &slots[11],
        c, &slots[12], c, &slots[13], c, &slots[14], c, &slots[15]);
    if (!parsed) release_slots(slots, count);
    return parsed != 0;
}

// False where the converter of the parameter certainly refuses the object, by its
// type alone: an attempt is then passed over without making the converter's error.
bool may_convert(Conversion conversion, PyObject* object) {
    auto integer = [object] { return PyLong_Check(object) && !PyBool_Check(object); };
    switch (conversion) {
        case Conversion::kBool: return PyBool_Check(object);
        case Conversion::kInt8:
        case Conversion::kUInt8:
        case Conversion::kInt16:
        case Conversion::kUInt16:
        case Conversion::kInt32:
        case Conversion::kUInt32:
        case Conversion::kInt64:
        case Conversion::kUInt64: return integer();
        case Conversion::kFloat32:
        case Conversion::kFloat64: return integer() || PyFloat_Check(object);
        case Conversion::kChar: return PyUnicode_Check(object);
        case Conversion::kString: return object == Py_None || PyUnicode_Check(object);
        case Conversion::kBytes:
        case Conversion::kWritableBytes: return object == Py_None || PyObject_CheckBuffer(object);
        case Conversion::kClass:
        case Conversion::kValueType:
        case Conversion::kInterface:
        case Conversion::kStream:
            // Exactly these carry no managed handle; a subclass's instance may, as an attribute.
            return !(PyLong_CheckExact(object) || PyBool_Check(object) || PyUnicode_CheckExact(object) ||
                     PyFloat_CheckExact(object) || PyBytes_CheckExact(object));
        case Conversion::kListOut: return PyList_CheckExact(object);
        default: return true;
    }
}

// What the quiet pass learnt of an attempt that did not fit, so that the texts of a
// failed dispatch are made without asking any converter again: the converter's
// error, or the parameter its converter refuses by type alone, or neither when the
// arguments do not fit the parameter list (the interpreter's parser then says why).
struct Attempt {
    PyObject* type;
    PyObject* value;
    PyObject* traceback;
    int refused;
};

// The attempts of one dispatch; an attempt is set only once it has failed, and the
// dispatch ends at the first that fits, so the failed ones are the first written.
class Attempts {
public:
    explicit Attempts(int count) : count_(count) {}
    Attempts(const Attempts&) = delete;
    Attempts& operator=(const Attempts&) = delete;
    ~Attempts() {
        if (errors_ != 0) release();
        if (items_ != inline_ && items_ != nullptr) delete[] items_;
    }
    // The failure of an attempt whose arguments do not fit its parameter list.
    void misfit(int k) { item(k) = Attempt{nullptr, nullptr, nullptr, -1}; }
    void refused(int k, int parameter) { item(k) = Attempt{nullptr, nullptr, nullptr, parameter}; }
    // Takes the pending error of the attempt's converter.
    void failed(int k) {
        Attempt& attempt = item(k);
        attempt.refused = -1;
        PyErr_Fetch(&attempt.type, &attempt.value, &attempt.traceback);
        ++errors_;
    }
    Attempt& operator[](int k) { return items_[k]; }

private:
    Attempt& item(int k) {
        if (items_ == nullptr) items_ = count_ <= kInline ? inline_ : new Attempt[count_];
        written_ = k + 1;
        return items_[k];
    }
    [[gnu::noinline]] void release() {
        for (int k = 0; k < written_; ++k) {
            Py_XDECREF(items_[k].type);
            Py_XDECREF(items_[k].value);
            Py_XDECREF(items_[k].traceback);
        }
    }

    static constexpr int kInline = 16;
    Attempt* items_ = nullptr;
    int count_;
    int written_ = 0;
    int errors_ = 0;
    Attempt inline_[kInline];
};

PyObject* argument_of(const OverloadRow& overload, const CallArguments& arguments, int i) {
    return i < arguments.count ? arguments.items[i] : arguments.keyword(kKeywords[overload.keyword_start + i]);
}

// How one parameter of an attempt whose arguments fit took its argument.
enum class Converted : uint8_t { kYes, kRefused, kFailed };

// The full conversion: refused without a question where the type alone rules the
// argument out, else the converter's answer (its error pending when it fails).
[[gnu::noinline]] Converted convert_fully(const generated::ParameterRow& parameter, PyObject* object,
                                          ArgumentSlot& slot) {
    slot.prepare(parameter.conversion, parameter.target);
    if (!may_convert(parameter.conversion, object)) return Converted::kRefused;
    return convert_argument(object, &slot) ? Converted::kYes : Converted::kFailed;
}

// The quick read of a number kind into the slot (as its converter would read it);
// false for any other kind, and for what the read leaves to the converter.
inline bool quick_read(generated::Conversion conversion, PyObject* object, ArgumentSlot& slot) {
    const auto kind = static_cast<size_t>(conversion);
    if (kind >= std::size(generated::kQuickReads) || generated::kQuickReads[kind] == nullptr ||
        !generated::kQuickReads[kind](object, &slot.value.word))
        return false;
    slot.conversion = conversion;
    return true;
}

// The commonest arguments are read at once; the rest, and whatever the quick read
// leaves, go the full way.
inline Converted convert_parameter(const generated::ParameterRow& parameter, PyObject* object, ArgumentSlot& slot) {
    if (quick_read(parameter.conversion, object, slot)) return Converted::kYes;
    return convert_fully(parameter, object, slot);
}

// The arguments of an attempt by position and keyword, each parameter found once,
// into found; false when they do not fit its parameter list.
bool gather(const OverloadRow& overload, const CallArguments& arguments, PyObject** found) {
    const int count = overload.parameter_count;
    if (arguments.count > count || arguments.count + arguments.keyword_count() != count) return false;
    for (int i = 0; i < count; ++i) {
        found[i] = argument_of(overload, arguments, i);
        if (found[i] == nullptr) return false;
    }
    return true;
}

// The same parse without its error: false, with nothing pending, when the arguments
// do not fit, and what made it fail kept in the attempt. Every parameter is required,
// so the call fits when its positional arguments and keywords name each parameter
// once and every converter accepts its argument; the converters run in parameter
// order, as the interpreter's parser runs them, and only once the list fits.
[[gnu::always_inline]] inline bool parse_quietly(const OverloadRow& overload, const CallArguments& arguments,
                                                 ArgumentSlot* slots, Attempts& attempts, int k) {
    const int count = overload.parameter_count;
    PyObject* const* given = arguments.items;
    PyObject* gathered[kMaxParameters];
    bool fits = arguments.count == count;
    if (arguments.names != nullptr || arguments.dict != nullptr) {
        fits = gather(overload, arguments, gathered);
        given = gathered;
    }
    if (!fits) {
        attempts.misfit(k);
        return false;
    }
    const generated::ParameterRow* parameters = &kParameters[overload.parameter_start];
    for (int i = 0; i < count; ++i) {
        const Converted converted = convert_parameter(parameters[i], given[i], slots[i]);
        if (converted == Converted::kYes) continue;
        if (converted == Converted::kRefused) attempts.refused(k, i);
        else attempts.failed(k);
        release_slots(slots, i + 1);
        return false;
    }
    return true;
}

// Makes the error of an attempt the quiet pass refused again from what it kept: true
// with the error pending; false where the interpreter's parser is to say it.
bool raise_kept(const OverloadRow& overload, const CallArguments& arguments, Attempt& attempt) {
    if (attempt.type != nullptr) {
        PyErr_Restore(attempt.type, attempt.value, attempt.traceback);
        attempt.type = attempt.value = attempt.traceback = nullptr;
        return true;
    }
    if (attempt.refused < 0) return false;
    // Refused by its type alone: its converter, which asks nothing of such an object, says why.
    const generated::ParameterRow& parameter = kParameters[overload.parameter_start + attempt.refused];
    ArgumentSlot slot;
    slot.prepare(parameter.conversion, parameter.target);
    const bool converted = convert_argument(argument_of(overload, arguments, attempt.refused), &slot) != 0;
    slot.release();
    return !converted;
}

bool has_out_record(ResultKind kind) {
    return kind == ResultKind::kInterface || kind == ResultKind::kIterable || kind == ResultKind::kStream ||
           kind == ResultKind::kCollection;
}

// Releases what a result holds when an error set during the call means it is not used.
void discard_result(ResultKind kind, const Word& result, const ValueRecord& out) {
    if (kind == ResultKind::kWrapper || kind == ResultKind::kSibling) release_handle(result.p);
    if (kind == ResultKind::kObject) Py_XDECREF(static_cast<PyObject*>(result.p));
    if (has_out_record(kind)) release_value_record(out);
}

// The commonest results made at once, the others by make_result.
inline PyObject* made_result(ResultKind kind, int16_t target, const Word& result, const ValueRecord& out,
                             uint16_t owner, uint16_t entry) {
    switch (kind) {
        case ResultKind::kNone: Py_RETURN_NONE;
        case ResultKind::kInt32: return PyLong_FromLong(from_word<int32_t>(result));
        case ResultKind::kBool: return PyBool_FromLong(from_word<int32_t>(result) != 0);
        default: return make_result(kind, target, result, out, owner, entry);
    }
}

// After a call that succeeded: each out-parameter list gets the member of the value
// its entry wrote, in parameter order; a failure leaves the earlier lists filled.
bool store_out_lists(const OverloadRow& overload, const ArgumentSlot* slots) {
    for (int i = 0; i < overload.parameter_count; ++i) {
        if (slots[i].conversion != Conversion::kListOut) continue;
        PyObject* member = enum_from_value(slots[i].target, to_word(slots[i].value.out_list.cell));
        if (member == nullptr || list_out_store(slots[i].value.out_list.list, member) < 0) return false;
    }
    return true;
}

// Calls the entry on its words (the object's handle first for an instance entry, then
// the parameters; n of them) and makes its result. The out record of a result that
// comes in one is added here; the slots, when given, are released after the call.
PyObject* call_entry(const OverloadRow& overload, Word* words, int n, ArgumentSlot* slots) {
    void* entry = bound_entry(overload);
    if (entry == nullptr) {
        if (slots != nullptr) release_slots(slots, overload.parameter_count);
        return nullptr;
    }
    ValueRecord out{protocol::kValueReference, nullptr};
    if (has_out_record(overload.result)) words[n] = to_word(&out);
    Word result{};
    overload.invoke(entry, words, &result);
    if (slots != nullptr) release_slots(slots, overload.parameter_count);
    if (PyErr_Occurred() != nullptr || (overload.has_out_lists && !store_out_lists(overload, slots))) {
        discard_result(overload.result, result, out);
        return nullptr;
    }
    return made_result(overload.result, overload.result_target, result, out, overload.owner, overload.entry);
}

// Calls a parsed overload's entry and makes its result. The slots are released.
PyObject* run_overload(const OverloadRow& overload, ManagedHandle self, ArgumentSlot* slots) {
    Word words[kMaxParameters + 2];
    int n = 0;
    if (overload.instance) words[n++] = to_word(self);
    for (int i = 0; i < overload.parameter_count; ++i) words[n++] = slots[i].passed();
    return call_entry(overload, words, n, slots);
}

// The dispatch once every attempt has failed to parse: each attempt's error is made
// again from what the quiet pass kept, or by the interpreter's parser where the
// arguments did not fit its parameter list; a single overload raises its own error,
// several the list of every failure. (Should an attempt parse this time, it is run,
// as the first attempt that parses always is.)
template <typename Run>
[[gnu::noinline]] auto dispatch_failed(uint32_t start, uint8_t count, const CallArguments& arguments,
                                       Attempts& attempts, Run&& run)
    -> decltype(run(kOverloads[0], static_cast<ArgumentSlot*>(nullptr))) {
    struct Parsed {
        PyObject* tuple = nullptr;
        PyObject* keywords = nullptr;
        ~Parsed() {
            Py_XDECREF(tuple);
            Py_XDECREF(keywords);
        }
    } parsed;
    ArgumentSlot slots[kMaxParameters];
    OverloadFailures failures;
    for (int k = 0; k < count; ++k) {
        const OverloadRow& overload = kOverloads[kDispatch[start + k]];
        if (!raise_kept(overload, arguments, attempts[k])) {
            if (parsed.tuple == nullptr && !arguments.as_tuple_and_dict(&parsed.tuple, &parsed.keywords)) return {};
            if (parse(overload, parsed.tuple, parsed.keywords, slots)) return run(overload, slots);
        }
        if (count == 1) return {};
        failures.take();
    }
    failures.raise();
    return {};
}

// The first overload whose arguments parse is run, whatever its call then does.
template <typename Run>
auto dispatch(uint32_t start, uint8_t count, const CallArguments& arguments, Run&& run)
    -> decltype(run(kOverloads[0], static_cast<ArgumentSlot*>(nullptr))) {
    ArgumentSlot slots[kMaxParameters];
    Attempts attempts(count);
    for (int k = 0; k < count; ++k) {
        const OverloadRow& overload = kOverloads[kDispatch[start + k]];
        if (parse_quietly(overload, arguments, slots, attempts, k)) return run(overload, slots);
    }
    return dispatch_failed(start, count, arguments, attempts, run);
}

// Every attempt in order, with the texts of a failed dispatch (out of the quick lane's way).
[[gnu::noinline]] PyObject* dispatch_fully(const MethodRow& method, ManagedHandle self, const CallArguments& arguments) {
    auto run = [&](const OverloadRow& overload, ArgumentSlot* slots) { return run_overload(overload, self, slots); };
    return dispatch(method.dispatch_start, method.dispatch_count, arguments, run);
}

// A positional call whose first attempt of its count takes only numbers: when the
// quick reads take every argument, the entry is called at once. Otherwise the full
// dispatch runs from the first attempt: the attempts passed over here did not fit by
// count, and the reads asked nothing and hold nothing.
PyObject* dispatch_method(const MethodRow& method, ManagedHandle self, const CallArguments& arguments) {
    if (arguments.names == nullptr && arguments.dict == nullptr) {
        for (int k = 0; k < method.dispatch_count; ++k) {
            const OverloadRow& overload = kOverloads[kDispatch[method.dispatch_start + k]];
            if (overload.parameter_count != arguments.count) continue;
            if (overload.number_reader < 0) break;
            Word words[kMaxParameters + 2];
            words[0] = to_word(self);
            const int first = overload.instance ? 1 : 0;
            if (!generated::kNumberReaders[overload.number_reader](arguments.items, words + first)) break;
            return call_entry(overload, words, first + overload.parameter_count, nullptr);
        }
    }
    return dispatch_fully(method, self, arguments);
}

PyObject* long_result(generated::ResultKind kind, const Word& result) {
    switch (kind) {
        case ResultKind::kInt8: return PyLong_FromLong(from_word<int8_t>(result));
        case ResultKind::kUInt8: return PyLong_FromUnsignedLong(from_word<uint8_t>(result));
        case ResultKind::kInt16: return PyLong_FromLong(from_word<int16_t>(result));
        case ResultKind::kUInt16: return PyLong_FromUnsignedLong(from_word<uint16_t>(result));
        case ResultKind::kInt32: return PyLong_FromLong(from_word<int32_t>(result));
        case ResultKind::kUInt32: return PyLong_FromUnsignedLong(from_word<uint32_t>(result));
        case ResultKind::kInt64: return PyLong_FromLongLong(from_word<int64_t>(result));
        default: return PyLong_FromUnsignedLongLong(from_word<uint64_t>(result));
    }
}

}  // namespace

// ---- argument slots ----

void ArgumentSlot::prepare(Conversion kind, int16_t type) {
    conversion = kind;
    target = type;
    value.word = Word{};
    switch (kind) {
        case Conversion::kString: value.string = protocol::StringView{-1, 0, nullptr}; break;
        case Conversion::kBytes:
        case Conversion::kWritableBytes:
            view = Py_buffer{};
            value.buffer = protocol::BufferArgument{0, &view, nullptr, 0};
            break;
        case Conversion::kStream:
        case Conversion::kList:
        case Conversion::kValueType:
        case Conversion::kInterface:
        case Conversion::kArray: value.record = ValueRecord{protocol::kValueReference, nullptr}; break;
        case Conversion::kListOut: value.out_list = {nullptr, 0}; break;
        default: break;
    }
}

void ArgumentSlot::release() {
    if ((conversion == Conversion::kBytes || conversion == Conversion::kWritableBytes) && value.buffer.held) {
        PyBuffer_Release(&view);
        value.buffer.held = 0;
    }
}

Word ArgumentSlot::passed() const {
    switch (conversion) {
        case Conversion::kBool:
        case Conversion::kInt32:
        case Conversion::kSiblingEnum: return to_word(value.i32);
        case Conversion::kString: return to_word(&value.string);
        case Conversion::kBytes:
        case Conversion::kWritableBytes: return to_word(&value.buffer);
        case Conversion::kGuid: return to_word(&value.guid);
        case Conversion::kVariant: return to_word(&value.variant);
        case Conversion::kClass: return to_word(value.handle);
        case Conversion::kStream:
        case Conversion::kList:
        case Conversion::kValueType:
        case Conversion::kInterface:
        case Conversion::kArray: return to_word(&value.record);
        case Conversion::kListOut: return to_word(&value.out_list.cell);
        default: return value.word;  // numbers and enumeration values were stored as their word
    }
}

namespace {

int convert_slot(PyObject* object, ArgumentSlot* slot) {
    auto& v = slot->value;
    switch (slot->conversion) {
        case Conversion::kBool: return bool_from_python(object, &v.i32);
        case Conversion::kInt32: return int32_from_python(object, &v.i32);
        case Conversion::kString: return string_from_python(object, &v.string);
        case Conversion::kBytes: return bytes_from_python(object, &v.buffer);
        case Conversion::kWritableBytes: return writable_bytes_from_python(object, &v.buffer);
        case Conversion::kGuid: return guid_from_python(object, &v.guid);
        case Conversion::kVariant: return variant_from_python(object, &v.variant);
        case Conversion::kStream: return kFrameExtensions.stream_from_python(object, &v.record);
        case Conversion::kList: return kFrameExtensions.list_from_python(object, &v.record);
        case Conversion::kClass: return class_from_python(slot->target, object, &v.handle);
        case Conversion::kValueType: return value_type_from_python(slot->target, object, &v.record);
        case Conversion::kInterface: return interface_from_python(slot->target, object, &v.record);
        case Conversion::kArray: return kFrameExtensions.array_from_python(slot->target, object, &v.record);
        case Conversion::kEnum: return enum_from_python(slot->target, object, &v.word);
        case Conversion::kListOut: return list_out_from_python(object, &v.out_list.list);
        case Conversion::kSiblingEnum: return pycanvas_GraphicsUnit_from_python(object, &v.i32);
        default: break;
    }
    // The numbers: converted in their own width, kept as the word the entry receives.
    auto number = [&](auto converter, auto typed) {
        if (!converter(object, &typed)) return 0;
        v.word = to_word(typed);
        return 1;
    };
    switch (slot->conversion) {
        case Conversion::kInt8: return number(int8_from_python, int8_t{});
        case Conversion::kUInt8: return number(uint8_from_python, uint8_t{});
        case Conversion::kInt16: return number(int16_from_python, int16_t{});
        case Conversion::kUInt16: return number(uint16_from_python, uint16_t{});
        case Conversion::kUInt32: return number(uint32_from_python, uint32_t{});
        case Conversion::kInt64: return number(int64_from_python, int64_t{});
        case Conversion::kUInt64: return number(uint64_from_python, uint64_t{});
        case Conversion::kFloat32: return number(float32_from_python, float{});
        case Conversion::kFloat64: return number(float64_from_python, double{});
        case Conversion::kChar: return number(char_from_python, uint16_t{});
        case Conversion::kDateTime: return number(datetime_from_python, int64_t{});
        case Conversion::kTimeSpan: return number(timespan_from_python, int64_t{});
        default: PyErr_SetString(PyExc_SystemError, "no converter for this argument kind"); return 0;
    }
}

}  // namespace

// Called by the interpreter's parser too: no C++ exception may leave it.
int convert_argument(PyObject* object, void* out) {
    return guard(0, [&] { return convert_slot(object, static_cast<ArgumentSlot*>(out)); });
}

// ---- typed converters ----

int class_from_python(int static_index, PyObject* object, ManagedHandle* handle) {
    if (object == Py_None) {
        *handle = nullptr;
        return 1;
    }
    if (PyObject_TypeCheck(object, static_type_object(static_index))) {
        *handle = handle_field(object);
        return 1;
    }
    const generated::StaticTypeRow& row = generated::kStaticTypes[static_index];
    ManagedHandle found = nullptr;
    if (reference_handle_of_object(object, &found)) {
        if (static_type_failed(static_index)) return 0;
        const auto is_assignable = static_type_binding(static_index).entry<protocol::IsAssignableHandleEntry>(
            generated::value_protocol_entry(row, generated::kValueIsAssignable));
        if (is_assignable(found) != 0) {
            *handle = found;
            return 1;
        }
    }
    PyErr_Format(PyExc_TypeError, "can't build %s value from '%s'", row.name, Py_TYPE(object)->tp_name);
    return 0;
}

int value_type_from_python(int static_index, PyObject* object, ValueRecord* record) {
    PyTypeObject* type = static_type_object(static_index);
    if (Py_TYPE(object) == type) {
        *record = ValueRecord{protocol::kValueValueType, handle_field(object)};
        return 1;
    }
    const generated::StaticTypeRow& row = generated::kStaticTypes[static_index];
    ValueRecord found{protocol::kValueReference, nullptr};
    if (handle_of_object(object, &found)) {
        if (static_type_failed(static_index)) return 0;
        const auto is_assignable = static_type_binding(static_index).entry<protocol::IsAssignableRecordEntry>(
            generated::value_protocol_entry(row, generated::kValueIsAssignable));
        if (is_assignable(&found) != 0) {
            *record = found;
            return 1;
        }
    }
    PyErr_Format(PyExc_TypeError, "can't build %s value from '%s'", row.name, Py_TYPE(object)->tp_name);
    return 0;
}

// ---- results ----

PyObject* wrap_static(int static_index, ManagedHandle handle) {
    return wrap_handle(handle, static_type_object(static_index));
}

// The drawing package's type is imported at each call; the handle is released when
// that fails.
PyObject* wrap_sibling_result(int16_t target, ManagedHandle handle) {
    static PyObject* (*const makers[])(ManagedHandle) = {
        wrap_pycanvas_Color,       wrap_pycanvas_PointF,      wrap_pycanvas_Rectangle,   wrap_pycanvas_RectangleF,
        wrap_pycanvas_Bitmap,      wrap_pycanvas_Image,       wrap_pycanvas_Brush,       wrap_pycanvas_Font,
        wrap_pycanvas_Pen,         wrap_pycanvas_StringFormat, wrap_drawing2d_ColorBlend, wrap_imaging_ColorMap,
        wrap_imaging_ColorMatrix,  wrap_imaging_ImageAttributes, wrap_drawing2d_GraphicsPath,
        wrap_drawing2d_Matrix,     wrap_pycanvas_Region};
    if (target < 0 || static_cast<size_t>(target) >= std::size(makers)) {
        release_handle(handle);
        PyErr_SetString(PyExc_SystemError, "no maker for this drawing-package result");
        return nullptr;
    }
    return makers[target](handle);
}

// A null managed string comes as None through the string builder, so a null here
// is an answer that never came.
PyObject* finished_object(void* made, uint16_t owner, uint16_t entry) {
    if (made != nullptr) return static_cast<PyObject*>(made);
    if (PyErr_Occurred() == nullptr) {
        const bool interface = is_interface_owner(owner);
        const generated::TypeMembers& members = interface ? generated::kInterfaces[owner_index(owner)].members
                                                          : generated::kStaticTypes[owner].members;
        PyErr_Format(PyExc_RuntimeError, "%s.%s gave no object",
                     interface ? generated::kInterfaces[owner_index(owner)].name : generated::kStaticTypes[owner].name,
                     generated::kBindingNames[members.binding_start + entry]);
    }
    return nullptr;
}

PyObject* make_result(ResultKind kind, int16_t target, const Word& result, const ValueRecord& out, uint16_t owner,
                      uint16_t entry) {
    switch (kind) {
        case ResultKind::kNone: Py_RETURN_NONE;
        case ResultKind::kBool: return PyBool_FromLong(from_word<int32_t>(result) != 0);
        case ResultKind::kFloat32: return PyFloat_FromDouble(from_word<float>(result));
        case ResultKind::kFloat64: return PyFloat_FromDouble(from_word<double>(result));
        case ResultKind::kObject: return finished_object(result.p, owner, entry);
        case ResultKind::kWrapper: return wrap_static(target, result.p);
        case ResultKind::kSibling: return wrap_sibling_result(target, result.p);
        case ResultKind::kSiblingEnum: return pycanvas_RotateFlipType_enum_from_int(from_word<int32_t>(result));
        case ResultKind::kInterface: return value_record_to_interface(out, interface_type_object(target));
        case ResultKind::kIterable: return value_record_to_wrapper(out, static_type_object(target));
        case ResultKind::kStream: return kFrameExtensions.stream_to_python(out);
        case ResultKind::kCollection: return kFrameExtensions.collection_to_python(out);
        case ResultKind::kEnum: return enum_from_value(target, result);
        default: return long_result(kind, result);
    }
}

// ---- properties and static members ----

namespace {

// A property's or static member's getter, given the object's handle first (none for a
// static member).
PyObject* call_getter(const PropertyRow& row, const ManagedHandle* self) {
    void* entry = bound_entry(row.owner, row.getter);
    if (entry == nullptr) return nullptr;
    ValueRecord out{protocol::kValueReference, nullptr};
    Word words[2];
    int n = 0;
    if (self != nullptr) words[n++] = to_word(*self);
    words[n] = to_word(&out);
    Word result{};
    row.get(entry, words, &result);
    if (PyErr_Occurred() != nullptr) {
        discard_result(row.result, result, out);
        return nullptr;
    }
    return made_result(row.result, row.result_target, result, out, row.owner, row.getter);
}

// Converts the written value and calls the setter: 0, or -1 with the error pending.
int call_setter(const PropertyRow& row, const ManagedHandle* self, PyObject* value) {
    ArgumentSlot slot;
    if (!quick_read(row.conversion, value, slot)) {
        slot.prepare(row.conversion, row.target);
        if (!convert_argument(value, &slot)) {
            slot.release();
            return -1;
        }
    }
    void* entry = bound_entry(row.owner, static_cast<uint16_t>(row.setter));
    if (entry == nullptr) {
        slot.release();
        return -1;
    }
    Word words[2];
    int n = 0;
    if (self != nullptr) words[n++] = to_word(*self);
    words[n] = slot.passed();
    row.set(entry, words, nullptr);
    slot.release();
    return PyErr_Occurred() != nullptr ? -1 : 0;
}

}  // namespace

// ---- members ----

namespace {

PyObject* run_method(const MethodObject& object, const MethodRow& method, PyObject* self,
                     const CallArguments& arguments);

}  // namespace

// Rows of numbers, strings and enumerations read no holder: they open no holder scope.
PyObject* call_method(const MethodObject& object, PyObject* self, const CallArguments& arguments) {
    const MethodRow& method = kMethods[object.index];
    if ((method.flags & generated::kReadsNoHolder) && !is_interface_owner(method.owner))
        return run_method(object, method, self, arguments);
    HeldHolders held;
    return run_method(object, method, self, arguments);
}

namespace {

PyObject* run_method(const MethodObject& object, const MethodRow& method, PyObject* self,
                     const CallArguments& arguments) {
    if (method.flags & generated::kStaticSetter) {
        PyObject* value = nullptr;
        if (!takes_one_argument(object, arguments, &value)) return nullptr;
        return set_static_member(method.static_member, value);
    }
    ManagedHandle handle = nullptr;
    if (is_interface_owner(method.owner)) {
        if (!bound_handle_or_raise(self, method.owner, method.name, true, &handle)) return nullptr;
    } else if (method.flags & generated::kStaticMethod) {
        if (static_type_failed(method.owner)) return nullptr;
    } else {
        handle = handle_field(self);
    }
    if (method.flags & generated::kNoArguments) {
        if (!takes_no_arguments(object, arguments)) return nullptr;
        ArgumentSlot* none = nullptr;
        return run_overload(kOverloads[kDispatch[method.dispatch_start]], handle, none);
    }
    return dispatch_method(method, handle, arguments);
}

}  // namespace

PyObject* call_method_row(int method_index, PyObject* self, const CallArguments& arguments) {
    HeldHolders held;
    const MethodRow& method = kMethods[method_index];
    ManagedHandle handle = nullptr;
    if (method.flags & generated::kStaticMethod) {
        if (static_type_failed(method.owner)) return nullptr;
    } else {
        handle = handle_field(self);
    }
    return dispatch_method(method, handle, arguments);
}

int construct(int static_index, PyObject* self, PyObject* arguments, PyObject* keywords) {
    HeldHolders held;
    const generated::TypeMembers& members = generated::kStaticTypes[static_index].members;
    if (keywords != nullptr && PyDict_Size(keywords) == 0) keywords = nullptr;
    const CallArguments call{&PyTuple_GET_ITEM(arguments, 0), PyTuple_GET_SIZE(arguments), nullptr, keywords};
    const int status = dispatch(
        static_cast<uint32_t>(members.constructor_start), members.constructor_count, call,
        [&](const OverloadRow& overload, ArgumentSlot* slots) -> int {
            void* entry = bound_entry(overload);
            if (entry == nullptr) {
                release_slots(slots, overload.parameter_count);
                return -1;
            }
            Word words[kMaxParameters];
            for (int i = 0; i < overload.parameter_count; ++i) words[i] = slots[i].passed();
            Word made{};
            overload.invoke(entry, words, &made);
            release_slots(slots, overload.parameter_count);
            if (PyErr_Occurred() != nullptr) {
                release_handle(made.p);
                return -1;
            }
            // A second __init__ replaces the handle: the first is released only now
            // that the new object exists.
            ManagedHandle previous = handle_field(self);
            handle_field(self) = made.p;
            release_handle(previous);
            return 1;
        });
    return status == 1 ? 0 : -1;
}

namespace {

[[gnu::noinline]] PyObject* read_bound_property(PyObject* self, const PropertyRow& property) {
    HeldHolders held;
    ManagedHandle handle = nullptr;
    if (!bound_handle_or_raise(self, property.owner, property.name, false, &handle)) return nullptr;
    return call_getter(property, &handle);
}

int write_property(PyObject* self, PyObject* value, const PropertyRow& property);

}  // namespace

PyObject* get_property(PyObject* self, void* row) {
    const PropertyRow& property = *static_cast<const PropertyRow*>(row);
    if (is_interface_owner(property.owner)) return read_bound_property(self, property);
    ManagedHandle handle = handle_field(self);
    return call_getter(property, &handle);
}

int set_property(PyObject* self, PyObject* value, void* row) {
    const PropertyRow& property = *static_cast<const PropertyRow*>(row);
    if (value == nullptr) {
        PyErr_Format(PyExc_AttributeError, "'%.100s' object does not support deletion of '%s' property",
                     Py_TYPE(self)->tp_name, property.name);
        return -1;
    }
    HeldHolders held;
    return write_property(self, value, property);
}

namespace {

int write_property(PyObject* self, PyObject* value, const PropertyRow& property) {
    ManagedHandle handle = nullptr;
    if (!is_interface_owner(property.owner)) {
        handle = handle_field(self);
    } else if (!bound_handle_or_raise(self, property.owner, property.name, false, &handle)) {
        return -1;
    }
    return call_setter(property, &handle, value);
}

}  // namespace

PyObject* get_static_member(PyObject*, void* row) {
    const PropertyRow& member = *static_cast<const PropertyRow*>(row);
    if (raise_init_error(owner_state(member.owner))) return nullptr;
    return call_getter(member, nullptr);
}

PyObject* set_static_member(int static_member_index, PyObject* value) {
    const PropertyRow& member = kStaticMembers[static_member_index];
    HeldHolders held;
    if (raise_init_error(owner_state(member.owner))) return nullptr;
    if (call_setter(member, nullptr, value) < 0) return nullptr;
    Py_RETURN_NONE;
}

}  // namespace tlx
