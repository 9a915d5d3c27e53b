/*
 * Callable method objects that run a C++ body, in three static types for instance, static and
 * class binding. A call enters through the vectorcall pointer, or tp_call before 3.8, and reaches
 * run, which splits off self, packs the rest into CallArguments and calls the body. The body can
 * read its arguments with keyword or as_tuple_and_dict and check them with the takes_* functions.
 * ready_method_types has to succeed before the first method object is made; add_method_object and
 * add_method_definition then store methods in the owner type's dictionary.
 */
#include "method_object.h"

#include <cstddef>
#include <initializer_list>

#include "../exception_boundary.h"
#include "static_type.h"

namespace tlx {
namespace {

#if PY_VERSION_HEX >= 0x03080000
#ifdef Py_TPFLAGS_HAVE_VECTORCALL
constexpr unsigned long kVectorcallFlag = Py_TPFLAGS_HAVE_VECTORCALL;
#else
constexpr unsigned long kVectorcallFlag = _Py_TPFLAGS_HAVE_VECTORCALL;
#endif
// Lets the interpreter run obj.m(a) by calling the descriptor with obj as the first positional
// argument, without making a bound method. This fits run, which takes self from items[0] either
// way.
constexpr unsigned long kMethodDescriptorFlag = Py_TPFLAGS_METHOD_DESCRIPTOR;
#else
// Neither flag exists before 3.8; zero leaves the type flags unchanged when combined with them.
constexpr unsigned long kVectorcallFlag = 0;
constexpr unsigned long kMethodDescriptorFlag = 0;
#endif

MethodObject* as_method(PyObject* object) { return reinterpret_cast<MethodObject*>(object); }

// The owner's qualified name (its __qualname__), as the interpreter names methods.
PyObject* qualified_name(const MethodObject& method) {
    // The owner must not be null here; get_qualname tests for that first. An owner "Image" and a
    // method "load" give "Image.load".
    PyObject* owner_name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(method.owner), "__qualname__");
    if (owner_name == nullptr) return nullptr;
    PyObject* name = PyUnicode_FromFormat("%U.%s", owner_name, method.name);
    Py_DECREF(owner_name);
    return name;
}

// How the interpreter names a function in its argument errors: "Image.load()" from
// 3.10 on, "load()" before.
PyObject* function_text(const MethodObject& method) {
#if PY_VERSION_HEX >= 0x030A0000
    PyObject* name = qualified_name(method);
    if (name == nullptr) return nullptr;
    PyObject* text = PyUnicode_FromFormat("%U()", name);
    Py_DECREF(name);
    return text;
#else
    return PyUnicode_FromFormat("%.200s()", method.name);
#endif
}

// A negative count leaves out the "given" part. From 3.10 on, "takes no arguments" with 2 gives
// "Image.load() takes no arguments (2 given)". If building the function's name fails, that
// exception stays set instead.
[[gnu::noinline]] void raise_argument_error(const MethodObject& method, const char* what, Py_ssize_t given) {
    PyObject* function = function_text(method);
    if (function == nullptr) return;
    if (given < 0) PyErr_Format(PyExc_TypeError, "%U %s", function, what);
    else PyErr_Format(PyExc_TypeError, "%U %s (%zd given)", function, what, given);
    Py_DECREF(function);
}

[[gnu::noinline]] void raise_needs_argument(const MethodObject& method) {
#if PY_VERSION_HEX >= 0x03090000
    PyObject* name = qualified_name(method);
    if (name == nullptr) return;
    PyErr_Format(PyExc_TypeError, "unbound method %U() needs an argument", name);
    Py_DECREF(name);
#else
    PyErr_Format(PyExc_TypeError, "descriptor '%s' of '%.100s' object needs an argument", method.name,
                 method.owner->tp_name);
#endif
}

// The interpreter's texts of its own method descriptors; before 3.8 they word a
// wrong object apart when called and when bound.
[[gnu::noinline]] void raise_wrong_object(const MethodObject& method, PyObject* object, bool called) {
#if PY_VERSION_HEX < 0x03080000
    const char* format = called ? "descriptor '%s' requires a '%.100s' object but received a '%.100s'"
                                : "descriptor '%s' for '%.100s' objects doesn't apply to '%.100s' object";
#else
    (void)called;
    const char* format = "descriptor '%s' for '%.100s' objects doesn't apply to a '%.100s' object";
#endif
    PyErr_Format(PyExc_TypeError, format, method.name, method.owner->tp_name, Py_TYPE(object)->tp_name);
}

// The common end of every call. Static methods keep all their positional arguments and get a null
// self; for the other bindings the first positional argument is self or the class. The items,
// names and dict are borrowed from the caller, so a CallArguments is valid only during the call.
PyObject* run(const MethodObject& method, PyObject* const* items, Py_ssize_t count, PyObject* names,
              PyObject* dict) {
    PyObject* self = nullptr;
    if (method.binding != MethodBinding::kStatic) {
        if (count < 1) {
            raise_needs_argument(method);
            return nullptr;
        }
        self = items[0];
        // The descriptor can be called directly with any object, as in Image.load(5), so the type
        // is checked before the body may treat self as an instance of the owner. Class methods get
        // no such check.
        if (method.binding == MethodBinding::kInstance && !PyObject_TypeCheck(self, method.owner)) {
            raise_wrong_object(method, self, true);
            return nullptr;
        }
        ++items;
        --count;
    }
    // Moving items forward while lowering count keeps the keyword values in place: with 3
    // positional arguments the first keyword value is items[3] before the shift and items[2] of
    // the moved pointer after it, which is still items[count].
    const CallArguments arguments{items, count, names, dict};
    return guard<PyObject*>(nullptr, [&] { return method.body(method, self, arguments); });
}

#if PY_VERSION_HEX >= 0x03080000
// Keyword values follow the positional ones in items, and names holds their keys.
// PyVectorcall_NARGS strips the flag bit that shares the word with the count. An empty names tuple
// becomes null, the same as a call without keywords.
PyObject* method_vectorcall(PyObject* callable, PyObject* const* items, size_t count_and_flag, PyObject* names) {
    if (names != nullptr && PyTuple_GET_SIZE(names) == 0) names = nullptr;
    return run(*as_method(callable), items, PyVectorcall_NARGS(count_and_flag), names, nullptr);
}
#else
// Here keywords arrive as a dictionary, so names stays null and dict carries them. The items point
// into the argument tuple, which the caller keeps alive for the call.
PyObject* method_call(PyObject* callable, PyObject* arguments, PyObject* keywords) {
    if (keywords != nullptr && PyDict_Size(keywords) == 0) keywords = nullptr;
    return run(*as_method(callable), &PyTuple_GET_ITEM(arguments, 0), PyTuple_GET_SIZE(arguments), nullptr,
               keywords);
}
#endif

// Access through the class passes no object and yields the descriptor itself, which then expects
// self as its first argument.
PyObject* get_instance_method(PyObject* self, PyObject* object, PyObject*) {
    if (object == nullptr || object == Py_None) {
        Py_INCREF(self);
        return self;
    }
    const MethodObject& method = *as_method(self);
    if (!PyObject_TypeCheck(object, method.owner)) {
        raise_wrong_object(method, object, false);
        return nullptr;
    }
    // The bound method puts object in front of the arguments at each call, so it reaches run as
    // items[0].
    return PyMethod_New(self, object);
}

PyObject* get_static_method(PyObject* self, PyObject*, PyObject*) {
    Py_INCREF(self);
    return self;
}

// Where classmethod passes its class on, it comes as object; otherwise type is used. In both cases
// it becomes the first argument and reaches the body as self.
PyObject* get_class_method(PyObject* self, PyObject* object, PyObject* type) {
    return PyMethod_New(self, object != nullptr ? object : type);
}

// Untracked before the owner is dropped, so that the collector cannot meet a half-destroyed
// object. The name is not freed, because the object only borrows the pointer.
void method_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    Py_CLEAR(as_method(self)->owner);
    PyObject_GC_Del(self);
}

