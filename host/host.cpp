// Locating and loading the host library and the runtime.
#include "host.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/platform.h"

namespace tlx {

// Builds the single runtime host record of the process and hands it out on each request. The first
// call to get_core_clr_host picks the runtime folder and the assembly folders from environment
// variables, or the executable's folder, then loads the host library and binds its exports.
// Whether this record's own load mapped the library decides the rest: if so, the runtime is loaded
// and a domain created here, and shut down here at unload; if not, the existing state is only
// queried. A failed start is remembered and rethrown to later callers.
const char* const kHostLibraryFileName = "tellurix.embed.hostshim.dll";
const char* const kHostLibraryDebugFileName = "tellurix.embed.hostshim.debug.dll";
const char* const kRuntimeFileName = "coreclr.dll";

namespace {

bool trace_enabled = false;

// Conversion of a version number: base 10, with the range of a signed 32-bit int
// whatever the width of `long` is here.
int parse_version_number(const std::string& digits) {
    // strtol sets errno only on failure, so a stale ERANGE from an earlier call would otherwise
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(digits.c_str(), &end, 10);
    if (end == digits.c_str()) throw std::invalid_argument("invalid stoi argument");
    // ERANGE catches overflow where `long` has 32 bits; the comparisons catch it where `long` is
    // wider, as with 3000000000.
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        throw std::out_of_range("stoi argument out of range");
    return static_cast<int>(value);
}

bool all_digits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The integer prefix of a text, as the C runtime's atoi reads it, clamped to int.
int leading_int(const std::string& text) {
    errno = 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    // strtol saturates on overflow, so these two bounds are enough and text without a leading
    // number gives 0.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// A word "abc" turns NETCORE_WRAPPER_NETCORE_DIR into NETCORE_WRAPPER_NETCORE_DIR_abc. An empty
// word still leaves the trailing underscore.
std::string package_variable(const char* prefix, const std::string& package_word) {
    return std::string(prefix) + "_" + package_word;
}

template <typename Fn>
void bind_export(const DynamicLibrary& library, const char* name, Fn& entry) {
    // Fn is deduced from the variable being filled, so the cast follows its declared type.
    // get_symbol throws on a missing export, so a bound entry is never null.
    entry = reinterpret_cast<Fn>(library.get_symbol(name));
}

// Fills the record in dependency order: executable path, runtime folder, assembly folders,
// library, exports, runtime. Any step may throw and leave the record half filled;
// get_core_clr_host turns that into a final failure.
void start_host(CoreClrHost& host, const std::string& package_word, bool debug) {
    host_trace("Initializing .NET Core host...");
    host.exe_path = platform::executable_path();
    // Without it the library would be looked up by bare name through the system search.
    if (host.exe_path.empty()) throw std::runtime_error("The executable path cannot be read");

    host.debug = debug;
    const std::string library_file = debug ? kHostLibraryDebugFileName : kHostLibraryFileName;
    const std::string exe_folder = platform::folder_of(host.exe_path);

    std::string value;
    std::string found;
    // A variable that is set but has no usable version folder below it falls back to the
    // executable's folder, just like an unset one.
    if (platform::get_env_var(package_variable("NETCORE_WRAPPER_NETCORE_DIR", package_word), value) &&
        find_runtime_dir(value, kHostLibraryFileName, found)) {
        host.runtime_dir = found;
    } else {
        host.runtime_dir = exe_folder;
    }
    host_trace("NETCORE_DIR: '%s'", host.runtime_dir.c_str());

    std::vector<std::string> folders;
    if (platform::get_env_var(package_variable("NETCORE_WRAPPER_ASSEMBLY_DIR", package_word), value)) {
        collect_assembly_dirs(value, debug, folders);
    } else {
        folders.push_back(exe_folder);
    }
    // The runtime folder must be on the list exactly once. With neither variable set both are the
    // executable's folder, and nothing is added.
    if (std::find(folders.begin(), folders.end(), host.runtime_dir) == folders.end())
        folders.push_back(host.runtime_dir);
    host.assembly_paths = join_paths(folders, ';');
    host_trace("PRODUCT_ASSEMBLY_DIR: '%s'", host.assembly_paths.c_str());

    const std::string library_path = platform::path_append(host.runtime_dir, library_file);
    host_trace("Loading: '%s'", library_path.c_str());
    host.shim = DynamicLibrary::load(library_path, library_file);
    host_trace("Host library DLL loaded.");
    host.shim.owns = false;  // the host library and its runtime stay until the process ends

    bind_export(host.shim, "host_shim_initialize", host.initialize_fn);
    bind_export(host.shim, "host_shim_create_delegate", host.create_delegate_fn);
    bind_export(host.shim, "host_shim_shutdown", host.shutdown_fn);
    bind_export(host.shim, "host_shim_is_domain_initialized", host.is_domain_initialized_fn);

    // A library that was already in the process is taken as it is, so the runtime path is handed
    // over only after a fresh load. Zero from the call means failure.
    if (host.shim.loaded_here) {
        HostShimLoadFn load_fn = nullptr;
        bind_export(host.shim, "host_shim_load", load_fn);
        const std::string runtime_path = platform::path_append(host.runtime_dir, kRuntimeFileName);
        host_trace("Loading2: '%s'", runtime_path.c_str());
        if (load_fn(runtime_path.c_str()) == 0) throw std::runtime_error("init shimhost");
    }
    host_trace(".NET Core host ready.");
}

void host_shutdown_at_exit(CoreClrHost& host) {
    if (host.shutdown_fn != nullptr && host.domain_initialized) {
        // Only the record whose load mapped the library stops the runtime; a reused one may still
        // serve whoever loaded it.
        if (host.shim.handle != nullptr && host.shim.loaded_here) {
            host_trace("Shutdowning .NET Core host...");
            int result = host.shutdown_fn();
            host_trace(".NET Core host is down: %d", result);
        }
        host.domain_initialized = false;
    }
    // After a successful load `owns` is false, so this call leaves the library mapped and the
    // handle set.
    host.shim.free_shim_library();
    host.exe_path.clear();
    host.runtime_dir.clear();
    host.assembly_paths.clear();
}

// Destroyed right before the record it guards, when the module is unloaded. It runs
// after the interpreter is gone and so must not touch Python.
struct ShutdownAtExit {
    CoreClrHost& host;
    ~ShutdownAtExit() { host_shutdown_at_exit(host); }
};

}  // namespace

CoreClrHost& get_core_clr_host(const char* package_word, bool debug) {
    static CoreClrHost host;
    // Statics are destroyed in reverse order of construction, so this guard must stay declared
    // after `host` to find the record still alive.
    static ShutdownAtExit shutdown_at_exit{host};
    // Must come before the handle test: a start that fails after the load leaves a non-null
    // handle, which would pass for a finished start.
    if (host.start_failed) throw HostStartFailure(host.start_failure);
    if (host.shim.handle != nullptr) return host;
    try {
        init_host_trace();
        start_host(host, package_word != nullptr ? package_word : "", debug);
        if (host.shim.loaded_here) {
            create_default_domain(host);
        } else {
            // With a reused library the domain may already exist, so the library is asked instead
            // of creating one.
            host.domain_initialized = host.is_domain_initialized_fn() != 0;
        }
    } catch (const std::exception& error) {
        host.start_failed = true;
        host.start_failure = error.what();
        throw;
    }
    return host;
}

// Accepts "netcore" followed by exactly two dotted numbers: "netcore3.1" gives {3, 1}, while
// "netcore3", "netcore3.1.2" and "netcoreapp3.1" return false. `version` is written only on
// success. A number too large for int throws out_of_range instead of returning false.
bool parse_netcore_dir_name(const std::string& name, VersionPair& version) {
    static const std::string prefix = "netcore";
    if (name.size() < prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string rest = name.substr(prefix.size());
    const size_t dot = rest.find('.');
    if (dot == std::string::npos || rest.find('.', dot + 1) != std::string::npos) return false;
    const std::string major = rest.substr(0, dot);
    const std::string minor = rest.substr(dot + 1);
    if (!all_digits(major)) return false;
    const int major_value = parse_version_number(major);
    if (!all_digits(minor)) return false;
    version = {major_value, parse_version_number(minor)};
    return true;
}

bool version_pair_less(const VersionPair& a, const VersionPair& b) {
    if (a.major == b.major) return a.minor < b.minor;
    return a.major < b.major;
}

// Picks the highest version folder that really contains the file. Given netcore3.1, netcore8.0 and
// netcore10.0, where the last lacks the file, the result is netcore8.0. `folder` is left untouched
// when false is returned.
bool find_runtime_dir(const std::string& base, const std::string& file_name, std::string& folder) {
    struct Candidate {
        VersionPair version;
        std::string name;
    };
    std::vector<Candidate> candidates;
    for (const auto& entry : platform::list_directory(base)) {
        VersionPair version;
        if (entry.is_directory && parse_netcore_dir_name(entry.name, version))
            candidates.push_back({version, entry.name});
    }
    // Versions compare as numbers, so 10.0 ranks above 8.0, which a sort by name would reverse.
    // The order is ascending, hence the backward walk below.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return version_pair_less(a.version, b.version);
    });
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        const std::string candidate = platform::path_append(base, it->name);
        if (platform::path_exists(platform::path_append(candidate, file_name))) {
            folder = candidate;
            return true;
        }
    }
    return false;
}

