/*
 * Moves one element between a managed array and Python, with the element type in the array's row
 * choosing the conversion. Outgoing elements are owned: they are either turned into an object,
 * which takes over what they hold, or released. Ingoing elements borrow from the Python object
 * they came from. The drawing package's elements take a longer path, where the Python type is
 * checked first and a managed class is asked about other objects that carry a handle. That class's
 * binding and init state are kept per array row, made when first needed.
 */
#include "element_conversion.h"

#include "../../frame/member_calls.h"
#include "../../frame/registered_types.h"
#include "../../runtime/converters/converters.h"
#include "../../runtime/exchange.h"
#include "../../runtime/interned_names.h"
#include "../../runtime/lazy_table.h"
#include "../../runtime/objects/result_wrapping.h"
#include "../../runtime/objects/wrapper_object.h"
#include "../../runtime/siblings.h"
#include "typed_arrays.h"

namespace tlx {

using generated::ArrayRow;
using generated::ElementType;
using generated::kArrays;
using protocol::ManagedHandle;
using protocol::ValueRecord;

namespace {

// One name means one entry, so both signatures used in sibling_from_python read index 0.
const char* const kAssignableMembers[] = {"btp_IsAssignable"};

// The managed classes that test a foreign object as a drawing-package element, each bound
// on first need, and the state of each; never destroyed, like the other binding records.
const ClassBinding& assignable_binding(int array) {
    static auto* bindings = new LazyTable<ClassBinding, generated::kArrayStorage>;
    return bindings->get(array, [array] {
        ClassBinding bound;
        bind_class(bound, ClassSpec{kArrays[array].assignable, kAssignableMembers, 1},
                   exchange_host_assembly(get_exchange_host()));
        return bound;
    });
}

// Building the state asks for the binding first, so a caller that checks the state has also had
// the class bound.
const TypeInitState& assignable_state(int array) {
    static auto* states = new LazyTable<TypeInitState, generated::kArrayStorage>;
    return states->get(array, [array] { return build_init_state(&assignable_binding(array), nullptr, 0); });
}

// The drawing package's element type, imported at every conversion: a new reference, or
// null with the import's error.
PyObject* sibling_type(ElementType element) {
    // The default branch stands for ColorMap, so callers must pass one of the three
    // drawing-package kinds; another kind would import ColorMap without complaint.
    switch (element) {
        case ElementType::kPycanvasColor: return import_type(names::pkg_pycanvas, names::canvas_Color);
        case ElementType::kPycanvasPointF: return import_type(names::pkg_pycanvas, names::canvas_PointF);
        default: return import_type(names::pkg_pycanvas_imaging, names::canvas_ColorMap);
    }
}

const char* sibling_name(ElementType element) {
    return element == ElementType::kPycanvasColor ? "Color" : element == ElementType::kPycanvasPointF ? "PointF"
                                                                                                     : "ColorMap";
}

// Color and PointF: an object of exactly the type gives {kind 1, its handle}; another
// object with a handle is tested by the managed class. ColorMap: None, the type or a
// subtype, or a reference handle the managed class accepts. None is no Color or PointF.
int sibling_from_python(int array, PyObject* object, Element* element) {
    const ElementType kind = kArrays[array].element;
    PyObject* type = sibling_type(kind);
    if (type == nullptr) return 0;
    auto* as_type = reinterpret_cast<PyTypeObject*>(type);
    int accepted = 0;
    // Set when an object had a handle but its Python type did not settle the matter; only then is
    // the managed class asked.
    bool tested = false;
    if (kind == ElementType::kImagingColorMap) {
        if (object == Py_None) {
            element->handle = nullptr;
            accepted = 1;
        } else if (PyObject_TypeCheck(object, as_type)) {
            element->handle = handle_field(object);
            accepted = 1;
        } else if (reference_handle_of_object(object, &element->handle)) {
            tested = true;
        }
    } else if (Py_TYPE(object) == as_type) {
        element->record = ValueRecord{protocol::kValueValueType, handle_field(object)};
        accepted = 1;
    } else if (handle_of_object(object, &element->record)) {
        tested = true;
    }
    // The imported type was needed only for the checks above, and dropping it here covers all the
    // later returns.
    Py_DECREF(type);
    if (tested) {
        // A failed init state must stop the call before an entry is fetched from the binding.
        if (raise_init_error(assignable_state(array))) return 0;
        const ClassBinding& binding = assignable_binding(array);
        // The ColorMap class takes a bare handle and the others take a record's address, matching
        // the union member filled above. Calling through the wrong signature would misread the
        // argument.
        const int32_t answer = kind == ElementType::kImagingColorMap
                                   ? binding.entry<protocol::IsAssignableHandleEntry>(0)(element->handle)
                                   : binding.entry<protocol::IsAssignableRecordEntry>(0)(&element->record);
        accepted = answer != 0;
    }
    if (accepted) return 1;
    // This text replaces any error the managed test left.
    PyErr_Format(PyExc_TypeError, "can't build %s value from '%s'", sibling_name(kind), Py_TYPE(object)->tp_name);
    return 0;
}

}  // namespace

// The case must read the same union member that the twin's entry wrote, since the element itself
// carries no tag.
PyObject* element_to_python(int array, Element& element) {
    const ArrayRow& row = kArrays[array];
    switch (row.element) {
        case ElementType::kClass:
        case ElementType::kValueType: return wrap_static(row.element_target, element.handle);
        case ElementType::kInterface:
            return value_record_to_interface(element.record, interface_type_object(row.element_target));
        // The number goes through the integer member of a zeroed Word, so a negative value such as
        // -1 stays -1.
        case ElementType::kEnumeration: {
            Word value{};
            value.i = element.i32;
            return enum_from_value(row.element_target, value);
        }
        case ElementType::kPycanvasColor: return wrap_pycanvas_Color(element.handle);
        case ElementType::kPycanvasPointF: return wrap_pycanvas_PointF(element.handle);
        case ElementType::kImagingColorMap: return wrap_imaging_ColorMap(element.handle);
        case ElementType::kInt8: return PyLong_FromLong(element.i8);
        case ElementType::kInt16: return PyLong_FromLong(element.i16);
        case ElementType::kInt32: return PyLong_FromLong(element.i32);
        case ElementType::kInt64: return PyLong_FromLongLong(element.i64);
        case ElementType::kUInt16: return PyLong_FromUnsignedLong(element.u16);
        case ElementType::kUInt32: return PyLong_FromUnsignedLong(element.u32);
        case ElementType::kFloat32: return PyFloat_FromDouble(static_cast<double>(element.f32));
        case ElementType::kFloat64: return PyFloat_FromDouble(element.f64);
        case ElementType::kString:
            // Returning null with no exception set breaks the Python C API's rule, so an error is
            // supplied unless one is already pending.
            if (element.object == nullptr && PyErr_Occurred() == nullptr)
                PyErr_SetString(PyExc_RuntimeError, "the managed side gave no str for an element");
            return element.object;  // made by the managed side, handed over as it is
        case ElementType::kFloat32Array: return wrap_array(row.element_target, element.handle);
        // A variant has no conversion here and falls through to the TypeError below, as it does in
        // element_from_python.
        case ElementType::kVariant: break;
    }
    PyErr_SetString(PyExc_TypeError, "the elements of this array have no Python form");
    return nullptr;
}

void release_element(int array, Element& element) {
    PyObject *type, *value, *traceback;
    // Dropping a reference can run Python code, which must not see or replace the pending error,
    // so the error is set aside until the end.
    PyErr_Fetch(&type, &value, &traceback);
    switch (kArrays[array].element) {
        case ElementType::kClass:
        case ElementType::kValueType:
        case ElementType::kPycanvasColor:
        case ElementType::kPycanvasPointF:
        case ElementType::kImagingColorMap:
        case ElementType::kFloat32Array: release_handle(element.handle); break;
        case ElementType::kInterface: release_value_record(element.record); break;
        case ElementType::kString: Py_XDECREF(element.object); break;
        default: break;  // numbers hold nothing
    }
    // Zeroing the element leaves no stale handle or pointer behind for a second release.
    element = Element();
    PyErr_Restore(type, value, traceback);
}

// An element filled here must not go to release_element. What it holds is borrowed, and for value
// types, Color, PointF and float arrays this direction fills the record where release_element
// reads the handle.
int element_from_python(int array, PyObject* object, Element* element) {
    const ArrayRow& row = kArrays[array];
    switch (row.element) {
        case ElementType::kClass: return class_from_python(row.element_target, object, &element->handle);
        case ElementType::kValueType: return value_type_from_python(row.element_target, object, &element->record);
        case ElementType::kInterface: return interface_from_python(row.element_target, object, &element->record);
        case ElementType::kEnumeration: {
            Word value{};
            // The converter writes a Word, not the element, so a refused object leaves the element
            // as it was.
            if (!enum_from_python(row.element_target, object, &value)) return 0;
            element->i32 = static_cast<int32_t>(value.i);
            return 1;
        }
        case ElementType::kPycanvasColor:
        case ElementType::kPycanvasPointF:
        case ElementType::kImagingColorMap: return sibling_from_python(array, object, element);
        case ElementType::kInt8: return int8_from_python(object, &element->i8);
        case ElementType::kInt16: return int16_from_python(object, &element->i16);
        case ElementType::kInt32: return int32_from_python(object, &element->i32);
        case ElementType::kInt64: return int64_from_python(object, &element->i64);
        case ElementType::kUInt16: return uint16_from_python(object, &element->u16);
        case ElementType::kUInt32: return uint32_from_python(object, &element->u32);
        case ElementType::kFloat32: return float32_from_python(object, &element->f32);
        case ElementType::kFloat64: return float64_from_python(object, &element->f64);
        // The view points into the str's storage, so the object has to stay alive until the entry
        // has used the element.
        case ElementType::kString: return string_from_python(object, &element->string);
        case ElementType::kFloat32Array: return array_from_python(row.element_target, object, &element->record);
        case ElementType::kVariant: break;
    }
    PyErr_SetString(PyExc_TypeError, "the elements of this array have no Python form");
    return 0;
}

}  // namespace tlx
