/*
 * Shared slots of the interface types: hash, repr, comparison, init, deallocation, garbage
 * collection and the `__dict__` setter. The interface_type_* entry points look at the exact type
 * of the object. For an interface type itself they take the bound route, which reads the handle
 * from `_tlxsc2p_handle` and passes it to the handle functions while a HeldHolders scope keeps the
 * holder alive. For a Python subclass they find the first interface type in its MRO and call the
 * method on a super object that starts past it. Init has no bound route: it refuses the interface
 * type itself.
 */
#include "interface_object.h"

#include "../errors.h"
#include "../interned_names.h"
#include "../../protocol/protocol.h"
#include "../siblings.h"
#include "held_holders.h"
#include "wrapper_object.h"

namespace tlx {
namespace {

using protocol::ManagedHandle;

#if TLX_MANAGED_INTERFACE_LAYOUT
// 3.12 has the managed-dictionary calls under their earlier, private names.
int visit_managed_dict(PyObject* self, visitproc visit, void* arg) {
#if PY_VERSION_HEX >= 0x030D0000
    return PyObject_VisitManagedDict(self, visit, arg);
#else
    return _PyObject_VisitManagedDict(self, visit, arg);
#endif
}

void clear_managed_dict(PyObject* self) {
#if PY_VERSION_HEX >= 0x030D0000
    PyObject_ClearManagedDict(self);
#else
    _PyObject_ClearManagedDict(self);
#endif
}
#endif

const char* const kNotBound = "the method cannot be invoked on an object that is not bound to the clr object";

// True with the handle of the holder in `_tlxsc2p_handle`; false, with the
// NotImplementedError raised, for an unbound object.
bool find_bound_handle(PyObject* self, ManagedHandle* handle) {
    // The caller must have a HeldHolders scope open: without one, keep_holder drops the reference
    // at once and the handle may die before it is used. A failed lookup is cleared, whatever the
    // exception was, and ends like an attribute that is not a holder: unbound, with *handle left
    // as it was.
    PyObject* attribute = PyObject_GetAttr(self, names::tlxsc2p_handle);
    if (attribute == nullptr) PyErr_Clear();
    const bool bound = attribute != nullptr && heap_is_handle_holder(attribute) != 0;
    if (bound) {
        *handle = handle_field(attribute);
        // The reference from PyObject_GetAttr passes to the scope here, so this branch has no
        // decref of its own.
        keep_holder(attribute);
    } else {
        Py_XDECREF(attribute);
    }
    if (!bound) PyErr_SetString(PyExc_NotImplementedError, kNotBound);
    return bound;
}

// builtins.super, fetched at every call.
PyObject* fetch_super() {
    PyObject* module = PyImport_Import(names::builtins_module);
    if (module == nullptr) {
        raise_error(PyExc_ImportError,
                    "Unable to import the specified module %U. The module not found or errors occurred while "
                    "initializing it.",
                    names::builtins_module);
        return nullptr;
    }
    PyObject* super = PyObject_GetAttr(module, names::super_name);
    Py_DECREF(module);
    if (super == nullptr) {
        raise_error(PyExc_ImportError, "Unable to import the specified function %U from the module %U. The function not found.",
                    names::super_name, names::builtins_module);
        return nullptr;
    }
    // Checked before super_of calls it, so that a replaced builtins.super that cannot be called
    // gives this TypeError.
    if (!PyCallable_Check(super)) {
        PyErr_Format(PyExc_TypeError, "Attribute must be a callable object, not '%.200s'", Py_TYPE(super)->tp_name);
        Py_DECREF(super);
        return nullptr;
    }
    return super;
}

// The class after which the super object's lookups start: the last class of T's
// own MRO (object excluded) that still follows T in the same order in M. Its
// position in M is stored, or -1 when T is not in M.
PyTypeObject* super_start(PyTypeObject* interface_type, PyTypeObject* type, Py_ssize_t* position) {
    // With M = (D, T, B, X, object) and T's own order (T, B, object), T is found at i = 1. B
    // matches at j = 2, k = 1, and then k = 2 has reached m - 1, which ends the loop. The position
    // is 2 and the result is n_order[1] = B, so lookups begin at X.
    PyObject* m_order = type->tp_mro;
    PyObject* n_order = interface_type->tp_mro;
    const Py_ssize_t n = PyTuple_GET_SIZE(m_order);
    const Py_ssize_t m = PyTuple_GET_SIZE(n_order);
    auto* t = reinterpret_cast<PyObject*>(interface_type);
    // i = n - 1 stands for "not found": the search leaves out index 0, which is the type itself,
    // and the last entry, object. In that case j starts at n, the matching loop does not run, and
    // the result is T with position -1.
    Py_ssize_t i = n - 1;
    for (Py_ssize_t p = 1; p < n - 1; ++p) {
        if (PyTuple_GET_ITEM(m_order, p) == t) {
            i = p;
            break;
        }
    }
    Py_ssize_t j = i + 1;
    Py_ssize_t k = 1;
    while (j < n - 1 && k < m - 1 && PyTuple_GET_ITEM(m_order, j) == PyTuple_GET_ITEM(n_order, k)) {
        ++j;
        ++k;
    }
    *position = i < n - 1 ? j - 1 : -1;
    return reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(n_order, k - 1));
}

// Gives super both arguments, because there is no Python method frame here from which a bare
// super() could take them. Returns a new reference, or null with the exception set.
PyObject* super_of(PyTypeObject* start, PyObject* self) {
    PyObject* super = fetch_super();
    if (super == nullptr) return nullptr;
    PyObject* result = PyObject_CallFunctionObjArgs(super, reinterpret_cast<PyObject*>(start), self, nullptr);
    Py_DECREF(super);
    return result;
}

// The super object through which `name` is looked up for an implementation. When the
// class that would answer is a further interface type, its own slot would take the
// same step from there: the step is taken here, so that the shared slots never
// re-enter themselves for the same interface.
PyObject* interface_super_for(PyTypeObject* interface_type, PyObject* self, PyObject* name) {
    // With M = (D, T1, T2, X, object), where T1 and T2 are unrelated interface types that both
    // define the name, the first turn starts at T1 and finds T2 as the owner. The second starts at
    // T2 and returns super(T2, self), which looks in X next. The loop ends because an owner lies
    // behind the current position, so each turn moves forward in the MRO.
    PyObject* order = Py_TYPE(self)->tp_mro;
    for (;;) {
        Py_ssize_t position = -1;
        PyTypeObject* start = super_start(interface_type, Py_TYPE(self), &position);
        PyTypeObject* owner = nullptr;
        for (Py_ssize_t p = position + 1; position >= 0 && p < PyTuple_GET_SIZE(order); ++p) {
            auto* candidate = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(order, p));
            // The item found is borrowed and only compared with null. A class with a null tp_dict
            // is passed over, but the super object does its own lookup later and can still find
            // the name there.
            if (candidate->tp_dict != nullptr && PyDict_GetItemWithError(candidate->tp_dict, name) != nullptr) {
                owner = candidate;
                break;
            }
            if (PyErr_Occurred() != nullptr) return nullptr;
        }
        // Finding no owner is not an error here: the super object raises the AttributeError itself
        // if the name is missing when asked for.
        if (owner == nullptr || !is_interface_type(owner)) return super_of(start, self);
        interface_type = owner;
    }
}

