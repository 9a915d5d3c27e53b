// Shared by the member entries and their test controls.
#pragma once

#include <string>

#include "entry_points.h"

namespace tlx::engine {

// What a stored value (or a test's answer) gives as a result of this kind; the out
// record is filled instead when the entry writes its result into one.
Word result_from(const StoredValue& stored, ArgKind result, protocol::ValueRecord* out);

// While on, every method without an implementation answers zero (null, None) at once,
// reaching no object, and every such constructor a new object of its class: the
// benchmarks' success path. The call log and controls still act while instrumented.
void answer_methods_at_once(bool on);

std::string text_of(const protocol::StringView& view);

// Writes an integer into an out cell of its kind's width; false for a cell of another kind.
bool write_out_value(ArgKind kind, void* cell, int64_t value);

// Logs a call of a service entry (no described member) into the entry-call log, while
// instrumented: arguments is the JSON of its argument list, without the brackets.
void log_service_call(const char* service, const char* entry, const std::string& arguments);

}  // namespace tlx::engine
