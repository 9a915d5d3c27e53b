// Test controls of the callback tables: the engine calls any entry of any table the
// module registered, with the arguments a test gives, exactly as managed code calls
// it, and reports what came back. Tests call in through ctypes.PyDLL, so the
// interpreter lock is held and a pending Python error is raised on return. Inert
// unless called.
#include <cstring>
#include <iterator>
#include <vector>

#include "python_tables.h"

// An adapter per table entry pulls typed arguments out of a flat TableCallArguments, calls the
// entry through its table and stores the answer in a TableCallResult. tlx_engine_test_call_table
// checks the two indices, raises a managed exception first if asked, then runs the adapter at that
// position on a Call made for this one call. tlx_engine_test_table_function takes the same numbers
// but returns the entry's address without running it. Position alone ties an adapter to its entry,
// so the adapter arrays must keep the member order of the protocol tables.
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

using namespace tlx::engine;
namespace protocol = tlx::protocol;

namespace {

// Objects are borrowed from the test. An entry that consumes an object is handed a
// reference of the engine's own, as managed code hands over one it holds.
struct TableCallArguments {
    // Slot 0 is the object an entry works on and slot 1 the item to store or look for;
    // call_path_type is the exception and has slot 0 handed over.
    PyRef objects[2];
    int64_t integers[3];
    double real;
    // Passed on untyped: the adapter picks the type, so the test must supply memory of the type
    // and size that entry expects.
    void* data;                // what a pointer argument points to
    // A null pointer here counts as an empty path.
    const char* const* names;  // the names of a type path, null-terminated
    const char* pending_error;  // when set, a managed exception with this message is raised first
};

// Objects are new references, for the test to release through the object table.
struct TableCallResult {
    // Nothing here clears the result first, so after an entry without a return value, such as
    // stream_close, this still holds what the test put in.
    int64_t code;      // the int result, or the bits of a handle result
    PyRef object;      // the object result
    PyRef out_object;  // an object handed back through an out argument
    uint64_t out[8];   // the out value
};

// str_utf16_view's out values.
struct Utf16Units {
    // The two members receive separate out arguments but share the out storage: on a 64-bit
    // platform the count sits in the low half of out[0] and the pointer in out[1].
    int32_t count;
    const char16_t* units;
};

// Holds references to both structs, so they must outlive it.
class Call {
public:
    Call(const TableCallArguments& arguments, TableCallResult& result) : arguments_(arguments), result_(result) {}
    // A copy would release the names in path_ a second time.
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    // Runs after the entry has returned, so path names stay alive for the whole call. It also runs
    // when path() throws: if the third name fails, the first two are still released.
    ~Call() {
        for (PyRef name : path_) python_objects().decref_object(name);
    }

    PyRef object(int i) const { return arguments_.objects[i]; }
    // Takes a new reference that nothing in this class releases, because the entry consumes it.
    // Call it once per consumed argument, or the extra reference leaks.
    PyRef handed_over(int i) const {
        python_objects().incref_object(arguments_.objects[i]);
        return arguments_.objects[i];
    }
    // Keeps the low 32 bits, so 4294967297 arrives as 1.
    int32_t int32(int i) const { return static_cast<int32_t>(arguments_.integers[i]); }
    int64_t int64(int i) const { return arguments_.integers[i]; }
    // The inverse of handle_result: a handle read from the result's code can be put in integers[0]
    // unchanged.
    ManagedHandle handle(int i) const {
        return reinterpret_cast<ManagedHandle>(static_cast<uintptr_t>(arguments_.integers[i]));
    }
    double real() const { return arguments_.real; }
    template <typename T>
    T* data() const {
        return static_cast<T*>(arguments_.data);
    }
    template <typename T>
    T* out() {
        // The storage is 8 times 8, or 64 bytes, and is the last member of the result. A larger
        // type fails to build instead of letting an entry write past the struct.
        static_assert(sizeof(T) <= sizeof result_.out, "the out value fits");
        return reinterpret_cast<T*>(result_.out);
    }
    // Kept apart from out() so that one call can fill both, as sequence_get_variant needs.
    PyRef* out_object() { return &result_.out_object; }