// Returns a borrowed name, or null for a value outside the six operations, which
// interface_super_richcompare answers with NotImplemented.
PyObject* comparison_name(int op) {
    switch (op) {
        case Py_LT: return names::lt;
        case Py_LE: return names::le;
        case Py_EQ: return names::eq;
        case Py_NE: return names::ne;
        case Py_GT: return names::gt;
        case Py_GE: return names::ge;
        default: return nullptr;
    }
}

}  // namespace

// The type is read first because self is gone after tp_free, and its reference is dropped last
// because tp_free is read from it. Untracking comes before the clearing, so that a collection
// started meanwhile does not visit a half-cleared object.
void interface_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
#if TLX_MANAGED_INTERFACE_LAYOUT
    clear_managed_dict(self);
    PyObject_ClearWeakRefs(self);
#else
    auto* object = reinterpret_cast<InterfaceObject*>(self);
    Py_CLEAR(object->dict);  // a bound object's holder goes with it, and the handle with the holder
    if (object->weak_references != nullptr) PyObject_ClearWeakRefs(self);
#endif
    type->tp_free(self);
#if PY_VERSION_HEX < 0x03080000
    // Before 3.8 the interpreter releases the type of a subclass's instances itself.
    if (!is_interface_type(type)) return;
#endif
    Py_DECREF(type);
}

