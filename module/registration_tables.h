// The rows the generator writes from the package tree and the API descriptions,
// which the start-up turns into type objects and registrations.
#pragma once

#include <cstdint>

#include "table_sizes.h"

namespace tlx::generated {

struct SubmoduleRow {
    const char* full_name;
    const char* attribute;
    int parent;  // 0 the root, else the 1-based row of the parent
    bool is_package;
};

enum StaticKind : uint8_t { kReferenceType, kStaticClass, kValueType };
enum StaticFlags : uint8_t { kDisposable = 1, kHasClassConstants = 2, kIterator = 4 };
constexpr int kInteropArrayBase = -2;  // the base is _ArrayWrapper of the interop types

// A dependency of a type's initialisation state: a static type's index, or a flag
// with the index of an interface or of a service.
constexpr uint16_t kInterfaceDependency = 0x4000;
constexpr uint16_t kServiceDependency = 0x8000;
constexpr uint16_t kDependencyIndexMask = 0x3FFF;

struct StaticTypeRow {
    const char* tp_name;
    const char* name;
    int submodule;  // 0 the root, else the 1-based submodule row
    int base;       // a static type's index, -1 for none, or kInteropArrayBase
    StaticKind kind;
    uint8_t flags;
    const char* managed_name;  // the class key, or the managed twin of a container
    int state_start;           // its dependencies in kStateDependencies
    int state_count;
};

struct InterfaceRow {
    const char* spec_name;
    const char* name;
    int submodule;
    int base;  // an interface's index, or -1
    const char* class_key;
    int state_start;
    int state_count;
};

enum class RegistrationKind : uint8_t { kStaticType, kInterface };

struct RegistrationStep {
    RegistrationKind kind;
    int index;
};

extern const SubmoduleRow kSubmodules[kSubmoduleCount];
extern const char* const kServiceNames[kServiceCount];
extern const uint16_t kStateDependencies[];
extern const StaticTypeRow kStaticTypes[kStaticTypeCount];
extern const InterfaceRow kInterfaces[kInterfaceCount];
extern const RegistrationStep kRegistrationOrder[kRegistrationCount];

}  // namespace tlx::generated
