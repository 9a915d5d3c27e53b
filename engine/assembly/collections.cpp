// The list protocol of the collection services over the engine's collections (a test
// fixture, made by a test control, and the sequences the enumerable service walks):
// fixed arrays, growable lists and read-only collections of stored values. The
// untyped services (SiApiArray, SiApiArrayList, SiApiCntCollection, SiApiCntList)
// take and give variants and Python objects; the typed list SiApiList_EDC0CD97 takes
// and gives handles, through the implementations of its described entries. Statuses:
// 0 done, 1 empty (Pop), 2 index out of range. While instrumented the untyped entries
// log their calls in the entry-call log, and a collection answers the controls a
// test set on it (a managed exception or a number for an entry, a missing element).
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "entry_controls.h"
#include "python_tables.h"

// C linkage keeps the names unmangled and default visibility exports them, so a test can look the
// functions up by name.
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace tlx::engine {
namespace {

using protocol::ValueRecord;
using protocol::VariantRecord;

// Adds a mode and the test's controls to a plain sequence. The services also accept sequences of
// other classes, which have neither and so are never refused a write or growth.
class CollectionObject : public SequenceObject {
public:
    // The order is part of the test interface: tlx_engine_test_new_collection casts its mode
    // number 0, 1 or 2 straight to this type.
    enum Mode : int { kFixed, kGrowable, kReadOnly };

    CollectionObject(std::vector<StoredValue> values, Mode how)
        : SequenceObject(std::move(values), kEnumerator), mode(how) {}

    const Mode mode;
    // The keys are entry names exactly as the services pass them to serve, so a fault for
    // SqSetItemNoChek does not touch SqSetItemNoCheck.
    std::map<std::string, ManagedException> faults;
    // Numbers returned in place of running the entry. A fault under the same name wins over an
    // answer.
    std::map<std::string, int64_t> answers;
    // Read in the no-check paths without asking instrumented(), unlike faults and answers.
    std::set<int64_t> missing;  // indices the no-check read gives no element for
};

// Throws when the object behind the handle is no sequence, so it has to run inside guarded. With
// "test" and "size" the message ends in "test.size". The returned shared pointer keeps the
// sequence alive while the entry works on it.
std::shared_ptr<SequenceObject> sequence_of(ManagedHandle handle, const char* service, const char* entry) {
    auto sequence = std::dynamic_pointer_cast<SequenceObject>(handles().get(handle));
    if (sequence == nullptr)
        throw ManagedException{"System.NotImplementedException",
                               std::string("The method or operation is not implemented: ") + service + "." + entry};
    return sequence;
}

// Null for a sequence that is not a CollectionObject; callers take that as having no mode and no
// controls.
CollectionObject* controlled(SequenceObject& sequence) { return dynamic_cast<CollectionObject*>(&sequence); }

// For changes of length: both fixed and read-only collections refuse, each with its own message.
void refuse_growth(SequenceObject& sequence) {
    const CollectionObject* collection = controlled(sequence);
    if (collection == nullptr || collection->mode == CollectionObject::kGrowable) return;
    throw ManagedException{"System.NotSupportedException", collection->mode == CollectionObject::kFixed
                                                               ? "Collection was of a fixed size."
                                                               : "Collection is read-only."};
}

// For changes that keep the length: a fixed array allows them and only a read-only collection
// refuses.
void refuse_writes(SequenceObject& sequence) {
    const CollectionObject* collection = controlled(sequence);
    if (collection != nullptr && collection->mode == CollectionObject::kReadOnly)
        throw ManagedException{"System.NotSupportedException", "Collection is read-only."};
}

// ---- values ----

// The variant kind of a Python value is kept with it (in number), for equality and order.
StoredValue python_value(protocol::PyRef object, int32_t variant_kind) {
    // This value holds the pointer without having taken a reference, which is why it is never
    // returned itself.
    StoredValue borrowed;
    borrowed.kind = StoredValue::kPython;
    borrowed.python = object;
    borrowed.number = variant_kind;
    StoredValue stored = borrowed;  // the copy takes its reference
    // Cleared so that the destructor of borrowed does not drop a reference it never took.
    borrowed.python = nullptr;
    return stored;
}

// Managed kinds are resolved to the object behind the handle, so the stored item no longer depends
// on the caller's handle. A null one leaves the value empty. Other kinds keep the Python object
// together with its kind.
StoredValue from_variant(const VariantRecord* record) {
    StoredValue stored;
    if (record->kind == protocol::kVariantReference || record->kind == protocol::kVariantValueType) {
        if (record->value != nullptr) {
            stored.kind = StoredValue::kObject;
            stored.object = handles().get(record->value);
        }
        return stored;
    }
    return python_value(record->value, record->kind);
}

// The typed list's counterpart of from_variant: a null handle becomes an empty value, which
// to_handle gives back as null.
StoredValue from_handle(ManagedHandle handle) {
    StoredValue stored;
    if (handle != nullptr) {
        stored.kind = StoredValue::kObject;
        stored.object = handles().get(handle);
    }
    return stored;
}

// What the untyped services hand out: the Python object itself, None, or a reflection
// object over a managed one.
protocol::PyRef to_python(const StoredValue& value) {
    // The result is a new reference in each branch. The extra count taken here belongs to the
    // caller, while the stored item keeps its own.
    if (value.kind == StoredValue::kPython) {
        python_objects().incref_object(value.python);
        return value.python;
    }
    // The managed object is registered in the handle table and that handle goes to the builder, so
    // Python gets a handle apart from the one the item came in with.
    if (value.kind == StoredValue::kObject && value.object != nullptr)
        return python_tables().value_builders->build_pymirror_Object(handles().add(value.object));
    // Reached for an empty value, so a null that was stored reads back as None.
    return python_objects().get_none();
}

// Null covers an empty value and also a Python object, which has no handle to give.
ManagedHandle to_handle(const StoredValue& value) {
    return value.kind == StoredValue::kObject && value.object != nullptr ? handles().add(value.object) : nullptr;
}

// Numbers and texts compare by value, other Python objects by identity, managed
// objects by their equality.
struct Key {
    // The default of 3 also serves managed objects and values whose reader fails. The numbers
    // double as the sort order in before, so changing them reorders mixed lists.
    int category = 3;  // 0 number, 1 text, 2 none, 3 any other
    double number = 0;
    std::string text;
};

// The kind saved by python_value chooses the reader. A failed read is no error here; it leaves the
// value in category 3, to be compared by identity.
Key key_of(const StoredValue& value) {
    Key key;
    if (value.kind == StoredValue::kNone) {
        key.category = 2;
    } else if (value.kind == StoredValue::kPython) {
        const protocol::ValueReaderTable& readers = *python_tables().value_readers;
        if (value.number == protocol::kVariantInteger) {
            int64_t integer = 0;
            // Both 1 and 2 count as a successful read, and integer is filled again by the second
            // call when the first did not give 1.
            if (readers.read_variant_int(value.python, &integer) == 1 || readers.read_variant_int(value.python,
                                                                                                   &integer) == 2) {
                key.category = 0;
                // Integers and floats share one category and one double, so 1 and 1.0 compare
                // equal.
                key.number = static_cast<double>(integer);
            }
        } else if (value.number == protocol::kVariantFloat) {
            key.category = readers.read_variant_float(value.python, &key.number) != 0 ? 0 : 3;
        } else if (value.number == protocol::kVariantStr) {
            protocol::StringView view{};
            if (readers.string_view_of(value.python, &view) != 0) {
                key.category = 1;
                // The text is copied into the key, so the key does not depend on the str's
                // storage.
                key.text = text_of(view);
            }
        }
    }
    return key;
}

// A managed object and a Python value are never equal, as their kinds differ. Integer and float
// values both have the Python kind and go on to the key comparison.
bool equal(const StoredValue& a, const StoredValue& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == StoredValue::kNone) return true;
    if (a.kind == StoredValue::kObject) return a.object == b.object || a.object->equals(*b.object);
    // Identity is settled before any key is built, and it is the only way for two Python values of
    // category 3 to be equal.
    if (a.python == b.python) return true;
    const Key x = key_of(a), y = key_of(b);
    // Above category 1 there is no value to compare, and different objects were already told apart
    // by identity.
    if (x.category != y.category || x.category > 1) return false;
    return x.category == 0 ? x.number == y.number : x.text == y.text;
}

// Numbers come before texts, texts before empty values, and everything else last, so "b", 2, "a",
// 1 sorts to 1, 2, "a", "b". Within the last two categories neither item comes first, and a stable
// sort leaves them in their old order.
bool before(const StoredValue& a, const StoredValue& b) {
    const Key x = key_of(a), y = key_of(b);
    if (x.category != y.category) return x.category < y.category;
    if (x.category == 0) return x.number < y.number;
    if (x.category == 1) return x.text < y.text;
    return false;
}

// ---- the log ----

std::string handle_text(const void* pointer) { return std::to_string(reinterpret_cast<uintptr_t>(pointer)); }

// Collects the arguments of one call as comma-separated JSON values. A handle of 16 followed by
// the number 3 gives {"handle": 16}, 3, with pointers written in decimal.
struct Line {
    std::string text;
    void handle(ManagedHandle value) { add("{\"handle\": " + handle_text(value) + "}"); }
    void number(int64_t value) { add(std::to_string(value)); }
    void variant(const VariantRecord* record) {
        add("{\"variant\": " + std::to_string(record->kind) + ", \"value\": " + handle_text(record->value) + "}");
    }
    void record(const ValueRecord* record) {
        add("{\"kind\": " + std::to_string(record->kind) + ", \"value\": " + handle_text(record->value) + "}");
    }
    // The separator depends on text being empty, so items must be added in argument order and none
    // may be an empty string.
    void add(const std::string& item) { text += (text.empty() ? "" : ", ") + item; }
};

void log_call(const char* service, const char* entry, const Line& arguments) {
    log_service_call(service, entry, arguments.text);
}

// Runs an entry on the sequence behind the handle: the test's controls first, then the
// body; a managed failure is reported and gives the fallback.
template <typename R, typename Body>
R serve(const char* service, const char* entry, ManagedHandle handle, R fallback, Body&& body) {
    // The handle lookup is inside the guard too, so a handle to something that is no sequence ends
    // in the fallback like any other managed failure.
    return guarded<R>(fallback, [&]() -> R {
        const auto sequence = sequence_of(handle, service, entry);
        // Outside instrumentation the faults and answers stay set on the collection but have no
        // effect.
        if (instrumented()) {
            if (CollectionObject* collection = controlled(*sequence)) {
                auto fault = collection->faults.find(entry);
                if (fault != collection->faults.end()) throw fault->second;
                auto answer = collection->answers.find(entry);
                if (answer != collection->answers.end()) {
                    // The choice must be made at compile time, because a number cannot be
                    // static_cast to a pointer type and the other branch would not compile for a
                    // read.
                    if constexpr (std::is_pointer_v<R>) {
                        return nullptr;  // an answer to a read: no element
                    } else {
                        // The body is skipped, so nothing changes and no result slot is written.
                        // An answer of 2 for SqGetItem looks just like an index out of range.
                        return static_cast<R>(answer->second);
                    }
                }
            }
        }
        return body(*sequence);
    });
}

template <typename Body>
void serve_void(const char* service, const char* entry, ManagedHandle handle, Body&& body) {
    // The int is only there to give serve a result type. An answer set on a void entry therefore
    // skips the body, and its number is dropped.
    serve<int>(service, entry, handle, 0, [&](SequenceObject& sequence) {
        body(sequence);
        return 0;
    });
}

bool in_range(const SequenceObject& sequence, int64_t index) {
    // The sign is tested first, because -1 converted to size_t would become a huge number.
    return index >= 0 && static_cast<size_t>(index) < sequence.items.size();
}

// Treats an index as a Python slice bound. For size 5, -2 becomes 3, -9 becomes -4 and then 0, and
// 8 becomes 5. The result may equal the size, so it is a position and not necessarily an item.
int64_t clamped(int64_t index, int64_t size) {
    if (index < 0) index += size;
    return std::clamp<int64_t>(index, 0, size);
}

// ---- the protocol over stored values, shared by every service ----

struct Operations {
    static int32_t length(SequenceObject& s) { return static_cast<int32_t>(s.items.size()); }
    // Negative indices are not counted from the end here; they give status 2 like those past the
    // end, and out is left alone.
    static int32_t get(SequenceObject& s, int32_t index, StoredValue* out) {
        if (!in_range(s, index)) return 2;
        *out = s.items[static_cast<size_t>(index)];
        return 0;
    }
    // Has no status to return, so a bad index raises. An index marked missing gives an empty value
    // even when it lies outside the list, as it is tested first.
    static StoredValue get_no_check(SequenceObject& s, int32_t index) {
        const CollectionObject* c = controlled(s);
        if (c != nullptr && c->missing.count(index) != 0) return StoredValue{};
        if (!in_range(s, index))
            throw ManagedException{"System.ArgumentOutOfRangeException", "Index was out of range."};
        return s.items[static_cast<size_t>(index)];
    }
    // The mode is checked before the index, so a read-only collection raises even for an index
    // that would give status 2.
    static int32_t set(SequenceObject& s, int32_t index, const StoredValue& value) {
        refuse_writes(s);
        if (!in_range(s, index)) return 2;
        s.items[static_cast<size_t>(index)] = value;
        return 0;
    }
    // Same order of checks as set, but with no status to return a bad index becomes an exception.
    static void set_no_check(SequenceObject& s, int32_t index, const StoredValue& value) {
        refuse_writes(s);
        if (!in_range(s, index))
            throw ManagedException{"System.ArgumentOutOfRangeException", "Index was out of range."};
        s.items[static_cast<size_t>(index)] = value;
    }
    // Fixed and read-only collections raise whatever the index is; status 2 comes only from one
    // that may shrink.
    static int32_t remove_at(SequenceObject& s, int32_t index) {
        refuse_growth(s);
        if (!in_range(s, index)) return 2;
        s.items.erase(s.items.begin() + index);
        return 0;
    }
    static void add(SequenceObject& s, const StoredValue& value) {
        refuse_growth(s);
        s.items.push_back(value);
    }
    static void insert(SequenceObject& s, int32_t index, const StoredValue& value) {
        refuse_growth(s);
        // The position is clamped, so this never fails on range. With 3 items, index -1 inserts
        // before the last one and index 10 appends.
        s.items.insert(s.items.begin() + clamped(index, static_cast<int64_t>(s.items.size())), value);
    }
    // Removes the first equal item only and answers 1, or 0 when there is none. The mode is
    // checked first, so a fixed collection raises even for a value it does not hold.
    static int32_t remove(SequenceObject& s, const StoredValue& value) {
        refuse_growth(s);
        for (auto item = s.items.begin(); item != s.items.end(); ++item) {
            if (equal(*item, value)) {
                s.items.erase(item);
                // Leaves at once, since the erase has invalidated the iterator.
                return 1;
            }
        }
        return 0;
    }
    // The mode check comes before the empty check, so an empty fixed array raises and does not
    // answer 1.
    static int32_t pop(SequenceObject& s, int32_t given, int32_t index, StoredValue* out) {
        refuse_growth(s);
        const int64_t size = static_cast<int64_t>(s.items.size());
        if (size == 0) return 1;
        // When given is 0 the index is ignored and the last item is taken. With 4 items, index -1
        // becomes 3, while -5 becomes -1 and gives status 2.
        int64_t at = given == 0 ? size - 1 : index;
        if (at < 0) at += size;
        if (!in_range(s, at)) return 2;
        *out = s.items[static_cast<size_t>(at)];
        // The item was copied to out just above; erasing first would leave nothing to copy.
        s.items.erase(s.items.begin() + at);
        return 0;
    }
    static void clear(SequenceObject& s) {
        refuse_growth(s);
        s.items.clear();
    }
    static int32_t contains(SequenceObject& s, const StoredValue& value) {
        return std::any_of(s.items.begin(), s.items.end(), [&](const StoredValue& item) { return equal(item, value); })
                   ? 1
                   : 0;
    }
    static int32_t count_of(SequenceObject& s, const StoredValue& value) {
        return static_cast<int32_t>(
            std::count_if(s.items.begin(), s.items.end(), [&](const StoredValue& item) { return equal(item, value); }));
    }
    // The bounds work like slice bounds and each counts only when its flag is set. With 4 items,
    // start -3 and stop -1 search indices 1 and 2. The result counts from the beginning of the
    // list, not from start, and an empty range gives -1.
    static int32_t index_by(SequenceObject& s, int32_t has_start, int32_t start, int32_t has_stop, int32_t stop,
                            const StoredValue& value) {
        const int64_t size = static_cast<int64_t>(s.items.size());
        const int64_t from = has_start ? clamped(start, size) : 0;
        const int64_t to = has_stop ? clamped(stop, size) : size;
        for (int64_t i = from; i < to; ++i)
            if (equal(s.items[static_cast<size_t>(i)], value)) return static_cast<int32_t>(i);
        return -1;
    }
    // Another managed collection is taken in one go; anything else is left to the caller.
    static int32_t inplace_concat(SequenceObject& s, const ValueRecord* source) {
        const bool handle = source->kind == protocol::kValueReference || source->kind == protocol::kValueValueType;
        // A 0 means nothing was done here and the caller has to add the items itself.
        if (!handle || source->value == nullptr) return 0;
        const auto other = std::dynamic_pointer_cast<SequenceObject>(handles().get(source->value));
        if (other == nullptr) return 0;
        // Checked only once the source is known to be usable, so a fixed collection answers 0 for
        // a Python list but raises for a managed one.
        refuse_growth(s);
        // The source can be this same list, and a vector must not insert a range of its own
        // elements, so the items are copied first.
        const std::vector<StoredValue> copied = other->items;
        s.items.insert(s.items.end(), copied.begin(), copied.end());
        return 1;
    }
    // Leaves the list with times copies of its content: 2 items and times 3 run the loop twice and
    // end with 6. Zero or a negative number empties it, as Python's list does.
    static void inplace_repeat(SequenceObject& s, int32_t times) {
        refuse_growth(s);
        if (times <= 0) {
            s.items.clear();
            return;
        }
        // The original items are copied because the list grows, and may move its storage, while
        // they are being appended.
        const std::vector<StoredValue> once = s.items;
        for (int32_t k = 1; k < times; ++k) s.items.insert(s.items.end(), once.begin(), once.end());
    }
    // Replaces count items at start, start + step and so on, keeping the length, so a fixed array
    // allows it. A 0 tells the caller that the source was no managed sequence or had a different
    // number of items, and that nothing was written.
    static int32_t set_items(SequenceObject& s, const ValueRecord* source, int32_t start, int32_t count,
                             int32_t step) {
        const bool handle = source->kind == protocol::kValueReference || source->kind == protocol::kValueValueType;
        if (!handle || source->value == nullptr) return 0;
        const auto other = std::dynamic_pointer_cast<SequenceObject>(handles().get(source->value));
        if (other == nullptr || other->items.size() != static_cast<size_t>(count)) return 0;
        refuse_writes(s);
        // The copy matters when a list is assigned to its own slice. For a, b, c with start 2,
        // count 3, step -1 the result is c, b, a; reading from the live list would give a, b, a,
        // because index 2 is overwritten before it is read.
        const std::vector<StoredValue> copied = other->items;
        for (int32_t k = 0; k < count; ++k) {
            // The product is made in 64 bits, so a large step cannot overflow before the range
            // check sees it.
            const int64_t at = start + static_cast<int64_t>(k) * step;
            if (!in_range(s, at))
                throw ManagedException{"System.ArgumentOutOfRangeException", "Index was out of range."};
            s.items[static_cast<size_t>(at)] = copied[static_cast<size_t>(k)];
        }
        return 1;
    }
    // A run of count indices from start by step; a step -1 run given by its lowest
    // index where the service takes it so.
    static void remove_items(SequenceObject& s, int32_t start, int32_t count, int32_t step, bool lowest_run) {
        refuse_growth(s);
        int64_t first = start;
        if (lowest_run && step == -1) first = start + static_cast<int64_t>(count) - 1;
        std::vector<int64_t> run;
        for (int32_t k = 0; k < count; ++k) run.push_back(first + static_cast<int64_t>(k) * step);
        // Sorting over reverse iterators puts the highest index first. Erasing 3 before 1 leaves
        // item 1 in place; the other way round, item 3 would already have moved to 2.
        std::sort(run.rbegin(), run.rend());
        for (int64_t at : run)
            if (in_range(s, at)) s.items.erase(s.items.begin() + at);
    }
    // The length stays the same, so only a read-only collection refuses.
    static void reverse(SequenceObject& s) {
        refuse_writes(s);
        std::reverse(s.items.begin(), s.items.end());
    }
    static void sort(SequenceObject& s, int32_t descending) {
        refuse_writes(s);
        std::stable_sort(s.items.begin(), s.items.end(), [&](const StoredValue& a, const StoredValue& b) {
            // Descending swaps the operands and does not reverse the result, so items that compare
            // equal keep their order in both directions.
            return descending ? before(b, a) : before(a, b);
        });
    }
    // The argument is the number of items still to come, not a total. The items do not change, so
    // no mode is checked, and zero or less is ignored.
    static void ensure_capacity(SequenceObject& s, int32_t more) {
        if (more > 0) s.items.reserve(s.items.size() + static_cast<size_t>(more));
    }
};

// ---- the untyped services: variants in, Python objects out ----

template <const char* Service, bool LowestRun>
struct Untyped {
    using V = const VariantRecord*;
    using R = const ValueRecord*;

    // Each logged call begins with the handle it was made on; the entries add their other
    // arguments in signature order.
    static Line line(ManagedHandle handle) {
        Line l;
        l.handle(handle);
        return l;
    }
    // Entries log before they call serve, so a call that then fails or is answered by a control
    // still appears in the log.
    static void log(const char* entry, const Line& l) {
        if (instrumented()) log_call(Service, entry, l);
    }

    // The fallback -1 cannot be mistaken for a length. Entries that return a status use -1 as
    // well, apart from 0, 1 and 2.
    static int32_t length(ManagedHandle h) {
        log("SqLength", line(h));
        return serve<int32_t>(Service, "SqLength", h, -1, [](SequenceObject& s) { return Operations::length(s); });
    }
    static int32_t get_item(ManagedHandle h, int32_t index, protocol::PyRef* out) {
        Line l = line(h);
        l.number(index);
        log("SqGetItem", l);
        return serve<int32_t>(Service, "SqGetItem", h, -1, [&](SequenceObject& s) {
            StoredValue value;
            const int32_t status = Operations::get(s, index, &value);
            // The result slot is written on status 0 only, and the caller then owns the new
            // reference in it.
            if (status == 0) *out = to_python(value);
            return status;
        });
    }
    static protocol::PyRef get_no_check(ManagedHandle h, int32_t index) {
        Line l = line(h);
        l.number(index);
        log("SqGetItemNoCheck", l);
        return serve<protocol::PyRef>(Service, "SqGetItemNoCheck", h, nullptr, [&](SequenceObject& s) {
            const CollectionObject* c = controlled(s);
            // Tested here as well as in Operations::get_no_check, because to_python would turn
            // that function's empty value into None, while a missing element has to come out as
            // null.
            if (c != nullptr && c->missing.count(index) != 0) return protocol::PyRef{nullptr};
            return to_python(Operations::get_no_check(s, index));
        });
    }
    static int32_t set_item(ManagedHandle h, int32_t index, V value) {
        Line l = line(h);
        l.number(index);
        l.variant(value);
        log("SqSetItem", l);
        return serve<int32_t>(Service, "SqSetItem", h, -1,
                              [&](SequenceObject& s) { return Operations::set(s, index, from_variant(value)); });
    }
    // The entry name is a template argument because the services spell it in two ways, and the log
    // and the controls must see the spelling of the service called.
    template <const char* Entry>
    static void set_no_check(ManagedHandle h, int32_t index, V value) {
        Line l = line(h);
        l.number(index);
        l.variant(value);
        log(Entry, l);
        serve_void(Service, Entry, h,
                   [&](SequenceObject& s) { Operations::set_no_check(s, index, from_variant(value)); });
    }
    static int32_t remove_at(ManagedHandle h, int32_t index) {
        Line l = line(h);
        l.number(index);
        log("RemoveAt", l);
        return serve<int32_t>(Service, "RemoveAt", h, -1,
                              [&](SequenceObject& s) { return Operations::remove_at(s, index); });
    }
    static void add(ManagedHandle h, V value) {
        Line l = line(h);
        l.variant(value);
        log("Add", l);
        serve_void(Service, "Add", h, [&](SequenceObject& s) { Operations::add(s, from_variant(value)); });
    }
    static void insert(ManagedHandle h, int32_t index, V value) {
        Line l = line(h);
        l.number(index);
        l.variant(value);
        log("Insert", l);
        serve_void(Service, "Insert", h, [&](SequenceObject& s) { Operations::insert(s, index, from_variant(value)); });
    }
    // The fallback 0 is also the answer for a value not found, so only the reported error tells a
    // failure apart.
    static int32_t remove(ManagedHandle h, V value) {
        Line l = line(h);
        l.variant(value);
        log("Remove", l);
        return serve<int32_t>(Service, "Remove", h, 0,
                              [&](SequenceObject& s) { return Operations::remove(s, from_variant(value)); });
    }
    static int32_t pop(ManagedHandle h, int32_t given, int32_t index, protocol::PyRef* out) {
        Line l = line(h);
        l.number(given);
        l.number(index);
        log("Pop", l);
        // Passes on 0 for an item taken, 1 for an empty list and 2 for a bad index, with -1 left
        // for a failure.
        return serve<int32_t>(Service, "Pop", h, -1, [&](SequenceObject& s) {
            StoredValue value;
            const int32_t status = Operations::pop(s, given, index, &value);
            if (status == 0) *out = to_python(value);
            return status;
        });
    }
    static void clear(ManagedHandle h) {
        log("Clear", line(h));
        serve_void(Service, "Clear", h, [](SequenceObject& s) { Operations::clear(s); });
    }
    static int32_t contains(ManagedHandle h, V value) {
        Line l = line(h);
        l.variant(value);
        log("SqContains", l);
        return serve<int32_t>(Service, "SqContains", h, 0,
                              [&](SequenceObject& s) { return Operations::contains(s, from_variant(value)); });
    }
    static int32_t count_of(ManagedHandle h, V value) {
        Line l = line(h);
        l.variant(value);
        log("CountOf", l);
        return serve<int32_t>(Service, "CountOf", h, 0,
                              [&](SequenceObject& s) { return Operations::count_of(s, from_variant(value)); });
    }
    // Here the fallback -1 is the same as not found, so a failure shows only in the reported
    // error.
    static int32_t index_by(ManagedHandle h, int32_t has_start, int32_t start, int32_t has_stop, int32_t stop,
                            V value) {
        Line l = line(h);
        l.number(has_start);
        l.number(start);
        l.number(has_stop);
        l.number(stop);
        l.variant(value);
        log("IndexBy", l);
        return serve<int32_t>(Service, "IndexBy", h, -1, [&](SequenceObject& s) {
            return Operations::index_by(s, has_start, start, has_stop, stop, from_variant(value));
        });
    }
    // The source goes through as a record and is not converted to a stored value, since Operations
    // needs its kind to decide whether it can take the items itself.
    static int32_t inplace_concat(ManagedHandle h, R source) {
        Line l = line(h);
        l.record(source);
        log("SqInplaceConcat", l);
        return serve<int32_t>(Service, "SqInplaceConcat", h, 0,
                              [&](SequenceObject& s) { return Operations::inplace_concat(s, source); });
    }
    static void inplace_repeat(ManagedHandle h, int32_t times) {
        Line l = line(h);
        l.number(times);
        log("SqInplaceRepeat", l);
        serve_void(Service, "SqInplaceRepeat", h, [&](SequenceObject& s) { Operations::inplace_repeat(s, times); });
    }
    static int32_t set_items(ManagedHandle h, R source, int32_t start, int32_t count, int32_t step) {
        Line l = line(h);
        l.record(source);
        l.number(start);
        l.number(count);
        l.number(step);
        log("MpSetItems", l);
        return serve<int32_t>(Service, "MpSetItems", h, 0,
                              [&](SequenceObject& s) { return Operations::set_items(s, source, start, count, step); });
    }
    // LowestRun is fixed by the service, and among the four only SiApiArrayList sets it.
    static void remove_items(ManagedHandle h, int32_t start, int32_t count, int32_t step) {
        Line l = line(h);
        l.number(start);
        l.number(count);
        l.number(step);
        log("MpRemoveItems", l);
        serve_void(Service, "MpRemoveItems", h,
                   [&](SequenceObject& s) { Operations::remove_items(s, start, count, step, LowestRun); });
    }
    static void reverse(ManagedHandle h) {
        log("Reverse", line(h));
        serve_void(Service, "Reverse", h, [](SequenceObject& s) { Operations::reverse(s); });
    }
    static void sort(ManagedHandle h, int32_t descending) {
        Line l = line(h);
        l.number(descending);
        log("Sort", l);
        serve_void(Service, "Sort", h, [&](SequenceObject& s) { Operations::sort(s, descending); });
    }
    static void ensure_capacity(ManagedHandle h, int32_t more) {
        Line l = line(h);
        l.number(more);
        log("EnsureCapacity", l);
        serve_void(Service, "EnsureCapacity", h, [&](SequenceObject& s) { Operations::ensure_capacity(s, more); });
    }
};

// These are named arrays because a string literal cannot be a template argument; each one gives
// its Untyped instance its own name in logs, errors and controls.
constexpr char kArray[] = INTEROP_SERVICE("SiApiArray");
constexpr char kArrayList[] = INTEROP_SERVICE("SiApiArrayList");
constexpr char kCntCollection[] = INTEROP_SERVICE("SiApiCntCollection");
constexpr char kCntList[] = INTEROP_SERVICE("SiApiCntList");
// Both spellings are names that get looked up as text, so neither may be brought into line with
// the other.
constexpr char kNoChek[] = "SqSetItemNoChek";
constexpr char kNoCheck[] = "SqSetItemNoCheck";

using A = Untyped<kArray, false>;
using AL = Untyped<kArrayList, true>;
using CC = Untyped<kCntCollection, false>;
using CL = Untyped<kCntList, false>;

// The signature is lost in the cast, so a caller must use exactly the parameter and result types
// of the function behind the name.
template <typename Fn>
void* entry(Fn fn) {
    return reinterpret_cast<void*>(fn);
}

// A service offers only what is listed under its name, though Untyped defines more. SiApiArray has
// no entry that changes the length, and SiApiCntList has neither SqLength nor EnsureCapacity here.
// A new method needs its own row.
const EntryPoint kEntries[] = {
    // SiApiArray
    {kArray, "SqLength", entry(&A::length)}, {kArray, "SqContains", entry(&A::contains)},
    {kArray, "SqGetItem", entry(&A::get_item)}, {kArray, "SqGetItemNoCheck", entry(&A::get_no_check)},
    {kArray, "SqSetItem", entry(&A::set_item)}, {kArray, kNoChek, entry(&A::set_no_check<kNoChek>)},
    {kArray, "MpSetItems", entry(&A::set_items)}, {kArray, "Reverse", entry(&A::reverse)},
    {kArray, "Sort", entry(&A::sort)}, {kArray, "IndexBy", entry(&A::index_by)},
    {kArray, "CountOf", entry(&A::count_of)},
    // SiApiArrayList
    {kArrayList, "SqLength", entry(&AL::length)}, {kArrayList, "Add", entry(&AL::add)},
    {kArrayList, "Remove", entry(&AL::remove)}, {kArrayList, "Clear", entry(&AL::clear)},
    {kArrayList, "SqContains", entry(&AL::contains)}, {kArrayList, "SqGetItem", entry(&AL::get_item)},
    {kArrayList, "SqGetItemNoCheck", entry(&AL::get_no_check)}, {kArrayList, "SqSetItem", entry(&AL::set_item)},
    {kArrayList, kNoChek, entry(&AL::set_no_check<kNoChek>)}, {kArrayList, "Insert", entry(&AL::insert)},
    {kArrayList, "RemoveAt", entry(&AL::remove_at)}, {kArrayList, "Pop", entry(&AL::pop)},
    {kArrayList, "SqInplaceConcat", entry(&AL::inplace_concat)},
    {kArrayList, "SqInplaceRepeat", entry(&AL::inplace_repeat)}, {kArrayList, "MpSetItems", entry(&AL::set_items)},
    {kArrayList, "MpRemoveItems", entry(&AL::remove_items)}, {kArrayList, "Reverse", entry(&AL::reverse)},
    {kArrayList, "Sort", entry(&AL::sort)}, {kArrayList, "IndexBy", entry(&AL::index_by)},
    {kArrayList, "CountOf", entry(&AL::count_of)}, {kArrayList, "EnsureCapacity", entry(&AL::ensure_capacity)},
    // SiApiCntCollection
    {kCntCollection, "SqLength", entry(&CC::length)}, {kCntCollection, "SqContains", entry(&CC::contains)},
    {kCntCollection, "CountOf", entry(&CC::count_of)},
    // SiApiCntList
    {kCntList, "SqGetItem", entry(&CL::get_item)}, {kCntList, "SqGetItemNoCheck", entry(&CL::get_no_check)},
    {kCntList, "SqSetItem", entry(&CL::set_item)}, {kCntList, kNoCheck, entry(&CL::set_no_check<kNoCheck>)},
    {kCntList, "Add", entry(&CL::add)}, {kCntList, "Insert", entry(&CL::insert)},
    {kCntList, "Remove", entry(&CL::remove)}, {kCntList, "RemoveAt", entry(&CL::remove_at)},
    {kCntList, "Pop", entry(&CL::pop)}, {kCntList, "Clear", entry(&CL::clear)},
    {kCntList, "SqInplaceConcat", entry(&CL::inplace_concat)},
    {kCntList, "SqInplaceRepeat", entry(&CL::inplace_repeat)},
    {kCntList, "MpSetItems", entry(&CL::set_items)}, {kCntList, "MpRemoveItems", entry(&CL::remove_items)},
    {kCntList, "Reverse", entry(&CL::reverse)}, {kCntList, "Sort", entry(&CL::sort)},
    {kCntList, "IndexBy", entry(&CL::index_by)}, {kCntList, "SqContains", entry(&CL::contains)},
    {kCntList, "CountOf", entry(&CL::count_of)},
};

// Registers the table when the library is loaded. It has to stay below kEntries, because objects
// in one source file are initialised in the order they are written.
const EntryRegistration registration(kEntries, sizeof kEntries / sizeof kEntries[0]);

// ---- the typed list of OSType structures: handles in and out ----
// The described entries log the calls and run these as their implementations.

constexpr char kTypedList[] = "Tellurix.RezAdo.Generic.SiApiList_EDC0CD97";

// Runs the same Operations as the untyped services, so ranges, modes and statuses agree; only the
// conversion of items differs. Nothing is logged here, as the described entries do that.
struct Typed {
    using H = ManagedHandle;
    static int32_t length(H h) { return serve<int32_t>(kTypedList, "SqLength", h, -1, Operations::length); }
    static void add(H h, H value) {
        serve_void(kTypedList, "Add", h, [&](SequenceObject& s) { Operations::add(s, from_handle(value)); });
    }
    static int32_t remove(H h, H value) {
        return serve<int32_t>(kTypedList, "Remove", h, 0,
                              [&](SequenceObject& s) { return Operations::remove(s, from_handle(value)); });
    }
    static void clear(H h) { serve_void(kTypedList, "Clear", h, Operations::clear); }
    static int32_t contains(H h, H value) {
        return serve<int32_t>(kTypedList, "SqContains", h, 0,
                              [&](SequenceObject& s) { return Operations::contains(s, from_handle(value)); });
    }
    static int32_t get_item(H h, int32_t index, H* out) {
        return serve<int32_t>(kTypedList, "SqGetItem", h, -1, [&](SequenceObject& s) {
            StoredValue value;
            const int32_t status = Operations::get(s, index, &value);
            // A stored null comes out as a null handle with status 0, so the status and not the
            // handle says whether an item was found.
            if (status == 0) *out = to_handle(value);
            return status;
        });
    }
    // Needs no test of its own for missing elements: the empty value becomes a null handle in
    // to_handle. A stored null looks the same.
    static H get_no_check(H h, int32_t index) {
        return serve<H>(kTypedList, "SqGetItemNoCheck", h, nullptr,
                        [&](SequenceObject& s) { return to_handle(Operations::get_no_check(s, index)); });
    }
    static int32_t set_item(H h, int32_t index, H value) {
        return serve<int32_t>(kTypedList, "SqSetItem", h, -1,
                              [&](SequenceObject& s) { return Operations::set(s, index, from_handle(value)); });
    }
    static void set_no_check(H h, int32_t index, H value) {
        serve_void(kTypedList, "SqSetItemNoChek", h,
                   [&](SequenceObject& s) { Operations::set_no_check(s, index, from_handle(value)); });
    }
    static void insert(H h, int32_t index, H value) {
        serve_void(kTypedList, "Insert", h,
                   [&](SequenceObject& s) { Operations::insert(s, index, from_handle(value)); });
    }
    static int32_t remove_at(H h, int32_t index) {
        return serve<int32_t>(kTypedList, "RemoveAt", h, -1,
                              [&](SequenceObject& s) { return Operations::remove_at(s, index); });
    }
    static int32_t pop(H h, int32_t given, int32_t index, H* out) {
        return serve<int32_t>(kTypedList, "Pop", h, -1, [&](SequenceObject& s) {
            StoredValue value;
            const int32_t status = Operations::pop(s, given, index, &value);
            // The local value holds its own share of the object, so the object is still alive
            // after the list has dropped it.
            if (status == 0) *out = to_handle(value);
            return status;
        });
    }
    static int32_t inplace_concat(H h, const ValueRecord* source) {
        return serve<int32_t>(kTypedList, "SqInplaceConcat", h, 0,
                              [&](SequenceObject& s) { return Operations::inplace_concat(s, source); });
    }
    static void inplace_repeat(H h, int32_t times) {
        serve_void(kTypedList, "SqInplaceRepeat", h, [&](SequenceObject& s) { Operations::inplace_repeat(s, times); });
    }
    static int32_t set_items(H h, const ValueRecord* source, int32_t start, int32_t count, int32_t step) {
        return serve<int32_t>(kTypedList, "MpSetItems", h, 0,
                              [&](SequenceObject& s) { return Operations::set_items(s, source, start, count, step); });
    }
    // Takes a step -1 run by its lowest index, as SiApiArrayList does.
    static void remove_items(H h, int32_t start, int32_t count, int32_t step) {
        serve_void(kTypedList, "MpRemoveItems", h,
                   [&](SequenceObject& s) { Operations::remove_items(s, start, count, step, true); });
    }
    static void reverse(H h) { serve_void(kTypedList, "Reverse", h, Operations::reverse); }
    static void sort(H h, int32_t descending) {
        serve_void(kTypedList, "Sort", h, [&](SequenceObject& s) { Operations::sort(s, descending); });
    }
    static int32_t index_by(H h, int32_t has_start, int32_t start, int32_t has_stop, int32_t stop, H value) {
        return serve<int32_t>(kTypedList, "IndexBy", h, -1, [&](SequenceObject& s) {
            return Operations::index_by(s, has_start, start, has_stop, stop, from_handle(value));
        });
    }
    static int32_t count_of(H h, H value) {
        return serve<int32_t>(kTypedList, "CountOf", h, 0,
                              [&](SequenceObject& s) { return Operations::count_of(s, from_handle(value)); });
    }
    static void ensure_capacity(H h, int32_t more) {
        serve_void(kTypedList, "EnsureCapacity", h, [&](SequenceObject& s) { Operations::ensure_capacity(s, more); });
    }
};

// Ties each function to its described entry by name. The names passed to serve above must match
// these, or a control set under the entry's name would not be found.
const Implementation kTypedListImplementations[] = {
    implement(kTypedList, "SqLength", &Typed::length),
    implement(kTypedList, "Add", &Typed::add),
    implement(kTypedList, "Remove", &Typed::remove),
    implement(kTypedList, "Clear", &Typed::clear),
    implement(kTypedList, "SqContains", &Typed::contains),
    implement(kTypedList, "SqGetItem", &Typed::get_item),
    implement(kTypedList, "SqGetItemNoCheck", &Typed::get_no_check),
    implement(kTypedList, "SqSetItem", &Typed::set_item),
    implement(kTypedList, "SqSetItemNoChek", &Typed::set_no_check),
    implement(kTypedList, "Insert", &Typed::insert),
    implement(kTypedList, "RemoveAt", &Typed::remove_at),
    implement(kTypedList, "Pop", &Typed::pop),
    implement(kTypedList, "SqInplaceConcat", &Typed::inplace_concat),
    implement(kTypedList, "SqInplaceRepeat", &Typed::inplace_repeat),
    implement(kTypedList, "MpSetItems", &Typed::set_items),
    implement(kTypedList, "MpRemoveItems", &Typed::remove_items),
    implement(kTypedList, "Reverse", &Typed::reverse),
    implement(kTypedList, "Sort", &Typed::sort),
    implement(kTypedList, "IndexBy", &Typed::index_by),
    implement(kTypedList, "CountOf", &Typed::count_of),
    implement(kTypedList, "EnsureCapacity", &Typed::ensure_capacity),
};

// Must follow the table it registers, for the same reason as the untyped registration.
const ImplementationRegistration typed_list_implementations(
    kTypedListImplementations, sizeof kTypedListImplementations / sizeof kTypedListImplementations[0]);

// Gives 0 when the change was made, and -1 when the handle is no CollectionObject or the change
// threw. Plain sequences are refused because they have nowhere to keep controls.
template <typename Change>
int change(ManagedHandle handle, Change&& body) {
    return guarded<int>(-1, [&] {
        auto* collection = dynamic_cast<CollectionObject*>(handles().get(handle).get());
        if (collection == nullptr) return -1;
        body(*collection);
        return 0;
    });
}

}  // namespace
}  // namespace tlx::engine

