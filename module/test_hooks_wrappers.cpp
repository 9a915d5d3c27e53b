// Test hooks of the wrapper layer: wrapping engine handles as given types, finding
// the handle an object carries, the sibling wrappers and converters, and the slot
// paths no Python code can reach (a repr entered with an error pending, the super
// rule of interface implementations). Inert unless called.
#include <Python.h>

#include <cstring>
#include <string>

#include "../interop/stream_argument.h"
#include "../runtime/class_binding.h"
#include "../runtime/objects/descriptors.h"
#include "../runtime/objects/held_holders.h"
#include "../runtime/exchange.h"
#include "../runtime/objects/interface_object.h"
#include "../runtime/objects/result_wrapping.h"
#include "../runtime/siblings.h"
#include "../runtime/objects/static_type.h"
#include "../runtime/objects/wrapper_object.h"

#define TEST_HOOK extern "C" __attribute__((visibility("default")))

namespace {

using tlx::protocol::ManagedHandle;
using tlx::protocol::ValueRecord;

PyTypeObject* as_type(PyObject* object) {
    if (PyType_Check(object) && reinterpret_cast<PyTypeObject*>(object)->tp_new != nullptr)
        return reinterpret_cast<PyTypeObject*>(object);
    PyErr_SetString(PyExc_TypeError, "a type with a tp_new is needed");
    return nullptr;
}

PyObject* handle_number(ManagedHandle handle) { return PyLong_FromVoidPtr(handle); }

// ---- a wrapper type whose state is failed ----

tlx::TypeInitState failing_state;

PyObject* failing_new(PyTypeObject* type, PyObject*, PyObject*) {
    if (tlx::raise_init_error(failing_state)) return nullptr;
    return type->tp_alloc(type, 0);
}

tlx::ClassBinding failed_binding;
bool referenced_failure(std::string& text) { return tlx::copy_binding_error(failed_binding, text); }

PyTypeObject failing_type = [] {
    PyTypeObject type = tlx::static_type("tellurix.psd._test._FailingWrapper", sizeof(tlx::WrapperObject),
                                         Py_TPFLAGS_DEFAULT);
    type.tp_dealloc = tlx::wrapper_dealloc;
    type.tp_new = failing_new;
    return type;
}();

}  // namespace

// wrap_handle of the handle as the type (a static wrapper type or a sibling type).
TEST_HOOK PyObject* tlx_psd_test_wrap_handle(ManagedHandle handle, PyObject* type) {
    PyTypeObject* target = as_type(type);
    return target != nullptr ? tlx::wrap_handle(handle, target) : nullptr;
}

TEST_HOOK PyObject* tlx_psd_test_wrap_interface_handle(ManagedHandle handle, PyObject* type) {
    PyTypeObject* target = as_type(type);
    return target != nullptr ? tlx::wrap_interface_handle(handle, target) : nullptr;
}

// The record forms; for kind 2 the value is the address of a live object.
TEST_HOOK PyObject* tlx_psd_test_value_record_to_wrapper(int32_t kind, void* value, PyObject* type) {
    PyTypeObject* target = as_type(type);
    return target != nullptr ? tlx::value_record_to_wrapper(ValueRecord{kind, value}, target) : nullptr;
}

TEST_HOOK PyObject* tlx_psd_test_value_record_to_interface(int32_t kind, void* value, PyObject* type) {
    PyTypeObject* target = as_type(type);
    return target != nullptr ? tlx::value_record_to_interface(ValueRecord{kind, value}, target) : nullptr;
}

// A stream result record as the API's stream results convert it; a kind-6 record's
// reference is taken over.
TEST_HOOK PyObject* tlx_psd_test_stream_to_python(int32_t kind, void* value) {
    return tlx::Stream_to_python(ValueRecord{kind, value});
}

TEST_HOOK void tlx_psd_test_release_value_record(int32_t kind, void* value) {
    tlx::release_value_record(ValueRecord{kind, value});
}

// One of the extraction functions ("any", "or_none", "reference", "bound") on the
// object: (result, kind, value), the out record starting as (-7, 0) so that what
// the function leaves alone shows; kind is None for the handle-only forms.
TEST_HOOK PyObject* tlx_psd_test_handle_of_object(PyObject* object, const char* form) {
    ValueRecord record{-7, nullptr};
    ManagedHandle handle = nullptr;
    int found = 0;
    bool with_kind = true;
    if (std::strcmp(form, "any") == 0) {
        found = tlx::handle_of_object(object, &record);
    } else if (std::strcmp(form, "or_none") == 0) {
        found = tlx::handle_of_object_or_none(object, &record);
    } else {
        with_kind = false;
        found = std::strcmp(form, "bound") == 0 ? tlx::bound_handle_of_object(object, &handle)
                                                : tlx::reference_handle_of_object(object, &handle);
    }
    if (PyErr_Occurred() != nullptr) return nullptr;  // the function must leave none
    if (!with_kind) return Py_BuildValue("(iON)", found, Py_None, handle_number(handle));
    return Py_BuildValue("(iiN)", found, record.kind, handle_number(record.value));
}

