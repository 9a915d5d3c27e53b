/*
 * Owns the Python type objects of the generated classes and interfaces and decides whether each
 * can be used. Wrapper classes are static types in one array built on first use; interfaces are
 * heap types that create_interface_type makes one by one and records in interface_slots. Each type
 * has an init state, derived from its own managed binding and from the states of its dependencies.
 * The tp_new functions consult that state, so a type that failed to bind still exists in Python
 * but raises the stored error when it is instantiated.
 */
#include "registered_types.h"

#include <structmember.h>

#include <cstddef>
#include <string>

#include "../runtime/exchange.h"
#include "../runtime/interned_names.h"
#include "../runtime/lazy_table.h"
#include "../runtime/static_type.h"
#include "../runtime/wrapper_object.h"

namespace tlx {

using generated::kInterfaceCount;
using generated::kInterfaces;
using generated::kServiceCount;
using generated::kStaticTypeCount;
using generated::kStaticTypes;

namespace {

// ---- bindings and states ----

ClassBinding bind_managed(const char* managed_name) {
    // Nothing is raised here; build_state and dependency_failed read a failure from the binding
    // afterwards.
    ClassBinding binding;
    const ClassSpec spec{managed_name, nullptr, 0};
    bind_class(binding, spec, exchange_host_assembly(get_exchange_host()));
    return binding;
}

const ClassBinding& service_binding(int index) {
    static LazyTable<ClassBinding, kServiceCount> table;
    return table.get(index, [&] { return bind_managed(generated::kServiceNames[index]); });
}

const ClassBinding& interface_binding(int index) {
    static LazyTable<ClassBinding, kInterfaceCount> table;
    return table.get(index, [&] { return bind_managed(kInterfaces[index].class_key); });
}

// The error text of the first failing dependency, if any.
bool dependency_failed(uint16_t dependency, std::string& text) {
    // The low bits hold an index and the flag bits say which table it belongs to; with neither
    // flag set it is a static type. A value of kInterfaceDependency combined with 5 asks for
    // interface_init_state(5). Asking for a type's state may build it, which checks that type's
    // own dependencies in turn, so a failure spreads to whatever depends on it.
    const int index = dependency & generated::kDependencyIndexMask;
    if (dependency & generated::kServiceDependency) return copy_binding_error(service_binding(index), text);
    if (dependency & generated::kInterfaceDependency) return copy_init_error(interface_init_state(index), text);
    return copy_init_error(static_type_init_state(index), text);
}

// A failure of the type's own binding wins and leaves referenced_failed unset. Otherwise the
// dependencies are tried in table order and the first failing one supplies the text: start 4 and
// count 3 look at entries 4, 5 and 6, and a count of 0 succeeds.
TypeInitState build_state(const ClassBinding& own, int start, int count) {
    TypeInitState state;
    if (own.failed) {
        state.failed = true;
        state.error_text = own.error_text;
        return state;
    }
    for (int i = start; i < start + count; ++i) {
        if (dependency_failed(generated::kStateDependencies[i], state.error_text)) {
            state.failed = true;
            state.referenced_failed = true;
            break;
        }
    }
    return state;
}

// ---- static wrapper types ----

PyTypeObject* static_types();

// Valid only for a pointer into the static_types() array, since the index is the distance from its
// first element.
int index_of(PyTypeObject* type) { return static_cast<int>(type - static_types()); }

PyObject* wrapper_new(PyTypeObject* type, PyObject*, PyObject*) {
    const int index = index_of(type);
    // Checked before the allocation, so a failed type leaves no object to release.
    if (raise_init_error(static_type_init_state(index))) return nullptr;
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    auto* wrapper = reinterpret_cast<WrapperObject*>(self);
    // The object starts without a managed handle, and its kind is fixed from the table row.
    wrapper->handle = nullptr;
    wrapper->kind = kStaticTypes[index].kind == generated::kValueType ? kValueHandle : kReferenceHandle;
    return self;
}

// The array comes in as a parameter because this runs inside the initialiser of static_types();
// calling that function from here would enter the same initialiser again.
PyTypeObject make_static_type(int index, PyTypeObject* all, PyTypeObject* interop_array_base) {
    const generated::StaticTypeRow& row = kStaticTypes[index];
    PyTypeObject type = static_type(row.tp_name, sizeof(WrapperObject), Py_TPFLAGS_DEFAULT);
    const bool value = row.kind == generated::kValueType;
    type.tp_dealloc = value ? value_wrapper_dealloc : wrapper_dealloc;
    type.tp_new = wrapper_new;
    type.tp_init = init_without_constructor;
    if (row.base >= 0) {
        // Only the address of the base is taken, and the array is already allocated, so a base may
        // stand after its derived type in the table.
        type.tp_base = &all[row.base];
    } else if (row.base == generated::kInteropArrayBase) {
        type.tp_base = interop_array_base;
    }
    return type;
}

}  // namespace

PyTypeObject* interop_array_wrapper_type();

namespace {

PyTypeObject* static_types() {
    static PyTypeObject* types = [] {
        // Lives as long as the process, as static type objects do.
        auto* all = new PyTypeObject[kStaticTypeCount];
        for (int i = 0; i < kStaticTypeCount; ++i) all[i] = make_static_type(i, all, interop_array_wrapper_type());
        return all;
    }();
    return types;
}

// ---- interface types ----

struct InterfaceObject {
    // Before Python 3.13 the dictionary and the weak reference list are fields whose offsets the
    // type must announce. From 3.13 on the interpreter manages both through type flags, and the
    // struct is only the object head.
    PyObject_HEAD
#if PY_VERSION_HEX < 0x030D0000
    PyObject* dict;
    PyObject* weak_references;
#endif
};

// An entry is null until its type is created. The array holds no reference of its own;
// create_interface_type gives the one it makes to its caller.
PyTypeObject* interface_slots[kInterfaceCount];

// The interface type whose slot runs for this object: the first in its MRO.
int interface_index_of(PyTypeObject* type) {
    // The MRO lists the nearest class first. For a Python class P derived from an interface, P
    // matches no slot and the interface after it gives the index. The result is -1 when no
    // registered interface is found.
    PyObject* mro = type->tp_mro;
    for (Py_ssize_t i = 0; mro != nullptr && i < PyTuple_GET_SIZE(mro); ++i) {
        auto* candidate = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i));
        for (int k = 0; k < kInterfaceCount; ++k) {
            if (interface_slots[k] == candidate) return k;
        }
    }
    return -1;
}

