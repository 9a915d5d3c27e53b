#include "registered_types.h"

#include <structmember.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "../runtime/exception_boundary.h"
#include "../runtime/exchange.h"
#include "../runtime/interned_names.h"
#include "../runtime/lazy_table.h"
#include "../runtime/objects/interface_object.h"
#include "../runtime/objects/static_type.h"
#include "../runtime/objects/wrapper_object.h"
#include "array_tables.h"
#include "frame_extensions.h"
#include "frame_tables.h"
#include "indexer.h"
#include "member_calls.h"
#include "member_tables.h"

namespace tlx {

using generated::kInterfaceCount;
using generated::kInterfaces;
using generated::kServiceCount;
using generated::kStaticTypeCount;
using generated::kStaticTypes;

namespace {

// ---- bindings and states ----

ClassBinding bind_managed(const char* managed_name, const char* const* members = nullptr, size_t count = 0) {
    ClassBinding binding;
    const ClassSpec spec{managed_name, members, count};
    bind_class(binding, spec, exchange_host_assembly(get_exchange_host()));
    return binding;
}

ClassBinding bind_members(const char* managed_name, const generated::TypeMembers& members) {
    return bind_managed(managed_name, generated::kBindingNames + members.binding_start, members.binding_count);
}

const char* const kEnumBindingNames[] = {"btp_TypeOf",   "btp_CastTo",       "btp_ReInterpretObj", "btp_AsUniEnum",
                                         "btp_CastAs",   "btp_IsAssignable", "btp_GetType"};
const char* const kArrayTwinBindingNames[] = {"btp_IsAssignable"};
const char* const kEnumerableBindingNames[] = {"GetEnumerator", "btp_TypeOf", "btp_CastTo", "btp_CastAs",
                                               "btp_IsAssignable"};

// The process-wide bindings and initialisation states of the registered types, each
// made on first use. Never destroyed: the interpreter may still ask for them during
// its exit, and nothing in them needs releasing then.
struct BindingState {
    // The managed services that types depend on (SiApiDisposable ...), by service row.
    LazyTable<ClassBinding, kServiceCount> services;
    // The managed class of each static type, and the type's state from it and its dependencies.
    LazyTable<ClassBinding, kStaticTypeCount> static_types;
    LazyTable<TypeInitState, kStaticTypeCount> static_type_states;
    // The same for every interface type.
    LazyTable<ClassBinding, kInterfaceCount> interfaces;
    LazyTable<TypeInitState, kInterfaceCount> interface_states;
    // The base-type protocol of every enumeration class.
    LazyTable<ClassBinding, generated::kEnumStorage> enums;
    LazyTable<TypeInitState, generated::kEnumStorage> enum_states;
    // The reduced twin of each array taken only as an argument, bound for its assignability test.
    LazyTable<ClassBinding, generated::kArrayStorage> array_twins;
    LazyTable<TypeInitState, generated::kArrayStorage> array_twin_states;
    // The managed enumerable class of each typed array's hash.
    LazyTable<ClassBinding, generated::kEnumerableStorage> enumerables;
};

BindingState& bindings() {
    static auto* state = new BindingState;
    return *state;
}

const ClassBinding& service_binding(int index) {
    // The interop services have one binding each, shared with the interop types.
    if (const ClassBinding* interop = kFrameExtensions.interop_service_binding(generated::kServiceNames[index])) return *interop;
    // So are the enumerable classes of the element hashes, with the typed containers.
    const int enumerable = enumerable_index(generated::kServiceNames[index]);
    if (enumerable >= 0) return enumerable_binding(enumerable);
    return bindings().services.get(index, [&] { return bind_managed(generated::kServiceNames[index]); });
}

// The error text of the first failing dependency, if any.
bool dependency_failed(uint16_t dependency, std::string& text) {
    const int index = dependency & generated::kDependencyIndexMask;
    if ((dependency & generated::kArrayDependency) == generated::kArrayDependency)
        return kFrameExtensions.array_dependency_failed(index, text);
    if (dependency & generated::kServiceDependency) return copy_binding_error(service_binding(index), text);
    if (dependency & generated::kInterfaceDependency) return copy_init_error(interface_init_state(index), text);
    return copy_init_error(static_type_init_state(index), text);
}

TypeInitState build_state(const ClassBinding& own, int start, int count) {
    return build_init_state(&own, static_cast<size_t>(count), [start](size_t i, std::string& text) {
        return dependency_failed(generated::kStateDependencies[start + static_cast<int>(i)], text);
    });
}

// ---- static wrapper types ----

PyTypeObject* static_types();

int index_of(PyTypeObject* type) { return static_cast<int>(type - static_types()); }

// The constructor dispatch of the type's own constructors; static types are final,
// so the object's type is the row's.
int construct_wrapper(PyObject* self, PyObject* arguments, PyObject* keywords) {
    return construct(index_of(Py_TYPE(self)), self, arguments, keywords);
}

PyObject* wrapper_new(PyTypeObject* type, PyObject*, PyObject*) {
    const int index = index_of(type);
    if (static_type_failed(index)) return nullptr;
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    auto* wrapper = reinterpret_cast<WrapperObject*>(self);
    wrapper->handle = nullptr;
    wrapper->kind = kStaticTypes[index].kind == generated::kValueType ? kValueHandle : kReferenceHandle;
    return self;
}

PyMethodDef* shared_methods(const generated::StaticTypeRow& row) {
    if (row.kind == generated::kValueType) return value_wrapper_methods;
    if (row.kind == generated::kStaticClass) return static_class_methods;
    if (row.flags & generated::kDisposable) return disposable_wrapper_methods;
    if (row.flags & generated::kIterator) return iterator_wrapper_methods;
    return reference_wrapper_methods;
}

PyTypeObject make_static_type(int index, PyTypeObject* all, PyTypeObject* interop_array_base) {
    const generated::StaticTypeRow& row = kStaticTypes[index];
    PyTypeObject type = static_type(row.tp_name, sizeof(WrapperObject), Py_TPFLAGS_DEFAULT);
    const bool value = row.kind == generated::kValueType;
    type.tp_dealloc = value ? guarded<value_wrapper_dealloc> : guarded<wrapper_dealloc>;
    type.tp_richcompare = value ? guarded<value_wrapper_richcompare> : guarded<wrapper_richcompare>;
    type.tp_hash = value ? guarded<value_wrapper_hash> : guarded<wrapper_hash>;
    type.tp_repr = value ? guarded<value_wrapper_repr> : guarded<wrapper_repr>;
    const bool framed = is_framed(row);
    type.tp_methods = framed ? nullptr : shared_methods(row);  // a framed type's come once it is ready
    // The typed lists and the typed arrays have slots and a length property of their own.
    const bool container = kFrameExtensions.container_type_slots(index, type);
    kFrameExtensions.hand_written_slots(index, type);  // the slot tables of its override lines
    indexer_slots(index, type);
    const bool typed_array = (row.flags & generated::kTypedArray) != 0;
    if (!container) type.tp_getset = framed && !typed_array ? static_type_getset(index) : nullptr;
    if (row.flags & generated::kIterator) {
        type.tp_iter = return_self;
        type.tp_iternext = kFrameExtensions.typed_iternext;
    }
    if (row.flags & generated::kTypedIterable) type.tp_iter = kFrameExtensions.typed_iteration;  // its arrays' slot
    if (row.flags & generated::kEnumerable) type.tp_iter = kFrameExtensions.enumerable_iter;
    for (int k = 0; k < generated::kTypedEnumerableCount; ++k) {  // a class iterating as a hash's arrays
        if (generated::kTypedEnumerables[k].static_type == index) type.tp_iter = kFrameExtensions.typed_iteration;
    }
    if (typed_array) kFrameExtensions.set_typed_array_slots(index, type);
    if (container) type.tp_iter = kFrameExtensions.typed_iteration;  // the typed list iterates as its hash's arrays
    type.tp_new = guarded<wrapper_new>;
    type.tp_init = row.members.constructor_start >= 0 ? guarded<construct_wrapper> : init_without_constructor;
    if (row.base >= 0) {
        type.tp_base = &all[row.base];
    } else if (row.base == generated::kInteropArrayBase) {
        type.tp_base = interop_array_base;
    }
    return type;
}



PyTypeObject* static_types() {
    static PyTypeObject* types = [] {
        // Lives as long as the process, as static type objects do.
        auto* all = new PyTypeObject[kStaticTypeCount];
        for (int i = 0; i < kStaticTypeCount; ++i) all[i] = make_static_type(i, all, kFrameExtensions.interop_array_wrapper_type());
        return all;
    }();
    return types;
}

// ---- interface types ----

PyTypeObject* interface_slots[kInterfaceCount];

}  // namespace

int exact_interface_index(PyTypeObject* type) {
    for (int k = 0; k < kInterfaceCount; ++k) {
        if (interface_slots[k] == type) return k;
    }
    return -1;
}

namespace {

// A Python subclass is made without the interface's state check: its instances
// are implementations, never bound to a managed object.
PyObject* interface_new(PyTypeObject* type, PyObject*, PyObject*) {
    const int index = exact_interface_index(type);
    if (index >= 0 && raise_init_error(interface_init_state(index))) return nullptr;
    return type->tp_alloc(type, 0);
}

#if PY_VERSION_HEX >= 0x03090000 && !TLX_MANAGED_INTERFACE_LAYOUT
PyMemberDef interface_members[] = {
    {const_cast<char*>("__dictoffset__"), T_PYSSIZET, offsetof(InterfaceObject, dict), READONLY, nullptr},
    {const_cast<char*>("__weaklistoffset__"), T_PYSSIZET, offsetof(InterfaceObject, weak_references), READONLY,
     nullptr},
    {nullptr, 0, 0, 0, nullptr},
};
#endif

template <typename Fn>
void* slot(Fn fn) {
    return reinterpret_cast<void*>(fn);
}

// The slots of an interface: shared ones that find the interface from the object's
// type, and the interface's own property table (its methods come once it is made).
constexpr int kInterfaceSlotCount = 11;

void fill_interface_slots(int index, PyType_Slot* slots) {
    int n = 0;
    slots[n++] = {Py_tp_dealloc, slot(guarded<interface_dealloc>)};
    slots[n++] = {Py_tp_traverse, slot(interface_traverse)};
    slots[n++] = {Py_tp_clear, slot(guarded<interface_clear>)};
    slots[n++] = {Py_tp_repr, slot(guarded<interface_type_repr>)};
    slots[n++] = {Py_tp_hash, slot(guarded<interface_type_hash>)};
    slots[n++] = {Py_tp_richcompare, slot(guarded<interface_type_richcompare>)};
    slots[n++] = {Py_tp_getset, interface_type_getset(index)};
    slots[n++] = {Py_tp_init, slot(guarded<interface_type_init>)};
    slots[n++] = {Py_tp_new, slot(guarded<interface_new>)};
#if PY_VERSION_HEX >= 0x03090000 && !TLX_MANAGED_INTERFACE_LAYOUT
    slots[n++] = {Py_tp_members, interface_members};
#endif
    slots[n] = {0, nullptr};
}

constexpr unsigned long kInterfaceFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_BASETYPE
#if PY_VERSION_HEX >= 0x030A0000
                                          | Py_TPFLAGS_IMMUTABLETYPE
#endif
#if TLX_MANAGED_INTERFACE_LAYOUT
                                          | Py_TPFLAGS_MANAGED_DICT | Py_TPFLAGS_MANAGED_WEAKREF
#endif
    ;

}  // namespace

PyTypeObject* static_type_object(int index) { return &static_types()[index]; }

PyTypeObject* interface_type_object(int index) { return interface_slots[index]; }

PyObject* create_interface_type(int index, PyObject* module) {
    const generated::InterfaceRow& row = kInterfaces[index];
    PyObject* bases = nullptr;
    if (row.base >= 0) {
        bases = Py_BuildValue("(O)", interface_slots[row.base]);
        if (bases == nullptr) return nullptr;
    }
    PyType_Slot slots[kInterfaceSlotCount];
    fill_interface_slots(index, slots);
    PyType_Spec spec = {row.spec_name, static_cast<int>(sizeof(InterfaceObject)), 0,
                        static_cast<unsigned int>(kInterfaceFlags), slots};
#if PY_VERSION_HEX >= 0x03090000
    PyObject* type = PyType_FromModuleAndSpec(module, &spec, bases);
#else
    (void)module;
    PyObject* type = PyType_FromSpecWithBases(&spec, bases);
#endif
    Py_XDECREF(bases);
    interface_slots[index] = reinterpret_cast<PyTypeObject*>(type);
    if (type == nullptr) return nullptr;
#if PY_VERSION_HEX < 0x03090000
    auto* heap_type = reinterpret_cast<PyTypeObject*>(type);
    heap_type->tp_dictoffset = offsetof(InterfaceObject, dict);
    heap_type->tp_weaklistoffset = offsetof(InterfaceObject, weak_references);
#endif
    return type;
}

int static_type_index(PyTypeObject* type) {
    PyTypeObject* all = static_types();
    return type >= all && type < all + kStaticTypeCount ? static_cast<int>(type - all) : -1;
}

namespace {

// The enumerable record of each typed iterable type, found by its name once.
int iterable_enumerable(int index) {
    static const std::vector<int16_t>* by_static = [] {
        auto* all = new std::vector<int16_t>(kStaticTypeCount, -1);  // lives as long as the types
        for (int t = 0; t < kStaticTypeCount; ++t) {
            if (kStaticTypes[t].flags & generated::kTypedIterable)
                (*all)[t] = static_cast<int16_t>(enumerable_index(kStaticTypes[t].managed_name));
        }
        return all;
    }();
    return (*by_static)[index];
}

}  // namespace

const ClassBinding& static_type_binding(int index) {
    const generated::StaticTypeRow& row = kStaticTypes[index];
    // A typed iterable's class is the enumerable class of its hash, one record for both.
    if (row.flags & generated::kTypedIterable) return enumerable_binding(iterable_enumerable(index));
    return bindings().static_types.get(index, [&] { return bind_members(row.managed_name, row.members); });
}

const ClassBinding& interface_binding(int index) {
    return bindings().interfaces.get(
        index, [&] { return bind_members(kInterfaces[index].class_key, kInterfaces[index].members); });
}

const ClassBinding& enum_binding(int index) {
    return bindings().enums.get(
        index, [&] { return bind_managed(generated::kEnums[index].class_key, kEnumBindingNames, 7); });
}

const TypeInitState& enum_init_state(int index) {
    return bindings().enum_states.get(index, [&] { return build_state(enum_binding(index), 0, 0); });
}

const ClassBinding& array_twin_binding(int index) {
    return bindings().array_twins.get(
        index, [&] { return bind_managed(generated::kArrays[index].twin, kArrayTwinBindingNames, 1); });
}

const ClassBinding& enumerable_binding(int index) {
    return bindings().enumerables.get(index, [&] {
        const generated::EnumerableRow& row = generated::kEnumerables[index];
        return bind_managed(row.managed_name, kEnumerableBindingNames, row.member_count);
    });
}

int enumerable_index(const char* managed_name) {
    for (int i = 0; i < generated::kEnumerableCount; ++i)
        if (std::strcmp(generated::kEnumerables[i].managed_name, managed_name) == 0) return i;
    return -1;
}

const TypeInitState& array_twin_init_state(int index) {
    return bindings().array_twin_states.get(index, [&] { return build_state(array_twin_binding(index), 0, 0); });
}

const TypeInitState& static_type_init_state(int index) {
    return bindings().static_type_states.get(index, [&] {
        const generated::StaticTypeRow& row = kStaticTypes[index];
        return build_state(static_type_binding(index), row.state_start, row.state_count);
    });
}

std::atomic<bool> usable_static_types[generated::kStaticTypeCount];

bool check_static_type_init(int index) {
    if (raise_init_error(static_type_init_state(index))) return true;
    usable_static_types[index].store(true, std::memory_order_release);
    return false;
}

const TypeInitState& interface_init_state(int index) {
    return bindings().interface_states.get(index, [&] {
        const generated::InterfaceRow& row = kInterfaces[index];
        return build_state(interface_binding(index), row.state_start, row.state_count);
    });
}

}  // namespace tlx