// The handles of the objects of a list, read inside one holder scope, with what
// during() gave while the scope was still open: ([handle, ...], result).
TEST_HOOK PyObject* tlx_psd_test_handles_held(PyObject* objects, PyObject* during) {
    PyObject* handles = PyList_New(0);
    if (handles == nullptr) return nullptr;
    PyObject* result = nullptr;
    {
        tlx::HeldHolders held;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(objects); ++i) {
            ValueRecord record{-7, nullptr};
            PyObject* number = tlx::handle_of_object(PyList_GET_ITEM(objects, i), &record)
                                   ? handle_number(record.value)
                                   : (Py_INCREF(Py_None), Py_None);
            if (number == nullptr || PyList_Append(handles, number) < 0) {
                Py_XDECREF(number);
                Py_DECREF(handles);
                return nullptr;
            }
            Py_DECREF(number);
        }
        result = PyObject_CallObject(during, nullptr);
    }
    if (result == nullptr) {
        Py_DECREF(handles);
        return nullptr;
    }
    return Py_BuildValue("(NN)", handles, result);
}

// A sibling wrapper by its type name ("Type", "Object", "Enum", "Color", "PointF",
// "ColorMap"), or "build" for the value builder of reflection objects.
TEST_HOOK PyObject* tlx_psd_test_wrap_sibling(const char* which, ManagedHandle handle) {
    struct Row {
        const char* name;
        PyObject* (*wrap)(ManagedHandle);
    };
    static const Row rows[] = {{"Type", tlx::wrap_pymirror_Type},        {"Object", tlx::wrap_pymirror_Object},
                               {"Enum", tlx::wrap_pymirror_Enum},        {"Color", tlx::wrap_pycanvas_Color},
                               {"PointF", tlx::wrap_pycanvas_PointF},    {"ColorMap", tlx::wrap_imaging_ColorMap},
                               {"build", tlx::build_pymirror_Object}};
    for (const Row& row : rows) {
        if (std::strcmp(row.name, which) == 0) return row.wrap(handle);
    }
    PyErr_SetString(PyExc_ValueError, which);
    return nullptr;
}

// pymirror_Type_from_python ("Type") or pymirror_Object_from_python ("Object"): the
// handle stored (the out handle starts non-null), or the converter's error.
TEST_HOOK PyObject* tlx_psd_test_reflection_from_python(const char* which, PyObject* object) {
    ManagedHandle handle = reinterpret_cast<ManagedHandle>(static_cast<uintptr_t>(0x7e57));
    const int converted = std::strcmp(which, "Type") == 0 ? tlx::pymirror_Type_from_python(object, &handle)
                                                          : tlx::pymirror_Object_from_python(object, &handle);
    if (!converted) return nullptr;
    return handle_number(handle);
}

// Calls the object's tp_repr while a KeyError is pending. Returns (text or None,
// the pending error's type, whether it is still the one set here); clears it.
TEST_HOOK PyObject* tlx_psd_test_repr_with_pending_error(PyObject* object) {
    PyObject* pending = PyObject_CallFunction(PyExc_KeyError, "s", "pending before repr");
    if (pending == nullptr) return nullptr;
    PyErr_SetObject(PyExc_KeyError, pending);
    PyObject* text = Py_TYPE(object)->tp_repr(object);
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject* result = Py_BuildValue("(OOO)", text != nullptr ? text : Py_None, type != nullptr ? type : Py_None,
                                     value == pending ? Py_True : Py_False);
    Py_XDECREF(text);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    Py_DECREF(pending);
    return result;
}

// Drops the only reference to the list's one item while a KeyError is pending:
// (the pending error's type after the deallocation, whether it is the same value).
TEST_HOOK PyObject* tlx_psd_test_release_with_pending_error(PyObject* holder) {
    PyObject* object = PyList_GET_ITEM(holder, 0);
    Py_INCREF(object);
    Py_INCREF(Py_None);
    PyList_SetItem(holder, 0, Py_None);
    PyObject* pending = PyObject_CallFunction(PyExc_KeyError, "s", "pending before release");
    if (pending == nullptr) {
        Py_DECREF(object);
        return nullptr;
    }
    PyErr_SetObject(PyExc_KeyError, pending);
    Py_DECREF(object);
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject* result = Py_BuildValue("(OO)", type != nullptr ? type : Py_None, value == pending ? Py_True : Py_False);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    Py_DECREF(pending);
    return result;
}

TEST_HOOK PyObject* tlx_psd_test_interface_super(PyObject* interface_type, PyObject* object) {
    if (!PyType_Check(interface_type)) {
        PyErr_SetString(PyExc_TypeError, "an interface type is needed");
        return nullptr;
    }
    return tlx::interface_super(reinterpret_cast<PyTypeObject*>(interface_type), object);
}

TEST_HOOK PyObject* tlx_psd_test_require_type_object(PyObject* object) {
    Py_INCREF(object);
    return tlx::require_type_object(object);
}

// A wrapper type whose construction fails as a type whose own class failed to bind
// (referenced 0) or whose referenced class failed (referenced 1).
TEST_HOOK PyObject* tlx_psd_test_failing_wrapper_type(int referenced) {
    static const char* const members[] = {"NoSuchMember"};
    const tlx::ClassSpec spec{"Tellurix.RezAdo.Interop.ObjectHost", members, 1};
    tlx::bind_class(failed_binding, spec, tlx::exchange_host_assembly(tlx::get_exchange_host()));
    const tlx::InitErrorSource references[] = {&referenced_failure};
    failing_state = referenced ? tlx::build_init_state(nullptr, references, 1)
                               : tlx::build_init_state(&failed_binding, nullptr, 0);
    if (!(failing_type.tp_flags & Py_TPFLAGS_READY) && PyType_Ready(&failing_type) < 0) return nullptr;
    Py_INCREF(&failing_type);
    return reinterpret_cast<PyObject*>(&failing_type);
}

TEST_HOOK PyObject* tlx_psd_test_new_module_version(int32_t major, int32_t minor, int32_t patch, int32_t sub) {
    return tlx::new_module_version(major, minor, patch, sub, "test");
}
