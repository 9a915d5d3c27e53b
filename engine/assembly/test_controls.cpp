// Test controls of the engine, reached from tests through ctypes. Inert unless called.
#include <cstdlib>
#include <cstring>

#include "managed.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

using namespace tlx::engine;

TEST_EXPORT uint64_t tlx_engine_test_live_handles() { return handles().live_count(); }
TEST_EXPORT uint64_t tlx_engine_test_freed_handles() { return handles().freed_count(); }

// A plain object of the named class (System.Object when null); returns its handle.
TEST_EXPORT ManagedHandle tlx_engine_test_new_object(const char* class_name) {
    return handles().add(std::make_shared<Object>(managed_class(class_name != nullptr ? class_name : "System.Object")));
}

// A sequence of the count Python objects (each held with a reference of its own) that
// the enumerable service enumerates; answer as SequenceObject::Answer. Its handle.
TEST_EXPORT ManagedHandle tlx_engine_test_new_sequence(PyRef* objects, int count, int answer) {
    return guarded<ManagedHandle>(nullptr, [&] {
        std::vector<StoredValue> items(static_cast<size_t>(count > 0 ? count : 0));
        for (size_t i = 0; i < items.size(); ++i) {
            StoredValue borrowed;
            borrowed.kind = StoredValue::kPython;
            borrowed.python = objects[i];
            items[i] = borrowed;  // the copy takes its reference
            borrowed.python = nullptr;
        }
        const auto how = static_cast<SequenceObject::Answer>(answer);
        return handles().add(std::make_shared<SequenceObject>(std::move(items), how));
    });
}

// A second handle to the object behind a handle.
TEST_EXPORT ManagedHandle tlx_engine_test_share_handle(ManagedHandle handle) {
    return guarded<ManagedHandle>(nullptr, [&] { return handles().add(handles().get(handle)); });
}

// Makes a member of an object throw: "ToString", "GetHashCode", "Equals" or "Dispose".
TEST_EXPORT int tlx_engine_test_fail_member(ManagedHandle handle, const char* member, const char* type_name,
                                            const char* message) {
    return guarded<int>(-1, [&] {
        handles().get(handle)->fail_member(member, ManagedException{type_name, message});
        return 0;
    });
}

TEST_EXPORT int tlx_engine_test_is_disposed(ManagedHandle handle) {
    return guarded<int>(-1, [&] { return handles().get(handle)->disposed() ? 1 : 0; });
}

// Makes a later registration of the module (an ExchangeHost member such as
// "SetPyGenericCallbacks", or "InitServices") report this managed exception.
TEST_EXPORT void tlx_engine_test_fail_registration(const char* name, const char* type_name, const char* message) {
    fail_registration(name, ManagedException{type_name, message});
}

TEST_EXPORT int tlx_engine_test_registration_count() { return static_cast<int>(registration_log().size()); }

TEST_EXPORT const char* tlx_engine_test_registration_entry(int index) {
    const auto& log = registration_log();
    if (index < 0 || static_cast<size_t>(index) >= log.size()) return nullptr;
    return log[static_cast<size_t>(index)].c_str();
}

// Raises a managed exception the way every entry does; a null text stays null, so
// that the module's placeholder for a missing text shows.
TEST_EXPORT void tlx_engine_test_raise(const char* type_name, const char* message) {
    const ModuleCallbacks& module = callbacks();
    if (module.exception == nullptr) return;
    PyRef type_text = type_name != nullptr ? make_py_str(type_name) : nullptr;
    PyRef message_text = message != nullptr ? make_py_str(message) : nullptr;
    module.exception(type_text, message_text);
}

// Builds a native UTF-16 string through the module, reads it back into units
// (count + 1 cells, the terminating zero included), and frees it as its owner.
// shape receives length, capacity and 1 when the units were stored inline.
TEST_EXPORT int tlx_engine_test_build_u16(const char16_t* units, int32_t count, char16_t* copy, uint64_t* shape) {
    if (callbacks().u16_str_builder == nullptr) return -1;
    tlx::protocol::U16String* text = callbacks().u16_str_builder(units, count);
    if (text == nullptr) return -1;
    const bool is_inline = text->capacity <= tlx::protocol::kU16InlineCapacity;
    std::memcpy(copy, tlx::protocol::u16_units(*text), (text->length + 1) * sizeof(char16_t));
    shape[0] = text->length;
    shape[1] = text->capacity;
    shape[2] = is_inline ? 1 : 0;
    if (!is_inline) std::free(text->storage.heap_units);
    std::free(text);
    return 0;
}

// The builders the module registered, called as the managed side calls them.
TEST_EXPORT PyRef tlx_engine_test_build_py_str(const char16_t* units, int32_t count, int unraisable) {
    auto builder = unraisable ? callbacks().py_unraisable_str_builder : callbacks().py_str_builder;
    return builder != nullptr ? builder(units, count) : nullptr;
}

TEST_EXPORT PyRef tlx_engine_test_build_py_bytes(const uint8_t* bytes, int32_t count) {
    return callbacks().py_bytes_builder != nullptr ? callbacks().py_bytes_builder(bytes, count) : nullptr;
}

// The object-API table the module registered: 0 None, 1 incref, 2 decref, 3 intern.
TEST_EXPORT PyRef tlx_engine_test_obj_api(int entry, PyRef object, const char* text) {
    const auto* table = callbacks().obj_api;
    if (table == nullptr) return nullptr;
    switch (entry) {
        case 0: return table->get_none();
        case 1: table->incref_object(object); return nullptr;
        case 2: table->decref_object(object); return nullptr;
        default: return table->intern_str(text);
    }
}

TEST_EXPORT int tlx_engine_test_services_initialized() { return callbacks().services_initialized ? 1 : 0; }
