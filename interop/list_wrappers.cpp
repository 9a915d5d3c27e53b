/*
 * Gives the wrappers of managed collections their Python list behaviour from one template,
 * lists::Protocol, instantiated with a policy struct for each kind of collection. A policy says
 * which list operations exist, how elements are converted, and which binding entry serves an
 * operation. Slots and methods reach a type in two ways: the interop_* functions return a filled
 * copy of a PyTypeObject, while the container_* and hand_written_* functions work by static type
 * index or protocol and leave other types alone. The typed lists share one policy, so element
 * class and binding are looked up from the object's own type at each call.
 */
#include "list_wrappers.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "../frame/member_calls.h"
#include "../frame/registered_types.h"
#include "../runtime/converters/converters.h"
#include "../runtime/objects/method_object.h"
#include "list_protocol.h"
#include "service_bindings.h"

namespace tlx {
namespace {

using lists::Entry;
using lists::Layout;
using lists::ListSet;
using protocol::ManagedHandle;

// ---- elements ----

// The untyped collections: a variant in, the Python object the managed side built out.
struct VariantElement {
    using In = protocol::VariantRecord;
    using Arg = const protocol::VariantRecord*;
    using Out = protocol::PyRef;
    static int convert(PyObject*, PyObject* object, In* in) { return variant_from_python(object, in); }
    // Points into the caller's record, so that record must outlive the managed call.
    static Arg arg(In& in) { return &in; }
    // Passes on the reference the managed side returned, without taking another.
    static PyObject* make(PyObject*, Out out) { return static_cast<PyObject*>(out); }
    // Null here means that no object came back; a Python None would be a non-null pointer.
    static bool missing(Out out) { return out == nullptr; }
    static void discard(Out out) { Py_XDECREF(static_cast<PyObject*>(out)); }
};

// The containers among the static types, by static row; -1 for the other types.
const generated::ContainerRow* container_of(int static_index) {
    // The table is built once, on the first call, by inverting kContainers. If
    // kContainers[3].static_type were 40, rows[40] would hold 3 and container_of(40) would return
    // &kContainers[3].
    static const std::vector<int16_t>* rows = [] {
        auto* all = new std::vector<int16_t>(generated::kStaticTypeCount, -1);  // lives as long as the process
        for (int i = 0; i < generated::kContainerCount; ++i)
            (*all)[generated::kContainers[i].static_type] = static_cast<int16_t>(i);
        return all;
    }();
    // Only negative indexes are filtered; any other must be below kStaticTypeCount, the size of
    // the table.
    if (static_index < 0) return nullptr;
    const int16_t row = (*rows)[static_index];
    return row >= 0 ? &generated::kContainers[row] : nullptr;
}

// Dereferences without a check, so self must be an instance of a type that has a container row.
const generated::ContainerRow& container_of_object(PyObject* self) {
    return *container_of(static_type_index(Py_TYPE(self)));
}

// The elements of a module class: its converter's bare handle in, a handle out that
// its wrapper makes an object of (None for null).
struct ClassElement {
    using In = ManagedHandle;
    using Arg = ManagedHandle;
    using Out = ManagedHandle;
    static int convert(PyObject* self, PyObject* object, In* in) {
        return class_from_python(container_of_object(self).element.row, object, in);
    }
    static Arg arg(In& in) { return in; }
    static PyObject* make(PyObject* self, Out out) { return wrap_static(container_of_object(self).element.row, out); }
    // A null handle is a valid element that becomes None, so it can't signal failure as it does
    // for variants.
    static bool missing(Out) { return false; }
    static void discard(Out out) { release_handle(out); }
};

// ---- where the entries are ----

constexpr int8_t kNone = -1;

// SiApiArrayList, and the typed lists' own binding: the same first 21 entries.
constexpr Layout kArrayListLayout = {{0, 5, 6, 7, 8, 10, 1, 9, 2, 11, 3, 4, 19, 18, 12, 13, 14, 15, 16, 17, 20}};
// SiApiCntList; the length comes from SiApiCntCollection.
constexpr Layout kCntListLayout = {
    {kNone, 0, 1, 2, 3, 7, 4, 5, 6, 8, 9, 17, 18, 16, 10, 11, 12, 13, 14, 15, kNone}};
// Only positions 0, 11 and 12 are filled, with binding entries 0, 1 and 2; a policy that uses this
// table alone can serve no other operation.
constexpr Layout kCntCollectionLayout = {{0, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                                          1, 2, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}};

// Translates an Entry to its place in one binding: the Entry with value 5 is entry 10 under
// kArrayListLayout but entry 7 under kCntListLayout. There is no check for kNone, which would
// become a huge size_t index, so a policy must not ask for an entry its layout lacks.
void* service_entry(const ClassBinding& binding, const Layout& layout, Entry which) {
    return binding.entries[static_cast<size_t>(layout.position[which])];
}

// What most policies share: runs deleted from the top, no reserving, ValueError for a
// refused deletion, variant elements.
struct UntypedTraits {
    static constexpr bool kRunByLowestIndex = false;
    static constexpr bool kReservesCapacity = false;
    static constexpr lists::Deletion kDeletion = lists::Deletion::kValueError;
    using Element = VariantElement;
};

struct ColBaseTraits : UntypedTraits {
    static constexpr ListSet kSet = ListSet::kMutable;
    static void* entry(PyObject*, Entry which) {
        // The length must be diverted here because kCntListLayout has kNone for it.
        if (which == lists::kSqLength) return service_entry(SiApiCntCollection_binding(), kCntCollectionLayout, which);
        return service_entry(SiApiCntList_binding(), kCntListLayout, which);
    }
};

struct ArrayListTraits : UntypedTraits {
    static constexpr ListSet kSet = ListSet::kMutable;
    // This and the next constant hide the defaults inherited from UntypedTraits; the deletion
    // policy and the element type stay inherited.
    static constexpr bool kRunByLowestIndex = true;
    static constexpr bool kReservesCapacity = true;
    static void* entry(PyObject*, Entry which) {
        return service_entry(SiApiArrayList_binding(), kArrayListLayout, which);
    }
};

struct ArrayTraits : UntypedTraits {
    static constexpr ListSet kSet = ListSet::kFixed;
    static void* entry(PyObject*, Entry which) {
        return service_entry(SiApiArray_binding(), lists::kArrayLayout, which);
    }
};

struct ReadOnlyTraits : UntypedTraits {
    static constexpr ListSet kSet = ListSet::kReadOnly;
    static void* entry(PyObject*, Entry which) {
        return service_entry(SiApiCntCollection_binding(), kCntCollectionLayout, which);
    }
};

// The typed lists: the element type and the binding of the object's own type (the
// typed arrays' policy is in containers/arrays/array_protocol.cpp).
struct TypedListTraits : UntypedTraits {
    static constexpr ListSet kSet = ListSet::kMutable;
    static constexpr bool kRunByLowestIndex = true;
    static constexpr bool kReservesCapacity = true;
    using Element = ClassElement;
    // Here self matters: all typed lists share kArrayListLayout, but each type has its own
    // binding, found through Py_TYPE(self).
    static void* entry(PyObject* self, Entry which) {
        return service_entry(static_type_binding(static_type_index(Py_TYPE(self))), kArrayListLayout, which);
    }
};

// ---- method tables ----

template <typename T, size_t N>
PyMethodDef* protocol_methods(const char* const (&order)[N], const PyMethodDef* extra) {
    const PyMethodDef* methods[N];
    for (size_t i = 0; i < N; ++i) methods[i] = lists::Protocol<T>::method(order[i]);
    return lists::method_table(methods, N, extra);
}

// Also the list of methods that container_type_methods adds to the typed lists, so a change here
// affects both.
const char* const kArrayListOrder[] = {"extend", "append", "insert", "remove", "pop", "clear",
                                       "index",  "count",  "sort",   "reverse", "copy", "contains"};
const char* const kMutableOrder[] = {"append", "insert", "extend",  "remove", "pop",  "clear",
                                     "index",  "count",  "contains", "sort",  "reverse", "copy"};
// Leaves out the methods that change the length, such as append and pop; sort and reverse stay
// because they work in place.
const char* const kArrayOrder[] = {"index", "count", "sort", "reverse", "copy", "contains"};
const char* const kReadOnlyOrder[] = {"count", "copy", "contains"};

// Takes the type by value and returns the changed copy. The type's existing tp_methods are handed
// over as extras before the field is overwritten, so they are not lost.
template <typename T, size_t N>
PyTypeObject with_protocol(PyTypeObject type, const char* const (&order)[N]) {
    lists::Protocol<T>::fill_slots(type);
    type.tp_methods = protocol_methods<T>(order, type.tp_methods);
    return type;
}

}  // namespace

PyTypeObject interop_mutable_list(PyTypeObject type) {
    return with_protocol<ColBaseTraits>(type, kMutableOrder);
}
PyTypeObject interop_array_list(PyTypeObject type) { return with_protocol<ArrayListTraits>(type, kArrayListOrder); }
PyTypeObject interop_fixed_array(PyTypeObject type) { return with_protocol<ArrayTraits>(type, kArrayOrder); }
PyTypeObject interop_readonly_collection(PyTypeObject type) {
    return with_protocol<ReadOnlyTraits>(type, kReadOnlyOrder);
}

// Returns false and leaves the type untouched when the index is no container's.
bool container_type_slots(int static_index, PyTypeObject& type) {
    if (container_of(static_index) == nullptr) return false;
    lists::Protocol<TypedListTraits>::fill_slots(type);
    return true;
}

// Returns -1 for a type that is not a container, so callers must tell that apart from a row's own
// value.
int container_enumerable(int static_index) {
    const generated::ContainerRow* row = container_of(static_index);
    return row != nullptr ? row->enumerable : -1;
}

// A row replaces either the sequence or the mapping table, not both. The loop doesn't stop at a
// match, so a type can get both through two rows; if two rows name the same table, the later one
// wins.
void hand_written_slots(int static_index, PyTypeObject& type) {
    for (int i = 0; i < generated::kSlotOverrideCount; ++i) {
        const generated::SlotOverrideRow& row = generated::kSlotOverrides[i];
        if (row.static_type != static_index) continue;
        const bool list = row.protocol == generated::HandWritten::kIListWrapper;
        if (row.slots == generated::HandWrittenSlots::kSequence) {
            type.tp_as_sequence = list ? lists::Protocol<ColBaseTraits>::sequence_methods()
                                       : lists::Protocol<ReadOnlyTraits>::sequence_methods();
        } else {
            type.tp_as_mapping = list ? lists::Protocol<ColBaseTraits>::mapping_methods()
                                      : lists::Protocol<ReadOnlyTraits>::mapping_methods();
        }
    }
}

const PyMethodDef* hand_written_method(generated::HandWritten protocol, const char* name) {
    return protocol == generated::HandWritten::kIListWrapper ? lists::Protocol<ColBaseTraits>::method(name)
                                                             : lists::Protocol<ReadOnlyTraits>::method(name);
}

// Searches the protocol's getset table up to its null-named end marker and returns null if the
// name isn't there.
getter hand_written_getter(generated::HandWritten protocol, const char* name) {
    const PyGetSetDef* definitions = protocol == generated::HandWritten::kIListWrapper
                                         ? lists::Protocol<ColBaseTraits>::getset()
                                         : lists::Protocol<ReadOnlyTraits>::getset();
    for (; definitions->name != nullptr; ++definitions)
        if (std::strcmp(definitions->name, name) == 0) return definitions->get;
    return nullptr;
}

// Returns 0 both on success and for a type that is not a container, and -1 as soon as one method
// can't be added, leaving the remaining names untried.
int container_type_methods(int static_index, PyTypeObject* type) {
    if (container_of(static_index) == nullptr) return 0;
    for (const char* name : kArrayListOrder) {
        auto* definition = const_cast<PyMethodDef*>(lists::Protocol<TypedListTraits>::method(name));
        if (add_method_definition(type, definition, false) < 0) return -1;
    }
    return 0;
}

}  // namespace tlx
