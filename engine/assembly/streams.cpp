// Tellurix.RezAdo.Interop.SiApiStream, the I/O entries: served by the engine's memory
// streams (made by a test control); any other object raises NotImplementedException.
// While instrumented every call is logged in the entry-call log.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "entry_controls.h"
#include "stream_entries.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace tlx::engine {
namespace {

constexpr char kService[] = INTEROP_SERVICE("SiApiStream");

// A stream over bytes: at most per_read bytes per Read (no bound when 0; a negative
// per_read is the status every Read answers, with no exception), seekable or not, and
// one entry that may fail after a number of calls that succeed.
class MemoryStreamObject : public Object {
public:
    // The class is defined against System.IO.Stream, the class that stream_is_assignable tests
    // for. In the initialisers the name outside the parentheses is the member and the one inside
    // is the parameter.
    MemoryStreamObject(std::vector<uint8_t> bytes, int32_t per_read, bool seekable, std::string failing_entry,
                       int32_t successes)
        : Object(define_class("System.IO.MemoryStream", "System.IO.Stream")),
          data(std::move(bytes)),
          per_read(per_read),
          seekable(seekable),
          failing_entry_(std::move(failing_entry)),
          successes_(successes) {}

    // The bytes and the position survive, so a test can still read the state of a disposed stream.
    // The Close entry sets the same flag but does not go through Object::dispose().
    void dispose() override {
        Object::dispose();
        closed = true;
    }

    // The entry's test fault, then the closed stream's refusal.
    void enter(const char* entry, bool open_only = true) {
        // With failing_entry "Read" and successes 2, the first two reads count down to 1 and 0 and
        // the third throws; the counter then stays at 0, so later reads throw as well. As this
        // comes before the closed check, calls on a closed stream use up successes too.
        if (!failing_entry_.empty() && failing_entry_ == entry) {
            if (successes_ <= 0)
                throw ManagedException{"System.IO.IOException", std::string("the stream's ") + entry + " failed"};
            --successes_;
        }
        // Entries that have to answer on a closed stream, the three Can queries and Close, pass
        // open_only as false.
        if (open_only && closed) throw ManagedException{"System.ObjectDisposedException", "Cannot access a closed Stream."};
    }

    void require_seekable() const {
        // Called after enter(), so a stream that is both closed and unseekable reports that it is
        // closed.
        if (!seekable) throw ManagedException{"System.NotSupportedException", "Stream does not support seeking."};
    }

