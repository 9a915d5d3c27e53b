#pragma once

#include <Python.h>

namespace tlx {

// The root module's get_pyinstaller_hook_dirs(): the PyInstaller hook folders of
// this package and of its sibling packages.
PyObject* get_pyinstaller_hook_dirs(PyObject* module, PyObject* unused);

extern const char* const kPyInstallerHookDirsDoc;

}  // namespace tlx
