// Table entries from functions written with the interpreter's types: the tables of
// the exchange protocol name a Python object as an opaque pointer, the functions
// behind them take PyObject*.
#pragma once

#include <Python.h>

#include <type_traits>

#include "../exception_boundary.h"
#include "../../protocol/protocol.h"

namespace tlx {

template <typename T>
struct Wire {
    using type = T;
    static T in(T value) { return value; }
};

template <>
struct Wire<void> {
    using type = void;
};

template <>
struct Wire<PyObject*> {
    using type = protocol::PyRef;
    static PyObject* in(protocol::PyRef value) { return static_cast<PyObject*>(value); }
};

template <>
struct Wire<PyObject**> {
    using type = protocol::PyRef*;
    static PyObject** in(protocol::PyRef* value) { return reinterpret_cast<PyObject**>(value); }
};

template <>
struct Wire<PyObject* const*> {
    using type = protocol::TypePath;
    static PyObject* const* in(protocol::TypePath value) { return reinterpret_cast<PyObject* const*>(value); }
};

template <auto Function, long long Failure>
struct ProtocolEntry;

// No C++ exception reaches the managed caller: it becomes the Python error, and the
// entry gives null, or its failure value.
template <typename Result, typename... Arguments, Result (*Function)(Arguments...), long long Failure>
struct ProtocolEntry<Function, Failure> {
    static typename Wire<Result>::type call(typename Wire<Arguments>::type... arguments) noexcept {
        if constexpr (std::is_void_v<Result>) {
            guard_void([&] { Function(Wire<Arguments>::in(arguments)...); });
        } else if constexpr (std::is_pointer_v<Result>) {
            return guard<Result>(nullptr, [&] { return Function(Wire<Arguments>::in(arguments)...); });
        } else {
            return guard(static_cast<Result>(Failure), [&] { return Function(Wire<Arguments>::in(arguments)...); });
        }
    }
};

// The function as a table entry; an integer result fails with -1 unless it names
// another failure value.
template <auto Function, long long Failure = -1>
constexpr auto table_entry = &ProtocolEntry<Function, Failure>::call;

}  // namespace tlx
