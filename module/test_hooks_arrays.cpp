// Test hooks of the typed arrays: one element read through the twin's SqGetItem and made
// a Python object, and a Python object converted into the element an array would pass
// (its form as a tuple), both by the arrays' element conversion. Inert unless called.
#include <Python.h>

#include "../containers/arrays/element_conversion.h"
#include "../containers/arrays/typed_arrays.h"
#include "../runtime/objects/wrapper_object.h"

#define TEST_HOOK extern "C" __attribute__((visibility("default")))

namespace {

using tlx::generated::ElementType;
using SqGetItemEntry = int32_t (*)(tlx::protocol::ManagedHandle array, int32_t index, void* out);

int array_row(PyObject* type) {
    const int array = PyType_Check(type) ? tlx::array_of_type(reinterpret_cast<PyTypeObject*>(type)) : -1;
    if (array < 0) PyErr_SetString(PyExc_TypeError, "a typed array type is needed");
    return array;
}

}  // namespace

// Item index of the array: SqGetItem, then the element's Python object.
TEST_HOOK PyObject* tlx_psd_test_array_item(PyObject* array, int32_t index) {
    const int row = array_row(reinterpret_cast<PyObject*>(Py_TYPE(array)));
    if (row < 0) return nullptr;
    tlx::Element element;
    const auto get_item = tlx::array_twin(row).entry<SqGetItemEntry>(tlx::array_entry::kSqGetItem);
    const int32_t status = get_item(tlx::handle_field(array), index, &element);
    if (PyErr_Occurred() != nullptr) return nullptr;
    if (status == 2) {
        PyErr_SetString(PyExc_IndexError, "list index out of range");
        return nullptr;
    }
    return tlx::element_to_python(row, element);
}

// The element an array of the type would pass for the value: (record kind, handle) for a
// record, the handle, the number, or the string's (length, width).
TEST_HOOK PyObject* tlx_psd_test_array_element(PyObject* type, PyObject* value) {
    const int row = array_row(type);
    if (row < 0) return nullptr;
    tlx::Element element;
    if (!tlx::element_from_python(row, value, &element)) return nullptr;
    switch (tlx::generated::kArrays[row].element) {
        case ElementType::kValueType:
        case ElementType::kInterface:
        case ElementType::kPycanvasColor:
        case ElementType::kPycanvasPointF:
        case ElementType::kFloat32Array:
            return Py_BuildValue("(iN)", element.record.kind, PyLong_FromVoidPtr(element.record.value));
        case ElementType::kClass:
        case ElementType::kImagingColorMap: return PyLong_FromVoidPtr(element.handle);
        case ElementType::kString: return Py_BuildValue("(ii)", element.string.length, element.string.width);
        case ElementType::kFloat32: return PyFloat_FromDouble(static_cast<double>(element.f32));
        case ElementType::kFloat64: return PyFloat_FromDouble(element.f64);
        case ElementType::kInt8: return PyLong_FromLong(element.i8);
        case ElementType::kInt16: return PyLong_FromLong(element.i16);
        case ElementType::kUInt16: return PyLong_FromUnsignedLong(element.u16);
        case ElementType::kUInt32: return PyLong_FromUnsignedLong(element.u32);
        case ElementType::kInt64: return PyLong_FromLongLong(element.i64);
        default: return PyLong_FromLong(element.i32);
    }
}
