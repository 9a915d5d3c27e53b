// The exports of the runtime stand-in (coreclr.dll) that the host library forwards to.
#pragma once

extern "C" {
typedef int (*RuntimeInitializeFn)(const char* exe_path, const char* domain_name, int property_count,
                                   const char** keys, const char** values);
typedef int (*RuntimeCreateDelegateFn)(const char* assembly_name, const char* type_name,
                                       const char* method_name, void** delegate);
typedef int (*RuntimeShutdownFn)();
typedef int (*RuntimeIsInitializedFn)();
typedef void (*RuntimeLogFn)(const char* line);
}

// Failure codes, HRESULT style: negative 32-bit values.
namespace tlx::runtime_codes {
constexpr int kFail = static_cast<int>(0x80004005u);
constexpr int kFileNotFound = static_cast<int>(0x80070002u);
constexpr int kInvalidOperation = static_cast<int>(0x80131509u);
constexpr int kMissingMethod = static_cast<int>(0x80131513u);
constexpr int kTypeLoad = static_cast<int>(0x80131522u);
}  // namespace tlx::runtime_codes
