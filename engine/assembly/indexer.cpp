#include "indexer.h"

#include <unordered_map>

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace tlx::engine {

namespace {

struct Items {
    std::weak_ptr<Object> owner;  // a later object at the same address is another one
    std::vector<std::shared_ptr<Object>> items;
};

std::mutex items_lock;

std::unordered_map<const Object*, Items>& given_items() {
    static auto* table = new std::unordered_map<const Object*, Items>();  // outlives every handle
    return *table;
}

}  // namespace

int32_t indexed_item(ManagedHandle object, int32_t index, ManagedHandle* out) {
    const std::shared_ptr<Object> owner = handles().get(object);
    std::shared_ptr<Object> item;
    {
        std::lock_guard<std::mutex> hold(items_lock);
        const auto found = given_items().find(owner.get());
        if (found == given_items().end() || found->second.owner.lock() != owner) return 2;
        if (index < 0 || static_cast<size_t>(index) >= found->second.items.size()) return 2;
        item = found->second.items[static_cast<size_t>(index)];
    }
    *out = handles().add(std::move(item));
    return 0;
}

}  // namespace tlx::engine

using namespace tlx::engine;

// Gives the object behind a handle the objects behind count handles as its items
// (the handles stay the caller's); 0, or -1 with the managed exception reported for
// a handle the engine does not know.
TEST_EXPORT int tlx_engine_test_give_items(ManagedHandle object, const ManagedHandle* items, int count) {
    return guarded<int>(-1, [&] {
        Items given{handles().get(object), {}};
        for (int i = 0; i < count; ++i) given.items.push_back(handles().get(items[i]));
        std::lock_guard<std::mutex> hold(items_lock);
        given_items()[given.owner.lock().get()] = std::move(given);
        return 0;
    });
}