    // The names interned through the module, as managed code makes its type paths.
    protocol::TypePath path() {
        for (const char* const* name = arguments_.names; name != nullptr && *name != nullptr; ++name) {
            PyRef interned = python_objects().intern_str(*name);
            // Ends the call before the entry runs; tlx_engine_test_call_table then returns -1 even
            // though the entry exists.
            if (interned == nullptr) throw ManagedException{"System.InvalidOperationException", "cannot intern a name"};
            path_.push_back(interned);
        }
        // Two lists, because the destructor must release path_ without meeting the terminator:
        // names a and b give path_ {a, b} and terminated_path_ {a, b, null}. The returned pointer
        // lives as long as this object. Call path() once, since a second call would append to the
        // names already collected.
        terminated_path_ = path_;
        terminated_path_.push_back(nullptr);
        return terminated_path_.data();
    }

    void code(int64_t value) { result_.code = value; }
    void handle_result(ManagedHandle handle) { result_.code = static_cast<int64_t>(reinterpret_cast<uintptr_t>(handle)); }
    void object_result(PyRef object) { result_.object = object; }

private:
    const TableCallArguments& arguments_;
    TableCallResult& result_;
    std::vector<PyRef> path_;
    std::vector<PyRef> terminated_path_;
};

using Invoker = void (*)(Call&);

// These accessors look the table up at call time, so the adapter arrays can be constants that
// don't depend on the module having registered its tables yet.
const protocol::ValueReaderTable& readers() { return *python_tables().value_readers; }
const protocol::ValueBuilderTable& builders() { return *python_tables().value_builders; }
const protocol::BufferApiTable& buffers() { return *python_tables().buffer_api; }
const protocol::IteratorApiTable& iterators() { return *python_tables().iterator_api; }
const protocol::CollectionApiTable& collections() { return *python_tables().collection_api; }
const protocol::ListApiTable& lists() { return *python_tables().list_api; }
const protocol::SequenceApiTable& sequences() { return *python_tables().sequence_api; }
const protocol::StreamApiTable& streams() { return *python_tables().stream_api; }
const protocol::TypeApiTable& types() { return *python_tables().type_api; }

using protocol::DecimalValue;
using protocol::GuidValue;
using protocol::VariantRecord;

// The last adapter stores no code, because read_variant_uuid reports none.
const Invoker kValueReaders[] = {
    [](Call& c) { c.code(readers().string_view_of(c.object(0), c.out<protocol::StringView>())); },
    [](Call& c) { c.code(readers().read_variant_bool(c.object(0))); },
    [](Call& c) { c.code(readers().read_variant_int(c.object(0), c.out<int64_t>())); },
    [](Call& c) { c.code(readers().read_variant_float(c.object(0), c.out<double>())); },
    [](Call& c) { c.code(readers().read_variant_decimal(c.object(0), c.out<DecimalValue>())); },
    [](Call& c) { c.code(readers().read_variant_decimal_tuple(c.object(0), c.out<DecimalValue>())); },
    [](Call& c) { c.code(readers().read_variant_datetime(c.object(0), c.out<int64_t>())); },
    [](Call& c) { c.code(readers().read_variant_date(c.object(0), c.out<int64_t>())); },
    [](Call& c) { c.code(readers().read_variant_time(c.object(0), c.out<int64_t>())); },
    [](Call& c) { c.code(readers().timedelta_to_ticks(c.object(0), c.out<int64_t>())); },
    [](Call& c) { readers().read_variant_uuid(c.object(0), c.out<GuidValue>()); },
};

// Unsigned arguments travel as the bits of a signed integer: -1 in integers[0] reaches
// build_py_uint64 as 18446744073709551615, and 65601 reaches build_py_char as 65.
const Invoker kValueBuilders[] = {
    [](Call& c) { c.object_result(builders().build_pymirror_Object(c.handle(0))); },
    [](Call& c) { c.object_result(builders().build_py_bool(c.int32(0))); },
    [](Call& c) { c.object_result(builders().build_py_int32(c.int32(0))); },
    [](Call& c) { c.object_result(builders().build_py_uint32(static_cast<uint32_t>(c.int64(0)))); },
    [](Call& c) { c.object_result(builders().build_py_int64(c.int64(0))); },
    [](Call& c) { c.object_result(builders().build_py_uint64(static_cast<uint64_t>(c.int64(0)))); },
    [](Call& c) { c.object_result(builders().build_py_float(c.real())); },
    [](Call& c) { c.object_result(builders().build_py_decimal(c.data<const DecimalValue>())); },
    [](Call& c) { c.object_result(builders().build_py_datetime(c.data<const int64_t>())); },
    [](Call& c) { c.object_result(builders().build_py_datetime_offset(c.data<const int64_t>())); },
    [](Call& c) { c.object_result(builders().build_py_timedelta(c.int64(0))); },
    [](Call& c) { c.object_result(builders().build_py_timezone(c.data<const char16_t>(), c.int32(0), c.int64(1))); },
    [](Call& c) { c.object_result(builders().build_py_uuid(c.data<const GuidValue>())); },
    [](Call& c) { c.object_result(builders().build_py_char(static_cast<uint16_t>(c.int64(0)))); },
    [](Call& c) { c.object_result(builders().build_py_int32_tuple(c.data<const int32_t>())); },
};

// The memory behind data belongs to the test. Nothing is remembered between calls, so the test
// passes it again for acquiring, releasing and clearing.
const Invoker kBufferFunctions[] = {
    [](Call& c) { c.code(buffers().py_buffer_size()); },
    [](Call& c) { buffers().clear_py_buffer(c.data<void>()); },
    [](Call& c) { c.code(buffers().acquire_buffer_view(c.object(0), c.data<protocol::BufferArgument>())); },
    [](Call& c) { buffers().release_buffer_view(c.data<void>()); },
};

const Invoker kIteratorFunctions[] = {
    [](Call& c) { c.code(iterators().iterator_next_variant(c.object(0), c.out_object(), c.out<VariantRecord>())); },
};

const Invoker kCollectionFunctions[] = {
    [](Call& c) { c.code(collections().list_length(c.object(0))); },
    [](Call& c) { c.code(collections().list_pop_at(c.object(0), c.int32(0))); },
    [](Call& c) { c.code(collections().list_clear(c.object(0))); },
    [](Call& c) { c.code(collections().sequence_length(c.object(0))); },
    [](Call& c) { c.object_result(collections().get_iterator(c.object(0))); },
    [](Call& c) { c.code(collections().object_length(c.object(0))); },
    [](Call& c) {
        // One view over the out storage supplies both out pointers; two separate out() calls would
        // return the same address and the values would overwrite each other.
        Utf16Units* view = c.out<Utf16Units>();
        c.code(collections().str_utf16_view(c.object(0), c.out_object(), &view->count, &view->units));
    },
};

// Lookups consume their item just as append does, so list_contains and list_index also use
// handed_over. Passing object(1) there would cost the test a reference it still counts on.
const Invoker kListFunctions[] = {
    [](Call& c) { c.code(lists().list_read_variant(c.object(0), c.int32(0), c.out<VariantRecord>())); },
    [](Call& c) { c.code(lists().list_set_item(c.object(0), c.int32(0), c.handed_over(1))); },
    [](Call& c) { c.code(lists().list_append(c.object(0), c.handed_over(1))); },
    [](Call& c) { c.code(lists().list_insert(c.object(0), c.int32(0), c.handed_over(1))); },
    [](Call& c) { c.code(lists().list_remove(c.object(0), c.handed_over(1))); },
    [](Call& c) { c.code(lists().list_contains(c.object(0), c.handed_over(1))); },
    [](Call& c) { c.code(lists().list_index(c.object(0), c.handed_over(1))); },
};

const Invoker kSequenceFunctions[] = {
    [](Call& c) {
        // Unlike list_read_variant, this entry also has an object out argument.
        c.code(sequences().sequence_get_variant(c.object(0), c.int32(0), c.out_object(), c.out<VariantRecord>()));
    },
    [](Call& c) { c.code(sequences().sequence_contains(c.object(0), c.handed_over(1))); },
    [](Call& c) { c.code(sequences().sequence_index(c.object(0), c.handed_over(1))); },
};

// stream_seek and stream_set_length take integers[0] at its full 64 bits, so values above
// 2147483647 arrive whole.
const Invoker kStreamFunctions[] = {
    [](Call& c) { c.code(streams().stream_write(c.object(0), c.data<const void>(), c.int32(0))); },
    [](Call& c) { c.code(streams().stream_write_byte(c.object(0), c.int32(0))); },
    [](Call& c) { c.code(streams().stream_readinto(c.object(0), c.data<void>(), c.int32(0))); },
    [](Call& c) { c.code(streams().stream_read_byte(c.object(0))); },
    [](Call& c) { c.code(streams().stream_seek(c.object(0), c.int64(0), c.int32(1))); },
    [](Call& c) { c.code(streams().stream_set_length(c.object(0), c.int64(0))); },
    [](Call& c) { c.code(streams().stream_flush(c.object(0))); },
    [](Call& c) { streams().stream_close(c.object(0)); },
    [](Call& c) { c.code(streams().stream_can_read(c.object(0))); },
    [](Call& c) { c.code(streams().stream_can_write(c.object(0))); },
    [](Call& c) { c.code(streams().stream_can_seek(c.object(0))); },
    [](Call& c) { c.code(streams().stream_position(c.object(0))); },
    [](Call& c) { c.code(streams().stream_length(c.object(0))); },
};

// The first two answer with a handle in code plus an out object, the last two with an object
// result.
const Invoker kTypeFunctions[] = {
    [](Call& c) { c.handle_result(types().get_drawing_type_extra_bind(c.int32(0), c.int32(1), c.out_object())); },
    [](Call& c) { c.handle_result(types().get_type_extra_tie(c.path(), c.int32(0), c.out_object())); },
    [](Call& c) { c.object_result(types().value_record_to_path_type(c.path(), c.data<const protocol::ValueRecord>())); },
    [](Call& c) { c.object_result(types().call_path_type(c.path(), c.handed_over(0))); },
};

// The generic table holds pointers to cells that hold the functions, hence the extra dereference,
// made at call time. Out is deduced from the cell's type, which also sets the type of the out
// value.
template <typename Out>
void read_list_item(Call& c, const protocol::ListElementReader<Out>* cell) {
    c.code((*cell)(c.object(0), c.int32(0), c.out<Out>()));
}

template <typename Out>
void read_sequence_item(Call& c, const protocol::SequenceElementReader<Out>* cell) {
    c.code((*cell)(c.object(0), c.int32(0), c.out_object(), c.out<Out>()));
}

// The list readers come first, then the sequence readers, both in the order of TLX_ELEMENT_KINDS:
// with n kinds, entries k and n + k read the same kind. The Out macro parameter goes unused
// because the reader templates deduce it.
const Invoker kElementReaders[] = {
#define TLX_LIST_INVOKER(kind, Out) [](Call& c) { read_list_item(c, element_readers().list_##kind); },
    TLX_ELEMENT_KINDS(TLX_LIST_INVOKER)
#undef TLX_LIST_INVOKER
#define TLX_SEQUENCE_INVOKER(kind, Out) [](Call& c) { read_sequence_item(c, element_readers().sequence_##kind); },
        TLX_ELEMENT_KINDS(TLX_SEQUENCE_INVOKER)
#undef TLX_SEQUENCE_INVOKER
};

// The count is kept beside the pointer because check_entry needs the array length, which a bare
// pointer loses.
struct InvokerTable {
    const Invoker* entries;
    size_t count;
};

template <typename Table, size_t Count>
constexpr InvokerTable invokers_of(const Invoker (&entries)[Count]) {
    // Treats a table as a plain run of pointers: 11 value readers need a table of 88 bytes on a
    // 64-bit platform. This catches a missing or extra adapter but not two swapped ones, which
    // would build and call the wrong entry.
    static_assert(sizeof(Table) == Count * sizeof(void*), "one invoker per table entry");
    return {entries, Count};
}

// The nine sub-tables of the static table in their order, then the generic table.
const InvokerTable kTables[] = {
    invokers_of<protocol::ValueReaderTable>(kValueReaders),
    invokers_of<protocol::ValueBuilderTable>(kValueBuilders),
    invokers_of<protocol::BufferApiTable>(kBufferFunctions),
    invokers_of<protocol::IteratorApiTable>(kIteratorFunctions),
    invokers_of<protocol::CollectionApiTable>(kCollectionFunctions),
    invokers_of<protocol::ListApiTable>(kListFunctions),
    invokers_of<protocol::SequenceApiTable>(kSequenceFunctions),
    invokers_of<protocol::StreamApiTable>(kStreamFunctions),
    invokers_of<protocol::TypeApiTable>(kTypeFunctions),
    invokers_of<protocol::PyGenericCallbackTable>(kElementReaders),
};
// Must stay the index of the PyGenericCallbackTable row in kTables, since that table needs a
// different lookup.
constexpr int kGenericTable = 9;

// Must run inside guarded, which turns the exception into the caller's failure value.
void check_entry(int table, int entry) {
    // The order matters: the table index is proved valid before it selects a count, and a negative
    // entry is refused before the cast to size_t. Table 3 has one entry, so (3, 0) passes and (3,
    // 1) throws.
    const bool known = table >= 0 && table < static_cast<int>(std::size(kTables)) && entry >= 0 &&
                       static_cast<size_t>(entry) < kTables[table].count;
    if (!known) {
        throw ManagedException{"System.ArgumentOutOfRangeException",
                               "no entry " + std::to_string(entry) + " in table " + std::to_string(table)};
    }
}

}  // namespace

