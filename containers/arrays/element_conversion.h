// The element conversion of the typed arrays: one element as the twin's entries hand it
// out or take it, made a Python object, and a Python object made an element, by the
// element type of the array's row. The array's slots (items, slices, assignment,
// searching) and its iterator move elements through these two functions alone.
#pragma once

#include <Python.h>

#include "../../protocol/protocol.h"

namespace tlx {

// One element in the form of its array's element type: a handle (classes, value types
// and the drawing package's elements coming out, ColorMap both ways, a float array
// coming out), a ValueRecord (value types and Color, PointF and float arrays going in,
// interfaces both ways), a number of its width, a StringView going in, or the str object
// the managed side made coming out. Zero-filled before a conversion or an entry fills it.
union Element {
    protocol::ManagedHandle handle;
    protocol::ValueRecord record;
    int8_t i8;
    int16_t i16;
    int32_t i32;
    int64_t i64;
    uint16_t u16;
    uint32_t u32;
    float f32;
    double f64;
    protocol::StringView string;
    PyObject* object;

    Element() : record{} {}
};

// A new reference to the Python object of an element the twin handed out; it takes over
// the element's handle (or its str object), released when no object can be made. Null
// with an error.
PyObject* element_to_python(int array, Element& element);

// Releases what an element the twin handed out holds (its handle, record or str object)
// when no object is to be made of it. The pending error, if any, stays.
void release_element(int array, Element& element);

// Converts a Python object into an element going in: 1, or 0 with the converter's error.
// The element borrows from the object (its handle, its storage, the object itself).
int element_from_python(int array, PyObject* object, Element* element);

}  // namespace tlx
