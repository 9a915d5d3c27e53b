// A fixed table of records, each built once on first use, thread-safely: the same
// guarantee as one function-local static per record, for records addressed by index.
// A record once built is read with one acquire load (std::call_once costs a call and
// thread-local stores on every use).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace tlx {

template <typename Record, size_t Count>
class LazyTable {
public:
    template <typename Build>
    Record& get(size_t index, Build&& build) {
        if (state_[index].load(std::memory_order_acquire) != kBuilt) build_once(index, build);
        return records_[index];
    }

private:
    enum : uint8_t { kEmpty, kBuilding, kBuilt };

    // A build may get other records of the table; one that comes back to a record still
    // being built (a cycle of dependencies) sees it as it stands, never built twice.
    template <typename Build>
    [[gnu::noinline]] void build_once(size_t index, Build& build) {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (state_[index].load(std::memory_order_relaxed) != kEmpty) return;
        state_[index].store(kBuilding, std::memory_order_relaxed);
        try {
            records_[index] = build();
        } catch (...) {
            state_[index].store(kEmpty, std::memory_order_relaxed);
            throw;
        }
        state_[index].store(kBuilt, std::memory_order_release);
    }

    std::array<std::atomic<uint8_t>, Count> state_{};
    std::array<Record, Count> records_;
    std::recursive_mutex lock_;
};

}  // namespace tlx