using namespace tlx::engine;

// A collection of the count Python objects (each held with a reference of its own, with
// its variant kind, as the module would pass it), or of the count managed objects
// behind the handles when objects is null: mode 0 a fixed array, 1 a growable list, 2
// read-only. Its handle.
TEST_EXPORT ManagedHandle tlx_engine_test_new_collection(PyRef* objects, const int* kinds, ManagedHandle* handles_in,
                                                         int count, int mode) {
    // Whether objects is null decides for the whole call, so the two sources cannot be mixed, and
    // kinds is read only together with objects. A count of 0 reads no array and makes an empty
    // collection.
    return guarded<ManagedHandle>(nullptr, [&] {
        std::vector<StoredValue> items;
        for (int i = 0; i < count; ++i)
            items.push_back(objects != nullptr ? python_value(objects[i], kinds[i]) : from_handle(handles_in[i]));
        return handles().add(std::make_shared<CollectionObject>(std::move(items),
                                                                static_cast<CollectionObject::Mode>(mode)));
    });
}

// The controls of one collection, honoured while instrumented: an entry raises this
// managed exception; an entry answers with this number (a read with no element); the
// no-check read gives no element at this index.
TEST_EXPORT int tlx_engine_test_collection_fail(ManagedHandle handle, const char* entry, const char* type_name,
                                                const char* message) {
    // The names are copied into strings, so the caller's buffers may go away afterwards. A second
    // call for the same entry replaces the first, and nothing here removes a fault again.
    return change(handle, [&](CollectionObject& c) { c.faults[entry] = ManagedException{type_name, message}; });
}

