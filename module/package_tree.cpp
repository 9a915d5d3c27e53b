/*
 * Turns the rows of kSubmodules into module objects and hangs each on the root or on the module of
 * another row. A row's parent is 0 for the root and otherwise one more than the parent's index, so
 * a parent must stand before its children in the table. build_package_tree records each module in
 * the caller's array at its row's index, and find_submodule later searches the names and returns
 * the pointer at the same index.
 */
#include "package_tree.h"

#include <array>
#include <cstring>

#include "../frame/registration_tables.h"
#include "../runtime/startup_errors.h"

namespace tlx {
namespace {

const char* const kRootName = "tellurix.psd";

using generated::kSubmodules;
using generated::SubmoduleRow;

PyMethodDef no_functions[] = {{nullptr, nullptr, 0, nullptr}};

// A module keeps a pointer to its definition, so the definitions live in a static array that is
// built once and does not move.
std::array<PyModuleDef, kSubmoduleCount>& submodule_definitions() {
    static std::array<PyModuleDef, kSubmoduleCount> definitions = [] {
        std::array<PyModuleDef, kSubmoduleCount> built;
        for (size_t i = 0; i < kSubmoduleCount; ++i) {
            built[i] = {PyModuleDef_HEAD_INIT, kSubmodules[i].full_name, nullptr, -1, no_functions,
                        nullptr,               nullptr,                  nullptr, nullptr};
        }
        return built;
    }();
    return definitions;
}

// Undoes the offset of one: parent 3 means kSubmodules[2], and 0 means the root, which has no row.
const char* parent_name(const SubmoduleRow& row) {
    return row.parent == 0 ? kRootName : kSubmodules[row.parent - 1].full_name;
}

// Adds a new value under a name; on failure the value is released.
bool add_new_value(PyObject* module, const char* name, PyObject* value) {
    if (value == nullptr) return false;
    if (PyModule_AddObject(module, name, value) < 0) {
        Py_DECREF(value);
        return false;
    }
    return true;
}

}  // namespace

// Returns a borrowed pointer, or null without an exception when no row has the name.
PyObject* find_submodule(PyObject* const submodules[kSubmoduleCount], const char* full_name) {
    for (size_t i = 0; i < kSubmoduleCount; ++i) {
        if (std::strcmp(kSubmodules[i].full_name, full_name) == 0) return submodules[i];
    }
    return nullptr;
}

bool build_package_tree(PyObject* root, PyObject* submodules[kSubmoduleCount]) {
    auto& definitions = submodule_definitions();
    for (size_t i = 0; i < kSubmoduleCount; ++i) {
        const SubmoduleRow& row = kSubmodules[i];
        PyObject* module = startup_fault(kCreateModule, row.full_name) ? nullptr
                                                                         : PyModule_Create2(&definitions[i], 1013);
        if (module == nullptr) {
            raise_module_init_error(kCreateModule, row.full_name);
            return false;
        }
        PyObject* parent = row.parent == 0 ? root : submodules[row.parent - 1];
        if (startup_fault(kAttachSubmodule, row.full_name) || PyModule_AddObject(parent, row.attribute, module) < 0) {
            raise_module_init_error_pair(kAttachSubmodule, parent_name(row), row.full_name);
            // PyModule_AddObject takes the reference only when it succeeds, so it is still held
            // here. After the attachment the failure path below must not release the module.
            Py_DECREF(module);
            return false;
        }
        submodules[i] = module;  // borrowed: the parent owns it now
        // A package names itself and a plain module names its parent, as Python expects for
        // relative imports: a plain module directly under the root gets "tellurix.psd".
        const char* package = row.is_package ? row.full_name : parent_name(row);
        const bool package_set = !startup_fault(kSetPackageAttributes, row.full_name) &&
                                 add_new_value(module, "__package__", PyUnicode_FromString(package));
        if (!package_set || (row.is_package && !add_new_value(module, "__path__", PyList_New(0)))) {
            raise_module_init_error(kSetPackageAttributes, row.full_name);
            return false;
        }
    }
    return true;
}

}  // namespace tlx
