// The list protocol of the managed collections: one template over a policy that says
// which set of operations a type has (mutable list, fixed-size array, read-only
// collection), where its entries are bound, how its elements cross, and the small
// differences between the copies of the protocol. A wrapper holds nothing but its
// handle: every operation is a managed call, elements cross one at a time.
//
// A policy T provides:
//   static constexpr ListSet kSet;
//   static constexpr bool kRunByLowestIndex;   // slice deletion passes a step -1 run by its lowest index
//   static constexpr bool kReservesCapacity;   // EnsureCapacity before adding sized items
//   static constexpr Deletion kDeletion;       // what the fixed-size set answers a deletion with
//   using Element = ...;                       // the element policy below
//   static void* entry(PyObject* self, Entry which);  // the bound entry of self's service
// and may provide:
//   static bool admit(PyObject* self);   // false, with an error, for an object no slot may serve
//   static constexpr bool kRepeatReadsNothing;  // repetition by 0 reads no element (default: reads each)
//   static int32_t step_argument(Py_ssize_t step, Py_ssize_t n);  // MpSetItems's step (default: saturated)
// An element policy E provides:
//   using In;    // what the converter fills
//   using Arg;   // how an entry receives it (E::arg(in))
//   using Out;   // what an entry hands out (an out cell, or the no-check read's result)
//   static int convert(PyObject* self, PyObject* object, In* in);  // "O&" contract
//   static Arg arg(In& in);
//   static PyObject* make(PyObject* self, Out out);  // takes out: a new reference, or null with an error
//   static bool missing(Out out);   // a no-check read that gave nothing (a failure when no error says why)
//   static void discard(Out out);   // releases an out value that is not made into an object
// and may provide, where the no-check read fills an out cell rather than returning it:
//   static Out read_no_check(void* entry, ManagedHandle handle, int32_t index);
#pragma once

#include <Python.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "../protocol/protocol.h"
#include "../runtime/errors.h"
#include "../runtime/exception_boundary.h"
#include "../runtime/objects/result_wrapping.h"
#include "../runtime/objects/wrapper_object.h"
#include "../runtime/objects/held_holders.h"

