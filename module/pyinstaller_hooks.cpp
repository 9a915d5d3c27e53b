/*
 * Computes the six hook folders from the location of the root module's own file. The module is
 * found again through its definition, so the call depends on the import having finished, and
 * os.path supplies dirname and join. After those lookups a failing step leaves its result null,
 * the later steps are skipped, and one shared clean-up releases what was made before the list or
 * null is returned.
 */
#include "pyinstaller_hooks.h"

#include "../runtime/errors.h"
#include "../runtime/interned_names.h"
#include "entry.h"

namespace tlx {

const char* const kPyInstallerHookDirsDoc =
    "Function required by PyInstaller. Returns paths to module\nPyInstaller hooks. Not intended to be called "
    "explicitly.\n\n";

PyObject* get_pyinstaller_hook_dirs(PyObject*, PyObject*) {
    // This is a borrowed reference, so it is not released on any path.
    PyObject* root = PyState_FindModule(&root_module_definition());
    if (root == nullptr) {
        if (PyErr_Occurred() == nullptr) PyErr_SetString(PyExc_ImportError, "the module tellurix.psd is not loaded");
        return nullptr;
    }
    PyObject* file_name = PyModule_GetFilenameObject(root);
    if (file_name == nullptr) return nullptr;
    PyObject* os_path = PyImport_Import(names::os_path_module);
    if (os_path == nullptr) {
        Py_DECREF(file_name);
        raise_error(PyExc_ImportError,
                    "Unable to import the specified module %U. The module not found or errors occurred while "
                    "initializing it.",
                    names::os_path_module);
        return nullptr;
    }
    PyObject* folder = PyObject_CallMethodObjArgs(os_path, names::dirname, file_name, nullptr);
    Py_DECREF(file_name);
    PyObject* join = folder != nullptr ? PyObject_GetAttr(os_path, names::join) : nullptr;
    PyObject* hook_folder = join != nullptr ? PyUnicode_FromString("__pyinstaller") : nullptr;
    PyObject* paths = hook_folder != nullptr ? PyList_New(6) : nullptr;
    static const char* const kPackages[] = {"psd", "pymirror", "pycanvas", "pyheap", "pyframe"};
    for (Py_ssize_t i = 0; paths != nullptr && i < 6; ++i) {
        // For a module file /a/psd.so, index 0 gives /a/__pyinstaller, index 1 gives
        // /a/psd/__pyinstaller and index 5 gives /a/pyframe/__pyinstaller. The size of the list
        // and the loop bound must stay one more than the number of packages.
        PyObject* arguments = i == 0 ? Py_BuildValue("(OO)", folder, hook_folder)
                                     : Py_BuildValue("(OsO)", folder, kPackages[i - 1], hook_folder);
        PyObject* path = arguments != nullptr ? PyObject_Call(join, arguments, nullptr) : nullptr;
        Py_XDECREF(arguments);
        if (path == nullptr) {
            // Clearing the list also ends the loop. The slots not yet filled are null, which the
            // list's deallocation accepts.
            Py_CLEAR(paths);
        } else {
            // The list takes over the reference to path.
            PyList_SET_ITEM(paths, i, path);
        }
    }
    Py_XDECREF(hook_folder);
    Py_XDECREF(join);
    Py_XDECREF(folder);
    Py_DECREF(os_path);
    return paths;
}

}  // namespace tlx
