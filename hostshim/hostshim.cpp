// Stand-in for the host library: loads the runtime from the path it is given and
// forwards the domain and delegate requests to it. A build can leave out one export
// (WITHOUT_<export>), so that a host library lacking it can be tested.
#include <dlfcn.h>

#include <string>

#include "runtime_abi.h"

// C linkage keeps the export names unmangled for lookup by name, and default visibility keeps them
// exported even in a build that hides symbols.
#define HOSTSHIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Either wholly empty or wholly bound: load_runtime publishes it in one assignment, and the
// exports test their own entry for null to see whether a runtime is loaded.
struct Runtime {
    void* handle = nullptr;
    RuntimeInitializeFn initialize = nullptr;
    RuntimeCreateDelegateFn create_delegate = nullptr;
    RuntimeShutdownFn shutdown = nullptr;
    RuntimeIsInitializedFn is_initialized = nullptr;
    RuntimeLogFn log = nullptr;
};

// Never destroyed: the module's own exit handler calls in here after this
// library's static destructors would have run.
Runtime& runtime() {
    static Runtime* state = new Runtime;
    return *state;
}

// The log lives in the runtime itself, so lines written before a successful load are dropped.
void log(const std::string& line) {
    if (runtime().log != nullptr) runtime().log(line.c_str());
}

// Fn is deduced from the field being filled, which gives the untyped dlsym address its signature.
// A missing symbol leaves null in the field.
template <typename Fn>
bool bind(void* handle, const char* name, Fn& entry) {
    entry = reinterpret_cast<Fn>(dlsym(handle, name));
    return entry != nullptr;
}

// Marked maybe_unused because a build with WITHOUT_host_shim_load removes its only caller.
[[maybe_unused]] int load_runtime(const char* runtime_path) {
    Runtime& state = runtime();
    // A second load succeeds without looking at its path; the first runtime stays in use.
    if (state.handle != nullptr) return 1;
    void* handle = dlopen(runtime_path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return 0;
    // Bound in a local copy so that a runtime lacking one entry leaves the shared state empty, and
    // a later load can still try another path.
    Runtime loaded;
    loaded.handle = handle;
    if (!bind(handle, "tlxrt_initialize", loaded.initialize) ||
        !bind(handle, "tlxrt_create_delegate", loaded.create_delegate) ||
        !bind(handle, "tlxrt_shutdown", loaded.shutdown) ||
        !bind(handle, "tlxrt_is_initialized", loaded.is_initialized) || !bind(handle, "tlxrt_log", loaded.log)) {
        dlclose(handle);
        return 0;
    }
    // Must come before the log call, which finds its function through this state.
    state = loaded;
    log(std::string("load ") + runtime_path);
    return 1;
}

}  // namespace

#ifndef WITHOUT_host_shim_load
HOSTSHIM_EXPORT int host_shim_load(const char* runtime_path) { return load_runtime(runtime_path); }
#endif

#ifndef WITHOUT_host_shim_initialize
HOSTSHIM_EXPORT int host_shim_initialize(const char* exe_path, const char* domain_name, int property_count,
                                         const char** keys, const char** values) {
    Runtime& state = runtime();
    if (state.initialize == nullptr) return tlx::runtime_codes::kInvalidOperation;
    log(std::string("initialize ") + exe_path + " " + domain_name + " " + std::to_string(property_count));
    // The request is logged before the runtime is called, so it stays in the log even when
    // initialization fails.
    for (int i = 0; i < property_count; ++i) log(std::string("property ") + keys[i] + "=" + values[i]);
    const int result = state.initialize(exe_path, domain_name, property_count, keys, values);
    log("initialize -> " + std::to_string(result));
    return result;
}
#endif

#ifndef WITHOUT_host_shim_create_delegate
HOSTSHIM_EXPORT int host_shim_create_delegate(const char* assembly_name, const char* type_name,
                                              const char* method_name, void** delegate) {
    Runtime& state = runtime();
    if (state.create_delegate == nullptr) return tlx::runtime_codes::kInvalidOperation;
    // The runtime fills the delegate slot directly; its code is logged and handed on unchanged.
    const int result = state.create_delegate(assembly_name, type_name, method_name, delegate);
    log(std::string("create_delegate ") + assembly_name + " " + type_name + " " + method_name + " -> " +
        std::to_string(result));
    return result;
}
#endif

#ifndef WITHOUT_host_shim_shutdown
HOSTSHIM_EXPORT int host_shim_shutdown() {
    Runtime& state = runtime();
    if (state.shutdown == nullptr) return tlx::runtime_codes::kInvalidOperation;
    // The library stays loaded and its entries bound after shutdown, so later calls still reach
    // the runtime and get its own answer.
    const int result = state.shutdown();
    log("shutdown -> " + std::to_string(result));
    return result;
}
#endif

#ifndef WITHOUT_host_shim_is_domain_initialized
HOSTSHIM_EXPORT int host_shim_is_domain_initialized() {
    Runtime& state = runtime();
    // With no runtime loaded this answers 0, a plain "no", where the other forwarding exports
    // return kInvalidOperation.
    const int result = state.is_initialized != nullptr ? state.is_initialized() : 0;
    log("is_domain_initialized -> " + std::to_string(result));
    return result;
}
#endif
