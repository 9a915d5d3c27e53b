/*
 * Starts the host through get_core_clr_host and turns a std::exception from it into a pending
 * Python TypeError and a -1 return.
 */
#include "host_bridge.h"

#include <Python.h>

#include <exception>

#include "host.h"

namespace tlx {

int init_host_bridge(const char* /*assembly_name*/, bool debug, const char* package_word) {
    try {
        get_core_clr_host(package_word, debug);
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_TypeError, error.what());
        return -1;
    }
    return 0;
}

}  // namespace tlx
