// The edge between the interpreter and the module's C++: no C++ exception crosses
// it. Every slot, getset, method object and callback entry that can reach code which
// throws (strings, containers, once-flags) runs inside a guard that turns the
// exception into the Python error of the slot's failure.
#pragma once

#include <Python.h>

#include <type_traits>

namespace tlx {

// Raises MemoryError for std::bad_alloc and a RuntimeError naming any other C++
// exception. Only inside a catch block.
[[gnu::cold]] void raise_cxx_exception() noexcept;

// The failure a slot reports with its error: null, -1, or nothing.
template <typename R>
constexpr R slot_failure() {
    if constexpr (std::is_pointer_v<R>) {
        return nullptr;
    } else {
        return static_cast<R>(-1);
    }
}

// Runs the body; a C++ exception becomes the Python error and the failure value.
template <typename R, typename Body>
R guard(R failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        raise_cxx_exception();
        return failure;
    }
}

template <typename Body>
void guard_void(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        raise_cxx_exception();
    }
}

template <auto Function, typename = decltype(Function)>
struct Guarded;

template <auto Function, typename R, typename... A>
struct Guarded<Function, R (*)(A...)> {
    static R call(A... arguments) noexcept {
        if constexpr (std::is_void_v<R>) {
            guard_void([&] { Function(arguments...); });
        } else {
            return guard(slot_failure<R>(), [&] { return Function(arguments...); });
        }
    }
};

// The function with the same signature, guarded: failing with null or -1.
template <auto Function>
constexpr auto guarded = &Guarded<Function>::call;

}  // namespace tlx
