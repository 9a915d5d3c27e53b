// What the frame takes from the layers above it: the untyped interop kinds, the
// hand-written protocols and the typed containers. The frame only declares the record;
// the module, which sees every layer, defines it (module/frame_extensions.cpp), so no
// include of the frame points up and the calls stay direct through constant pointers.
#pragma once

#include <Python.h>

#include <string>

#include "../protocol/protocol.h"
#include "../runtime/class_binding.h"
#include "member_tables.h"

namespace tlx {

struct FrameExtensions {
    // Arguments and results of the untyped kinds: "O&" converters into a ValueRecord,
    // and the results made from one (null with an error).
    int (*stream_from_python)(PyObject* object, void* record);
    PyObject* (*stream_to_python)(const protocol::ValueRecord& record);
    int (*list_from_python)(PyObject* object, void* record);
    PyObject* (*collection_to_python)(const protocol::ValueRecord& record);
    int (*array_from_python)(int array, PyObject* object, protocol::ValueRecord* record);

    // The binding of one of the interop services by managed name, or null for another name.
    ClassBinding* (*interop_service_binding)(const char* managed_name);
    // The base _interop._ArrayWrapper of the typed arrays.
    PyTypeObject* (*interop_array_wrapper_type)();
    // A typed array's references after its twin: true, with the text, at the first failed.
    bool (*array_dependency_failed)(int array, std::string& text);

    // Slots and methods set on a static type before and after it is readied.
    bool (*container_type_slots)(int static_index, PyTypeObject& type);
    int (*container_type_methods)(int static_index, PyTypeObject* type);
    void (*hand_written_slots)(int static_index, PyTypeObject& type);
    const PyMethodDef* (*hand_written_method)(generated::HandWritten protocol, const char* name);
    getter (*hand_written_getter)(generated::HandWritten protocol, const char* name);
    void (*set_typed_array_slots)(int static_index, PyTypeObject& type);
    int (*typed_array_methods)(int static_index, PyTypeObject* type);

    // Iteration slots, guarded already: the typed iterators' next, the typed arrays'
    // and lists' iteration, and the enumerable interop types' iteration.
    iternextfunc typed_iternext;
    getiterfunc typed_iteration;
    getiterfunc enumerable_iter;
};

extern const FrameExtensions kFrameExtensions;

}  // namespace tlx
