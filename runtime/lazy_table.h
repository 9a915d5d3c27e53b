// A fixed table of records, each built once on first use, thread-safely: the same
// guarantee as one function-local static per record, for records addressed by index.
#pragma once

#include <array>
#include <mutex>

namespace tlx {

template <typename Record, size_t Count>
class LazyTable {
public:
    template <typename Build>
    Record& get(size_t index, Build&& build) {
        std::call_once(once_[index], [&] { records_[index] = build(); });
        return records_[index];
    }

private:
    std::array<std::once_flag, Count> once_;
    std::array<Record, Count> records_;
};

}  // namespace tlx
