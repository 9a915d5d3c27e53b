// The holders that handles were read from during one managed call. A holder owns its
// handle, and an object's `_tlxsc2p_handle` may make a new holder at each read (a
// property, __getattr__): the handle read from it stays valid only while the holder
// lives, so the holder is kept until the managed call that uses the handle returns.
#pragma once

#include <Python.h>

#include <vector>

#include "../exception_boundary.h"

namespace tlx {

class HeldHolders;

namespace held_detail {
// The innermost open scope of the thread. Initial-exec: one read relative to the thread
// pointer, no call, on every call that opens a scope.
inline thread_local HeldHolders* innermost __attribute__((tls_model("initial-exec"))) = nullptr;
}  // namespace held_detail

// Opened around the conversion of a call's arguments and the call itself; the
// innermost one open on the thread keeps every holder read, and releases them when
// it closes. Outside any, a holder is released at once.
class HeldHolders {
public:
    HeldHolders() noexcept : outer_(held_detail::innermost) { held_detail::innermost = this; }
    HeldHolders(const HeldHolders&) = delete;
    HeldHolders& operator=(const HeldHolders&) = delete;
    ~HeldHolders() {
        held_detail::innermost = outer_;
        if (count_ != 0) release();
    }

private:
    friend void keep_holder(PyObject* holder);
    void release();

    static constexpr int kInline = 4;
    HeldHolders* outer_;
    int count_ = 0;
    PyObject* inline_[kInline];
    std::vector<PyObject*>* more_ = nullptr;  // made for the holders past kInline
};

// Takes over a reference to the holder: kept by the innermost open HeldHolders, or
// released now when none is open.
void keep_holder(PyObject* holder);

template <auto Function, typename = decltype(Function)>
struct Holding;

template <auto Function, typename R, typename... A>
struct Holding<Function, R (*)(A...)> {
    static R call(A... arguments) noexcept {
        HeldHolders held;
        return Guarded<Function>::call(arguments...);
    }
};

// The guarded function with the holders its managed calls use kept until it returns:
// for the slots and methods that read a handle and call with it.
template <auto Function>
constexpr auto holding = &Holding<Function>::call;

}  // namespace tlx
