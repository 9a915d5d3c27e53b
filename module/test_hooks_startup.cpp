// Test hooks of start-up: making one step fail as its call would. Built only into
// the tests' module (TLX_TEST_HOOKS).
#include <Python.h>

#include <string>

#include "../runtime/startup_errors.h"

namespace tlx {
namespace {

struct InjectedFault {
    int code = 0;
    std::string name;  // empty: any name
};

InjectedFault& injected_fault() {
    static InjectedFault* fault = new InjectedFault;
    return *fault;
}

}  // namespace

bool startup_fault(int code, const char* name) {
    const InjectedFault& fault = injected_fault();
    if (fault.code == 0 || fault.code != code) return false;
    if (!fault.name.empty() && (name == nullptr || fault.name != name)) return false;
    PyErr_NoMemory();
    return true;
}

}  // namespace tlx

// Reached through ctypes on the loaded library before the import runs: makes the
// start-up step with this code (and name, unless null) fail; 0 clears it.
extern "C" __attribute__((visibility("default"))) void tlx_psd_test_fail_startup_step(int code, const char* name) {
    tlx::injected_fault().code = code;
    tlx::injected_fault().name = name != nullptr ? name : "";
}
