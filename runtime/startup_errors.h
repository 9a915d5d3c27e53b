// Import failures of the module's start-up: ImportErrors that carry a numeric code.
// Each raiser chains a pending exception (cause and context).
#pragma once

namespace tlx {

enum StartupErrorCode {
    kAddVersion = -1001,
    kAttachSubmodule = -1002,
    kCreateModule = -1003,
    kAddVersionType = -1004,
    kStartHostBridge = -1007,
    kImportHeapCapsule = -1008,
    kImportSiblings = -1009,
    kBuildEnumeration = -1013,
    kAddToModule = -1014,
    kReadyType = -1015,
    kSetHostMarker = -1016,
    kAddThreshold = -1019,
    kSetClassAttribute = -1020,
    kSetHandleMarker = -1022,
    kSetPackageAttributes = -1023,
};

void raise_module_init_error_pair(int code, const char* parent_name, const char* child_name);
void raise_module_init_error(int code, const char* module_name);
void raise_module_load_error(const char* module_name, int code);
void raise_type_init_error_pair(int code, const char* owner_name, const char* item_name);
void raise_type_init_error(int code, const char* name);

// True when a test asked this start-up step to fail (for this name, or for any
// name when the test gave none); the step then fails as its call would, with a
// MemoryError pending.
#ifdef TLX_TEST_HOOKS
bool startup_fault(int code, const char* name = nullptr);
#else
inline bool startup_fault(int, const char* = nullptr) { return false; }
#endif

}  // namespace tlx
