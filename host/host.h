// The process-wide runtime host: finds the host library and the runtime, starts
// the runtime in its application domain and shuts it down when the module unloads.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace tlx {

// Exports of the host library, as the module calls them.
using HostShimLoadFn = int (*)(const char* runtime_path);
using HostShimInitializeFn = int (*)(const char* exe_path, const char* domain_name, int property_count,
                                     const char** keys, const char** values);
using HostShimCreateDelegateFn = int (*)(const char* assembly_name, const char* type_name,
                                         const char* method_name, void** delegate);
using HostShimShutdownFn = int (*)();
using HostShimIsDomainInitializedFn = int (*)();

extern const char* const kHostLibraryFileName;       // "tellurix.embed.hostshim.dll"
extern const char* const kHostLibraryDebugFileName;  // "tellurix.embed.hostshim.debug.dll"
extern const char* const kRuntimeFileName;           // "coreclr.dll"
extern const char* const kDomainName;                // "TellurixCLRHostDomain"

// The loader record of one shared library.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& source) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& source) noexcept;
    ~DynamicLibrary();

    // Reuses a library of this file name already in the process, else loads the path.
    static DynamicLibrary load(const std::string& path, const std::string& file_name);

    void* get_symbol(const char* name) const;
    void free_shim_library();

    bool owns = true;           // freeing or replacing the record frees the library
    void* handle = nullptr;
    bool loaded_here = false;   // this record's own load mapped the library
};

struct CoreClrHost {
    std::string exe_path;
    std::string runtime_dir;
    std::string assembly_paths;  // the assembly folders joined by ';'
    DynamicLibrary shim;
    HostShimInitializeFn initialize_fn = nullptr;
    HostShimCreateDelegateFn create_delegate_fn = nullptr;
    HostShimShutdownFn shutdown_fn = nullptr;
    HostShimIsDomainInitializedFn is_domain_initialized_fn = nullptr;
    bool domain_initialized = false;
    bool debug = false;
    // A failed start is final: later callers get its message again instead of a
    // half-started record.
    bool start_failed = false;
    std::string start_failure;
};

// Thrown when the runtime refuses to create the application domain.
class CoreClrInitException : public std::exception {
public:
    CoreClrInitException(int code, const char* exe_path, const char* domain_name, int property_count,
                         const char* const* keys, const char* const* values);
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Thrown on a later start after the first one failed; carries the first message.
class HostStartFailure : public std::exception {
public:
    explicit HostStartFailure(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// The record, started on the first call. The module's start-up passes the package
// word; every later caller passes none. Start failures are thrown as std::exception.
CoreClrHost& get_core_clr_host(const char* package_word = nullptr, bool debug = false);

// Pieces of the start, exposed for the binders and for tests.
struct VersionPair {
    int major = 0;
    int minor = 0;
};
bool parse_netcore_dir_name(const std::string& name, VersionPair& version);
bool version_pair_less(const VersionPair& a, const VersionPair& b);
bool find_runtime_dir(const std::string& base, const std::string& file_name, std::string& folder);
void collect_assembly_dirs(const std::string& base, bool debug, std::vector<std::string>& folders);
std::string join_paths(const std::vector<std::string>& parts, char separator);
bool create_default_domain(CoreClrHost& host);
std::string to_utf8(const std::string& path);

void init_host_trace();
void host_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tlx
