// Test hooks of the typed containers' records. Inert unless called.
#include <Python.h>

#include "../frame/member_tables.h"
#include "../frame/registered_types.h"

// Builds a Python list that reports how each enumerable record was bound, walking the generated
// rows and pairing each with the class binding of the same index.
#define TEST_HOOK extern "C" __attribute__((visibility("default")))

// The enumerable records, each bound: [(managed name, [member names], failed, error text)].
TEST_HOOK PyObject* tlx_psd_test_enumerable_records() {
    static const char* const kMembers[] = {"GetEnumerator", "btp_TypeOf", "btp_CastTo", "btp_CastAs",
                                           "btp_IsAssignable"};
    PyObject* records = PyList_New(0);
    if (records == nullptr) return nullptr;
    for (int i = 0; i < tlx::generated::kEnumerableCount; ++i) {
        const tlx::generated::EnumerableRow& row = tlx::generated::kEnumerables[i];
        const tlx::ClassBinding& binding = tlx::enumerable_binding(i);
        PyObject* members = PyList_New(row.member_count);
        if (members == nullptr) {
            Py_DECREF(records);
            return nullptr;
        }
        // A row covers the first member_count names of kMembers: a count of 1 gives GetEnumerator
        // alone, 5 gives the whole array, and a larger one would read past it.
        for (int k = 0; k < row.member_count; ++k) PyList_SET_ITEM(members, k, PyUnicode_FromString(kMembers[k]));
        // The N codes hand members and the bool over to the tuple, so neither is released here.
        PyObject* record = Py_BuildValue("(sNNs)", row.managed_name, members, PyBool_FromLong(binding.failed),
                                         binding.error_text.c_str());
        if (record == nullptr || PyList_Append(records, record) < 0) {
            Py_XDECREF(record);
            Py_DECREF(records);
            return nullptr;
        }
        // PyList_Append took its own reference, so this one must go.
        Py_DECREF(record);
    }
    return records;
}