    std::vector<uint8_t> data;
    // Never negative, but it may lie past the end of data: Seek has no upper bound at the size,
    // and SetLength does not move it. Read and Write both allow for that.
    int64_t position = 0;
    const int32_t per_read;
    const bool seekable;
    bool closed = false;

private:
    const std::string failing_entry_;
    int32_t successes_;
};

std::string handle_argument(ManagedHandle handle) {
    return "{\"handle\": " + std::to_string(reinterpret_cast<uintptr_t>(handle)) + "}";
}

template <typename... Numbers>
std::string arguments_of(ManagedHandle handle, Numbers... numbers) {
    // The numbers follow the handle in call order: handle 0x10 with offset 5 and origin 0 gives
    // {"handle": 16}, 5, 0. With no numbers the fold is empty and only the handle remains.
    std::string text = handle_argument(handle);
    ((text += ", " + std::to_string(numbers)), ...);
    return text;
}

// The memory stream behind the handle; any other object has no stream entries here.
std::shared_ptr<MemoryStreamObject> stream_of(ManagedHandle handle, const char* entry) {
    auto stream = std::dynamic_pointer_cast<MemoryStreamObject>(handles().get(handle));
    if (stream == nullptr)
        throw ManagedException{"System.NotImplementedException",
                               std::string("The method or operation is not implemented: ") + kService + "." + entry};
    return stream;
}

// Runs an entry's body on its stream, logged first and guarded.
template <typename Result, typename Body>
Result serve(const char* entry, ManagedHandle handle, const std::string& logged, Body&& body) {
    // Comes before the handle is resolved, so a call on an object that is no memory stream is
    // logged too.
    log_service_call(kService, entry, logged);
    // A failure returns Result{}, which is 0. That is also a valid answer, such as the end of data
    // for Read, so the value alone does not tell the two apart.
    return guarded<Result>(Result{}, [&] {
        // The local shared pointer keeps the stream alive while the body works on a plain
        // reference.
        const std::shared_ptr<MemoryStreamObject> stream = stream_of(handle, entry);
        return body(*stream);
    });
}

uint8_t can_read(ManagedHandle handle) {
    return serve<uint8_t>("CanRead", handle, arguments_of(handle), [](MemoryStreamObject& s) -> uint8_t {
        // A closed stream is answered with 0 and not with an exception; only the test fault can
        // make this query throw. CanSeek and CanWrite follow the same rule.
        s.enter("CanRead", false);
        return s.closed ? 0 : 1;
    });
}

uint8_t can_seek(ManagedHandle handle) {
    return serve<uint8_t>("CanSeek", handle, arguments_of(handle), [](MemoryStreamObject& s) -> uint8_t {
        s.enter("CanSeek", false);
        return !s.closed && s.seekable ? 1 : 0;
    });
}

uint8_t can_write(ManagedHandle handle) {
    return serve<uint8_t>("CanWrite", handle, arguments_of(handle), [](MemoryStreamObject& s) -> uint8_t {
        s.enter("CanWrite", false);
        return s.closed ? 0 : 1;
    });
}

int64_t length(ManagedHandle handle) {
    return serve<int64_t>("Length", handle, arguments_of(handle), [](MemoryStreamObject& s) {
        s.enter("Length");
        s.require_seekable();
        return static_cast<int64_t>(s.data.size());
    });
}

int64_t position(ManagedHandle handle) {
    return serve<int64_t>("Position", handle, arguments_of(handle), [](MemoryStreamObject& s) {
        s.enter("Position");
        s.require_seekable();
        // May be larger than what Length gives, after a seek past the end.
        return s.position;
    });
}

void close(ManagedHandle handle) {
    // serve needs a result type it can value-initialise, which void is not, so the entries without
    // a result use int and drop the 0.
    serve<int>("Close", handle, arguments_of(handle), [](MemoryStreamObject& s) {
        s.enter("Close", false);
        // Closing twice is allowed, as enter() was told not to refuse a closed stream.
        s.closed = true;
        return 0;
    });
}

void flush(ManagedHandle handle) {
    serve<int>("Flush", handle, arguments_of(handle), [](MemoryStreamObject& s) {
        // The bytes are already in memory, so the fault and the closed check are all there is to
        // do.
        s.enter("Flush");
        return 0;
    });
}

int32_t read(ManagedHandle handle, void* destination, int32_t count) {
    return serve<int32_t>("Read", handle, arguments_of(handle, count), [&](MemoryStreamObject& s) {
        s.enter("Read");
        // Stands before the count check, so this status is returned even for a negative count, and
        // the position does not move.
        if (s.per_read < 0) return s.per_read;  // a failure status, and no exception with it
        if (count < 0) throw ManagedException{"System.ArgumentOutOfRangeException", "Non-negative number required."};
        const int64_t size = static_cast<int64_t>(s.data.size());
        // With 10 bytes, position 8 and count 5 this gives 2, which a per_read of 1 then cuts to
        // 1. At position 12 the remainder is -2 and is raised to 0, so a read past the end returns
        // 0. n never exceeds count, so it fits the int32_t result.
        int64_t n = std::min<int64_t>(count, std::max<int64_t>(size - s.position, 0));
        if (s.per_read > 0) n = std::min<int64_t>(n, s.per_read);
        if (n > 0) std::memcpy(destination, s.data.data() + s.position, static_cast<size_t>(n));
        s.position += n;
        return static_cast<int32_t>(n);
    });
}

int64_t seek(ManagedHandle handle, int64_t offset, int32_t origin) {
    return serve<int64_t>("Seek", handle, arguments_of(handle, offset, origin), [&](MemoryStreamObject& s) {
        s.enter("Seek");
        s.require_seekable();
        int64_t base = 0;
        switch (origin) {
            case 0: base = 0; break;
            case 1: base = s.position; break;
            case 2: base = static_cast<int64_t>(s.data.size()); break;
            default: throw ManagedException{"System.ArgumentException", "Invalid seek origin."};
        }
        // base is never negative, so neither -base nor INT64_MAX - base can overflow, whereas
        // adding first could. With base 10, an offset of -10 lands on 0 and -11 throws. Landing
        // past the end is accepted.
        if (offset < -base)
            throw ManagedException{"System.IO.IOException",
                                   "An attempt was made to move the position before the beginning of the stream."};
        if (offset > INT64_MAX - base)
            throw ManagedException{"System.ArgumentOutOfRangeException", "The offset is out of range."};
        s.position = base + offset;
        return s.position;
    });
}

int64_t set_length(ManagedHandle handle, uint8_t no_size, int64_t size) {
    return serve<int64_t>("SetLength", handle, arguments_of(handle, static_cast<int>(no_size), size),
                          [&](MemoryStreamObject& s) {
                              s.enter("SetLength");
                              s.require_seekable();
                              // A nonzero no_size means the stream is cut or extended at the
                              // current position; size is then ignored, though it is still logged.
                              const int64_t length = no_size ? s.position : size;
                              // Refused before resize() could be asked for a huge allocation. The
                              // limit of 1 GiB is itself allowed.
                              if (length < 0 || length > (int64_t{1} << 30))
                                  throw ManagedException{"System.ArgumentOutOfRangeException",
                                                         "The length is out of range."};
                              // Growing appends zero bytes. The position is left alone, so after
                              // shrinking it can lie beyond the new end.
                              s.data.resize(static_cast<size_t>(length));
                              return length;
                          });
}

void write(ManagedHandle handle, const void* data, int32_t count) {
    serve<int>("Write", handle, arguments_of(handle, count), [&](MemoryStreamObject& s) {
        s.enter("Write");
        if (count < 0) throw ManagedException{"System.ArgumentOutOfRangeException", "Non-negative number required."};
        // Checked before the sum below, so that with a 64-bit size_t the addition cannot wrap.
        if (s.position > (int64_t{1} << 40))
            throw ManagedException{"System.IO.IOException", "Stream was too long."};
        const size_t end = static_cast<size_t>(s.position) + static_cast<size_t>(count);
        // Grows but never shrinks, so a write in the middle keeps the bytes after it. With 4
        // bytes, position 6 and count 2, end is 8: bytes 4 and 5 become zero, 6 and 7 are written,
        // and the position ends at 8.
        if (s.data.size() < end) s.data.resize(end);
        if (count > 0) std::memcpy(s.data.data() + s.position, data, static_cast<size_t>(count));
        s.position = static_cast<int64_t>(end);
        return 0;
    });
}

// The table names Fn explicitly, so each function has to convert to the protocol type given there.
// A signature that drifts from the protocol then fails to compile, where deducing Fn would let it
// pass.
template <typename Fn>
void* entry(Fn fn) {
    return reinterpret_cast<void*>(fn);
}

// The signatures the module calls.
const EntryPoint kStreamEntries[] = {
    {kService, "CanRead", entry<protocol::StreamFlagEntry>(&can_read)},
    {kService, "CanSeek", entry<protocol::StreamFlagEntry>(&can_seek)},
    {kService, "CanWrite", entry<protocol::StreamFlagEntry>(&can_write)},
    {kService, "Length", entry<protocol::StreamPositionEntry>(&length)},
    {kService, "Position", entry<protocol::StreamPositionEntry>(&position)},
    {kService, "Close", entry<protocol::StreamActionEntry>(&close)},
    {kService, "Flush", entry<protocol::StreamActionEntry>(&flush)},
    {kService, "Read", entry<protocol::StreamReadEntry>(&read)},
    {kService, "Seek", entry<protocol::StreamSeekEntry>(&seek)},
    {kService, "SetLength", entry<protocol::StreamSetLengthEntry>(&set_length)},
    {kService, "Write", entry<protocol::StreamWriteEntry>(&write)},
};

// The unnamed namespace gives this object internal linkage, so it does not clash with the
// registration of the same name in services.cpp.
const EntryRegistration registration(kStreamEntries, sizeof kStreamEntries / sizeof kStreamEntries[0]);

}  // namespace
}  // namespace tlx::engine

