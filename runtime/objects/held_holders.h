// The holders that handles were read from during one managed call. A holder owns its
// handle, and an object's `_tlxsc2p_handle` may make a new holder at each read (a
// property, __getattr__): the handle read from it stays valid only while the holder
// lives, so the holder is kept until the managed call that uses the handle returns.
#pragma once

#include <Python.h>

#include <vector>

#include "../exception_boundary.h"

namespace tlx {

// Opened around the conversion of a call's arguments and the call itself; the
// innermost one open on the thread keeps every holder read, and releases them when
// it closes. Outside any, a holder is released at once.
class HeldHolders {
public:
    HeldHolders() noexcept;
    HeldHolders(const HeldHolders&) = delete;
    HeldHolders& operator=(const HeldHolders&) = delete;
    ~HeldHolders();

private:
    friend void keep_holder(PyObject* holder);
    static constexpr int kInline = 2;
    PyObject* inline_[kInline];
    int count_ = 0;
    std::vector<PyObject*> more_;
    HeldHolders* outer_;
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
