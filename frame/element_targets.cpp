// The described types behind the element kinds of the generic callback table (the
// generated rows of kElementTargets), so that a list or sequence standing for a typed
// array is read item by item with the element type's own converter.
#include "../runtime/callbacks/element_readers.h"
#include "frame_extensions.h"
#include "member_calls.h"
#include "registration_tables.h"

namespace tlx {

int convert_described_element(protocol::ElementKind kind, const char* kind_name, PyObject* item, void* out) {
    const generated::ElementTargetRow& target = generated::kElementTargets[kind];
    if (target.row < 0) {
        PyErr_Format(PyExc_TypeError, "reading '%s' elements is not supported", kind_name);
        return 0;
    }
    switch (target.kind) {
        case generated::ElementTarget::kClass:
            return class_from_python(target.row, item, static_cast<protocol::ManagedHandle*>(out));
        case generated::ElementTarget::kValueType:
            return value_type_from_python(target.row, item, static_cast<protocol::ValueRecord*>(out));
        case generated::ElementTarget::kInterface:
            return interface_from_python(target.row, item, static_cast<protocol::ValueRecord*>(out));
        case generated::ElementTarget::kArray:
            return kFrameExtensions.array_from_python(target.row, item, static_cast<protocol::ValueRecord*>(out));
        default: {
            Word value{};
            if (!enum_from_python(target.row, item, &value)) return 0;
            *static_cast<int32_t*>(out) = static_cast<int32_t>(value.i);
            return 1;
        }
    }
}

static_assert(generated::kElementKindStorage == protocol::kElementKindCount, "one target row per element kind");

}  // namespace tlx