namespace tlx::lists {

enum class ListSet : uint8_t { kMutable, kFixed, kReadOnly };

// The refusal of deletion in the fixed-size set.
enum class Deletion : uint8_t { kValueError, kTypeError };

enum Entry : uint8_t {
    kSqLength,
    kSqGetItem,
    kSqGetItemNoCheck,
    kSqSetItem,
    kSqSetItemNoCheck,  // SqSetItemNoChek in some services
    kRemoveAt,
    kAdd,
    kInsert,
    kRemove,
    kPop,
    kClear,
    kSqContains,
    kCountOf,
    kIndexBy,
    kSqInplaceConcat,
    kSqInplaceRepeat,
    kMpSetItems,
    kMpRemoveItems,
    kReverse,
    kSort,
    kEnsureCapacity,
    kEntryCount
};

// The entry names, for the failures that name an entry.
inline const char* entry_name(Entry which) {
    static const char* const names[kEntryCount] = {
        "SqLength", "SqGetItem", "SqGetItemNoCheck", "SqSetItem", "SqSetItemNoCheck", "RemoveAt", "Add",
        "Insert",   "Remove",    "Pop",              "Clear",     "SqContains",       "CountOf",  "IndexBy",
        "SqInplaceConcat", "SqInplaceRepeat", "MpSetItems", "MpRemoveItems", "Reverse", "Sort", "EnsureCapacity"};
    return names[which];
}

// Where each entry stands in a binding; -1 where the service has none.
struct Layout {
    int8_t position[kEntryCount];
};

// SiApiArray and the typed arrays' twins: SqLength, SqContains, SqGetItem,
// SqGetItemNoCheck, SqSetItem, SqSetItemNoChek, MpSetItems, Reverse, Sort, IndexBy, CountOf.
constexpr Layout kArrayLayout = {{0, 2, 3, 4, 5, -1, -1, -1, -1, -1, -1, 1, 10, 9, -1, -1, 6, -1, 7, 8, -1}};

// The optional parts of a policy.
template <typename T, typename = void>
struct HasAdmit : std::false_type {};
template <typename T>
struct HasAdmit<T, std::void_t<decltype(T::admit(nullptr))>> : std::true_type {};
template <typename T, typename = void>
struct HasStepArgument : std::false_type {};
template <typename T>
struct HasStepArgument<T, std::void_t<decltype(T::step_argument(0, 0))>> : std::true_type {};
template <typename T, typename = void>
struct RepeatReadsNothing : std::false_type {};
template <typename T>
struct RepeatReadsNothing<T, std::void_t<decltype(T::kRepeatReadsNothing)>>
    : std::integral_constant<bool, T::kRepeatReadsNothing> {};
template <typename E, typename = void>
struct HasOutNoCheck : std::false_type {};
template <typename E>
struct HasOutNoCheck<E, std::void_t<decltype(E::read_no_check(nullptr, nullptr, 0))>> : std::true_type {};

// A slot or method of the protocol that first asks the policy to admit the object.
template <typename T, auto Function, typename = decltype(Function)>
struct Admitted;

template <typename T, auto Function, typename R, typename... A>
struct Admitted<T, Function, R (*)(PyObject*, A...)> {
    static R call(PyObject* self, A... arguments) {
        if (!T::admit(self)) return slot_failure<R>();
        return Function(self, arguments...);
    }
};

// The C signatures of the entries, with the element's forms.
template <typename E>
struct Entries {
    using H = protocol::ManagedHandle;
    using Arg = typename E::Arg;
    using Out = typename E::Out;
    using R = const protocol::ValueRecord*;
    typedef int32_t (*SqLength)(H);
    typedef int32_t (*SqGetItem)(H, int32_t, Out*);
    typedef Out (*SqGetItemNoCheck)(H, int32_t);
    typedef int32_t (*SqSetItem)(H, int32_t, Arg);
    typedef void (*SqSetItemNoCheck)(H, int32_t, Arg);
    typedef int32_t (*RemoveAt)(H, int32_t);
    typedef void (*Add)(H, Arg);
    typedef void (*Insert)(H, int32_t, Arg);
    typedef int32_t (*Remove)(H, Arg);
    typedef int32_t (*Pop)(H, int32_t, int32_t, Out*);
    typedef void (*Clear)(H);
    typedef int32_t (*SqContains)(H, Arg);
    typedef int32_t (*CountOf)(H, Arg);
    typedef int32_t (*IndexBy)(H, int32_t, int32_t, int32_t, int32_t, Arg);
    typedef int32_t (*SqInplaceConcat)(H, R);
    typedef void (*SqInplaceRepeat)(H, int32_t);
    typedef int32_t (*MpSetItems)(H, R, int32_t, int32_t, int32_t);
    typedef void (*MpRemoveItems)(H, int32_t, int32_t, int32_t);
    typedef void (*Reverse)(H);
    typedef void (*Sort)(H, int32_t);
    typedef void (*EnsureCapacity)(H, int32_t);
};

// ---- helpers shared by every instance ----

inline bool fits_int32(Py_ssize_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// Indices, starts and stops cross as int32.
inline bool index_out_of_int32(Py_ssize_t index) {
    if (fits_int32(index)) return false;
    PyErr_Format(PyExc_OverflowError, "the index (%zi) is out of the INT32 range", index);
    return true;
}

// A step that cannot fit int32 selects at most one element of a collection whose
// count fits int32, so its sign is all that matters.
inline int32_t saturated_int32(Py_ssize_t value) {
    return value > INT32_MAX ? INT32_MAX : value < -INT32_MAX ? -INT32_MAX : static_cast<int32_t>(value);
}

// A status that is neither done nor out of range, without an error saying why.
inline bool raise_status(const char* entry, int32_t status) {
    if (PyErr_Occurred() == nullptr)
        PyErr_Format(PyExc_RuntimeError, "%s failed with status %d", entry, static_cast<int>(status));
    return false;
}

inline void raise_missing_element(Entry which, Py_ssize_t index) {
    PyErr_Format(PyExc_RuntimeError, "%s gave no element for the index %zd", entry_name(which), index);
}

inline bool has_length_slot(PyObject* object) {
    PySequenceMethods* sequence = Py_TYPE(object)->tp_as_sequence;
    return PySequence_Check(object) && sequence != nullptr && sequence->sq_length != nullptr;
}

inline bool is_iterable_or_sequence(PyObject* object) {
    return Py_TYPE(object)->tp_iter != nullptr || PySequence_Check(object);
}

inline bool is_list_or_tuple(PyObject* object) { return PyList_CheckExact(object) || PyTuple_CheckExact(object); }

// A slice resolved against the count as Python's own list resolves it.
struct Slice {
    Py_ssize_t start, stop, step, length;
};

bool resolve_slice(PyObject* key, Py_ssize_t count, Slice* slice);

// A new empty list that fits size items, which the caller fills; MemoryError for a
// size no list can have.
PyObject* new_result_list(Py_ssize_t size);

// ---- the protocol ----

template <typename T>
struct Protocol {
    using E = typename T::Element;
    using F = Entries<E>;
    using In = typename E::In;
    using Out = typename E::Out;

    static constexpr bool kMutable = T::kSet == ListSet::kMutable;
    static constexpr bool kReadOnly = T::kSet == ListSet::kReadOnly;

    template <typename Fn>
    static Fn call(PyObject* self, Entry which) {
        return reinterpret_cast<Fn>(T::entry(self, which));
    }

    // The guarded form of a slot or method, admitted by the policy where it asks to.
    template <auto Function>
    static constexpr auto slot() {
        if constexpr (HasAdmit<T>::value) {
            return holding<&Admitted<T, Function>::call>;
        } else {
            return holding<Function>;
        }
    }

    static protocol::ManagedHandle handle(PyObject* self) { return handle_field(self); }

    // The count, read once per operation.
    static bool count(PyObject* self, Py_ssize_t* out) {
        const int32_t n = call<typename F::SqLength>(self, kSqLength)(handle(self));
        if (PyErr_Occurred() != nullptr) return false;
        if (n < 0) {
            PyErr_Format(PyExc_RuntimeError, "SqLength gave the negative count %d", static_cast<int>(n));
            return false;
        }
        *out = n;
        return true;
    }

    static bool convert(PyObject* self, PyObject* object, In* in) { return E::convert(self, object, in) != 0; }

    // The element at index from the no-check read: a new reference, or null with an error.
    static Out no_check(PyObject* self, Py_ssize_t index) {
        if constexpr (HasOutNoCheck<E>::value) {
            return E::read_no_check(T::entry(self, kSqGetItemNoCheck), handle(self), static_cast<int32_t>(index));
        } else {
            return call<typename F::SqGetItemNoCheck>(self, kSqGetItemNoCheck)(handle(self),
                                                                                static_cast<int32_t>(index));
        }
    }

    static PyObject* read_no_check(PyObject* self, Py_ssize_t index) {
        Out out = no_check(self, index);
        if (PyErr_Occurred() != nullptr) {
            E::discard(out);
            return nullptr;
        }
        if (E::missing(out)) {
            raise_missing_element(kSqGetItemNoCheck, index);
            return nullptr;
        }
        return E::make(self, out);
    }

    // ---- elements by index ----

    static PyObject* get_item(PyObject* self, Py_ssize_t index) {
        if (index_out_of_int32(index)) return nullptr;
        Out out{};
        const int32_t status =
            call<typename F::SqGetItem>(self, kSqGetItem)(handle(self), static_cast<int32_t>(index), &out);
        if (PyErr_Occurred() != nullptr) {
            E::discard(out);
            return nullptr;
        }
        if (status == 2) {
            E::discard(out);
            PyErr_SetString(PyExc_IndexError, "list index out of range");
            return nullptr;
        }
        if (status != 0) {
            E::discard(out);
            raise_status("SqGetItem", status);
            return nullptr;
        }
        if (E::missing(out)) {
            raise_missing_element(kSqGetItem, index);
            return nullptr;
        }
        return E::make(self, out);
    }

    static int set_item(PyObject* self, Py_ssize_t index, PyObject* value) {
        if (index_out_of_int32(index)) return -1;
        In in{};
        if (!convert(self, value, &in)) return -1;
        const int32_t status =
            call<typename F::SqSetItem>(self, kSqSetItem)(handle(self), static_cast<int32_t>(index), E::arg(in));
        if (PyErr_Occurred() != nullptr) return -1;
        if (status == 2) {
            PyErr_SetString(PyExc_IndexError, "list index out of range");
            return -1;
        }
        if (status != 0) {
            raise_status("SqSetItem", status);
            return -1;
        }
        return 0;
    }

    // -1, with the refusal raised.
    static int refuse_deletion() {
        if (T::kDeletion == Deletion::kTypeError)
            PyErr_SetString(PyExc_TypeError, "the object does not support item deletion");
        else
            PyErr_SetString(PyExc_ValueError, "elements removing not supported");
        return -1;
    }

    static int delete_item(PyObject* self, Py_ssize_t index) {
        if (!kMutable) return refuse_deletion();
        if (index_out_of_int32(index)) return -1;
        const int32_t status = call<typename F::RemoveAt>(self, kRemoveAt)(handle(self), static_cast<int32_t>(index));
        if (PyErr_Occurred() != nullptr) return -1;
        if (status == 2) {
            PyErr_SetString(PyExc_IndexError, "list index out of range");
            return -1;
        }
        if (status != 0) {
            raise_status("RemoveAt", status);
            return -1;
        }
        return 0;
    }

    // The item slots Python's sequence functions call, with a negative index adjusted.
    static PyObject* sq_item(PyObject* self, Py_ssize_t index) { return get_item(self, index); }

    static int sq_ass_item(PyObject* self, Py_ssize_t index, PyObject* value) {
        if (value == nullptr) {
            if (!kMutable) return refuse_deletion();
            return delete_item(self, index);
        }
        return set_item(self, index, value);
    }

    // ---- slices ----

    static PyObject* get_slice(PyObject* self, const Slice& slice) {
        if (slice.length < 1) return PyList_New(0);
        PyObject* result = new_result_list(slice.length);
        if (result == nullptr) return nullptr;
        for (Py_ssize_t k = 0; k < slice.length; ++k) {
            PyObject* item = read_no_check(self, slice.start + k * slice.step);
            if (item == nullptr) {
                Py_DECREF(result);
                return nullptr;
            }
            PyList_SET_ITEM(result, k, item);
        }
        return result;
    }

    static bool store_no_check(PyObject* self, Py_ssize_t index, PyObject* item) {
        In in{};
        if (!convert(self, item, &in)) return false;
        call<typename F::SqSetItemNoCheck>(self, kSqSetItemNoCheck)(handle(self), static_cast<int32_t>(index),
                                                                    E::arg(in));
        return PyErr_Occurred() == nullptr;
    }

    static bool raise_size_mismatch(Py_ssize_t given, Py_ssize_t wanted) {
        PyErr_Format(PyExc_ValueError, "attempt to assign sequence of size %zd to extended slice of size %zd", given,
                     wanted);
        return false;
    }

    static int32_t step_argument(Py_ssize_t step, Py_ssize_t n) {
        if constexpr (HasStepArgument<T>::value) {
            return T::step_argument(step, n);
        } else {
            return saturated_int32(step);
        }
    }

    // A slice of the object assigned from the object itself: stored item by item, it
    // would overwrite items still to be read, so every item is read first.
    static bool assign_own_items(PyObject* self, const Slice& slice) {
        PyObject* items = new_result_list(slice.length);
        if (items == nullptr) return false;
        for (Py_ssize_t k = 0; k < slice.length; ++k) {
            PyObject* item = PySequence_GetItem(self, k);
            if (item == nullptr) {
                Py_DECREF(items);
                return false;
            }
            PyList_SET_ITEM(items, k, item);
        }
        bool stored = true;
        for (Py_ssize_t k = 0; k < slice.length && stored; ++k)
            stored = store_no_check(self, slice.start + k * slice.step, PyList_GET_ITEM(items, k));
        Py_DECREF(items);
        return stored;
    }

    static bool assign_slice(PyObject* self, const Slice& slice, PyObject* value) {
        const Py_ssize_t n = slice.length;
        if (is_list_or_tuple(value)) {
            if (PySequence_Fast_GET_SIZE(value) != n) return raise_size_mismatch(PySequence_Fast_GET_SIZE(value), n);
            for (Py_ssize_t k = 0; k < n; ++k) {
                // A converter may run Python code that changes the list: its size is
                // read again and the item held while it is converted.
                const Py_ssize_t size = PySequence_Fast_GET_SIZE(value);
                if (size != n) return raise_size_mismatch(size, n);
                PyObject* item = PySequence_Fast_GET_ITEM(value, k);
                Py_INCREF(item);
                const bool stored = store_no_check(self, slice.start + k * slice.step, item);
                Py_DECREF(item);
                if (!stored) return false;
            }
            return true;
        }
        if (has_length_slot(value)) {
            const Py_ssize_t size = PySequence_Size(value);
            if (size < 0) return false;
            if (size != n) return raise_size_mismatch(size, n);
            protocol::ValueRecord source{protocol::kValueReference, nullptr};
            if (handle_of_object(value, &source)) {
                const int32_t done = call<typename F::MpSetItems>(self, kMpSetItems)(
                    handle(self), &source, static_cast<int32_t>(slice.start), static_cast<int32_t>(n),
                    step_argument(slice.step, n));
                if (PyErr_Occurred() != nullptr) return false;
                if (done == 1) return true;
            }
            if (value == self) return assign_own_items(self, slice);
            for (Py_ssize_t k = 0; k < n; ++k) {
                PyObject* item = PySequence_GetItem(value, k);
                if (item == nullptr) return false;
                const bool stored = store_no_check(self, slice.start + k * slice.step, item);
                Py_DECREF(item);
                if (!stored) return false;
            }
            return true;
        }
        PyErr_SetString(PyExc_TypeError, "must assign iterable to extended slice");
        return false;
    }

    static bool delete_slice(PyObject* self, const Slice& slice) {
        Py_ssize_t start = slice.start;
        Py_ssize_t step = slice.step;
        const Py_ssize_t n = slice.length;
        if (step > 0) {  // a descending run
            start = start + step * (n - 1);
            step = -step;
        }
        if (T::kRunByLowestIndex && step == -1) start = start - (n - 1);
        if (start < 0) start = 0;
        call<typename F::MpRemoveItems>(self, kMpRemoveItems)(handle(self), static_cast<int32_t>(start),
                                                              static_cast<int32_t>(n), saturated_int32(step));
        return PyErr_Occurred() == nullptr;
    }

    // ---- mapping slots ----

    static PyObject* mp_subscript(PyObject* self, PyObject* key) {
        Py_ssize_t n = 0;
        if (!count(self, &n)) return nullptr;
        if (PyIndex_Check(key)) {
            Py_ssize_t index = PyNumber_AsSsize_t(key, PyExc_IndexError);
            if (index == -1 && PyErr_Occurred() != nullptr) return nullptr;
            if (index < 0) index += n;
            return get_item(self, index);
        }
        if (PySlice_Check(key)) {
            Slice slice{};
            if (!resolve_slice(key, n, &slice)) return nullptr;
            return get_slice(self, slice);
        }
        PyErr_Format(PyExc_TypeError, "list indices must be integers or slices, not %.200s", Py_TYPE(key)->tp_name);
        return nullptr;
    }

    static int mp_ass_subscript(PyObject* self, PyObject* key, PyObject* value) {
        Py_ssize_t n = 0;
        if (!count(self, &n)) return -1;
        if (PyIndex_Check(key)) {
            Py_ssize_t index = PyNumber_AsSsize_t(key, PyExc_IndexError);
            if (index == -1 && PyErr_Occurred() != nullptr) return -1;
            if (index < 0) index += n;
            if (value == nullptr) return delete_item(self, index);
            return set_item(self, index, value);
        }
        if (PySlice_Check(key)) {
            Slice slice{};
            if (!resolve_slice(key, n, &slice)) return -1;
            if (value == nullptr) {
                if (!kMutable) return refuse_deletion();
                return delete_slice(self, slice) ? 0 : -1;
            }
            return assign_slice(self, slice, value) ? 0 : -1;
        }
        PyErr_Format(PyExc_TypeError, "list indices must be integers or slices, not %.200s", Py_TYPE(key)->tp_name);
        return -1;
    }

    static Py_ssize_t length(PyObject* self) {
        Py_ssize_t n = 0;
        return count(self, &n) ? n : -1;
    }

    static PyObject* length_property(PyObject* self, void*) {
        Py_ssize_t n = 0;
        return count(self, &n) ? PyLong_FromSsize_t(n) : nullptr;
    }

    // ---- membership and search ----

    static int contains(PyObject* self, PyObject* value) {
        In in{};
        if (!convert(self, value, &in)) return -1;
        const int32_t found = call<typename F::SqContains>(self, kSqContains)(handle(self), E::arg(in));
        if (PyErr_Occurred() != nullptr) return -1;
        return found != 0 ? 1 : 0;
    }

    static PyObject* contains_method(PyObject* self, PyObject* value) {
        const int found = contains(self, value);
        return found < 0 ? nullptr : PyBool_FromLong(found);
    }

    static PyObject* count_method(PyObject* self, PyObject* value) {
        In in{};
        if (!convert(self, value, &in)) return nullptr;
        const int32_t counted = call<typename F::CountOf>(self, kCountOf)(handle(self), E::arg(in));
        if (PyErr_Occurred() != nullptr) return nullptr;
        return PyLong_FromLong(counted);
    }

    static int convert_argument(PyObject* object, void* in) {
        // The parser's "O&" has no room for self: the element policy is per type, and
        // the argument's owner is set by index_method around the parse.
        return E::convert(parsing_self(), object, static_cast<In*>(in));
    }

    static PyObject*& parsing_self() {
        static thread_local PyObject* self = nullptr;
        return self;
    }

    static PyObject* index_method(PyObject* self, PyObject* arguments) {
        In in{};
        Py_ssize_t start = 0, stop = 0;
        PyObject* previous = parsing_self();
        parsing_self() = self;
        const int parsed = PyArg_ParseTuple(arguments, "O&|nn", convert_argument, &in, &start, &stop);
        parsing_self() = previous;
        if (!parsed) return nullptr;
        if (index_out_of_int32(start) || index_out_of_int32(stop)) return nullptr;
        const Py_ssize_t given = PyTuple_GET_SIZE(arguments);
        const int32_t position = call<typename F::IndexBy>(self, kIndexBy)(
            handle(self), given >= 2 ? 1 : 0, static_cast<int32_t>(start), given >= 3 ? 1 : 0,
            static_cast<int32_t>(stop), E::arg(in));
        if (PyErr_Occurred() != nullptr) return nullptr;
        if (position < 0) {
            PyErr_SetString(PyExc_ValueError, "value is not in list");
            return nullptr;
        }
        return PyLong_FromLong(position);
    }

    static PyObject* sort_method(PyObject* self, PyObject* arguments, PyObject* keywords) {
        static const char* keyword_names[] = {"key", "reverse", nullptr};
        PyObject* key = Py_None;
        int reverse = 0;
        if (!PyArg_ParseTupleAndKeywords(arguments, keywords, "|Op", const_cast<char**>(keyword_names), &key,
                                         &reverse))
            return nullptr;
        if (key != Py_None) {
            PyErr_SetString(PyExc_ValueError, "custom sorting key is not supported");
            return nullptr;
        }
        call<typename F::Sort>(self, kSort)(handle(self), reverse != 0 ? 1 : 0);
        if (PyErr_Occurred() != nullptr) return nullptr;
        Py_RETURN_NONE;
    }

    static PyObject* reverse_method(PyObject* self, PyObject*) {
        call<typename F::Reverse>(self, kReverse)(handle(self));
        if (PyErr_Occurred() != nullptr) return nullptr;
        Py_RETURN_NONE;
    }

    // ---- changing the number of elements ----

    static bool add(PyObject* self, PyObject* item) {
        In in{};
        if (!convert(self, item, &in)) return false;
        call<typename F::Add>(self, kAdd)(handle(self), E::arg(in));
        return PyErr_Occurred() == nullptr;
    }

    static PyObject* append_method(PyObject* self, PyObject* value) {
        if (!add(self, value)) return nullptr;
        Py_RETURN_NONE;
    }

    static PyObject* insert_method(PyObject* self, PyObject* arguments) {
        Py_ssize_t index = 0;
        In in{};
        PyObject* previous = parsing_self();
        parsing_self() = self;
        const int parsed = PyArg_ParseTuple(arguments, "nO&", &index, convert_argument, &in);
        parsing_self() = previous;
        if (!parsed) return nullptr;
        if (index_out_of_int32(index)) return nullptr;
        call<typename F::Insert>(self, kInsert)(handle(self), static_cast<int32_t>(index), E::arg(in));
        if (PyErr_Occurred() != nullptr) return nullptr;
        Py_RETURN_NONE;
    }

    static PyObject* remove_method(PyObject* self, PyObject* value) {
        In in{};
        if (!convert(self, value, &in)) return nullptr;
        const int32_t removed = call<typename F::Remove>(self, kRemove)(handle(self), E::arg(in));
        if (PyErr_Occurred() != nullptr) return nullptr;
        if (removed == 0) {
            PyErr_SetString(PyExc_ValueError, "list.remove(x): x not in list");
            return nullptr;
        }
        Py_RETURN_NONE;
    }

    static PyObject* pop_method(PyObject* self, PyObject* arguments) {
        const Py_ssize_t given = PyTuple_GET_SIZE(arguments);
        if (check_arg_count(given, "pop", 0, 1)) return nullptr;
        Py_ssize_t index = 0;
        if (given == 1 && !parse_optional_index_arg(arguments, &index)) return nullptr;
        if (index_out_of_int32(index)) return nullptr;
        Out out{};
        const int32_t status = call<typename F::Pop>(self, kPop)(handle(self), static_cast<int32_t>(given),
                                                                 static_cast<int32_t>(index), &out);
        if (PyErr_Occurred() != nullptr) {
            E::discard(out);
            return nullptr;
        }
        if (status == 1 || status == 2) {
            E::discard(out);
            PyErr_SetString(PyExc_IndexError, status == 1 ? "pop from empty list" : "pop index out of range");
            return nullptr;
        }
        if (status != 0) {
            E::discard(out);
            raise_status("Pop", status);
            return nullptr;
        }
        if (E::missing(out)) {
            raise_missing_element(kPop, index);
            return nullptr;
        }
        return E::make(self, out);
    }

    static PyObject* clear_method(PyObject* self, PyObject*) {
        call<typename F::Clear>(self, kClear)(handle(self));
        if (PyErr_Occurred() != nullptr) return nullptr;
        Py_RETURN_NONE;
    }

    static bool reserve(PyObject* self, Py_ssize_t items) {
        if (!T::kReservesCapacity) return true;
        call<typename F::EnsureCapacity>(self, kEnsureCapacity)(handle(self), saturated_int32(items));
        return PyErr_Occurred() == nullptr;
    }

    static bool extend(PyObject* self, PyObject* items) {
        protocol::ValueRecord source{protocol::kValueReference, nullptr};
        if (handle_of_object(items, &source)) {
            const int32_t done = call<typename F::SqInplaceConcat>(self, kSqInplaceConcat)(handle(self), &source);
            if (PyErr_Occurred() != nullptr) return false;
            if (done == 1) return true;
        }
        if (is_list_or_tuple(items)) {
            if (!reserve(self, PySequence_Fast_GET_SIZE(items))) return false;
            // The size is read again at each step: a converter may change the list.
            for (Py_ssize_t k = 0; k < PySequence_Fast_GET_SIZE(items); ++k) {
                PyObject* item = PySequence_Fast_GET_ITEM(items, k);
                Py_INCREF(item);
                const bool added = add(self, item);
                Py_DECREF(item);
                if (!added) return false;
            }
            return true;
        }
        if (has_length_slot(items)) {
            const Py_ssize_t size = PySequence_Size(items);
            if (size < 0) return false;
            if (!reserve(self, size)) return false;
            for (Py_ssize_t k = 0; k < size; ++k) {
                PyObject* item = PySequence_GetItem(items, k);
                if (item == nullptr) return false;
                const bool added = add(self, item);
                Py_DECREF(item);
                if (!added) return false;
            }
            return true;
        }
        if (!is_iterable_or_sequence(items)) {
            PyErr_SetString(PyExc_ValueError, "argument must be iterable or sequence");
            return false;
        }
        PyObject* iterator = PyObject_GetIter(items);
        if (iterator == nullptr) {
            if (PyErr_Occurred() == nullptr) PyErr_SetString(PyExc_ValueError, "argument must be iterable");
            return false;
        }
        while (PyObject* item = PyIter_Next(iterator)) {
            const bool added = add(self, item);
            Py_DECREF(item);
            if (!added) {
                Py_DECREF(iterator);
                return false;
            }
        }
        Py_DECREF(iterator);
        return PyErr_Occurred() == nullptr;
    }

    static PyObject* extend_method(PyObject* self, PyObject* items) {
        if (!extend(self, items)) return nullptr;
        Py_RETURN_NONE;
    }

    static PyObject* inplace_concat(PyObject* self, PyObject* items) {
        if (!extend(self, items)) return nullptr;
        Py_INCREF(self);
        return self;
    }

    static PyObject* inplace_repeat(PyObject* self, Py_ssize_t times) {
        if (!fits_int32(times)) {
            PyErr_Format(PyExc_OverflowError, "the value of 'count' (%zi) is out of the INT32 range", times);
            return nullptr;
        }
        call<typename F::SqInplaceRepeat>(self, kSqInplaceRepeat)(handle(self), static_cast<int32_t>(times));
        if (PyErr_Occurred() != nullptr) return nullptr;
        Py_INCREF(self);
        return self;
    }

    // ---- lists made of the elements ----

    // The read-only set reads its elements through its own iteration, which must
    // give exactly the count read at the start: into result at offset, every copy
    // placed repeat times n apart.
    static bool iterate_into(PyObject* self, Py_ssize_t n, PyObject* result, Py_ssize_t offset,
                             Py_ssize_t repeat) {
        getiterfunc make_iterator = Py_TYPE(self)->tp_iter;
        PyObject* iterator = make_iterator != nullptr ? make_iterator(self) : nullptr;
        if (iterator != nullptr && !PyIter_Check(iterator)) Py_CLEAR(iterator);  // no iterator: as none at all
        if (iterator == nullptr) {
            if (PyErr_Occurred() == nullptr)
                PyErr_SetString(PyExc_ValueError, "the collection was modified during the operation");
            return false;
        }
        Py_ssize_t k = 0;
        bool ok = true;
        while (PyObject* item = PyIter_Next(iterator)) {
            if (k >= n) {
                Py_DECREF(item);
                ok = false;
                break;
            }
            place(result, offset, n, k, repeat, item);
            ++k;
        }
        Py_DECREF(iterator);
        if (PyErr_Occurred() != nullptr) return false;
        if (!ok || k != n) {
            PyErr_SetString(PyExc_ValueError, "argument must be iterable or sequence");
            return false;
        }
        return true;
    }

    // Puts the element (a new reference) at k, k+n, ... of the repeat copies.
    static void place(PyObject* result, Py_ssize_t offset, Py_ssize_t n, Py_ssize_t k, Py_ssize_t repeat,
                      PyObject* item) {
        if (repeat == 0) {
            Py_DECREF(item);
            return;
        }
        PyList_SET_ITEM(result, offset + k, item);
        for (Py_ssize_t copy = 1; copy < repeat; ++copy) {
            Py_INCREF(item);
            PyList_SET_ITEM(result, offset + k + copy * n, item);
        }
    }

    // The elements into result at offset, repeat times; the result list is released
    // by the caller on failure, its unfilled slots empty.
    static bool elements_into(PyObject* self, Py_ssize_t n, PyObject* result, Py_ssize_t offset,
                              Py_ssize_t repeat) {
        if (kReadOnly) return iterate_into(self, n, result, offset, repeat);
        for (Py_ssize_t k = 0; k < n; ++k) {
            PyObject* item = read_no_check(self, k);
            if (item == nullptr) return false;
            place(result, offset, n, k, repeat, item);
        }
        return true;
    }

    static PyObject* repeat(PyObject* self, Py_ssize_t times) {
        if (times < 0) times = 0;
        Py_ssize_t n = 0;
        if (!count(self, &n)) return nullptr;
        if (!kReadOnly && n < 1) return PyList_New(0);
        if (RepeatReadsNothing<T>::value && times == 0) return PyList_New(0);
        if (times > 0 && n > PY_SSIZE_T_MAX / times) return PyErr_NoMemory();
        PyObject* result = new_result_list(n * times);
        if (result == nullptr) return nullptr;
        if (!elements_into(self, n, result, 0, times)) {
            Py_DECREF(result);
            return nullptr;
        }
        return result;
    }

    static PyObject* copy_method(PyObject* self, PyObject*) { return repeat(self, 1); }

    static PyObject* concat(PyObject* self, PyObject* other) {
        Py_ssize_t n = 0;
        if (!count(self, &n)) return nullptr;
        Py_ssize_t m = 0;
        bool sized = false;
        if (is_list_or_tuple(other)) {
            m = PySequence_Fast_GET_SIZE(other);
            sized = true;
        } else if (has_length_slot(other)) {
            m = PySequence_Size(other);
            if (m < 0) return nullptr;
            sized = true;
        } else if (!is_iterable_or_sequence(other)) {
            PyErr_SetString(PyExc_ValueError, "argument must be iterable or sequence");
            return nullptr;
        }
        PyObject* result = new_result_list(n);
        if (result == nullptr) return nullptr;
        if (!elements_into(self, n, result, 0, 1) || !append_items(result, other, sized, m)) {
            Py_DECREF(result);
            return nullptr;
        }
        return result;
    }

    // The other operand's items after the elements: a list or tuple as it is then (it
    // may have changed while the elements were read), a sized sequence by index, any
    // other iterable by its iterator.
    static bool append_items(PyObject* result, PyObject* other, bool sized, Py_ssize_t m) {
        const Py_ssize_t end = PyList_GET_SIZE(result);
        if (is_list_or_tuple(other)) return PyList_SetSlice(result, end, end, other) == 0;
        if (sized) {
            for (Py_ssize_t k = 0; k < m; ++k) {
                PyObject* item = PySequence_GetItem(other, k);
                if (item == nullptr) return false;
                const int appended = PyList_Append(result, item);
                Py_DECREF(item);
                if (appended < 0) return false;
            }
            return true;
        }
        PyObject* iterator = PyObject_GetIter(other);
        if (iterator == nullptr) {
            if (PyErr_Occurred() == nullptr) PyErr_SetString(PyExc_ValueError, "argument must be iterable");
            return false;
        }
        while (PyObject* item = PyIter_Next(iterator)) {
            const int appended = PyList_Append(result, item);
            Py_DECREF(item);
            if (appended < 0) {
                Py_DECREF(iterator);
                return false;
            }
        }
        Py_DECREF(iterator);
        return PyErr_Occurred() == nullptr;
    }

    // ---- the type's tables ----

    static PySequenceMethods* sequence_methods() {
        static PySequenceMethods methods = [] {
            PySequenceMethods m{};
            m.sq_length = slot<&length>();
            m.sq_concat = slot<&concat>();
            m.sq_repeat = slot<&repeat>();
            m.sq_contains = slot<&contains>();
            if (!kReadOnly) {
                m.sq_item = slot<&sq_item>();
                m.sq_ass_item = slot<&sq_ass_item>();
            }
            if (kMutable) {
                m.sq_inplace_concat = slot<&inplace_concat>();
                m.sq_inplace_repeat = slot<&inplace_repeat>();
            }
            return m;
        }();
        return &methods;
    }

    static PyMappingMethods* mapping_methods() {
        if (kReadOnly) return nullptr;
        static PyMappingMethods methods = {slot<&length>(), slot<&mp_subscript>(), slot<&mp_ass_subscript>()};
        return &methods;
    }

    static PyGetSetDef* getset() {
        static PyGetSetDef definitions[] = {
            {const_cast<char*>("length"), slot<&length_property>(), nullptr, nullptr, nullptr},
            {nullptr, nullptr, nullptr, nullptr, nullptr},
        };
        return definitions;
    }

    // The definition of one method by name; null for a name the protocol has not.
    static const PyMethodDef* method(const char* name);

    static void fill_slots(PyTypeObject& type) {
        type.tp_as_sequence = sequence_methods();
        type.tp_as_mapping = mapping_methods();
        type.tp_getset = getset();
    }
};

// A method table of the protocol's methods in the given order, then the extra
// definitions (up to their terminating entry); lives as long as the process.
PyMethodDef* method_table(const PyMethodDef* const* methods, size_t count, const PyMethodDef* extra);

template <typename T>
const PyMethodDef* Protocol<T>::method(const char* name) {
    using P = Protocol<T>;
    static const PyMethodDef definitions[] = {
        {"append", P::template slot<&P::append_method>(), METH_O, nullptr},
        {"insert", P::template slot<&P::insert_method>(), METH_VARARGS, nullptr},
        {"extend", P::template slot<&P::extend_method>(), METH_O, nullptr},
        {"remove", P::template slot<&P::remove_method>(), METH_O, nullptr},
        {"pop", P::template slot<&P::pop_method>(), METH_VARARGS, nullptr},
        {"clear", P::template slot<&P::clear_method>(), METH_NOARGS, nullptr},
        {"index", P::template slot<&P::index_method>(), METH_VARARGS, nullptr},
        {"count", P::template slot<&P::count_method>(), METH_O, nullptr},
        {"contains", P::template slot<&P::contains_method>(), METH_O, nullptr},
        {"sort", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(P::template slot<&P::sort_method>())),
         METH_VARARGS | METH_KEYWORDS, nullptr},
        {"reverse", P::template slot<&P::reverse_method>(), METH_NOARGS, nullptr},
        {"copy", P::template slot<&P::copy_method>(), METH_NOARGS, nullptr},
    };
    for (const PyMethodDef& definition : definitions)
        if (std::strcmp(definition.ml_name, name) == 0) return &definition;
    return nullptr;
}

}  // namespace tlx::lists
