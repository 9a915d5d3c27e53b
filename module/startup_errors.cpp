#include "startup_errors.h"

#include "../runtime/errors.h"

namespace tlx {

void raise_module_load_error(const char* module_name, int code) {
    raise_error(PyExc_ImportError, "One or more errors occurred while loading the module '%s' (%i)", module_name,
                code);
}

}  // namespace tlx
