// Test controls of the call-out table: the engine calls any entry of the table the
// module handed over, on a Python object, exactly as a managed proxy calls it (zeroed
// cells and result slot, catch-and-clear after a 0), and hands what came back to the
// test. Tests call in through ctypes.PyDLL, so the interpreter lock is held. Inert
// unless called.
#include <cstring>
#include <vector>

#include "callout_calls.h"
#include "python_tables.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

using namespace tlx::engine;
namespace protocol = tlx::protocol;
using tlx::Word;

namespace {

constexpr int kMaxArguments = 16;

// The arguments as the test gives them, one word each: a number's bits, a handle, the
// address of a record, or the address of an object the managed side "built" (handed
// over with a reference of the engine's own; 0 for a builder that gave null).
struct CalloutCallArguments {
    uint64_t words[kMaxArguments];
    int32_t count;
    const char* pending_error;  // when set, a managed exception with this message is raised first
};

// What came back; every object is a new reference for the test to release through the
// object table, as the managed side releases the cells.
struct CalloutCallResult {
    int32_t status;   // the call-out's answer
    int32_t cleared;  // catch-and-clear's answer after a 0
    PyRef text;       // the failure text catch-and-clear handed over
    PyRef bytes;      // a byte-array result, copied before its view was released (null for none)
    int32_t cell_count;
    PyRef cells[kMaxArguments + 1];
    uint8_t slot[32];  // the result slot as the call-out left it
};

const CalloutSignature& signature_of(int entry) {
    if (entry < 0 || static_cast<size_t>(entry) >= kCalloutSignatureCount) {
        throw ManagedException{"System.ArgumentOutOfRangeException", "no call-out entry " + std::to_string(entry)};
    }
    return kCalloutSignatures[entry];
}

const void* table_entry(int entry) {
    const auto* table = static_cast<const void* const*>(callbacks().callout_table);
    if (table == nullptr) throw ManagedException{"System.InvalidOperationException", "no call-out table registered"};
    return table[entry];
}

}  // namespace

TEST_EXPORT int tlx_engine_test_callout_count() { return static_cast<int>(kCalloutSignatureCount); }

// The function entry `entry` of the registered table holds.
TEST_EXPORT const void* tlx_engine_test_callout_function(int entry) {
    return guarded<const void*>(nullptr, [&] {
        signature_of(entry);
        return table_entry(entry);
    });
}

// Calls entry `entry` on the object. 0 when the entry ran, whatever it answered; -1
// with the managed exception raised when it could not be called.
TEST_EXPORT int tlx_engine_test_call_callout(int entry, PyRef object, const CalloutCallArguments* arguments,
                                             CalloutCallResult* result) {
    return guarded<int>(-1, [&] {
        const CalloutSignature& signature = signature_of(entry);
        if (arguments->count != signature.argument_count) {
            throw ManagedException{"System.ArgumentException", "entry " + std::to_string(entry) + " takes " +
                                                                   std::to_string(signature.argument_count) +
                                                                   " arguments"};
        }
        auto* function = const_cast<void*>(table_entry(entry));
        if (function == nullptr) throw ManagedException{"System.InvalidOperationException", "an empty call-out cell"};
        const auto& objects = python_objects();
        const auto& buffers = *python_tables().buffer_api;

        Word words[kMaxArguments + 3];
        int n = 0;
        words[n++] = tlx::to_word(object);
        for (int i = 0; i < signature.argument_count; ++i) {
            Word word{};
            word.u = arguments->words[i];
            if (kCalloutArguments[signature.argument_start + i] == ArgKind::kPyObject && word.p != nullptr) {
                objects.incref_object(word.p);
            }
            words[n++] = word;
        }
        alignas(16) uint8_t slot[sizeof result->slot] = {};
        std::vector<uint8_t> view;
        auto* buffer = reinterpret_cast<protocol::BufferArgument*>(slot);
        if (signature.slot == CalloutSlot::kBuffer) {
            view.assign(static_cast<size_t>(buffers.py_buffer_size()), 0);
            buffers.clear_py_buffer(view.data());
            *buffer = protocol::BufferArgument{0, view.data(), nullptr, 0};
        }
        if (signature.slot != CalloutSlot::kNone) words[n++] = tlx::to_word(static_cast<void*>(slot));
        std::vector<PyRef> cells(signature.shape == CalloutShape::kMethod ? signature.argument_count + 1 : 1, nullptr);
        words[n++] = tlx::to_word(cells.data());

        // As a builder callback that failed leaves its error pending.
        if (arguments->pending_error != nullptr) report_exception({"System.Exception", arguments->pending_error});
        Word answer{};
        signature.invoke(function, words, &answer);
        result->status = static_cast<int32_t>(answer.i);
        if (result->status == 0) {
            protocol::StringView text_view{};
            result->cleared = callbacks().catch_and_clear_error(&result->text, &text_view);
        }
        if (signature.slot == CalloutSlot::kBuffer) {
            if (result->status == 1 && buffer->data != nullptr && callbacks().py_bytes_builder != nullptr) {
                result->bytes = callbacks().py_bytes_builder(static_cast<const uint8_t*>(buffer->data), buffer->length);
            }
            if (buffer->held) buffers.release_buffer_view(view.data());
        }
        std::memcpy(result->slot, slot, sizeof slot);
        result->cell_count = static_cast<int32_t>(cells.size());
        for (size_t i = 0; i < cells.size(); ++i) result->cells[i] = cells[i];
        return 0;
    });
}
