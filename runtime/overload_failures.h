// The parse failures of an overload dispatch: one held exception value per attempt
// that did not parse, raised together as a TypeError whose single argument is the
// list of their texts when no attempt parses.
#pragma once

#include <Python.h>

#include <vector>

namespace tlx {

class OverloadFailures {
public:
    OverloadFailures() = default;
    OverloadFailures(const OverloadFailures&) = delete;
    OverloadFailures& operator=(const OverloadFailures&) = delete;
    ~OverloadFailures();

    // Takes the pending exception of the attempt that did not parse: its value is
    // held (normalised, so that its text is the same on every interpreter), its type
    // and traceback released.
    void take();

    // TypeError([str(value) for each held value]); the held values are released.
    // When the list or a text cannot be made, that error is raised instead.
    void raise();

private:
    std::vector<PyObject*> values_;
};

}  // namespace tlx
