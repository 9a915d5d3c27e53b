#include "typed_iterators.h"

#include <vector>

#include "../../frame/registered_types.h"
#include "../../runtime/objects/wrapper_object.h"
#include "../arrays/element_conversion.h"
#include "../arrays/typed_arrays.h"

namespace tlx {
namespace {

using generated::kArrays;

// The enumerator class's first entry: the enumerator and the address of the zeroed item
// cell, which is of the width and kind of the hash's elements.
using MoveNextEntry = int32_t (*)(protocol::ManagedHandle enumerator, void* item);
constexpr size_t kMoveNext = 0;

// The array row of each iterator type, by static type.
int array_of_iterator(int static_index) {
    static const std::vector<int16_t>* by_static = [] {
        auto* all = new std::vector<int16_t>(generated::kStaticTypeCount, -1);  // lives as long as the types
        for (int a = 0; a < generated::kArrayCount; ++a) {
            if (kArrays[a].iterator_type >= 0) (*all)[kArrays[a].iterator_type] = static_cast<int16_t>(a);
        }
        return all;
    }();
    return (*by_static)[static_index];
}

}  // namespace

PyObject* typed_iternext(PyObject* self) {
    // Made by the type's __new__, it has no enumerator to ask.
    if (handle_field(self) == nullptr) {
        PyErr_Format(PyExc_TypeError, "'%.100s' object is not bound to a managed enumerator", Py_TYPE(self)->tp_name);
        return nullptr;
    }
    const int index = static_type_index(Py_TYPE(self));
    Element item;
    const int32_t status = static_type_binding(index).entry<MoveNextEntry>(kMoveNext)(handle_field(self), &item);
    if (PyErr_Occurred() != nullptr) {  // a managed failure is no answer, whatever the status
        release_element(array_of_iterator(index), item);
        return nullptr;
    }
    if (status == 0) return element_to_python(array_of_iterator(index), item);
    if (status == 1) {
        PyErr_SetNone(PyExc_StopIteration);
        return nullptr;
    }
    // A failure with no error would read as the end: the items would be cut short.
    if (PyErr_Occurred() == nullptr)
        PyErr_Format(PyExc_RuntimeError, "MoveNext failed with status %d", static_cast<int>(status));
    return nullptr;
}

}  // namespace tlx
