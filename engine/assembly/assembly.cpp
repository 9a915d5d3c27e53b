// The engine assembly: the managed side of the exchange protocol. The runtime
// stand-in loads it from the domain's assembly folders and resolves entry points
// through tlx_assembly_resolve.
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "assembly_abi.h"
#include "registry.h"

namespace tlx::engine {
namespace {

void exchange_host_init_services() {}

const EntryPoint kEntryPoints[] = {
    {"Tellurix.RezAdo.Interop.ExchangeHost", "InitServices", reinterpret_cast<void*>(&exchange_host_init_services)},
};

using EntryTable = std::map<std::pair<std::string, std::string>, void*>;

const EntryTable& entry_table() {
    static const EntryTable* table = [] {
        auto* built = new EntryTable;
        for (const auto& entry : kEntryPoints) (*built)[{entry.type_name, entry.method_name}] = entry.entry;
        return built;
    }();
    return *table;
}

bool has_type(const char* type_name) {
    for (const auto& entry : kEntryPoints) {
        if (std::strcmp(entry.type_name, type_name) == 0) return true;
    }
    return false;
}

}  // namespace
}  // namespace tlx::engine

extern "C" __attribute__((visibility("default"))) int tlx_assembly_resolve(const char* type_name,
                                                                           const char* method_name, void** entry) {
    using namespace tlx::engine;
    auto found = entry_table().find({type_name, method_name});
    if (found != entry_table().end()) {
        *entry = found->second;
        return kResolved;
    }
    return has_type(type_name) ? kNoSuchMethod : kNoSuchType;
}
