// Test hooks of the member frame: the failure list of a dispatch built from errors as
// C code sets them, and the enumeration converter on its own. Inert unless called.
#include <Python.h>

#include <new>
#include <stdexcept>

#include "../runtime/exception_boundary.h"
#include "../runtime/overload_failures.h"
#include "../frame/enum_family.h"
#include "../frame/member_calls.h"
#include "../frame/registration_tables.h"

#define TEST_HOOK extern "C" __attribute__((visibility("default")))

// Raises, for each (exception type, value) pair, the error as PyErr_SetObject sets it
// (not normalised before 3.12), takes it as a failed attempt, then raises the list.
TEST_HOOK PyObject* tlx_psd_test_overload_failures(PyObject* errors) {
    tlx::OverloadFailures failures;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(errors); ++i) {
        PyObject* pair = PyList_GET_ITEM(errors, i);
        PyErr_SetObject(PyTuple_GET_ITEM(pair, 0), PyTuple_GET_ITEM(pair, 1));
        failures.take();
    }
    failures.raise();
    return nullptr;
}

// The enumeration converter of the class: the value as the entry receives it, or its error.
TEST_HOOK PyObject* tlx_psd_test_enum_argument(PyObject* cls, PyObject* object) {
    for (int index = 0; index < tlx::generated::kEnumCount; ++index) {
        if (tlx::enumeration_class(index) != cls) continue;
        tlx::Word value{};
        if (!tlx::enum_from_python(index, object, &value)) return nullptr;
        const bool is_signed = tlx::generated::kEnums[index].width == tlx::generated::EnumWidth::kInt8 ||
                               tlx::generated::kEnums[index].width == tlx::generated::EnumWidth::kInt16 ||
                               tlx::generated::kEnums[index].width == tlx::generated::EnumWidth::kInt32;
        return is_signed ? PyLong_FromLongLong(value.i) : PyLong_FromUnsignedLongLong(value.u);
    }
    PyErr_SetString(PyExc_TypeError, "not an enumeration of the module");
    return nullptr;
}

namespace {

int thrown_kind = 0;

PyObject* throwing_slot(PyObject*, PyObject*) {
    if (thrown_kind == 0) throw std::bad_alloc();
    if (thrown_kind == 1) throw std::length_error("too long");
    throw 7;
}

}  // namespace

// A slot that throws a C++ exception (0 bad_alloc, 1 length_error, 2 an int), run
// through the guard every slot has: the Python error it raises.
TEST_HOOK PyObject* tlx_psd_test_throw_in_slot(int kind) {
    thrown_kind = kind;
    return tlx::guarded<throwing_slot>(nullptr, nullptr);
}
