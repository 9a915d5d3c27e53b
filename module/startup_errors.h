// Import failures of the module's start-up: ImportErrors that carry a numeric code.
#pragma once

namespace tlx {

enum StartupErrorCode {
    kStartupHostBridge = -1007,
};

void raise_module_load_error(const char* module_name, int code);

}  // namespace tlx
