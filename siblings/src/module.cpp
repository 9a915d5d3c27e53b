// tellurix._siblings: the native side of the sibling packages. The packages themselves
// are thin Python files that take their names from here.
#include "siblings.h"

namespace tlx::siblings {

bool add_owned(PyObject* module, const char* name, PyObject* object) {
    if (object == nullptr) return false;
    if (PyModule_AddObject(module, name, object) == 0) return true;  // the reference went to the module
    Py_DECREF(object);
    return false;
}

namespace {

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "tellurix._siblings",  // m_name
    "Native types of tellurix.pymirror, tellurix.pycanvas, tellurix.pyheap and tellurix.pyframe.",
    -1,       // m_size: single-phase, state in process-wide statics
    nullptr,  // m_methods
    nullptr,  // m_slots
    nullptr,  // m_traverse
    nullptr,  // m_clear
    nullptr,  // m_free
};

}  // namespace
}  // namespace tlx::siblings

// Older headers leave the entry point hidden under -fvisibility=hidden.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit__siblings(void) {
    using namespace tlx::siblings;
    PyObject* module = PyModule_Create(&module_definition);
    if (module == nullptr) return nullptr;
    if (!add_version_types(module) || !add_handle_types(module)) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
