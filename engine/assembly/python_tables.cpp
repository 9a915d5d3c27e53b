/*
 * Reads the table pointers from the shared callbacks() record at each call, so a caller sees the
 * latest registration, and turns a null pointer into a System.InvalidOperationException naming the
 * table in place of a null dereference.
 */
#include "python_tables.h"

namespace tlx::engine {
namespace {

template <typename Table>
const Table& registered(const Table* table, const char* name) {
    if (table == nullptr)
        throw ManagedException{"System.InvalidOperationException", std::string(name) + " not registered"};
    return *table;
}

}  // namespace

const protocol::PyObjApiCallbackTable& python_objects() {
    return registered(callbacks().obj_api, "The object table is");
}

const protocol::PyStaticCallbackTable& python_tables() {
    return registered(callbacks().static_tables, "The static callback table is");
}

const protocol::PyGenericCallbackTable& element_readers() {
    return registered(callbacks().generic_tables, "The generic callback table is");
}

}  // namespace tlx::engine
