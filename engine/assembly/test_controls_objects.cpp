// Test controls of the object model: boxed values, the answers an object gives the
// object service, and the log of object-service calls. Inert unless called.
#include "managed.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

using namespace tlx::engine;

namespace {

// Runs a change on the object behind a handle; -1 (with the managed exception
// reported) for a handle the engine does not know.
template <typename Change>
int change_object(ManagedHandle handle, Change&& change) {
    return guarded<int>(-1, [&] {
        change(*handles().get(handle));
        return 0;
    });
}

}  // namespace

// A boxed value of the named class with the given fields; returns its handle.
TEST_EXPORT ManagedHandle tlx_engine_test_new_value(const char* class_name, const int64_t* fields, int count) {
    std::vector<int64_t> values(fields, fields + (count > 0 ? count : 0));
    return handles().add(std::make_shared<ValueObject>(managed_class(class_name), std::move(values)));
}

TEST_EXPORT int tlx_engine_test_answer_null_text(ManagedHandle handle) {
    return change_object(handle, [](Object& object) { object.answer_null_text(); });
}

TEST_EXPORT int tlx_engine_test_answer_hash(ManagedHandle handle, int32_t hash) {
    return change_object(handle, [hash](Object& object) { object.answer_hash(hash); });
}

TEST_EXPORT int tlx_engine_test_answer_no_type(ManagedHandle handle) {
    return change_object(handle, [](Object& object) { object.answer_no_type(); });
}

// The object-service log, kept while the instrumentation is on (tlx_engine_test_instrument).
TEST_EXPORT int tlx_engine_test_object_call_count() { return static_cast<int>(object_call_log().size()); }

// The text stays valid until the log changes.
TEST_EXPORT const char* tlx_engine_test_object_call(int index) {
    return index < 0 ? nullptr : object_call_log().line(static_cast<size_t>(index));
}

// The calls the log had no room for since it was last cleared.
TEST_EXPORT uint64_t tlx_engine_test_dropped_object_calls() { return object_call_log().dropped(); }

TEST_EXPORT void tlx_engine_test_clear_object_calls() { object_call_log().clear(); }