// The owner's dictionary holds the method and the method holds the owner, a cycle that only the
// collector can free. The method's own type is static and needs no visit.
int method_traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(as_method(self)->owner);
    return 0;
}

// The owner is null after this, while the object may still be reachable; method_repr, get_qualname
// and get_objclass therefore test for null.
int method_clear(PyObject* self) {
    Py_CLEAR(as_method(self)->owner);
    return 0;
}

PyObject* method_repr(PyObject* self) {
    const MethodObject& method = *as_method(self);
    return PyUnicode_FromFormat("<method '%s' of '%s' objects>", method.name,
                                method.owner != nullptr ? method.owner->tp_name : "?");
}

PyObject* get_name(PyObject* self, void*) { return PyUnicode_FromString(as_method(self)->name); }

PyObject* get_qualname(PyObject* self, void*) {
    const MethodObject& method = *as_method(self);
    if (method.owner == nullptr) return PyUnicode_FromString(method.name);
    return qualified_name(method);
}

PyObject* get_objclass(PyObject* self, void*) {
    PyObject* owner = reinterpret_cast<PyObject*>(as_method(self)->owner);
    if (owner == nullptr) owner = Py_None;
    Py_INCREF(owner);
    return owner;
}

// Serves both `__doc__` and `__text_signature__`, so that reading them gives None and not an
// AttributeError.
PyObject* get_none(PyObject*, void*) { Py_RETURN_NONE; }

