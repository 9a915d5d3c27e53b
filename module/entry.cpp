// The module's entry point.
#include <Python.h>

#include "../runtime/exchange.h"
#include "../runtime/interned_names.h"
#include "startup_errors.h"

namespace {

const char* const kRootName = "tellurix.psd";
const char* const kInteropAssembly = "WrpInterop.Tellurix.PSD";

PyModuleDef root_definition = {
    PyModuleDef_HEAD_INIT,
    kRootName,  // m_name
    nullptr,    // m_doc
    -1,         // m_size: single-phase, no module state
    nullptr,    // m_methods
    nullptr,    // m_slots
    nullptr,    // m_traverse
    nullptr,    // m_clear
    nullptr,    // m_free
};

}  // namespace

// Older headers leave the entry point hidden under -fvisibility=hidden.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit_psd(void) {
    if (!tlx::names::intern_runtime_strings()) return nullptr;
    if (tlx::init_host_bridge(kInteropAssembly, false, "tellurix") < 0) {
        tlx::raise_module_load_error(kRootName, tlx::kStartupHostBridge);
        return nullptr;
    }
    return PyModule_Create2(&root_definition, 1013);
}
