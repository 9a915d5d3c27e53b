// Test controls of the engine's arrays: an array of a twin made from a Python list or
// other sequence, read item by item through the module's element readers as managed
// code reads an array argument. Inert unless called.
#include <type_traits>

#include "entry_controls.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

using namespace tlx::engine;
using tlx::protocol::ElementKind;
using tlx::protocol::StringView;
using tlx::protocol::ValueRecord;
using tlx::protocol::VariantRecord;

namespace {

// The twin of the float32 arrays that a jagged float array's elements are.
constexpr char kFloat32Array[] = "Tellurix.RezAdo.Generic.SiApiArray_A4A4219C";

bool read_array(const char* twin, PyRef source, bool is_list, int kind, std::shared_ptr<ArrayObject>* made);

template <typename T>
StoredValue stored_number(T value) {
    StoredValue stored;
    stored.kind = StoredValue::kNumber;
    if constexpr (std::is_floating_point_v<T>) {
        stored.real = value;
    } else {
        stored.number = static_cast<int64_t>(value);
    }
    return stored;
}

StoredValue stored_object(ManagedHandle handle) {
    StoredValue stored;
    stored.kind = StoredValue::kObject;
    if (handle != nullptr) {
        std::shared_ptr<Object> object = handles().get(handle);
        // A boxed value is copied: the array keeps a box of its own.
        if (const auto* boxed = dynamic_cast<const ValueObject*>(object.get()))
            object = std::make_shared<ValueObject>(*boxed);
        stored.object = std::move(object);
    }
    return stored;
}

StoredValue stored_python(PyRef object) {
    StoredValue stored;
    stored.kind = StoredValue::kPython;
    stored.python = object;
    StoredValue copy = stored;  // takes a reference of its own
    stored.python = nullptr;
    return copy;
}

// What a reader wrote, kept as an element; false with the reader's error pending.
bool element_of(int kind, const ValueRecord& record, StoredValue* element) {
    if (record.kind == tlx::protocol::kValuePyObject || record.kind == tlx::protocol::kValueSequence) {
        if (kind != tlx::protocol::kElement_float32_array) {
            *element = stored_python(record.value);
            return true;
        }
        // An inner list or sequence becomes a float32 array of its own.
        std::shared_ptr<ArrayObject> inner;
        if (!read_array(kFloat32Array, record.value, record.kind == tlx::protocol::kValuePyObject,
                        tlx::protocol::kElement_float32, &inner))
            return false;
        element->kind = StoredValue::kObject;
        element->object = std::move(inner);
        return true;
    }
    *element = stored_object(record.value);
    return true;
}

bool element_of(int, const VariantRecord& record, StoredValue* element) {
    *element = record.kind <= 1 ? stored_object(record.value) : stored_python(record.value);
    return true;
}

bool element_of(int, const StringView& view, StoredValue* element) {
    element->kind = view.length < 0 ? StoredValue::kNullText : StoredValue::kText;
    if (view.length >= 0) element->text = text_of(view);
    return true;
}

bool element_of(int, ManagedHandle handle, StoredValue* element) {
    *element = stored_object(handle);
    return true;
}

template <typename T>
bool element_of(int, T value, StoredValue* element) {
    *element = stored_number(value);
    return true;
}

// Reads item i with the kind's list or sequence reader; false with its error pending.
template <typename Out>
bool read_item(const tlx::protocol::ListElementReader<Out>* list_reader,
               const tlx::protocol::SequenceElementReader<Out>* sequence_reader, int kind, PyRef source,
               bool is_list, int32_t index, StoredValue* element) {
    Out out{};
    if (is_list) return (*list_reader)(source, index, &out) == 0 && element_of(kind, out, element);
    PyRef item = nullptr;
    if ((*sequence_reader)(source, index, &item, &out) != 0) return false;
    const bool kept = element_of(kind, out, element);
    callbacks().obj_api->decref_object(item);  // what the element borrowed is kept on its own now
    return kept;
}

bool read_element(int kind, PyRef source, bool is_list, int32_t index, StoredValue* element) {
    const tlx::protocol::PyGenericCallbackTable& readers = *callbacks().generic_tables;
    switch (kind) {
#define TLX_READ_KIND(name, Out)                                                                               \
    case tlx::protocol::kElement_##name:                                                                       \
        return read_item<Out>(readers.list_##name, readers.sequence_##name, kind, source, is_list, index, element);
        TLX_ELEMENT_KINDS(TLX_READ_KIND)
#undef TLX_READ_KIND
        default: return false;
    }
}

bool read_array(const char* twin, PyRef source, bool is_list, int kind, std::shared_ptr<ArrayObject>* made) {
    const tlx::protocol::CollectionApiTable& collections = *callbacks().static_tables->collection_api;
    const int32_t length = is_list ? collections.list_length(source) : collections.sequence_length(source);
    if (length < 0) return false;
    std::vector<StoredValue> elements(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        if (!read_element(kind, source, is_list, i, &elements[static_cast<size_t>(i)])) return false;
    }
    *made = std::make_shared<ArrayObject>(managed_class(twin), std::move(elements));
    return true;
}

}  // namespace

// A new array of the twin from a list (is_list 1) or another sequence, its items read
// with the readers of the element kind; null with the reader's error pending when an
// item cannot be read.
TEST_EXPORT ManagedHandle tlx_engine_test_new_array(const char* twin, PyRef source, int is_list, int kind) {
    if (kind < 0 || kind >= tlx::protocol::kElementKindCount || callbacks().generic_tables == nullptr) return nullptr;
    std::shared_ptr<ArrayObject> made;
    if (!read_array(twin, source, is_list != 0, kind, &made)) return nullptr;
    return handles().add(std::move(made));
}

// An array of the twin with count null (zero) elements, for twins whose elements are
// never read from Python.
TEST_EXPORT ManagedHandle tlx_engine_test_new_empty_array(const char* twin, int count) {
    std::vector<StoredValue> elements(static_cast<size_t>(count > 0 ? count : 0));
    return handles().add(std::make_shared<ArrayObject>(managed_class(twin), std::move(elements)));
}

// An enumerable of the class over the engine array behind the handle (which stays the
// caller's); null when the handle is no engine array.
TEST_EXPORT ManagedHandle tlx_engine_test_new_enumerable(const char* enumerable_class, ManagedHandle array) {
    return guarded<ManagedHandle>(nullptr, [&]() -> ManagedHandle {
        auto over = std::dynamic_pointer_cast<ArrayObject>(handles().get(array));
        if (over == nullptr) return nullptr;
        return handles().add(std::make_shared<EnumerableObject>(managed_class(enumerable_class), std::move(over)));
    });
}