PyGetSetDef method_getset[] = {
    {const_cast<char*>("__name__"), get_name, nullptr, nullptr, nullptr},
    {const_cast<char*>("__qualname__"), get_qualname, nullptr, nullptr, nullptr},
    {const_cast<char*>("__objclass__"), get_objclass, nullptr, nullptr, nullptr},
    {const_cast<char*>("__doc__"), get_none, nullptr, nullptr, nullptr},
    {const_cast<char*>("__text_signature__"), get_none, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The three types differ only in name, `__get__` and the method-descriptor flag. The result is
// copied into static storage and cannot be used until ready_method_types has run PyType_Ready on
// it.
PyTypeObject make_method_type(const char* name, unsigned long extra_flags, descrgetfunc get) {
    PyTypeObject type = static_type(name, sizeof(MethodObject),
                                    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | kVectorcallFlag | extra_flags);
    type.tp_dealloc = method_dealloc;
    type.tp_traverse = method_traverse;
    type.tp_clear = method_clear;
    type.tp_repr = method_repr;
    type.tp_getset = method_getset;
    type.tp_descr_get = get;
#if PY_VERSION_HEX >= 0x03080000
    // Tells the interpreter where in each object the function pointer lies; new_method_object has
    // to fill that field in.
    type.tp_vectorcall_offset = offsetof(MethodObject, vectorcall);
    // Turns a call with a tuple and a dictionary into a vectorcall, so both ways of calling end in
    // method_vectorcall.
    type.tp_call = PyVectorcall_Call;
#else
    type.tp_call = method_call;
#endif
    return type;
}

// Static storage, as the interpreter expects of type objects that are not heap types.
PyTypeObject instance_method_type =
    make_method_type("tellurix.psd.method_descriptor", kMethodDescriptorFlag, get_instance_method);
// Static and class methods are stored inside staticmethod and classmethod objects,
// which bind them. Their own __get__ makes them routines for inspect, and serves the
// classmethod of the versions that pass its class on to the callable's __get__.
PyTypeObject static_method_type = make_method_type("tellurix.psd.static_method", 0, get_static_method);
PyTypeObject class_method_type = make_method_type("tellurix.psd.class_method", 0, get_class_method);

PyTypeObject* type_of(MethodBinding binding) {
    switch (binding) {
        case MethodBinding::kInstance: return &instance_method_type;
        case MethodBinding::kStatic: return &static_method_type;
        default: return &class_method_type;
    }
}

}  // namespace

PyObject* CallArguments::keyword(const char* name) const {
    // Returns a borrowed value, or null without an exception when the keyword is absent.
    if (names != nullptr) {
        for (Py_ssize_t j = 0; j < PyTuple_GET_SIZE(names); ++j) {
            // With count = 2 and names ("a", "b"), the value of "b" is items[3].
            if (PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(names, j), name) == 0) return items[count + j];
        }
        return nullptr;
    }
    if (dict == nullptr) return nullptr;
    Py_ssize_t position = 0;
    PyObject *key, *value;
    while (PyDict_Next(dict, &position, &key, &value)) {
        if (PyUnicode_Check(key) && PyUnicode_CompareWithASCIIString(key, name) == 0) return value;
    }
    return nullptr;
}

// On success the caller owns both results, and *keywords is null when neither names nor dict is
// set. On failure both are null and the exception is set.
bool CallArguments::as_tuple_and_dict(PyObject** tuple, PyObject** keywords) const {
    *tuple = PyTuple_New(count);
    *keywords = nullptr;
    if (*tuple == nullptr) return false;
    for (Py_ssize_t i = 0; i < count; ++i) {
        // PyTuple_SET_ITEM takes over a reference, and the items are only borrowed, so each needs
        // one of its own.
        Py_INCREF(items[i]);
        PyTuple_SET_ITEM(*tuple, i, items[i]);
    }
    if (dict != nullptr) {
        // The dictionary is shared, not copied, so a change made by the receiver shows in the
        // caller's dictionary too.
        Py_INCREF(dict);
        *keywords = dict;
    } else if (names != nullptr) {
        *keywords = PyDict_New();
        for (Py_ssize_t j = 0; *keywords != nullptr && j < PyTuple_GET_SIZE(names); ++j) {
            // Clearing *keywords on failure also ends the loop, whose condition tests it, and
            // leads to the cleanup below.
            if (PyDict_SetItem(*keywords, PyTuple_GET_ITEM(names, j), items[count + j]) < 0) Py_CLEAR(*keywords);
        }
        if (*keywords == nullptr) {
            Py_CLEAR(*tuple);
            return false;
        }
    }
    return true;
}

