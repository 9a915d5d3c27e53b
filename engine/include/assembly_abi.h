// What the runtime stand-in asks of an engine assembly it loads.
#pragma once

extern "C" {

enum AssemblyResolveResult { kResolved = 0, kNoSuchType = 1, kNoSuchMethod = 2 };

// Resolves a managed (type, method) pair to its native entry point.
typedef int (*AssemblyResolveFn)(const char* type_name, const char* method_name, void** entry);
}

#define TLX_ASSEMBLY_RESOLVE_SYMBOL "tlx_assembly_resolve"
