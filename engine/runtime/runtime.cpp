// Stand-in for the runtime (coreclr.dll): keeps the application domain's
// properties, finds assemblies in its APP_PATHS folders and resolves
// (assembly, type, method) to the native entry points the assembly registers.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "assembly_abi.h"
#include "runtime_abi.h"

#define RUNTIME_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace tlx::runtime_codes;

struct BindFailure {
    std::string type_name;
    std::string method_name;
    int code;
};

struct RuntimeState {
    std::mutex lock;
    bool initialized = false;
    std::map<std::string, std::string> properties;
    std::vector<std::string> app_paths;
    std::map<std::string, AssemblyResolveFn> assemblies;
    // Test controls: inert until a test sets them.
    int initialize_failure = 0;
    std::vector<BindFailure> bind_failures;
    std::vector<std::string> log;
    FILE* log_file = nullptr;
};

// Never destroyed: the module shuts the runtime down from its own exit handler,
// after this library's static destructors would have run.
RuntimeState& state() {
    static RuntimeState* instance = new RuntimeState;
    return *instance;
}

void append_log(RuntimeState& s, const std::string& line) {
    s.log.push_back(line);
    if (s.log_file != nullptr) {
        std::fprintf(s.log_file, "%s\n", line.c_str());
        std::fflush(s.log_file);
    }
}

std::vector<std::string> split_paths(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool file_exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Assemblies are found through the APP_PATHS folders only, first folder first.
AssemblyResolveFn find_assembly(RuntimeState& s, const std::string& assembly_name) {
    auto known = s.assemblies.find(assembly_name);
    if (known != s.assemblies.end()) return known->second;
    for (const auto& folder : s.app_paths) {
        std::string path = folder;
        if (!path.empty() && path.back() != '/') path += '/';
        path += assembly_name + ".dll";
        if (!file_exists(path)) continue;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) continue;
        auto resolve = reinterpret_cast<AssemblyResolveFn>(dlsym(handle, TLX_ASSEMBLY_RESOLVE_SYMBOL));
        if (resolve == nullptr) {
            dlclose(handle);
            continue;
        }
        s.assemblies[assembly_name] = resolve;
        return resolve;
    }
    return nullptr;
}

}  // namespace

RUNTIME_EXPORT int tlxrt_initialize(const char*, const char*, int property_count, const char** keys,
                                    const char** values) {
    RuntimeState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.initialize_failure != 0) return s.initialize_failure;
    if (s.initialized) return kInvalidOperation;
    for (int i = 0; i < property_count; ++i) s.properties[keys[i]] = values[i];
    s.app_paths = split_paths(s.properties["APP_PATHS"]);
    s.initialized = true;
    return 0;
}

RUNTIME_EXPORT int tlxrt_create_delegate(const char* assembly_name, const char* type_name,
                                         const char* method_name, void** delegate) {
    RuntimeState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    *delegate = nullptr;
    if (!s.initialized) return kInvalidOperation;
    for (const auto& failure : s.bind_failures) {
        if (failure.type_name == type_name && failure.method_name == method_name) return failure.code;
    }
    AssemblyResolveFn resolve = find_assembly(s, assembly_name);
    if (resolve == nullptr) return kFileNotFound;
    switch (resolve(type_name, method_name, delegate)) {
        case kResolved: return 0;
        case kNoSuchType: return kTypeLoad;
        default: return kMissingMethod;
    }
}

RUNTIME_EXPORT int tlxrt_shutdown() {
    RuntimeState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.initialized) return kInvalidOperation;
    s.initialized = false;
    return 0;
}

RUNTIME_EXPORT int tlxrt_is_initialized() {
    RuntimeState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.initialized ? 1 : 0;
}

RUNTIME_EXPORT void tlxrt_log(const char* line) {
    RuntimeState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    append_log(s, line);
}

// ---- Test controls, reached from tests through ctypes. ----

// Makes every later domain creation fail with this code (0 turns it off).
RUNTIME_EXPORT void tlxrt_test_fail_initialize(int code) {
    RuntimeState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.initialize_failure = code;
}

// Makes the binding of one managed (type, method) fail with this code.
RUNTIME_EXPORT void tlxrt_test_fail_bind(const char* type_name, const char* method_name, int code) {
    RuntimeState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.bind_failures.push_back({type_name, method_name, code});
}

// Copies every later log line to a file as well, so that lines written at process
// exit can be read afterwards.
RUNTIME_EXPORT int tlxrt_test_log_to(const char* path) {
    RuntimeState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.log_file != nullptr) std::fclose(s.log_file);
    s.log_file = std::fopen(path, "a");
    return s.log_file != nullptr ? 0 : -1;
}

RUNTIME_EXPORT int tlxrt_test_log_count() {
    RuntimeState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<int>(s.log.size());
}

// The text stays valid until the log grows again.
RUNTIME_EXPORT const char* tlxrt_test_log_entry(int index) {
    RuntimeState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (index < 0 || static_cast<size_t>(index) >= s.log.size()) return nullptr;
    return s.log[static_cast<size_t>(index)].c_str();
}
