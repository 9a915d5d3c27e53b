// Releasing managed handles. A handle held here came from the engine that the host
// library started in this process, so the host library is found among the loaded
// libraries by its file name and never loaded by this extension.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include "siblings.h"

namespace tlx::siblings {
namespace {

const char* const kHostLibrary = "tellurix.embed.hostshim.dll";
const char* const kInteropAssembly = "WrpInterop.Tellurix.PSD";
const char* const kExchangeHost = "Tellurix.RezAdo.Interop.ExchangeHost";

using CreateDelegateFn = int (*)(const char* assembly_name, const char* type_name, const char* method_name,
                                 void** delegate);
using FreeInstanceFn = void (*)(void* handle);

// Bound once, on the first release that finds the engine; a plain pointer, so nothing
// runs at process exit.
FreeInstanceFn free_instance = nullptr;

int match_host_library(dl_phdr_info* info, size_t, void* data) {
    const char* path = info->dlpi_name;
    if (path == nullptr || path[0] == '\0') return 0;
    const char* slash = std::strrchr(path, '/');
    if (std::strcmp(slash != nullptr ? slash + 1 : path, kHostLibrary) != 0) return 0;
    *static_cast<const char**>(data) = path;
    return 1;
}

// Called with the interpreter lock held, which serialises the binding.
FreeInstanceFn bind_free_instance() {
    if (free_instance != nullptr) return free_instance;
    const char* path = nullptr;
    if (dl_iterate_phdr(match_host_library, &path) == 0) return nullptr;
    void* library = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return nullptr;
    auto create_delegate = reinterpret_cast<CreateDelegateFn>(dlsym(library, "host_shim_create_delegate"));
    void* entry = nullptr;
    if (create_delegate != nullptr && create_delegate(kInteropAssembly, kExchangeHost, "FreeInstance", &entry) == 0)
        free_instance = reinterpret_cast<FreeInstanceFn>(entry);
    dlclose(library);  // drops only the reference NOLOAD took; the module keeps the library loaded
    return free_instance;
}

}  // namespace

void release_handle(void* handle, PyObject* context) {
    if (handle == nullptr) return;
    FreeInstanceFn release = bind_free_instance();
    if (release == nullptr) return;
    // The engine reports a failed release as a Python error: report it here instead,
    // so that a deallocation never raises and never loses an error already pending.
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    release(handle);
    if (PyErr_Occurred()) PyErr_WriteUnraisable(context);
    PyErr_Restore(type, value, traceback);
}

}  // namespace tlx::siblings
