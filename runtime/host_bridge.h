// The bridge between the module and the managed side.
#pragma once

namespace tlx {

// Starts the host. Returns 0, or -1 with a TypeError carrying the failure's text.
int init_host_bridge(const char* assembly_name, bool debug, const char* package_word);

}  // namespace tlx
