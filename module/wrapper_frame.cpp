// The frame of the static wrapper types: their method and property tables, the
// generic methods (type, casts, reinterpretation, assignability) and the class
// constants. Every function finds its type from its row; nothing is per type.
#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "../runtime/class_binding.h"
#include "../runtime/descriptors.h"
#include "../runtime/result_wrapping.h"
#include "../runtime/siblings.h"
#include "../runtime/wrapper_object.h"
#include "frame_kinds.h"
#include "frame_tables.h"
#include "member_calls.h"
#include "registered_types.h"
#include "registration_tables.h"
#include "startup_errors.h"

namespace tlx {
namespace {

using generated::kStaticTypes;
using protocol::ManagedHandle;
using protocol::ValueRecord;

// The base-type protocol of a class binding, from its first entry.
enum ClassProtocol { kTypeOf, kCastTo, kReInterpretObj, kCastAs, kIsAssignable };

// Adds the protocol position to the type's protocol_start: with a start of 20, kCastAs (3) reads
// entry 23 of the binding. The enumerators must therefore keep the order of the bound entries. Fn
// is taken on trust, so the caller has to name the signature that belongs to that entry.
template <typename Fn>
Fn protocol_entry(int index, ClassProtocol which) {
    return static_type_binding(index).entry<Fn>(kStaticTypes[index].members.protocol_start + which);
}

// The bodies are kept out of line: each type's functions below only pass their index.
[[gnu::noinline]] PyObject* type_of(int index) {
    // The init state is asked before the binding is touched, so a type that failed to bind raises
    // its stored error instead of calling through an entry.
    if (raise_init_error(static_type_init_state(index))) return nullptr;
    ManagedHandle out = nullptr;
    // A status of 0 counts as a failure only together with a pending Python error; without one,
    // out goes on to the wrapper as it is.
    if (protocol_entry<protocol::TypeOfEntry>(index, kTypeOf)(&out) == 0 && PyErr_Occurred() != nullptr)
        return nullptr;
    return wrap_pymirror_Type(out);
}

// The answer of a cast: a new instance of the type holding the cast object, passed
// through the object-lifetime package.
PyObject* cast_result(int index, int32_t status, ManagedHandle out) {
    // Status 0 is a refused cast and gets the common cast error. Status -1 passes on a pending
    // error, but without one it is handled like the remaining statuses and out is wrapped.
    if (status == 0) return failed_cast();
    if (status == -1 && PyErr_Occurred() != nullptr) return nullptr;
    PyObject* made = wrap_static(index, out);  // None for a null handle; releases out on failure
    // No wrapper and no pending error is not a failure here: heap_cast_result is then asked for
    // the answer from the status alone.
    if (made == nullptr) return PyErr_Occurred() != nullptr ? nullptr : heap_cast_result(status, nullptr);
    PyObject* result = heap_cast_result(status, made);
    // heap_cast_result does not consume made, so the reference from wrap_static is dropped once
    // the result exists.
    Py_DECREF(made);
    return result;
}

// Casts through a ValueRecord, so the entry sees the kind of the source as well as its handle. The
// status and the out handle are judged by cast_result, as for cast_as.
[[gnu::noinline]] PyObject* cast_to(int index, PyObject* object) {
    if (raise_init_error(static_type_init_state(index))) return nullptr;
    ValueRecord record{protocol::kValueReference, nullptr};
    // None skips the extraction and leaves the record as a null reference, which the entry
    // receives; another object that carries no handle fails the cast before any managed call.
    if (object != Py_None && handle_of_object(object, &record) == 0) return failed_cast();
    ManagedHandle out = nullptr;
    const int32_t status = protocol_entry<protocol::CastRecordEntry>(index, kCastTo)(&record, &out);
    return cast_result(index, status, out);
}

// Differs from cast_to in passing a bare handle without a kind, and in having no branch of its own
// for None: whether None gets through is up to reference_handle_of_object.
[[gnu::noinline]] PyObject* cast_as(int index, PyObject* object) {
    if (raise_init_error(static_type_init_state(index))) return nullptr;
    ManagedHandle handle = nullptr;
    if (reference_handle_of_object(object, &handle) == 0) return failed_cast();
    ManagedHandle out = nullptr;
    const int32_t status = protocol_entry<protocol::CastHandleEntry>(index, kCastAs)(handle, &out);
    return cast_result(index, status, out);
}

// Takes its argument through the reflection object converter rather than the handle extraction of
// the casts, and wraps the answer directly, without the status rules of cast_result or the call to
// heap_cast_result.
[[gnu::noinline]] PyObject* reinterpret_obj(int index, PyObject* object) {
    if (raise_init_error(static_type_init_state(index))) return nullptr;
    ManagedHandle handle = nullptr;
    if (!pymirror_Object_from_python(object, &handle)) {
        PyErr_Clear();  // replaced, not chained
        PyErr_Format(PyExc_TypeError, "_reinterpret_obj() expects a .Net Object argument, got a %.100s object",
                     Py_TYPE(object)->tp_name);
        return nullptr;
    }
    ManagedHandle out = nullptr;
    if (protocol_entry<protocol::CastHandleEntry>(index, kReInterpretObj)(handle, &out) == 0 &&
        PyErr_Occurred() != nullptr)
        return nullptr;
    return wrap_static(index, out);
}

[[gnu::noinline]] PyObject* is_assignable(int index, PyObject* object) {
    if (raise_init_error(static_type_init_state(index))) return nullptr;
    ManagedHandle handle = nullptr;
    // An object without a reference handle is answered with False, not with an error, unlike in
    // the casts.
    if (reference_handle_of_object(object, &handle) == 0) Py_RETURN_FALSE;
    const int32_t answer = protocol_entry<protocol::IsAssignableHandleEntry>(index, kIsAssignable)(handle);
    if (PyErr_Occurred() != nullptr) return nullptr;  // a managed failure is not an answer
    return PyBool_FromLong(answer != 0);
}

// Stands in for reinterpret_obj on static classes: it raises for whatever it is given, without
// consulting the init state or the binding.
[[gnu::noinline]] PyObject* static_class_reinterpret_obj(int index, PyObject* object) {
    PyErr_Format(PyExc_TypeError, "cannot convert from  '%.100s' to '%.100s'", Py_TYPE(object)->tp_name,
                 kStaticTypes[index].tp_name);
    return nullptr;
}

// A static method is called without its type (METH_STATIC gives no self), so the
// generic ones that need their type are one function per type.
template <size_t I>
PyObject* type_of_of(PyObject*, PyObject*) {
    return type_of(static_cast<int>(I));
}
// Turns a generic body into a METH_O function by fixing the type's index at compile time; the
// unnamed first parameter is the self that a static method does not get.
template <PyObject* (*Generic)(int, PyObject*), size_t I>
PyObject* with_type(PyObject*, PyObject* object) {
    return Generic(static_cast<int>(I), object);
}

// The functions of one type. A null cell means the type has none of its own, so
// add_generic_methods must put a shared function in its place.
struct PerType {
    PyCFunction type_of, cast_to, reinterpret_obj, cast_as, is_assignable;
};

// Only the types with generic methods of their own get functions.
template <size_t I>
constexpr PerType per_type_of() {
    // Frame 1 gets all five functions. Frame 2 gets only the type query and the raising
    // reinterpretation, and the shared functions chosen by add_generic_methods fill its casts and
    // assignability.
    if constexpr (generated::kStaticTypeFrames[I] == 1) {
        return {&type_of_of<I>, &with_type<cast_to, I>, &with_type<reinterpret_obj, I>, &with_type<cast_as, I>,
                &with_type<is_assignable, I>};
    } else if constexpr (generated::kStaticTypeFrames[I] == 2) {
        return {&type_of_of<I>, nullptr, &with_type<static_class_reinterpret_obj, I>, nullptr, nullptr};
    } else {
        return {nullptr, nullptr, nullptr, nullptr, nullptr};
    }
}

// Expands to one table row per static type at compile time, which lets a run-time index pick
// functions that were instantiated from constant ones. The index is not checked and must be below
// kStaticTypeCount.
template <size_t... I>
PerType per_type(int index, std::index_sequence<I...>) {
    static constexpr PerType all[] = {per_type_of<I>()...};
    return all[index];
}

constexpr int kStaticNoArgs = METH_STATIC | METH_NOARGS;
constexpr int kStaticO = METH_STATIC | METH_O;

// Appends the methods that the static types share by name. The static_class flag comes from the
// row's kind while the functions come from kStaticTypeFrames, so the two tables must agree: a
// frame 2 type not marked as a static class would put null casts into its method table.
void add_generic_methods(int index, bool static_class, std::vector<PyMethodDef>& methods) {
    const PerType own = per_type(index, std::make_index_sequence<generated::kStaticTypeCount>{});
    const PyMethodDef generic[] = {
        {"_type_of", own.type_of, kStaticNoArgs, nullptr},
        {"_cast_to", static_class ? cast_from_unsupported : own.cast_to, kStaticO, nullptr},
        {"_cast_from", cast_from_unsupported, METH_O, nullptr},
        {"_reinterpret_obj", own.reinterpret_obj, kStaticO, nullptr},
        {"_cast_as", static_class ? cast_from_unsupported : own.cast_as, kStaticO, nullptr},
        {"_is_assignable", static_class ? is_assignable_false : own.is_assignable, kStaticO, nullptr},
        {"get_type", wrapper_get_type, METH_NOARGS, nullptr},
        {"_tlxsc2p_asserttp", asserttp_true, METH_CLASS | METH_NOARGS, nullptr},
    };
    methods.insert(methods.end(), std::begin(generic), std::end(generic));
}

const PyMethodDef kDisposableMembers[] = {
    {"__enter__", static_cast<PyObject* (*)(PyObject*, PyObject*)>(return_self), METH_NOARGS, nullptr},
    {"__exit__", disposable_exit, METH_VARARGS, nullptr},
};

// The definitions of the static members, for their _FieldDescrType descriptors.
PyGetSetDef* static_member_definitions() {
    // Built on the first call and shared by all types, each of which takes its slice by
    // static_start. The closure of a definition is its PropertyRow, by which the one getter can
    // tell the members apart.
    static PyGetSetDef* definitions = [] {
        auto* all = new PyGetSetDef[generated::kStaticMemberStorage]();  // lives as long as the process
        for (int i = 0; i < generated::kStaticMemberCount; ++i) {
            const generated::PropertyRow& member = generated::kStaticMembers[i];
            all[i] = {const_cast<char*>(member.name), get_static_member, nullptr, nullptr,
                      const_cast<generated::PropertyRow*>(&member)};
        }
        return all;
    }();
    return definitions;
}

}  // namespace

// Translates the generated flags into a calling convention. The static setter flag is tested first
// and wins over kNoArguments, because a setter takes exactly one value; a method with neither flag
// accepts positional and keyword arguments. METH_STATIC is added on top of whichever was chosen.
PyMethodDef method_definition(int method_index) {
    const generated::MethodRow& method = generated::kMethods[method_index];
    int flags = (method.flags & generated::kStaticSetter)  ? METH_O
                : (method.flags & generated::kNoArguments) ? METH_NOARGS
                                                           : METH_VARARGS | METH_KEYWORDS;
    if (method.flags & generated::kStaticMethod) flags |= METH_STATIC;
    return {method.name, method_function(method_index), flags, nullptr};
}

// Collects the context manager pair of disposable types, then the type's own methods, then the
// generic ones, and ends with the null entry at which CPython stops reading.
PyMethodDef* static_type_methods(int index) {
    const generated::StaticTypeRow& row = kStaticTypes[index];
    std::vector<PyMethodDef> methods;
    if (row.flags & generated::kDisposable)
        methods.assign(std::begin(kDisposableMembers), std::end(kDisposableMembers));
    for (int k = 0; k < row.members.method_count; ++k)
        methods.push_back(method_definition(row.members.method_start + k));
    add_generic_methods(index, row.kind == generated::kStaticClass, methods);
    methods.push_back({nullptr, nullptr, 0, nullptr});
    // Method descriptors keep pointers into the table, so the entries are copied out of the
    // vector, whose storage ends with this call.
    auto* table = new PyMethodDef[methods.size()];  // lives as long as the type object
    std::copy(methods.begin(), methods.end(), table);
    return table;
}

PyGetSetDef* static_type_getset(int index) {
    const generated::TypeMembers& members = kStaticTypes[index].members;
    // The extra element stays zeroed by the value initialisation and serves as the terminator: 3
    // properties allocate 4 entries.
    auto* table = new PyGetSetDef[members.property_count + 1]();  // lives as long as the type object
    for (int k = 0; k < members.property_count; ++k) {
        const generated::PropertyRow& property = generated::kProperties[members.property_start + k];
        // A negative setter index leaves the set function null, which makes the attribute
        // read-only. The row travels as the closure, so get_property and set_property can serve
        // every property.
        table[k] = {const_cast<char*>(property.name), get_property, property.setter >= 0 ? set_property : nullptr,
                    nullptr, const_cast<generated::PropertyRow*>(&property)};
    }
    return table;
}

// Stores a descriptor for each static member straight into tp_dict, which must exist by then. With
// a static_start of 10, the third member (k 2) uses definition 12. The first failure ends the loop
// with -1 and leaves the descriptors already stored in place.
int install_class_constants(int index, PyTypeObject* type) {
    const generated::TypeMembers& members = kStaticTypes[index].members;
    PyGetSetDef* definitions = static_member_definitions();
    for (int k = 0; k < members.static_count; ++k) {
        const PyGetSetDef* definition = &definitions[members.static_start + k];
        // An injected fault skips the creation and yields null with an error pending, so it takes
        // the same path as a real failure.
        PyObject* descriptor = startup_fault(kSetClassAttribute, definition->name) ? nullptr
                                                                                   : new_field_descr(type, definition);
        const bool stored =
            descriptor != nullptr && PyDict_SetItemString(type->tp_dict, definition->name, descriptor) == 0;
        // The dictionary holds its own reference after a successful store, so this one is dropped
        // either way; the X form covers a descriptor that was never made.
        Py_XDECREF(descriptor);
        if (!stored) {
            raise_type_init_error_pair(kSetClassAttribute, type->tp_name, definition->name);
            return -1;
        }
    }
    return 0;
}

}  // namespace tlx