TEST_EXPORT int tlx_engine_test_collection_answer(ManagedHandle handle, const char* entry, int64_t number) {
    // The number is cut to the entry's own result type when it is used, and an entry that returns
    // a pointer gives null whatever the number is.
    return change(handle, [&](CollectionObject& c) { c.answers[entry] = number; });
}

TEST_EXPORT int tlx_engine_test_collection_missing(ManagedHandle handle, int64_t index) {
    // Affects only the no-check reads: SqGetItem and SqLength still see the item.
    return change(handle, [&](CollectionObject& c) { c.missing.insert(index); });
}

// An item as the untyped services give it: a new reference.
TEST_EXPORT PyRef tlx_engine_test_collection_item(ManagedHandle handle, int index) {
    return guarded<PyRef>(nullptr, [&] {
        const auto sequence = sequence_of(handle, "test", "item");
        // Reads the stored items directly, past the faults, answers and missing indices. A
        // negative index becomes a huge one in the cast, and at() throws for it as for one past
        // the end.
        return to_python(sequence->items.at(static_cast<size_t>(index)));
    });
}

TEST_EXPORT int tlx_engine_test_collection_size(ManagedHandle handle) {
    // Accepts any sequence, not just a collection made by these tests, and gives -1 when the
    // handle is no sequence.
    return guarded<int>(-1, [&] { return static_cast<int>(sequence_of(handle, "test", "size")->items.size()); });
}
