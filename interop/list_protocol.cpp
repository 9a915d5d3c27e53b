/*
 * Resolves Python slices against a count and supplies the result lists and method tables of the
 * Protocol template. A resolved slice covers the indices start + k * step for k below length.
 */
#include "list_protocol.h"

namespace tlx::lists {

#if PY_VERSION_HEX >= 0x03070000

// For [::-1] over 5 items this gives start 4, stop -1, step -1 and length 5.
bool resolve_slice(PyObject* key, Py_ssize_t count, Slice* slice) {
    if (PySlice_Unpack(key, &slice->start, &slice->stop, &slice->step) < 0) return false;
    slice->length = PySlice_AdjustIndices(count, &slice->start, &slice->stop, slice->step);
    return true;
}

#else

namespace {

// The interpreter's reading of a slice bound: None leaves it, an index is clipped to
// the signed size range.
bool slice_bound(PyObject* value, Py_ssize_t* out) {
    // The caller must have put the default in out beforehand.
    if (value == Py_None) return true;
    if (!PyIndex_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "slice indices must be integers or None or have an __index__ method");
        return false;
    }
    // Without an exception type, huge values are clipped instead of raising. Since -1 is also a
    // valid bound, the error state decides.
    const Py_ssize_t bound = PyNumber_AsSsize_t(value, nullptr);
    if (bound == -1 && PyErr_Occurred() != nullptr) return false;
    *out = bound;
    return true;
}

}  // namespace

// The builds before 3.7 resolve slices with their own copy of the interpreter's steps.
bool resolve_slice(PyObject* key, Py_ssize_t count, Slice* slice) {
    auto* s = reinterpret_cast<PySliceObject*>(key);
    Py_ssize_t step = 1;
    if (s->step != Py_None) {
        if (!slice_bound(s->step, &step)) return false;
        if (step == 0) {
            PyErr_SetString(PyExc_ValueError, "slice step cannot be zero");
            return false;
        }
        // Keeps -step below from overflowing.
        if (step < -PY_SSIZE_T_MAX) step = -PY_SSIZE_T_MAX;
    }
    Py_ssize_t start = step < 0 ? PY_SSIZE_T_MAX : 0;
    Py_ssize_t stop = step < 0 ? PY_SSIZE_T_MIN : PY_SSIZE_T_MAX;
    if (!slice_bound(s->start, &start) || !slice_bound(s->stop, &stop)) return false;
    if (start < 0) {
        start += count;
        // With a negative step, -1 means just before the first item, so index 0 can still be
        // reached.
        if (start < 0) start = step < 0 ? -1 : 0;
    } else if (start >= count) {
        start = step < 0 ? count - 1 : count;
    }
    if (stop < 0) {
        stop += count;
        if (stop < 0) stop = step < 0 ? -1 : 0;
    } else if (stop >= count) {
        stop = step < 0 ? count - 1 : count;
    }
    Py_ssize_t length = 0;
    if (step < 0) {
        // [8:1:-3] over 10 items gives (8 - 1 - 1) / 3 + 1 = 3: indices 8, 5 and 2.
        if (stop < start) length = (start - stop - 1) / (-step) + 1;
    } else if (start < stop) {
        length = (stop - start - 1) / step + 1;
    }
    *slice = Slice{start, stop, step, length};
    return true;
}

#endif

// The list already has length size, with null slots to fill before Python code reads them.
PyObject* new_result_list(Py_ssize_t size) { return PyList_New(size); }

PyMethodDef* method_table(const PyMethodDef* const* methods, size_t count, const PyMethodDef* extra) {
    size_t extras = 0;
    while (extra != nullptr && extra[extras].ml_name != nullptr) ++extras;
    // Zeroed, so the spare last entry ends the table.
    auto* table = new PyMethodDef[count + extras + 1]();  // lives as long as the type objects
    // Protocol::method returns null for an unknown name, and such a pointer must not get here.
    for (size_t i = 0; i < count; ++i) table[i] = *methods[i];
    for (size_t i = 0; i < extras; ++i) table[count + i] = extra[i];
    return table;
}

}  // namespace tlx::lists
