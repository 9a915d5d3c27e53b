// Error reporting shared by the whole module.
#pragma once

#include <Python.h>

namespace tlx {

// Raises a new exception on top of the pending one, which becomes both its cause
// and its context and keeps its own traceback. Without a pending exception the new
// one is raised alone.
void raise_chained_error(PyObject* type, const char* format, ...);

// Raises through raise_chained_error when an exception is pending, plainly otherwise.
void raise_error(PyObject* type, const char* format, ...);

// A pending exception taken out of the interpreter, normalised; owns its references.
struct FetchedError {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;

    FetchedError() = default;
    FetchedError(const FetchedError&) = delete;
    FetchedError& operator=(const FetchedError&) = delete;
    ~FetchedError() { clear(); }

    static void fetch(FetchedError& into);  // takes the pending one, if any
    bool empty() const { return type == nullptr; }
    void restore();  // makes it pending again and gives up the references
    void clear();
};

// True, with a TypeError pending, when count lies outside [minimum, maximum].
bool check_arg_count(Py_ssize_t count, const char* name, Py_ssize_t minimum, Py_ssize_t maximum);

// Reads the first positional argument as an index; None leaves index unchanged.
bool parse_optional_index_arg(PyObject* arguments, Py_ssize_t* index);

// The plain-text description of an exception: "Name: value\ntraceback". Returns 1
// with a new str in text, 0 with an error pending.
int format_exception_text(PyObject* type, PyObject* value, PyObject* traceback, PyObject** text);

// Reports the pending error as unraisable, naming "FormatCallbackException".
void write_unraisable_format_error();

// Runs body with an error that was pending on entry set aside and restored after it:
// a failure of the body's own is reported as unraisable. Without a pending error the
// body runs as it is.
template <typename Body>
PyObject* keeping_pending_error(Body&& body) {
    if (PyErr_Occurred() == nullptr) return body();
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject* result = body();
    if (PyErr_Occurred() != nullptr) write_unraisable_format_error();
    PyErr_Restore(type, value, traceback);
    return result;
}

}  // namespace tlx
