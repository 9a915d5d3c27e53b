// Test hooks: C functions reached only through ctypes on the loaded module, for
// paths no Python code can reach yet. Inert unless called.
#include <Python.h>

#include <string>
#include <vector>

#include "../runtime/callbacks/callbacks.h"
#include "../runtime/class_binding.h"
#include "../runtime/objects/descriptors.h"
#include "../runtime/errors.h"

#define TEST_HOOK extern "C" __attribute__((visibility("default")))

namespace {

tlx::ClassBinding bind_for_test(const char* class_key, const char* const* members, int count) {
    tlx::ClassBinding binding;
    const tlx::ClassSpec spec{class_key, members, static_cast<size_t>(count)};
    tlx::bind_class(binding, spec, tlx::exchange_host_assembly(tlx::get_exchange_host()));
    return binding;
}

// The binding a test type refers to, for the state builder.
tlx::ClassBinding referenced_binding;
bool referenced_error(std::string& text) { return tlx::copy_binding_error(referenced_binding, text); }

}  // namespace

// Binds a class from its key and member names; returns (failed, error text, [bound]).
TEST_HOOK PyObject* tlx_psd_test_bind_class(const char* class_key, const char* const* members, int count) {
    const tlx::ClassBinding binding = bind_for_test(class_key, members, count);
    PyObject* bound = PyList_New(count);
    if (bound == nullptr) return nullptr;
    for (int i = 0; i < count; ++i) PyList_SET_ITEM(bound, i, PyBool_FromLong(binding.entries[i] != nullptr));
    return Py_BuildValue("(NsN)", PyBool_FromLong(binding.failed), binding.error_text.c_str(), bound);
}

// Computes the state of a type with its own class and one referenced class, then
// checks it as a constructor does: None, or the init error raised.
TEST_HOOK PyObject* tlx_psd_test_check_init_state(const char* own_key, const char* const* own_members, int own_count,
                                                  const char* referenced_key, const char* const* referenced_members,
                                                  int referenced_count) {
    const tlx::ClassBinding own = bind_for_test(own_key, own_members, own_count);
    referenced_binding = bind_for_test(referenced_key, referenced_members, referenced_count);
    const tlx::InitErrorSource references[] = {&referenced_error};
    const tlx::TypeInitState state = tlx::build_init_state(&own, references, 1);
    if (tlx::raise_init_error(state)) return nullptr;
    Py_RETURN_NONE;
}

// Calls the callable; while what it raised is pending, runs the catch-and-clear
// callback. Returns (result, text read through the view, error still pending).
TEST_HOOK PyObject* tlx_psd_test_catch_and_clear(PyObject* callable) {
    PyObject* result = PyObject_CallObject(callable, nullptr);
    Py_XDECREF(result);
    PyObject* text = nullptr;
    tlx::protocol::StringView view{-1, 0, nullptr};
    const int32_t code = tlx::catch_and_clear_error(&text, &view);
    const bool still_pending = PyErr_Occurred() != nullptr;
    PyErr_Clear();
    PyObject* view_text = Py_None;
    Py_INCREF(view_text);
    if (code == 0) {
        Py_DECREF(view_text);
        view_text = PyUnicode_FromKindAndData(view.width, view.data, view.length);
        Py_DECREF(text);
        if (view_text == nullptr) return nullptr;
    }
    return Py_BuildValue("(iNN)", code, view_text, PyBool_FromLong(still_pending));
}

TEST_HOOK PyObject* tlx_psd_test_format_exception_text(PyObject* type, PyObject* value, PyObject* traceback) {
    PyObject* text = nullptr;
    if (tlx::format_exception_text(type, value == Py_None ? nullptr : value,
                                   traceback == Py_None ? nullptr : traceback, &text) == 0)
        return nullptr;
    return text;
}

TEST_HOOK PyObject* tlx_psd_test_check_arg_count(Py_ssize_t count, const char* name, Py_ssize_t minimum,
                                                 Py_ssize_t maximum) {
    if (tlx::check_arg_count(count, name, minimum, maximum)) return nullptr;
    Py_RETURN_NONE;
}

TEST_HOOK PyObject* tlx_psd_test_parse_optional_index(PyObject* arguments, Py_ssize_t default_index) {
    Py_ssize_t index = default_index;
    if (!tlx::parse_optional_index_arg(arguments, &index)) return nullptr;
    return PyLong_FromSsize_t(index);
}

// Raises a TypeError chained to a pending ValueError made from the callable's
// failure, as every chained raising site does.
TEST_HOOK PyObject* tlx_psd_test_raise_chained(PyObject* callable, const char* text) {
    PyObject* result = PyObject_CallObject(callable, nullptr);
    if (result != nullptr) {
        Py_DECREF(result);
        PyErr_SetString(PyExc_AssertionError, "the callable was expected to raise");
        return nullptr;
    }
    tlx::raise_chained_error(PyExc_TypeError, "%s", text);
    return nullptr;
}

namespace {

PyObject* test_field_getter(PyObject*, void*) { return PyUnicode_FromString("field value"); }

PyGetSetDef test_field = {const_cast<char*>("test_field"), test_field_getter, nullptr, nullptr, nullptr};

PyObject* test_static_variant(PyObject*, PyObject*) { return PyUnicode_FromString("static"); }
PyObject* test_instance_variant(PyObject* self, PyObject*) {
    Py_INCREF(self);
    return self;
}

PyMethodDef test_static_method = {"mixed", test_static_variant, METH_NOARGS, nullptr};
PyMethodDef test_instance_method = {"mixed", test_instance_variant, METH_NOARGS, nullptr};

}  // namespace

// A class-constant descriptor of the owner type whose getter returns "field value".
TEST_HOOK PyObject* tlx_psd_test_new_field_descr(PyObject* owner) {
    if (!PyType_Check(owner)) {
        PyErr_SetString(PyExc_TypeError, "owner must be a type");
        return nullptr;
    }
    return tlx::new_field_descr(reinterpret_cast<PyTypeObject*>(owner), &test_field);
}

// A descriptor "mixed": read through the class it returns "static", through an
// instance a method that returns the instance.
TEST_HOOK PyObject* tlx_psd_test_new_mix_method_descr(PyObject* owner) {
    if (!PyType_Check(owner)) {
        PyErr_SetString(PyExc_TypeError, "owner must be a type");
        return nullptr;
    }
    return tlx::new_mix_method_descr(reinterpret_cast<PyTypeObject*>(owner), &test_static_method,
                                     &test_instance_method);
}
