// Element readers: item i of a Python list or sequence converted to one managed
// element kind. 0 with the out value set, -2 when the index is out of range (the
// IndexError stays pending), -1 for any other error.
#pragma once

#include <Python.h>

#include "../converters/converters.h"
#include "../../protocol/protocol.h"

namespace tlx {

// Converts an item to an element of a described type (a module class, value type,
// interface or enumeration) as that type's own converter does: 1, or 0 with an error.
// Defined with the member frame, which holds those converters.
int convert_described_element(protocol::ElementKind kind, const char* kind_name, PyObject* item, void* out);

// The converter of each element kind: the described types' own converters (an array
// of float32: the argument converter of its array type) unless a kind has one below.
template <protocol::ElementKind Kind>
struct ElementConverter {
    static int convert(PyObject* item, protocol::ElementOut<Kind>* out) {
        return convert_described_element(Kind, protocol::ElementTraits<Kind>::type_name, item, out);
    }
};

#define TLX_ELEMENT_CONVERTER(kind, converter)                                                    \
    template <>                                                                                   \
    struct ElementConverter<protocol::kElement_##kind> {                                          \
        static int convert(PyObject* item, protocol::ElementOut<protocol::kElement_##kind>* out) { \
            return converter(item, out);                                                          \
        }                                                                                         \
    };

TLX_ELEMENT_CONVERTER(float64, float64_from_python)
TLX_ELEMENT_CONVERTER(int16, int16_from_python)
TLX_ELEMENT_CONVERTER(int32, int32_from_python)
TLX_ELEMENT_CONVERTER(int64, int64_from_python)
TLX_ELEMENT_CONVERTER(variant, variant_from_python)
TLX_ELEMENT_CONVERTER(int8, int8_from_python)
TLX_ELEMENT_CONVERTER(float32, float32_from_python)
TLX_ELEMENT_CONVERTER(string, string_from_python)
TLX_ELEMENT_CONVERTER(uint16, uint16_from_python)
TLX_ELEMENT_CONVERTER(uint32, uint32_from_python)
#undef TLX_ELEMENT_CONVERTER

inline int32_t missing_item_code() {
    return PyErr_Occurred() != nullptr && PyErr_ExceptionMatches(PyExc_IndexError) ? -2 : -1;
}

// The item is borrowed from the list; a negative index is out of range.
template <protocol::ElementKind Kind>
int32_t list_read(protocol::PyRef list, int32_t index, protocol::ElementOut<Kind>* out) {
    PyObject* item = PyList_GetItem(static_cast<PyObject*>(list), index);
    if (item == nullptr) return missing_item_code();
    // The converter can run Python code that takes the item out of the list.
    Py_INCREF(item);
    const int converted = ElementConverter<Kind>::convert(item, out);
    Py_DECREF(item);
    return converted ? 0 : -1;
}

// The item, a new reference, goes to the caller with the value; a negative index
// counts from the end when the sequence has a length.
template <protocol::ElementKind Kind>
int32_t sequence_read(protocol::PyRef sequence, int32_t index, protocol::PyRef* item_out,
                      protocol::ElementOut<Kind>* out) {
    PyObject* item = PySequence_GetItem(static_cast<PyObject*>(sequence), index);
    if (item == nullptr) return missing_item_code();
    if (!ElementConverter<Kind>::convert(item, out)) {
        Py_DECREF(item);
        return -1;
    }
    *item_out = item;
    return 0;
}

}  // namespace tlx