// The dictionary can lead back to the object in a cycle. The type is visited too from 3.9 on,
// because the instance holds the counted reference that interface_dealloc gives back.
int interface_traverse(PyObject* self, visitproc visit, void* arg) {
#if TLX_MANAGED_INTERFACE_LAYOUT
    Py_VISIT(Py_TYPE(self));
    return visit_managed_dict(self, visit, arg);
#else
#if PY_VERSION_HEX >= 0x03090000
    Py_VISIT(Py_TYPE(self));
#endif
    Py_VISIT(reinterpret_cast<InterfaceObject*>(self)->dict);
    return 0;
#endif
}

int interface_clear(PyObject* self) {
#if TLX_MANAGED_INTERFACE_LAYOUT
    clear_managed_dict(self);
#else
    Py_CLEAR(reinterpret_cast<InterfaceObject*>(self)->dict);
#endif
    return 0;
}

// The scope opens before the handle is read and closes after hash_of_handle has returned. The -1
// is the slot's error value and goes with the exception already set.
Py_hash_t interface_hash(PyObject* self) {
    HeldHolders held;
    ManagedHandle handle = nullptr;
    if (!find_bound_handle(self, &handle)) return -1;
    return hash_of_handle(handle);
}

// Only self has to be bound; other is passed on as it came.
PyObject* interface_richcompare(PyObject* self, PyObject* other, int op) {
    HeldHolders held;
    ManagedHandle handle = nullptr;
    if (!find_bound_handle(self, &handle)) return nullptr;
    return richcompare_handle(self, handle, other, op);
}

// The scope sits inside the lambda, so the holders are released before keeping_pending_error gets
// control back.
PyObject* interface_repr(PyObject* self) {
    return keeping_pending_error([self]() -> PyObject* {
        HeldHolders held;
        ManagedHandle handle = nullptr;
        return find_bound_handle(self, &handle) ? repr_of_handle(self, handle) : nullptr;
    });
}

// Takes a single step, so the class that answers may be another interface type;
// interface_super_for steps past those.
PyObject* interface_super(PyTypeObject* interface_type, PyObject* self) {
    Py_ssize_t position = -1;
    return super_of(super_start(interface_type, Py_TYPE(self), &position), self);
}

Py_hash_t interface_super_hash(PyTypeObject* interface_type, PyObject* self) {
    PyObject* super = interface_super_for(interface_type, self, names::hash);
    if (super == nullptr) return -1;
    PyObject* method = PyObject_GetAttr(super, names::hash);
    Py_DECREF(super);
    if (method == nullptr) return -1;
    // A Python class that defines `__eq__` without `__hash__` has `__hash__` set to None. This
    // gives the usual "unhashable type" TypeError instead of an attempt to call None.
    if (method == Py_None) {
        Py_DECREF(method);
        return PyObject_HashNotImplemented(self);
    }
    PyObject* result = PyObject_CallObject(method, nullptr);
    Py_DECREF(method);
    if (result == nullptr) return -1;
    const Py_ssize_t hash = PyLong_AsSsize_t(result);
    Py_DECREF(result);
    // A hash slot reserves -1 for errors, so a `__hash__` that returned -1 becomes -2, and -1
    // stays only when the conversion itself failed.
    if (hash == -1) return PyErr_Occurred() != nullptr ? -1 : -2;
    return hash;
}

// The arguments go on unchanged, and keywords may be null. Whatever the `__init__` returns is
// dropped; only its failure counts.
int interface_super_init(PyTypeObject* interface_type, PyObject* self, PyObject* arguments, PyObject* keywords) {
    PyObject* super = interface_super_for(interface_type, self, names::init);
    if (super == nullptr) return -1;
    PyObject* method = PyObject_GetAttr(super, names::init);
    Py_DECREF(super);
    if (method == nullptr) return -1;
    PyObject* result = PyObject_Call(method, arguments, keywords);
    Py_DECREF(method);
    if (result == nullptr) return -1;
    Py_DECREF(result);
    return 0;
}

