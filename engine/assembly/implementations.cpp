// The engine's own implementations of described members. A member without one has
// the default behaviour of entries.cpp.
#include "entry_points.h"

namespace tlx::engine {
namespace {

const char* const kDisposableObject = "WrpNs_Tellurix.WrpNs_PSD.WrpCs_Disposab_487992B5";

ManagedHandle new_disposable_object() {
    static const ManagedClass& cls = managed_class(kDisposableObject);  // looked up by name once
    return handles().add(std::make_shared<Object>(cls));
}

int32_t disposable_object_disposed(ManagedHandle handle) { return handles().get(handle)->disposed() ? 1 : 0; }

const Implementation kImplementations[] = {
    implement(kDisposableObject, "ctor_000_DisposableObject", &new_disposable_object),
    implement(kDisposableObject, "get_Disposed", &disposable_object_disposed),
};

const ImplementationRegistration registration(kImplementations, sizeof kImplementations / sizeof kImplementations[0]);

}  // namespace
}  // namespace tlx::engine
