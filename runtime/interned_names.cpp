#include "interned_names.h"

#include "callbacks/callout_names.h"

namespace tlx::names {

// The slots hold one reference each for the life of the process; a later start
// interns the same objects again and replaces the slots' references.
#define TLX_DEFINE_NAME(slot, text) PyObject* slot = nullptr;
TLX_RUNTIME_NAMES(TLX_DEFINE_NAME)
TLX_BINDING_NAMES(TLX_DEFINE_NAME)
#undef TLX_DEFINE_NAME
PyObject* callout_names[generated::kCalloutNameStorage] = {};

namespace {

bool intern_into(PyObject*& slot, const char* text) {
    PyObject* name = PyUnicode_InternFromString(text);
    if (name == nullptr) return false;
    Py_XSETREF(slot, name);
    return true;
}

}  // namespace

#define TLX_INTERN_NAME(slot, text) \
    if (!intern_into(slot, text)) return false;

bool intern_runtime_strings() {
    TLX_RUNTIME_NAMES(TLX_INTERN_NAME)
    return true;
}

bool intern_binding_names() {
    TLX_BINDING_NAMES(TLX_INTERN_NAME)
    for (int i = 0; i < generated::kCalloutNameCount; ++i) {
        if (!intern_into(callout_names[i], generated::kCalloutNames[i])) return false;
    }
    drawing_type_paths();
    return true;
}

const TypePath* drawing_type_paths() {
    // Filled once per process from the first run's names; interned names are the
    // same objects on every later run.
    static PyObject* const rectangle[] = {pkg_pycanvas, canvas_Rectangle, nullptr};
    static PyObject* const rectangle_f[] = {pkg_pycanvas, canvas_RectangleF, nullptr};
    static PyObject* const point_f[] = {pkg_pycanvas, canvas_PointF, nullptr};
    static PyObject* const color[] = {pkg_pycanvas, canvas_Color, nullptr};
    static const TypePath table[] = {rectangle, rectangle_f, point_f, color};
    return table;
}

}  // namespace tlx::names
