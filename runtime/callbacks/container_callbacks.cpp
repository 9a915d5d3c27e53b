// The iterator, collection, list and sequence functions of the static callback table:
// how managed proxies of Python lists, sequences and iterables work on them. Items
// read out cross as variant records; items handed over are consumed on every path.
#include <climits>

#include "callback_tables.h"
#include "../converters/converters.h"
#include "element_readers.h"
#include "../interned_names.h"
#include "protocol_entry.h"

namespace tlx {
namespace {

using protocol::kElement_variant;
using protocol::VariantRecord;

const char* type_name(PyObject* object) { return Py_TYPE(object)->tp_name; }

// A length as int32, or -1 with an error pending (also when it was one already).
int32_t length_as_int32(Py_ssize_t length) {
    if (length < 0) return -1;
    if (length > INT32_MAX) {
        PyErr_Format(PyExc_OverflowError, "the value of 'length' (%zi) is out of the INT32 range", length);
        return -1;
    }
    return static_cast<int32_t>(length);
}

bool fits_int32(Py_ssize_t position) {
    if (position >= INT32_MIN && position <= INT32_MAX) return true;
    PyErr_Format(PyExc_OverflowError, "the index (%zi) is out of the INT32 range", position);
    return false;
}

// The result of a method call with the item as its argument; the item is released.
PyObject* call_with_item(PyObject* object, PyObject* method, PyObject* item) {
    PyObject* result = PyObject_CallMethodObjArgs(object, method, item, nullptr);
    Py_DECREF(item);
    return result;
}

// ---- iterator ----

int32_t iterator_next_variant(PyObject* iterator, PyObject** item_out, VariantRecord* record) {
    PyObject* item = PyIter_Next(iterator);
    if (item == nullptr) return PyErr_Occurred() != nullptr ? 2 : 1;
    if (!variant_from_python(item, record)) {
        Py_DECREF(item);
        return 2;
    }
    *item_out = item;
    return 0;
}

// ---- collection ----

int32_t list_length(PyObject* list) { return length_as_int32(PyList_Size(list)); }
int32_t sequence_length(PyObject* object) { return length_as_int32(PySequence_Size(object)); }
int32_t object_length(PyObject* object) { return length_as_int32(PyObject_Size(object)); }

int32_t list_pop_at(PyObject* list, int32_t index) {
    PyObject* position = PyLong_FromLong(index);
    if (position == nullptr) return -1;
    PyObject* removed = call_with_item(list, names::pop, position);
    if (removed == nullptr) return PyErr_ExceptionMatches(PyExc_IndexError) ? -2 : -1;
    Py_DECREF(removed);
    return 0;
}

int32_t list_clear(PyObject* list) {
    PyObject* result = PyObject_CallMethodObjArgs(list, names::clear, nullptr);
    if (result == nullptr) return -1;
    Py_DECREF(result);
    return 0;
}

PyObject* get_iterator(PyObject* object) {
    PyObject* iterator = PyObject_GetIter(object);
    if (iterator == nullptr) return nullptr;
    if (!PyIter_Check(iterator)) {
        Py_DECREF(iterator);
        PyErr_Format(PyExc_TypeError, "No iterator in '%s'", type_name(object));
        return nullptr;
    }
    return iterator;
}

// The encoded form begins with the byte-order mark; the units handed out are those
// after it, all of them and nothing past the end.
int32_t str_utf16_view(PyObject* text, PyObject** encoded_out, int32_t* count, const char16_t** units) {
    if (!PyUnicode_Check(text)) {
        PyErr_Format(PyExc_TypeError, "can't build Char from '%s'", type_name(text));
        return 0;
    }
    PyObject* encoded = PyUnicode_AsUTF16String(text);
    if (encoded == nullptr) {
        if (PyErr_Occurred() == nullptr)
            PyErr_SetString(PyExc_TypeError, "cannot convert unicode object to byte string");
        return 0;
    }
    if (!PyBytes_Check(encoded)) {
        PyErr_Format(PyExc_TypeError, "converted string must be bytes-like object, not '%s'", type_name(encoded));
        Py_DECREF(encoded);
        return 0;
    }
    constexpr Py_ssize_t kMarkSize = 2;
    const int32_t unit_count = length_as_int32((PyBytes_GET_SIZE(encoded) - kMarkSize) / 2);
    if (unit_count < 0) {
        Py_DECREF(encoded);
        return 0;
    }
    *encoded_out = encoded;
    *count = unit_count;
    *units = reinterpret_cast<const char16_t*>(PyBytes_AS_STRING(encoded) + kMarkSize);
    return 1;
}

// ---- list ----

// The list takes the item's reference, also released by the list on failure.
int32_t list_set_item(PyObject* list, int32_t index, PyObject* item) {
    if (PyList_SetItem(list, index, item) == 0) return 0;
    return PyErr_ExceptionMatches(PyExc_IndexError) ? -2 : -1;
}

int32_t list_append(PyObject* list, PyObject* item) {
    const int status = PyList_Append(list, item);
    Py_DECREF(item);
    if (status < 0) return -1;
    return length_as_int32(PyList_GET_SIZE(list));
}

int32_t list_insert(PyObject* list, int32_t index, PyObject* item) {
    const int status = PyList_Insert(list, index, item);
    Py_DECREF(item);
    if (status == 0) return 0;
    return PyErr_ExceptionMatches(PyExc_IndexError) ? -2 : -1;
}

int32_t list_remove(PyObject* list, PyObject* item) {
    PyObject* result = call_with_item(list, names::remove, item);
    if (result == nullptr) return -1;
    Py_DECREF(result);
    return 0;
}

// ValueError means not found, and is the only error cleared.
int32_t list_contains(PyObject* list, PyObject* item) {
    PyObject* result = call_with_item(list, names::index, item);
    if (result != nullptr) {
        Py_DECREF(result);
        return 1;
    }
    if (!PyErr_ExceptionMatches(PyExc_ValueError)) return -1;
    PyErr_Clear();
    return 0;
}

int32_t list_index(PyObject* list, PyObject* item) {
    PyObject* result = call_with_item(list, names::index, item);
    if (result == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_ValueError)) return -2;
        PyErr_Clear();
        return -1;
    }
    Py_ssize_t position = 0;
    const int converted = index_from_python(result, &position);
    Py_DECREF(result);
    if (!converted || !fits_int32(position)) return -2;
    return static_cast<int32_t>(position);
}