PyObject* interface_super_repr(PyTypeObject* interface_type, PyObject* self) {
    PyObject* super = interface_super_for(interface_type, self, names::repr);
    if (super == nullptr) return nullptr;
    PyObject* result = PyObject_CallMethodObjArgs(super, names::repr, nullptr);
    Py_DECREF(super);
    return result;
}

// A NotImplemented result is returned as it is, so that the interpreter can go on to the reflected
// comparison.
PyObject* interface_super_richcompare(PyTypeObject* interface_type, PyObject* self, PyObject* other, int op) {
    PyObject* name = comparison_name(op);
    PyObject* super = name != nullptr ? interface_super_for(interface_type, self, name)
                                      : interface_super(interface_type, self);
    if (super == nullptr) return nullptr;
    if (name == nullptr) {
        Py_DECREF(super);
        Py_RETURN_NOTIMPLEMENTED;
    }
    PyObject* result = PyObject_CallMethodObjArgs(super, name, other, nullptr);
    Py_DECREF(super);
    return result;
}

// Index 0 is the type itself, so an interface type yields itself. The slots below use the result
// without a null check and therefore belong only on types with an interface type in their MRO.
PyTypeObject* interface_type_of(PyTypeObject* type) {
    PyObject* order = type->tp_mro;
    for (Py_ssize_t i = 0; order != nullptr && i < PyTuple_GET_SIZE(order); ++i) {
        auto* candidate = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(order, i));
        if (is_interface_type(candidate)) return candidate;
    }
    return nullptr;
}

// Without the test on the exact type, a subclass instance with no handle would end in
// NotImplementedError instead of reaching the repr of its other bases.
PyObject* interface_type_repr(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    if (is_interface_type(type)) return interface_repr(self);
    return interface_super_repr(interface_type_of(type), self);
}

Py_hash_t interface_type_hash(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    if (is_interface_type(type)) return interface_hash(self);
    return interface_super_hash(interface_type_of(type), self);
}

PyObject* interface_type_richcompare(PyObject* self, PyObject* other, int op) {
    PyTypeObject* type = Py_TYPE(self);
    if (is_interface_type(type)) return interface_richcompare(self, other, op);
    return interface_super_richcompare(interface_type_of(type), self, other, op);
}

// Calling T itself raises. For class D(T) without an `__init__` of its own, D() arrives here and
// goes on to the next `__init__` past the interface types.
int interface_type_init(PyObject* self, PyObject* arguments, PyObject* keywords) {
    PyTypeObject* type = Py_TYPE(self);
    if (is_interface_type(type)) {
        PyErr_Format(PyExc_TypeError,
                     "Can't directly instantiate the '%.100s' abstract class. '%.100s' must be subclassed.",
                     type->tp_name, type->tp_name);
        return -1;
    }
    return interface_super_init(interface_type_of(type), self, arguments, keywords);
}

// An object of the exact interface type keeps its handle holder in this dictionary, so replacing
// it would unbind the object.
int interface_set_dict(PyObject* self, PyObject* value, void* context) {
    if (is_interface_type(Py_TYPE(self))) {
        PyErr_SetString(PyExc_AttributeError, "the __dict__ attribute is read-only");
        return -1;
    }
#ifdef Py_TPFLAGS_INLINE_VALUES
    // The generic setter swaps the dictionary but leaves the inline values, which
    // attribute lookup reads first: detach them, once the new value is known to be taken.
    if (value != nullptr && PyDict_Check(value) && PyType_HasFeature(Py_TYPE(self), Py_TPFLAGS_INLINE_VALUES)) {
        PyObject_ClearManagedDict(self);
    }
#endif
    // A deletion (null value) or a value that is not a dictionary arrives here with the inline
    // values untouched and is refused with a TypeError.
    return PyObject_GenericSetDict(self, value, context);
}

}  // namespace tlx
