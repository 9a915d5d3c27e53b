/*
 * Turns the C++ exception being handled into a pending Python error by rethrowing it and sorting
 * it by type. The name in the message comes from the C++ ABI runtime, demangled into a malloc
 * buffer that the caller must free.
 */
#include "exception_boundary.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <typeinfo>

namespace tlx {
namespace {

// "std::length_error" for the exception being handled, or null.
char* current_exception_name() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) return nullptr;
    int status = 0;
    return abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
}

}  // namespace

void raise_cxx_exception() noexcept {
    char* name = nullptr;
    try {
        // Rethrowing while no exception is being handled would end the process through
        // std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& exception) {
        name = current_exception_name();
        PyErr_Format(PyExc_RuntimeError, "C++ exception %s: %s", name != nullptr ? name : "std::exception",
                     exception.what());
    } catch (...) {
        name = current_exception_name();
        PyErr_Format(PyExc_RuntimeError, "C++ exception %s", name != nullptr ? name : "of unknown type");
    }
    std::free(name);
}

}  // namespace tlx