using namespace tlx::engine;

// A memory stream over a copy of the size bytes: at most per_read bytes per Read (no
// bound when 0; when negative, the status every Read answers without an exception),
// seekable or not; failing_entry (null for none) raises IOException
// after its first successes calls. Its handle.
TEST_EXPORT ManagedHandle tlx_engine_test_new_memory_stream(const uint8_t* bytes, int64_t size, int32_t per_read,
                                                            int seekable, const char* failing_entry,
                                                            int32_t successes) {
    return guarded<ManagedHandle>(nullptr, [&] {
        // A size of zero or less makes an empty stream without reading from bytes. The copy leaves
        // the caller free to release its buffer.
        std::vector<uint8_t> data(bytes, bytes + (size > 0 ? size : 0));
        return handles().add(std::make_shared<MemoryStreamObject>(
            std::move(data), per_read, seekable != 0, failing_entry != nullptr ? failing_entry : "", successes));
    });
}

// The stream's bytes (at most capacity of them copied), its position and whether it
// is closed; the number of its bytes, or -1 for a handle of no memory stream.
TEST_EXPORT int64_t tlx_engine_test_memory_stream_state(ManagedHandle handle, uint8_t* out, int64_t capacity,
                                                        int64_t* position, int* closed) {
    // Does not go through serve(), so reading the state is not logged, uses up no successes and
    // works on a closed stream.
    return guarded<int64_t>(-1, [&]() -> int64_t {
        auto* stream = dynamic_cast<MemoryStreamObject*>(handles().get(handle).get());
        if (stream == nullptr) return -1;
        const int64_t size = static_cast<int64_t>(stream->data.size());
        // The return value is the full size even when less is copied: 10 bytes with capacity 4
        // copies 4 and returns 10. A caller can pass capacity 0 to learn the size first; out is
        // not touched then.
        if (capacity > 0 && size > 0) std::memcpy(out, stream->data.data(), static_cast<size_t>(std::min(size, capacity)));
        *position = stream->position;
        *closed = stream->closed ? 1 : 0;
        return size;
    });
}
