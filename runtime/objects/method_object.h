// The callable of every generated method: one object per method row, placed in its
// type's dictionary, holding the function that runs the row and the row's index.
// Instance methods are method descriptors (the interpreter calls them with the object
// first, without making a bound method, where it can), static methods are returned
// as they are, class methods are bound to the class. Vectorcall from 3.8 on.
#pragma once

#include <Python.h>

#include <cstdint>

namespace tlx {

// The arguments of a call as the interpreter passed them: positional ones, then the
// values of keyword ones named by a tuple (vectorcall), or keywords in a dictionary.
struct CallArguments {
    PyObject* const* items;
    Py_ssize_t count;        // positional
    PyObject* names;         // tuple of keyword names, or null
    PyObject* dict;          // keyword dictionary, or null

    Py_ssize_t keyword_count() const {
        if (names != nullptr) return PyTuple_GET_SIZE(names);
        return dict != nullptr ? PyDict_Size(dict) : 0;
    }
    // The value of the keyword argument of this name, or null (borrowed).
    PyObject* keyword(const char* name) const;
    // The positional arguments as a tuple and the keywords as a dictionary (new
    // references; the dictionary null when there are none): for parsers that want them.
    bool as_tuple_and_dict(PyObject** tuple, PyObject** keywords) const;
};

enum class MethodBinding : uint8_t { kInstance, kStatic, kClass };

struct MethodObject;

// Runs a call: self is the object of an instance method (checked to be of the
// owner), the class of a class method, null for a static method.
using MethodBody = PyObject* (*)(const MethodObject& method, PyObject* self, const CallArguments& arguments);

struct MethodObject {
    PyObject_HEAD
#if PY_VERSION_HEX >= 0x03080000
    vectorcallfunc vectorcall;
#endif
    PyTypeObject* owner;  // owned
    const char* name;     // lives as long as the process (a row's, or a literal)
    MethodBody body;
    int32_t index;        // the row the body runs
    MethodBinding binding;
};

// Ready the method types; once per start of the module. -1 with an error.
int ready_method_types();

// A new method object (null with an error). The owner is referenced by it.
PyObject* new_method_object(PyTypeObject* owner, const char* name, MethodBinding binding, MethodBody body,
                            int32_t index);

// Stores a method object in the owner's dictionary under its name (a static method
// inside a staticmethod, a class method inside a classmethod, as the interpreter
// stores its own): replacing what is there, or only where the name is free. 0, or -1
// with an error.
int add_method_object(PyTypeObject* owner, const char* name, MethodBinding binding, MethodBody body, int32_t index,
                      bool replace);

// The same for a method of a method table, as the interpreter makes it when it
// readies a type (METH_STATIC and METH_CLASS as there).
int add_method_definition(PyTypeObject* owner, PyMethodDef* definition, bool replace);

// The argument-count errors of methods that take no arguments or exactly one, with
// the interpreter's own texts. True when the call fits (one: its argument).
bool takes_no_arguments(const MethodObject& method, const CallArguments& arguments);
bool takes_one_argument(const MethodObject& method, const CallArguments& arguments, PyObject** argument);

}  // namespace tlx