int interface_traverse(PyObject* self, visitproc visit, void* arg) {
#if PY_VERSION_HEX >= 0x030D0000
    int result = PyObject_VisitManagedDict(self, visit, arg);
    if (result != 0) return result;
#else
    Py_VISIT(reinterpret_cast<InterfaceObject*>(self)->dict);
#endif
    // Each instance owns a reference to its heap type, and the collector can only find cycles
    // running through the type if that reference is visited.
    Py_VISIT(Py_TYPE(self));
    return 0;
}

int interface_clear(PyObject* self) {
#if PY_VERSION_HEX >= 0x030D0000
    PyObject_ClearManagedDict(self);
#else
    Py_CLEAR(reinterpret_cast<InterfaceObject*>(self)->dict);
#endif
    return 0;
}

void interface_dealloc(PyObject* self) {
    // The type is read first because self can no longer be used after tp_free.
    PyTypeObject* type = Py_TYPE(self);
    // Untracking comes before any teardown, so that a collection started by the clearing below
    // cannot traverse a half-dismantled object.
    PyObject_GC_UnTrack(self);
#if PY_VERSION_HEX >= 0x030D0000
    PyObject_ClearWeakRefs(self);
#else
    if (reinterpret_cast<InterfaceObject*>(self)->weak_references != nullptr) PyObject_ClearWeakRefs(self);
#endif
    interface_clear(self);
    type->tp_free(self);
    Py_DECREF(type);  // instances of heap types hold their type
}

PyObject* interface_new(PyTypeObject* type, PyObject*, PyObject*) {
    const int index = interface_index_of(type);
    if (index >= 0 && raise_init_error(interface_init_state(index))) return nullptr;
    return type->tp_alloc(type, 0);
}

int interface_init(PyObject* self, PyObject*, PyObject*) {
    // Rejects only an object whose exact type is a registered interface. A Python subclass has a
    // different type and passes, whatever arguments it was called with, since they are not looked
    // at.
    const int index = interface_index_of(Py_TYPE(self));
    if (index >= 0 && Py_TYPE(self) == interface_slots[index]) {
        const char* name = Py_TYPE(self)->tp_name;
        PyErr_Format(PyExc_TypeError, "Can't directly instantiate the '%.100s' abstract class. '%.100s' must be "
                     "subclassed.", name, name);
        return -1;
    }
    return 0;
}

