// Table entries from functions written with the interpreter's types: the tables of
// the exchange protocol name a Python object as an opaque pointer, the functions
// behind them take PyObject*.
#pragma once

#include <Python.h>

#include "protocol.h"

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

template <auto Function>
struct ProtocolEntry;

template <typename Result, typename... Arguments, Result (*Function)(Arguments...)>
struct ProtocolEntry<Function> {
    static typename Wire<Result>::type call(typename Wire<Arguments>::type... arguments) {
        return Function(Wire<Arguments>::in(arguments)...);
    }
};

// The function as a table entry.
template <auto Function>
constexpr auto table_entry = &ProtocolEntry<Function>::call;

}  // namespace tlx
