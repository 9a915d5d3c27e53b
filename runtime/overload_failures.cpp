#include "overload_failures.h"

#include "errors.h"

namespace tlx {

OverloadFailures::~OverloadFailures() {
    for (PyObject* value : values_) Py_XDECREF(value);
}

void OverloadFailures::take() {
    FetchedError error;
    FetchedError::fetch(error);
    values_.push_back(error.value);  // owned from here
    error.value = nullptr;
}

void OverloadFailures::raise() {
    PyObject* texts = PyList_New(static_cast<Py_ssize_t>(values_.size()));
    for (size_t i = 0; texts != nullptr && i < values_.size(); ++i) {
        PyObject* text = PyObject_Str(values_[i] != nullptr ? values_[i] : Py_None);
        if (text == nullptr) Py_CLEAR(texts);
        else PyList_SET_ITEM(texts, static_cast<Py_ssize_t>(i), text);
    }
    for (PyObject* value : values_) Py_XDECREF(value);
    values_.clear();
    if (texts == nullptr) return;
    // A list value is not unpacked: the list is the exception's only argument.
    PyErr_SetObject(PyExc_TypeError, texts);
    Py_DECREF(texts);
}

}  // namespace tlx
