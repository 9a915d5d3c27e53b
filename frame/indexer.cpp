#include "indexer.h"

#include <cstdint>

#include "../runtime/exception_boundary.h"
#include "../runtime/objects/result_wrapping.h"
#include "../runtime/objects/wrapper_object.h"
#include "member_tables.h"
#include "registered_types.h"

namespace tlx {

namespace {

using protocol::ManagedHandle;
using ItemEntry = int32_t (*)(ManagedHandle, int32_t, ManagedHandle*);

constexpr int32_t kItemFound = 0;
constexpr int32_t kItemOutOfRange = 2;

const generated::IndexerRow* indexer_of(int static_index) {
    for (int i = 0; i < generated::kIndexerCount; ++i) {
        if (generated::kIndexers[i].static_type == static_index) return &generated::kIndexers[i];
    }
    return nullptr;
}

// Static types are final: the object's type is the row's. An object exists only once
// its type's state is sound, so its binding is complete.
PyObject* indexed_item(PyObject* self, Py_ssize_t index) {
    if (index < INT32_MIN || index > INT32_MAX) {
        PyErr_Format(PyExc_OverflowError, "the index (%zi) is out of the INT32 range", index);
        return nullptr;
    }
    const generated::IndexerRow& row = *indexer_of(static_type_index(Py_TYPE(self)));
    const auto entry = static_type_binding(row.static_type).entry<ItemEntry>(row.entry);
    ManagedHandle item = nullptr;
    const int32_t code = entry(handle_field(self), static_cast<int32_t>(index), &item);
    if (managed_call_failed(item)) return nullptr;
    if (code == kItemOutOfRange) {
        PyErr_SetString(PyExc_IndexError, "list index out of range");
        return nullptr;
    }
    if (code != kItemFound) {
        // A failure without a managed exception: nothing else tells what went wrong.
        release_handle(item);
        PyErr_Format(PyExc_RuntimeError, "the item entry failed with code %d and no error", static_cast<int>(code));
        return nullptr;
    }
    return wrap_handle(item, static_type_object(row.item_type));
}

PySequenceMethods indexer_sequence = {
    nullptr,                   // sq_length
    nullptr,                   // sq_concat
    nullptr,                   // sq_repeat
    guarded<indexed_item>,     // sq_item
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

void indexer_slots(int static_index, PyTypeObject& type) {
    if (indexer_of(static_index) != nullptr) type.tp_as_sequence = &indexer_sequence;
}

}  // namespace tlx