// ---- sequence ----

// item i == x for i from 0; the length is read anew before every step, so a sequence
// that shrinks ends the search early. 1 found, 0 not found, -1 error.
int32_t sequence_contains(PyObject* sequence, PyObject* item) {
    int32_t result = 0;
    for (Py_ssize_t i = 0;; ++i) {
        const Py_ssize_t length = PySequence_Size(sequence);
        if (length < 0) {
            result = -1;
            break;
        }
        if (i >= length) break;
        PyObject* current = PySequence_GetItem(sequence, i);
        if (current == nullptr) {
            if (PyErr_Occurred() == nullptr) PyErr_SetString(PyExc_IndexError, "item is null");
            result = -1;
            break;
        }
        const int equal = PyObject_RichCompareBool(current, item, Py_EQ);
        Py_DECREF(current);
        if (equal != 0) {
            result = equal > 0 ? 1 : -1;
            break;
        }
    }
    Py_DECREF(item);
    return result;
}

// As sequence_contains with the length read once: the position, -1 not found, -2 error.
int32_t sequence_index(PyObject* sequence, PyObject* item) {
    const Py_ssize_t length = PySequence_Size(sequence);
    int32_t result = length < 0 ? -2 : -1;
    for (Py_ssize_t i = 0; i < length; ++i) {
        PyObject* current = PySequence_GetItem(sequence, i);
        if (current == nullptr) {
            if (PyErr_Occurred() == nullptr) PyErr_SetString(PyExc_IndexError, "item is null");
            result = -2;
            break;
        }
        const int equal = PyObject_RichCompareBool(current, item, Py_EQ);
        Py_DECREF(current);
        if (equal != 0) {
            result = equal > 0 && fits_int32(i) ? static_cast<int32_t>(i) : -2;
            break;
        }
    }
    Py_DECREF(item);
    return result;
}

}  // namespace

const protocol::IteratorApiTable iterator_api_table = {
    table_entry<&iterator_next_variant>,
};

const protocol::CollectionApiTable collection_api_table = {
    table_entry<&list_length>,    table_entry<&list_pop_at>,   table_entry<&list_clear>,
    table_entry<&sequence_length>, table_entry<&get_iterator>, table_entry<&object_length>,
    table_entry<&str_utf16_view>,
};

const protocol::ListApiTable list_api_table = {
    &list_read<kElement_variant>, table_entry<&list_set_item>, table_entry<&list_append>,
    table_entry<&list_insert>,    table_entry<&list_remove>,   table_entry<&list_contains>,
    table_entry<&list_index>,
};

// Reads as the sequence reader of variants does, and likewise hands the item back for
// the caller to release.
const protocol::SequenceApiTable sequence_api_table = {
    &sequence_read<kElement_variant>,
    table_entry<&sequence_contains>,
    table_entry<&sequence_index>,
};

}  // namespace tlx