// Appends to whatever `folders` already holds. In debug mode each folder is replaced by its
// "debug" subfolder, and skipped if it has none.
void collect_assembly_dirs(const std::string& base, bool debug, std::vector<std::string>& folders) {
    for (const auto& entry : platform::list_directory(base)) {
        if (!entry.is_directory) continue;
        std::string candidate = platform::path_append(base, entry.name);
        if (debug) {
            candidate = platform::path_append(candidate, "debug");
            if (!platform::directory_exists(candidate)) continue;
        }
        if (entry.name == "pycanvas") {
            folders.push_back(candidate);
        } else {
            // Inserting at the front reverses the listing order and keeps "pycanvas" behind the
            // others: entries a, pycanvas, b end up as b, a, pycanvas.
            folders.insert(folders.begin(), candidate);
        }
    }
}

std::string join_paths(const std::vector<std::string>& parts, char separator) {
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) joined += separator;
        joined += parts[i];
    }
    return joined;
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& source) noexcept
    : owns(source.owns), handle(source.handle), loaded_here(source.loaded_here) {
    // Clearing the source's handle keeps its destructor from freeing the library that now belongs
    // to this record.
    source.handle = nullptr;
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& source) noexcept {
    if (this != &source) {
        free_shim_library();
        handle = source.handle;
        loaded_here = source.loaded_here;
        source.handle = nullptr;
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary() { free_shim_library(); }

// `loaded_here` stays false on reuse and becomes true only after a successful load; start-up and
// shutdown both branch on it.
DynamicLibrary DynamicLibrary::load(const std::string& path, const std::string& file_name) {
    DynamicLibrary library;
    host_trace("Try get module...");
    library.handle = platform::find_loaded_library(file_name);
    if (library.handle != nullptr) {
        host_trace("Using existed module...");
        return library;
    }
    host_trace("No existed module...");
    library.handle = platform::load_library(path);
    if (library.handle == nullptr) {
        host_trace("No module...");
        host_trace("No: '%s'", path.c_str());
        throw std::runtime_error("DynamicLibrary::load");
    }
    library.loaded_here = true;
    return library;
}

void* DynamicLibrary::get_symbol(const char* name) const {
    if (handle == nullptr) throw std::logic_error("Library was not opened!");
    void* symbol = platform::find_symbol(handle, name);
    if (symbol == nullptr) throw std::runtime_error(std::string("No such symbol: ") + name);
    return symbol;
}

void DynamicLibrary::free_shim_library() {
    if (handle != nullptr && owns) {
        platform::free_library(handle);
        // Clearing the handle makes a second call, such as the one from the destructor, do
        // nothing.
        handle = nullptr;
    }
}

void init_host_trace() {
    if (trace_enabled) return;
    std::string value;
    if (!platform::get_env_var("COREHOST_TRACE", value)) return;
    // "1" turns tracing on; "0", a negative number or text without a leading number leaves it off.
    trace_enabled = leading_int(value) > 0;
    if (trace_enabled) host_trace("%s", "CLR host tracing enabled");
}

// Formats in two passes, first to measure and then to write. An empty or failed format still
// writes an empty line.
void host_trace(const char* format, ...) {
    if (!trace_enabled) return;
    va_list arguments;
    va_start(arguments, format);
    va_list measure;
    // vsnprintf uses up the list it is given, so the measuring pass needs its own copy.
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The extra byte is for the terminator, which lands on the null that std::string already keeps
    // past its end.
    if (length > 0) std::vsnprintf(line.data(), line.size() + 1, format, arguments);
    va_end(arguments);
    platform::write_trace_line(line);
}

}  // namespace tlx
