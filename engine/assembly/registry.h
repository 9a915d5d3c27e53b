// The engine assembly's table of native entry points, by managed type and method.
#pragma once

namespace tlx::engine {

struct EntryPoint {
    const char* type_name;
    const char* method_name;
    void* entry;
};

}  // namespace tlx::engine
