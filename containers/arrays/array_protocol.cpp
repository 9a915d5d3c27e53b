// The typed arrays' slots and list methods: the fixed-size set of the list protocol over
// the array's twin, with one element policy per form in which an element crosses the
// twin's entries. The element itself is converted by the array's row
// (element_conversion.h), so one instance of the protocol serves every array of a form.
#include <cstring>

#include "../../interop/list_protocol.h"
#include "../../frame/member_calls.h"
#include "../../frame/registered_types.h"
#include "../../runtime/exception_boundary.h"
#include "../../runtime/objects/result_wrapping.h"
#include "element_conversion.h"
#include "typed_arrays.h"

namespace tlx {

using generated::ElementType;
using generated::kArrays;
using protocol::ManagedHandle;
using protocol::ValueRecord;

namespace {

int array_of_object(PyObject* self) { return array_of_type(Py_TYPE(self)); }

// What every form shares: the converters of the array's row, which fill an Element.
struct RowElement {
    using In = Element;
    static int convert(PyObject* self, PyObject* object, In* in) {
        return element_from_python(array_of_object(self), object, in);
    }
    static PyObject* to_python(PyObject* self, Element& element) {
        return element_to_python(array_of_object(self), element);
    }
};

// A handle both ways: classes, ColorMap.
struct HandleForm : RowElement {
    using Arg = ManagedHandle;
    using Out = ManagedHandle;
    static Arg arg(In& in) { return in.handle; }
    static PyObject* make(PyObject* self, Out out) {
        Element element;
        element.handle = out;
        return to_python(self, element);
    }
    static bool missing(Out) { return false; }
    static void discard(Out out) { release_handle(out); }
};

// A record going in, a handle coming out: value types, Color and PointF, float arrays.
struct RecordInForm : HandleForm {
    using Arg = ValueRecord*;
    static Arg arg(In& in) { return &in.record; }
};

// A record both ways: interfaces, whose no-check read fills an out record.
struct InterfaceForm : RowElement {
    using Arg = ValueRecord*;
    using Out = ValueRecord;
    static Arg arg(In& in) { return &in.record; }
    static Out read_no_check(void* entry, ManagedHandle handle, int32_t index) {
        Out out{protocol::kValueReference, nullptr};
        reinterpret_cast<void (*)(ManagedHandle, int32_t, ValueRecord*)>(entry)(handle, index, &out);
        return out;
    }
    static PyObject* make(PyObject* self, Out out) {
        Element element;
        element.record = out;
        return to_python(self, element);
    }
    static bool missing(Out) { return false; }
    static void discard(Out out) { release_value_record(out); }
};

// A number of its width, by value both ways (an enumeration as its 32-bit value).
template <typename N>
struct NumberForm : RowElement {
    using Arg = N;
    using Out = N;
    static Arg arg(In& in) {
        N value;
        std::memcpy(&value, static_cast<const void*>(&in), sizeof value);
        return value;
    }
    static PyObject* make(PyObject* self, Out out) {
        Element element;
        std::memcpy(static_cast<void*>(&element), &out, sizeof out);
        return to_python(self, element);
    }
    static bool missing(Out) { return false; }
    static void discard(Out) {}
};

// A StringView going in, the str the managed side made coming out.
struct StringForm : RowElement {
    using Arg = protocol::StringView*;
    using Out = protocol::PyRef;
    static Arg arg(In& in) { return &in.string; }
    static PyObject* make(PyObject* self, Out out) {
        Element element;
        element.object = static_cast<PyObject*>(out);
        return to_python(self, element);
    }
    static bool missing(Out out) { return out == nullptr; }
    static void discard(Out out) { Py_XDECREF(static_cast<PyObject*>(out)); }
};

template <typename Form>
struct ArrayTraits {
    static constexpr lists::ListSet kSet = lists::ListSet::kFixed;
    static constexpr bool kRunByLowestIndex = false;
    static constexpr bool kReservesCapacity = false;
    static constexpr lists::Deletion kDeletion = lists::Deletion::kTypeError;
    static constexpr bool kRepeatReadsNothing = true;  // a repetition by 0 reads no element
    using Element = Form;
    static void* entry(PyObject* self, lists::Entry which) {
        return array_twin(array_of_object(self)).entries[static_cast<size_t>(lists::kArrayLayout.position[which])];
    }
    // An array made by the type's __new__ has no managed array: nothing is asked for it.
    static bool admit(PyObject* self) { return !refuse_unbound(self); }
    // The low 32 bits of the step; a slice of at most one item takes any step, which must
    // not arrive as 0.
    static int32_t step_argument(Py_ssize_t step, Py_ssize_t n) {
        const auto low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(step)));
        return n <= 1 && low == 0 ? 1 : low;
    }
};

const char* const kArrayOrder[] = {"index", "count", "sort", "reverse", "copy", "contains"};

template <typename Form>
struct FormProtocol {
    using P = lists::Protocol<ArrayTraits<Form>>;
    static void slots(PyTypeObject& type) { P::fill_slots(type); }
    static int methods(PyTypeObject* type) {
        for (const char* name : kArrayOrder) {
            if (add_method_definition(type, const_cast<PyMethodDef*>(P::method(name)), false) < 0) return -1;
        }
        return 0;
    }
};

// Runs visit with the protocol of the array's element form.
template <typename Visit>
auto with_form(int array, Visit&& visit) {
    switch (kArrays[array].element) {
        case ElementType::kValueType:
        case ElementType::kPycanvasColor:
        case ElementType::kPycanvasPointF:
        case ElementType::kFloat32Array: return visit(FormProtocol<RecordInForm>{});
        case ElementType::kInterface: return visit(FormProtocol<InterfaceForm>{});
        case ElementType::kInt8: return visit(FormProtocol<NumberForm<int8_t>>{});
        case ElementType::kInt16: return visit(FormProtocol<NumberForm<int16_t>>{});
        case ElementType::kUInt16: return visit(FormProtocol<NumberForm<uint16_t>>{});
        case ElementType::kEnumeration:
        case ElementType::kInt32: return visit(FormProtocol<NumberForm<int32_t>>{});
        case ElementType::kUInt32: return visit(FormProtocol<NumberForm<uint32_t>>{});
        case ElementType::kInt64: return visit(FormProtocol<NumberForm<int64_t>>{});
        case ElementType::kFloat32: return visit(FormProtocol<NumberForm<float>>{});
        case ElementType::kFloat64: return visit(FormProtocol<NumberForm<double>>{});
        case ElementType::kString: return visit(FormProtocol<StringForm>{});
        default: return visit(FormProtocol<HandleForm>{});  // classes, ColorMap
    }
}

}  // namespace

void set_typed_array_slots(int static_index, PyTypeObject& type) {
    with_form(array_of_static(static_index), [&](auto form) { form.slots(type); });
    type.tp_iter = guarded<typed_iteration>;
}

int typed_array_methods(int static_index, PyTypeObject* type) {
    const int array = array_of_static(static_index);
    if (array < 0) return 0;
    return with_form(array, [&](auto form) { return form.methods(type); });
}

}  // namespace tlx
