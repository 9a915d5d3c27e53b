/*
 * Formats the start-up failures as ImportErrors with a numeric code, and holds one process-wide
 * injected fault that lets a test make a chosen step fail. The hook at the end arms the fault, and
 * start-up steps query it through startup_fault before doing their real work.
 */
#include "startup_errors.h"

#include <string>

#include "../runtime/errors.h"

namespace tlx {

void raise_module_init_error_pair(int code, const char* parent_name, const char* child_name) {
    raise_error(PyExc_ImportError, "Module initialization internal error (%i) <%s,%s>", code, parent_name,
                child_name);
}

void raise_module_init_error(int code, const char* module_name) {
    raise_error(PyExc_ImportError, "Module initialization internal error (%i) <%s>", code, module_name);
}

void raise_module_load_error(const char* module_name, int code) {
    raise_error(PyExc_ImportError, "One or more errors occurred while loading the module '%s' (%i)", module_name,
                code);
}

// The container comes first, then the item: code 5 with "a" and "B" ends in "(5) <a,B>".
void raise_type_init_error_pair(int code, const char* owner_name, const char* item_name) {
    raise_error(PyExc_ImportError, "Type initialization internal error (%i) <%s,%s>", code, owner_name, item_name);
}

void raise_type_init_error(int code, const char* name) {
    raise_error(PyExc_ImportError, "Type initialization internal error (%i) <%s>", code, name);
}

namespace {

// Code 0 means no fault is armed, whatever the name holds.
struct InjectedFault {
    int code = 0;
    std::string name;  // empty: any name
};

InjectedFault& injected_fault() {
    // Built on first use and never deleted, so it is ready for a hook call before the import and
    // has no destructor run at exit.
    static InjectedFault* fault = new InjectedFault;
    return *fault;
}

}  // namespace

bool startup_fault(int code, const char* name) {
    const InjectedFault& fault = injected_fault();
    if (fault.code == 0 || fault.code != code) return false;
    // A fault armed with a name never matches a step that passes null.
    if (!fault.name.empty() && (name == nullptr || fault.name != name)) return false;
    // Leaves a MemoryError pending, as a failed allocation in the step would. The fault stays
    // armed, so later matching steps fail too.
    PyErr_NoMemory();
    return true;
}

}  // namespace tlx

// Test hook, reached through ctypes on the loaded library before the import runs:
// makes the start-up step with this code (and name, unless null) fail; 0 clears it.
extern "C" __attribute__((visibility("default"))) void tlx_psd_test_fail_startup_step(int code, const char* name) {
    tlx::injected_fault().code = code;
    tlx::injected_fault().name = name != nullptr ? name : "";
}
