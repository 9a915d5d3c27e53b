/*
 * Builds the static Python type objects of the interop wrappers and registers them into their
 * module. A base builder fills the slots the wrappers share, and further builders layer iteration,
 * list or stream slots over it, passing the type by value from one to the next. The finished value
 * initializes an object local to this file, whose address the accessors give out and the
 * registration uses. Instances start with a null handle, which whoever creates them fills in
 * afterwards.
 */
#include "interop_types.h"

#include "generic_methods.h"
#include "iteration.h"
#include "list_wrappers.h"
#include "service_bindings.h"
#include "stream_wrapper.h"

#include "../frame/static_registration.h"
#include "../runtime/exception_boundary.h"
#include "../runtime/objects/buffer_view.h"
#include "../runtime/objects/static_type.h"
#include "../runtime/objects/wrapper_object.h"

namespace tlx {
namespace {

// The readiness tests of the constructor slots: true with the TypeError raised.
template <const TypeInitState& (*State)()>
bool state_failed() {
    // The state is asked for at each call, so the slot sees the readiness as it stands when an
    // instance is made, not when the type object was built.
    return raise_init_error(State());
}

// No instance exists while the type's readiness is failed.
template <bool (*RaiseInitError)()>
PyObject* interop_new(PyTypeObject* type, PyObject*, PyObject*) {
    // The test has already raised its error, so null is enough here.
    if (RaiseInitError()) return nullptr;
    // The allocation takes its size from the type passed in, so the same code fits instances
    // larger than WrapperObject, provided they begin with one.
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    auto* wrapper = reinterpret_cast<WrapperObject*>(self);
    // The constructor arguments are ignored and no managed object is attached yet. A creator such
    // as enumerable_iter stores the handle after this returns.
    wrapper->handle = nullptr;
    wrapper->kind = kReferenceHandle;
    return self;
}

// The shared slots of the reference family, without a repr of their own: their text
// is the interpreter's default.
template <bool (*RaiseInitError)()>
PyTypeObject interop_type(const char* name, PyMethodDef* methods,
                          Py_ssize_t size = sizeof(WrapperObject)) {
    PyTypeObject type = static_type(name, size, Py_TPFLAGS_DEFAULT);
    type.tp_dealloc = guarded<wrapper_dealloc>;
    type.tp_richcompare = guarded<wrapper_richcompare>;
    // Python inherits tp_hash and tp_richcompare as a pair, so setting the comparison alone would
    // leave the type unhashable.
    type.tp_hash = guarded<wrapper_hash>;
    type.tp_methods = methods;
    // A C slot receives no data of its own, so the readiness test is bound as a template argument,
    // giving a separate function for each test.
    type.tp_new = guarded<interop_new<RaiseInitError>>;
    // Calling the type runs this after tp_new. Code that calls tp_new directly, as enumerable_iter
    // does, bypasses it.
    type.tp_init = init_without_constructor;
    return type;
}

// Python's iterator protocol asks an iterator to return itself from iter(), which lets it stand in
// a for loop as well.
PyTypeObject iterator_type(const char* name) {
    PyTypeObject type = interop_type<IterWrapper_raise_init_error>(name, interop_methods_iterator());
    type.tp_iter = return_self;
    type.tp_iternext = guarded<IterWrapper_iternext>;
    return type;
}

// The enumerable interop types iterate through their managed enumerator.
PyTypeObject enumerable(PyTypeObject type) {
    // The read-only set of the list protocol also depends on this slot: iterate_into calls tp_iter
    // directly for copy, repeat and concatenation, and raises ValueError where it is null.
    type.tp_iter = guarded<enumerable_iter>;
    return type;
}

// These objects are filled during static initialization. The functions called here from other
// source files must not rely on namespace-scope objects there that need the same, because the
// order between source files is not fixed.
PyTypeObject disposable_wrapper = interop_type<IDisposableWrapper_raise_init_error>(
    "tellurix.psd._rezado._interop._IDisposableWrapper", interop_methods_disposable());
PyTypeObject iter_wrapper = iterator_type("tellurix.psd._rezado._interop._IterWrapper");
PyTypeObject iterable_wrapper = enumerable(interop_type<IterableWrapper_raise_init_error>(
    "tellurix.psd._rezado._interop._IterableWrapper", interop_methods_iterable()));
// The builders run from the inside out: shared slots, then iteration, then the list slots. Copying
// the type is possible only at this stage, since later its address is its identity.
PyTypeObject collection_wrapper = interop_readonly_collection(enumerable(interop_type<IColWrapper_raise_init_error>(
    "tellurix.psd._rezado._interop._IColWrapper", interop_methods_collection())));
PyTypeObject list_wrapper = interop_mutable_list(enumerable(interop_type<IListWrapper_raise_init_error>(
    "tellurix.psd._rezado._interop._IListWrapper", interop_methods_list())));
PyTypeObject readonly_collection_base = interop_readonly_collection(enumerable(
    interop_type<state_failed<RoColBaseWrapper_init_state>>("tellurix.psd._rezado._interop._RoColBaseWrapper",
                                                            interop_methods_readonly_collection_base())));
PyTypeObject collection_base = interop_mutable_list(enumerable(interop_type<state_failed<ColBaseWrapper_init_state>>(
    "tellurix.psd._rezado._interop._ColBaseWrapper", interop_methods_collection_base())));
PyTypeObject array_wrapper = interop_fixed_array(enumerable(interop_type<state_failed<ArrayWrapper_init_state>>(
    "tellurix.psd._rezado._interop._ArrayWrapper", interop_methods_array())));
PyTypeObject array_list_wrapper = interop_array_list(enumerable(interop_type<state_failed<ArrListWrapper_init_state>>(
    "tellurix.psd._rezado._interop._ArrListWrapper", interop_methods_array_list())));
// The size must cover the whole StreamWrapperObject; the default would reserve room for a
// WrapperObject alone.
PyTypeObject stream_wrapper = stream_wrapper_slots(interop_type<StreamWrapper_raise_init_error>(
    "tellurix.psd._rezado._interop._StreamWrapper", interop_methods_stream(), sizeof(StreamWrapperObject)));

}  // namespace

// The accessors return addresses of static objects, so the caller receives no reference of its
// own.
PyTypeObject* interop_array_wrapper_type() { return &array_wrapper; }
PyTypeObject* interop_array_list_wrapper_type() { return &array_list_wrapper; }
PyTypeObject* interop_collection_base_type() { return &collection_base; }
PyTypeObject* interop_readonly_collection_base_type() { return &readonly_collection_base; }
PyTypeObject* interop_stream_wrapper_type() { return &stream_wrapper; }
PyTypeObject* interop_collection_wrapper_type() { return &collection_wrapper; }
PyTypeObject* interop_list_wrapper_type() { return &list_wrapper; }
PyTypeObject* interop_iter_wrapper_type() { return &iter_wrapper; }
PyTypeObject* interop_iterable_wrapper_type() { return &iterable_wrapper; }
PyTypeObject* interop_disposable_wrapper_type() { return &disposable_wrapper; }

// Stops at the first type that fails and undoes nothing here for the rows before it.
int register_interop_types(PyObject* module) {
    struct Row {
        PyTypeObject* type;
        const char* name;
        // False only for _ShlBufferView, the one type in the table that is not built above.
        bool marked;
    };
    const Row rows[] = {
        {&disposable_wrapper, "_IDisposableWrapper", true}, {&iter_wrapper, "_IterWrapper", true},
        {&iterable_wrapper, "_IterableWrapper", true},      {&collection_wrapper, "_IColWrapper", true},
        {&list_wrapper, "_IListWrapper", true},             {&readonly_collection_base, "_RoColBaseWrapper", true},
        {&collection_base, "_ColBaseWrapper", true},        {&array_wrapper, "_ArrayWrapper", true},
        {&array_list_wrapper, "_ArrListWrapper", true},     {shl_buffer_view_type(), "_ShlBufferView", false},
        {&stream_wrapper, "_StreamWrapper", true},
    };
    for (const Row& row : rows) {
        const StaticRegistration registration{row.type, row.name, row.marked, false};
        if (register_static_type(module, registration) < 0) return -1;
    }
    return 0;
}

}  // namespace tlx
