// The root module's small types: the class-constant descriptor, the descriptor of
// a name that is both a static and an instance method, and the version value.
#pragma once

#include <Python.h>

#include <cstdint>

namespace tlx {

struct FieldDescrObject {
    PyObject_HEAD
    PyObject* owner;          // the wrapper type, counted
    const PyGetSetDef* member;  // constant data of the module
};

struct MixMethodDescrObject {
    PyObject_HEAD
    PyObject* owner;               // counted
    PyObject* static_method;       // counted
    const PyMethodDef* instance_method;  // constant data of the module
};

struct ModuleVersionObject {
    PyObject_HEAD
    int32_t major;
    int32_t minor;
    int32_t patch;
    int32_t sub;
    PyObject* view;  // counted str
};

extern PyTypeObject FieldDescrType;
extern PyTypeObject MixMethodDescrType;
extern PyTypeObject ModuleVersionType;

PyObject* new_field_descr(PyTypeObject* owner, const PyGetSetDef* member);
PyObject* new_mix_method_descr(PyTypeObject* owner, PyMethodDef* static_method, const PyMethodDef* instance_method);
PyObject* new_module_version(int32_t major, int32_t minor, int32_t patch, int32_t sub, const char* view);

}  // namespace tlx