int set_instance_dict(PyObject* self, PyObject* value, void* context) {
    return PyObject_GenericSetDict(self, value, context);
}

PyGetSetDef interface_getset[] = {
    {const_cast<char*>("__dict__"), PyObject_GenericGetDict, set_instance_dict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#if PY_VERSION_HEX >= 0x03090000 && PY_VERSION_HEX < 0x030D0000
// From Python 3.9 a type made from a spec takes its offsets from these two specially named
// members. Older versions ignore them, so create_interface_type sets the offsets by hand there.
PyMemberDef interface_members[] = {
    {const_cast<char*>("__dictoffset__"), T_PYSSIZET, offsetof(InterfaceObject, dict), READONLY, nullptr},
    {const_cast<char*>("__weaklistoffset__"), T_PYSSIZET, offsetof(InterfaceObject, weak_references), READONLY,
     nullptr},
    {nullptr, 0, 0, 0, nullptr},
};
#endif

PyType_Slot interface_type_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(interface_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(interface_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(interface_clear)},
    {Py_tp_new, reinterpret_cast<void*>(interface_new)},
    {Py_tp_init, reinterpret_cast<void*>(interface_init)},
    {Py_tp_getset, interface_getset},
#if PY_VERSION_HEX >= 0x03090000 && PY_VERSION_HEX < 0x030D0000
    {Py_tp_members, interface_members},
#endif
    {0, nullptr},
};

// BASETYPE is what allows the subclassing that interface_init demands. From Python 3.10 the
// immutable flag stops Python code from setting attributes on the type itself.
constexpr unsigned long kInterfaceFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_BASETYPE
#if PY_VERSION_HEX >= 0x030A0000
                                          | Py_TPFLAGS_IMMUTABLETYPE
#endif
#if PY_VERSION_HEX >= 0x030D0000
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
        // The base interface must have been created already. If its slot is still null,
        // Py_BuildValue fails and the function returns null with an exception set.
        bases = Py_BuildValue("(O)", interface_slots[row.base]);
        if (bases == nullptr) return nullptr;
    }
    PyType_Spec spec = {row.spec_name, static_cast<int>(sizeof(InterfaceObject)), 0,
                        static_cast<unsigned int>(kInterfaceFlags), interface_type_slots};
#if PY_VERSION_HEX >= 0x03090000
    PyObject* type = PyType_FromModuleAndSpec(module, &spec, bases);
#else
    (void)module;
    PyObject* type = PyType_FromSpecWithBases(&spec, bases);
#endif
    // The new type holds its own references to its bases, so the tuple is released whether or not
    // the creation succeeded.
    Py_XDECREF(bases);
    // Stored before the null check, so a failed creation leaves the slot null.
    interface_slots[index] = reinterpret_cast<PyTypeObject*>(type);
    if (type == nullptr) return nullptr;
#if PY_VERSION_HEX < 0x03090000
    auto* heap_type = reinterpret_cast<PyTypeObject*>(type);
    heap_type->tp_dictoffset = offsetof(InterfaceObject, dict);
    heap_type->tp_weaklistoffset = offsetof(InterfaceObject, weak_references);
#endif
    return type;
}

const ClassBinding& static_type_binding(int index) {
    static LazyTable<ClassBinding, kStaticTypeCount> table;
    return table.get(index, [&] { return bind_managed(kStaticTypes[index].managed_name); });
}

// The binding is obtained first and the dependencies are examined only if it succeeded. The range
// in the row points into the dependency table that the interfaces also use.
const TypeInitState& static_type_init_state(int index) {
    static LazyTable<TypeInitState, kStaticTypeCount> table;
    return table.get(index, [&] {
        const generated::StaticTypeRow& row = kStaticTypes[index];
        return build_state(static_type_binding(index), row.state_start, row.state_count);
    });
}

const TypeInitState& interface_init_state(int index) {
    static LazyTable<TypeInitState, kInterfaceCount> table;
    return table.get(index, [&] {
        const generated::InterfaceRow& row = kInterfaces[index];
        return build_state(interface_binding(index), row.state_start, row.state_count);
    });
}

}  // namespace tlx