int ready_method_types() {
    for (PyTypeObject* type : {&instance_method_type, &static_method_type, &class_method_type}) {
        if (PyType_Ready(type) < 0) return -1;
    }
    return 0;
}

PyObject* new_method_object(PyTypeObject* owner, const char* name, MethodBinding binding, MethodBody body,
                            int32_t index) {
    // The memory comes with its fields unset, so all of them have to be filled in before the
    // object is tracked: from then on a collection may traverse the owner.
    MethodObject* method = PyObject_GC_New(MethodObject, type_of(binding));
    if (method == nullptr) return nullptr;
#if PY_VERSION_HEX >= 0x03080000
    method->vectorcall = method_vectorcall;
#endif
    Py_INCREF(owner);
    method->owner = owner;
    // Only the pointer is kept, so the string must live as long as the method object.
    method->name = name;
    method->body = body;
    method->index = index;
    method->binding = binding;
    PyObject_GC_Track(reinterpret_cast<PyObject*>(method));
    return reinterpret_cast<PyObject*>(method);
}

namespace {

// Stores the value under the name, or only where the name is free; takes the value.
int store(PyTypeObject* owner, const char* name, PyObject* value, bool replace) {
    // A null value means that the constructor before it failed with its exception set; this lets
    // callers pass its result straight in.
    if (value == nullptr) return -1;
    PyObject* key = PyUnicode_InternFromString(name);
    int status = -1;
    if (key != nullptr) {
        // Without replace an entry already under the name stays and the call still reports
        // success; the new value is then simply released.
        status = replace ? PyDict_SetItem(owner->tp_dict, key, value)
                         : (PyDict_SetDefault(owner->tp_dict, key, value) != nullptr ? 0 : -1);
        Py_DECREF(key);
    }
    Py_DECREF(value);
    return status;
}

// A static or class method inside its binder; takes the callable.
PyObject* bound_by(PyObject* (*binder)(PyObject*), PyObject* callable) {
    // Passes a failed construction on as null, which store then turns into -1.
    if (callable == nullptr) return nullptr;
    PyObject* binding = binder(callable);
    Py_DECREF(callable);
    return binding;
}

}  // namespace

// An instance method goes into the dictionary as it is, since its own `__get__` binds it; the
// other two are wrapped first. Returns 0, or -1 with the exception set.
int add_method_object(PyTypeObject* owner, const char* name, MethodBinding binding, MethodBody body, int32_t index,
                      bool replace) {
    PyObject* method = new_method_object(owner, name, binding, body, index);
    if (binding == MethodBinding::kStatic) method = bound_by(PyStaticMethod_New, method);
    if (binding == MethodBinding::kClass) method = bound_by(PyClassMethod_New, method);
    return store(owner, name, method, replace);
}

// The descriptors and functions made here keep a pointer to the definition, so it must outlive the
// owner type.
int add_method_definition(PyTypeObject* owner, PyMethodDef* definition, bool replace) {
    PyObject* method;
    if (definition->ml_flags & METH_CLASS) {
        method = PyDescr_NewClassMethod(owner, definition);
    } else if (definition->ml_flags & METH_STATIC) {
        // The owner is the function's self, so the C function receives the type as its first
        // parameter. The name is stored with the flags of the definition deciding the wrapper:
        // METH_CLASS is tested before METH_STATIC.
        method = bound_by(PyStaticMethod_New,
                          PyCFunction_NewEx(definition, reinterpret_cast<PyObject*>(owner), nullptr));
    } else {
        method = PyDescr_NewMethod(owner, definition);
    }
    return store(owner, definition->ml_name, method, replace);
}

namespace {

// METH_NOARGS and METH_O as the interpreter checks them: keywords first, then the count.
bool takes_exactly(const MethodObject& method, const CallArguments& arguments, Py_ssize_t expected) {
    // A call with one positional and one keyword argument is refused for the keyword even when one
    // argument is expected. The count no longer includes self, because run has already taken it
    // off.
    if (arguments.keyword_count() != 0) {
        raise_argument_error(method, "takes no keyword arguments", -1);
        return false;
    }
    if (arguments.count == expected) return true;
    raise_argument_error(method, expected == 0 ? "takes no arguments" : "takes exactly one argument",
                         arguments.count);
    return false;
}

}  // namespace

bool takes_no_arguments(const MethodObject& method, const CallArguments& arguments) {
    return takes_exactly(method, arguments, 0);
}

// On success *argument is borrowed and valid only during the call; on failure it is left unset and
// the TypeError is raised.
bool takes_one_argument(const MethodObject& method, const CallArguments& arguments, PyObject** argument) {
    if (!takes_exactly(method, arguments, 1)) return false;
    *argument = arguments.items[0];
    return true;
}

}  // namespace tlx
