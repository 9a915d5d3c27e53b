/*
 * Builds the Python method tables of the interop wrapper types, giving each the same set of type
 * query, cast and assignability methods. One InteropService constant describes each type, and the
 * method templates are instantiated over these constants, so a single body serves them all. A call
 * first checks that the type's service is ready, then takes the handle from its argument, calls an
 * entry near the end of the service's table, and turns a returned handle into a Python object. The
 * accessors at the end hand the finished tables to the type definitions.
 */
#include "generic_methods.h"

#include "../runtime/exception_boundary.h"
#include "../runtime/exchange.h"
#include "../runtime/objects/result_wrapping.h"
#include "../runtime/objects/wrapper_object.h"
#include "../runtime/siblings.h"
#include "interop_types.h"
#include "service_bindings.h"
#include "stream_wrapper.h"
#include "../runtime/objects/held_holders.h"

namespace tlx {
namespace {

using protocol::ManagedHandle;
using protocol::ValueRecord;

// What the generic methods need of a type: its service, its readiness test, whether
// the service reinterprets, the type itself and its full name.
struct InteropService {
    ClassBinding& (*binding)();
    bool (*raise_init_error)();
    // Decides three things together: whether the service's table ends in five entries or four,
    // whether _cast_as sends a bare handle or a value record, and whether _reinterpret_obj is
    // refused.
    bool reinterprets;
    PyTypeObject* (*type)();
    const char* full_name;
};

// The btp entries end every service: btp_IsAssignable, btp_TypeOf, btp_CastTo,
// [btp_ReInterpretObj,] btp_CastAs.
enum Protocol { kIsAssignable, kTypeOf, kCastTo, kReInterpretObj, kCastAs };

// Finds an entry by counting back from the table's end, so the number of type-specific entries
// before it does not matter. Fn must match the signature of the chosen entry, as nothing checks it
// here.
template <typename Fn>
Fn btp_entry(const InteropService& service, Protocol which) {
    const ClassBinding& binding = service.binding();
    const size_t start = binding.entries.size() - (service.reinterprets ? 5 : 4);
    size_t offset = static_cast<size_t>(which);
    // Without the reinterpret entry, _cast_as moves up one place. In a table of 30 entries it is
    // found at 25 + 4 = 29 with that entry and at 26 + 3 = 29 without it.
    if (!service.reinterprets && which == kCastAs) offset = 3;
    return binding.entry<Fn>(start + offset);
}

// These four bind an init state to the argument-free form that InteropService stores. True means
// that the service cannot be used, and the methods then return null at once.
bool array_failed() { return raise_init_error(ArrayWrapper_init_state()); }
bool array_list_failed() { return raise_init_error(ArrListWrapper_init_state()); }
bool collection_base_failed() { return raise_init_error(ColBaseWrapper_init_state()); }
bool readonly_collection_base_failed() { return raise_init_error(RoColBaseWrapper_init_state()); }

#define TLX_INTEROP(name) "tellurix.psd._rezado._interop." name
// The descriptions are constexpr objects with static storage, which lets the templates below take
// them by reference as template arguments. The first five have a reinterpret entry, the rest do
// not.
constexpr InteropService kArray{SiApiArray_binding, array_failed, true, interop_array_wrapper_type,
                                TLX_INTEROP("_ArrayWrapper")};
constexpr InteropService kArrayList{SiApiArrayList_binding, array_list_failed, true,
                                    interop_array_list_wrapper_type, TLX_INTEROP("_ArrListWrapper")};
constexpr InteropService kCollectionBase{SiApiCollectionBase_binding, collection_base_failed, true,
                                         interop_collection_base_type, TLX_INTEROP("_ColBaseWrapper")};
constexpr InteropService kReadOnlyCollectionBase{SiApiReadOnlyCollectionBase_binding,
                                                 readonly_collection_base_failed, true,
                                                 interop_readonly_collection_base_type,
                                                 TLX_INTEROP("_RoColBaseWrapper")};
constexpr InteropService kStream{SiApiStream_binding, StreamWrapper_raise_init_error, true,
                                 interop_stream_wrapper_type, TLX_INTEROP("_StreamWrapper")};
// From here on the services have no reinterpret entry, so the flag is false and their protocol
// part is four entries long.
constexpr InteropService kCollection{SiApiCntCollection_binding, IColWrapper_raise_init_error, false,
                                     interop_collection_wrapper_type, TLX_INTEROP("_IColWrapper")};
constexpr InteropService kList{SiApiCntList_binding, IListWrapper_raise_init_error, false,
                               interop_list_wrapper_type, TLX_INTEROP("_IListWrapper")};
constexpr InteropService kIterator{SiApiEnumerator_binding, IterWrapper_raise_init_error, false,
                                   interop_iter_wrapper_type, TLX_INTEROP("_IterWrapper")};
constexpr InteropService kIterable{SiApiEnumerable_binding, IterableWrapper_raise_init_error, false,
                                   interop_iterable_wrapper_type, TLX_INTEROP("_IterableWrapper")};
constexpr InteropService kDisposable{SiApiDisposable_binding, IDisposableWrapper_raise_init_error, false,
                                     interop_disposable_wrapper_type, TLX_INTEROP("_IDisposableWrapper")};
#undef TLX_INTEROP


// A new instance of the type around the handle, made through its constructor slot;
// None for a null handle. On failure the handle is released and null returned.
PyObject* wrap(const InteropService& service, ManagedHandle handle) {
    if (handle == nullptr) Py_RETURN_NONE;
    PyTypeObject* type = service.type();
    PyObject* no_arguments = PyTuple_New(0);
    // Calling the slot directly skips __init__; it still needs a real, if empty, argument tuple.
    PyObject* made = no_arguments != nullptr ? type->tp_new(type, no_arguments, nullptr) : nullptr;
    Py_XDECREF(no_arguments);
    if (made == nullptr) {
        // The handle was already handed over by the caller, so it has to be released here or
        // nobody would do it.
        free_instance(handle);
        return nullptr;
    }
    // From here the new instance holds the handle; the caller must not release it as well.
    handle_field(made) = handle;
    return made;
}

// Both casts finish here, so they share one treatment of the status and one way of wrapping the
// handle. The lambda borrows the service, which is one of the constants above.
PyObject* cast_result(const InteropService& service, int32_t status, ManagedHandle out) {
    return cast_answer(status, out, [&service](ManagedHandle handle) { return wrap(service, handle); });
}

template <const InteropService& S>
PyObject* type_of(PyObject*, PyObject*) {
    if (S.raise_init_error()) return nullptr;
    ManagedHandle out = nullptr;
    // The entry reports through the out handle, which starts as null; the failure test has to come
    // before the handle is wrapped.
    btp_entry<protocol::TypeOfEntry>(S, kTypeOf)(&out);
    if (managed_call_failed(out)) return nullptr;
    return wrap_pymirror_Type(out);
}

template <const InteropService& S>
PyObject* cast_to(PyObject*, PyObject* object) {
    if (S.raise_init_error()) return nullptr;
    ValueRecord record{protocol::kValueReference, nullptr};
    // None skips the handle lookup and reaches the service as a reference record with a null
    // handle, so the service decides what casting it means. Any other object without a handle
    // fails the cast before the service is called.
    if (object != Py_None && handle_of_object(object, &record) == 0) return failed_cast();
    ManagedHandle out = nullptr;
    const int32_t status = btp_entry<protocol::CastRecordEntry>(S, kCastTo)(&record, &out);
    return cast_result(S, status, out);
}

template <const InteropService& S>
PyObject* cast_as(PyObject*, PyObject* object) {
    if (S.raise_init_error()) return nullptr;
    ManagedHandle out = nullptr;
    int32_t status = 0;
    // The two kinds of service give this entry different signatures, a bare handle or a pointer to
    // a record. The branch therefore picks the lookup and the entry type together; mixing them
    // would call the entry with the wrong argument.
    if (S.reinterprets) {
        ManagedHandle handle = nullptr;
        if (reference_handle_of_object(object, &handle) == 0) return failed_cast();
        status = btp_entry<protocol::CastHandleEntry>(S, kCastAs)(handle, &out);
    } else {
        ValueRecord record{protocol::kValueReference, nullptr};
        if (handle_of_object(object, &record) == 0) return failed_cast();
        status = btp_entry<protocol::CastRecordEntry>(S, kCastAs)(&record, &out);
    }
    return cast_result(S, status, out);
}

template <const InteropService& S>
PyObject* is_assignable(PyObject*, PyObject* object) {
    if (S.raise_init_error()) return nullptr;
    ValueRecord record{protocol::kValueReference, nullptr};
    // An object that carries no handle is simply not assignable: the answer is False, not an
    // error.
    if (handle_of_object(object, &record) == 0) Py_RETURN_FALSE;
    const int32_t answer = btp_entry<protocol::IsAssignableRecordEntry>(S, kIsAssignable)(&record);
    if (PyErr_Occurred() != nullptr) return nullptr;  // a managed failure is not an answer
    return PyBool_FromLong(answer != 0);
}

template <const InteropService& S>
PyObject* reinterpret_obj(PyObject*, PyObject* object) {
    // Tested before readiness, so an unsupported type gives this TypeError whatever the state of
    // its service. It also keeps btp_entry from being asked for a reinterpret entry that the table
    // lacks, where offset 3 would land on _cast_as.
    if (!S.reinterprets) {
        PyErr_Format(PyExc_TypeError, "cannot convert from  '%.100s' to '%.100s'", Py_TYPE(object)->tp_name,
                     S.full_name);
        return nullptr;
    }
    if (S.raise_init_error()) return nullptr;
    ManagedHandle handle = nullptr;
    // Takes its handle through reinterpret_source, not the lookup the casts use, and sends it
    // bare, without a value record.
    if (!reinterpret_source(object, &handle)) return nullptr;
    ManagedHandle out = nullptr;
    btp_entry<protocol::CastHandleEntry>(S, kReInterpretObj)(handle, &out);
    if (managed_call_failed(out)) return nullptr;
    // No status is returned by this entry, so success rests on the failure test above alone; a
    // null handle without a failure becomes None.
    return wrap(S, out);
}

// Static methods get no instance, which is why the templates leave their first parameter unnamed
// and take the type from S.
constexpr int kStaticO = METH_STATIC | METH_O;

// get_type, then the generic methods, in table order; the table's end follows.
#define TLX_GENERIC(S)                                                          \
    {"get_type", guarded<wrapper_get_type>, METH_NOARGS, nullptr},              \
    {"_type_of", guarded<type_of<S>>, METH_STATIC | METH_NOARGS, nullptr},      \
    {"_cast_to", holding<cast_to<S>>, kStaticO, nullptr},                       \
    {"_cast_from", cast_from_unsupported, METH_O, nullptr},                     \
    {"_is_assignable", holding<is_assignable<S>>, kStaticO, nullptr},           \
    {"_reinterpret_obj", guarded<reinterpret_obj<S>>, kStaticO, nullptr},       \
    {"_cast_as", holding<cast_as<S>>, kStaticO, nullptr},                       \
    {"_tlxsc2p_asserttp", asserttp_true, METH_CLASS | METH_NOARGS, nullptr},    \
    {nullptr, nullptr, 0, nullptr}
#define TLX_ENTER {"__enter__", static_cast<PyObject* (*)(PyObject*, PyObject*)>(return_self), METH_NOARGS, nullptr}
#define TLX_EXIT {"__exit__", guarded<disposable_exit>, METH_VARARGS, nullptr}

// CPython keeps pointers into a type's method table, so these arrays need static storage and must
// not be moved or rebuilt while the types exist.
PyMethodDef array_methods[] = {TLX_GENERIC(kArray)};
PyMethodDef array_list_methods[] = {TLX_GENERIC(kArrayList)};
PyMethodDef collection_base_methods[] = {TLX_GENERIC(kCollectionBase)};
PyMethodDef readonly_collection_base_methods[] = {TLX_GENERIC(kReadOnlyCollectionBase)};
// Extra methods must stand before TLX_GENERIC: it closes the table with the null entry, and
// whatever followed that would never be seen.
PyMethodDef stream_methods[] = {TLX_STREAM_METHODS, TLX_GENERIC(kStream)};
PyMethodDef collection_methods[] = {TLX_GENERIC(kCollection)};
PyMethodDef list_methods[] = {TLX_GENERIC(kList)};
PyMethodDef iterator_methods[] = {TLX_GENERIC(kIterator)};
PyMethodDef iterable_methods[] = {TLX_GENERIC(kIterable)};
// The context manager pair comes first for the same reason, ahead of the closing null entry.
PyMethodDef disposable_methods[] = {TLX_ENTER, TLX_EXIT, TLX_GENERIC(kDisposable)};

#undef TLX_GENERIC
#undef TLX_ENTER
#undef TLX_EXIT

}  // namespace

// The tables have internal linkage, so these accessors are the way to reach them from outside. The
// pointers stay valid for the life of the program and are not the caller's to free.
PyMethodDef* interop_methods_array() { return array_methods; }
PyMethodDef* interop_methods_array_list() { return array_list_methods; }
PyMethodDef* interop_methods_collection_base() { return collection_base_methods; }
PyMethodDef* interop_methods_readonly_collection_base() { return readonly_collection_base_methods; }
PyMethodDef* interop_methods_stream() { return stream_methods; }
PyMethodDef* interop_methods_collection() { return collection_methods; }
PyMethodDef* interop_methods_list() { return list_methods; }
PyMethodDef* interop_methods_iterator() { return iterator_methods; }
PyMethodDef* interop_methods_iterable() { return iterable_methods; }
PyMethodDef* interop_methods_disposable() { return disposable_methods; }

}  // namespace tlx