// Calls entry `entry` of table `table` (0 to 8: the static table's sub-tables in
// order, 9: the generic table). 0 when the entry ran, whatever it reported; -1 with
// the managed exception raised when there is no such entry.
TEST_EXPORT int tlx_engine_test_call_table(int table, int entry, const TableCallArguments* arguments,
                                           TableCallResult* result) {
    return guarded<int>(-1, [&] {
        // Comes before the pending error is raised, so a bad index reports its own exception
        // alone.
        check_entry(table, entry);
        // As when managed code calls an entry while an earlier Python error is pending.
        if (arguments->pending_error != nullptr) report_exception({"System.Exception", arguments->pending_error});
        // Destroyed when the lambda ends, which releases the path names after the entry has run.
        Call call(*arguments, *result);
        kTables[table].entries[entry](call);
        return 0;
    });
}

// The function an entry holds, found by position as managed code finds it: the
// sub-tables as plain arrays, the generic table through its cells.
TEST_EXPORT const void* tlx_engine_test_table_function(int table, int entry) {
    return guarded<const void*>(nullptr, [&]() -> const void* {
        check_entry(table, entry);
        if (table == kGenericTable) {
            // Reads the generic table as an array of cell pointers, then takes the function out of
            // the chosen cell.
            const auto* cells = reinterpret_cast<const void* const* const*>(&element_readers());
            return *cells[entry];
        }
        // Relies on the static table starting with its nine sub-table pointers in kTables order.
        // Table 1, entry 3 follows the second pointer and takes the fourth function there,
        // build_py_uint32 by the adapter order.
        const auto* sub_tables = reinterpret_cast<const void* const* const*>(&python_tables());
        return sub_tables[table][entry];
    });
}
