// Shared by the member entries and their test controls.
#pragma once

#include <string>

#include "entry_points.h"

namespace tlx::engine {

// What a stored value (or a test's answer) gives as a result of this kind; the out
// record is filled instead when the entry writes its result into one.
Word result_from(const StoredValue& stored, ArgKind result, protocol::ValueRecord* out);

std::string text_of(const protocol::StringView& view);

// Adds a line to the entry-call log (entries that are no described member log through it).
void log_entry_call(std::string line);

}  // namespace tlx::engine
