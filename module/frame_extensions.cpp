// The frame's record of what it takes from the interop types and the typed containers.
#include "../frame/frame_extensions.h"

#include "../containers/arrays/typed_arrays.h"
#include "../containers/iterators/typed_iterators.h"
#include "../interop/collection_arguments.h"
#include "../interop/interop_types.h"
#include "../interop/iteration.h"
#include "../interop/list_wrappers.h"
#include "../interop/service_bindings.h"
#include "../interop/stream_argument.h"
#include "../runtime/exception_boundary.h"

namespace tlx {

// The initialiser is positional: the entries must follow the field order of FrameExtensions, and
// two entries of the same type could be swapped without a compile error. The last three store an
// instance of guarded, so callers reach those functions through that wrapper and not directly.
const FrameExtensions kFrameExtensions = {
    Stream_from_python,
    Stream_to_python,
    IList_from_python,
    ICollection_to_python,
    array_from_python,
    interop_service_binding,
    interop_array_wrapper_type,
    array_dependency_failed,
    container_type_slots,
    container_type_methods,
    hand_written_slots,
    hand_written_method,
    hand_written_getter,
    set_typed_array_slots,
    typed_array_methods,
    guarded<typed_iternext>,
    guarded<typed_iteration>,
    guarded<enumerable_iter>,
};

}  // namespace tlx
