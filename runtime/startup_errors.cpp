/*
 * Formats the start-up failures as ImportErrors, passing the numeric code and names to
 * raise_error. The functions return nothing, so the caller must still report failure itself.
 */
#include "startup_errors.h"

#include <string>

#include "errors.h"

namespace tlx {

// For example, code -1002 with names a and b ends the text with "(-1002) <a,b>".
void raise_module_init_error_pair(int code, const char* parent_name, const char* child_name) {
    raise_error(PyExc_ImportError, "Module initialization internal error (%i) <%s,%s>", code, parent_name,
                child_name);
}

void raise_module_init_error(int code, const char* module_name) {
    raise_error(PyExc_ImportError, "Module initialization internal error (%i) <%s>", code, module_name);
}

void raise_module_load_error(const char* module_name, int code) {
    raise_error(PyExc_ImportError, "One or more errors occurred while loading the module '%s' (%i)", module_name,
                code);
}

void raise_type_init_error_pair(int code, const char* owner_name, const char* item_name) {
    raise_error(PyExc_ImportError, "Type initialization internal error (%i) <%s,%s>", code, owner_name, item_name);
}

void raise_type_init_error(int code, const char* name) {
    raise_error(PyExc_ImportError, "Type initialization internal error (%i) <%s>", code, name);
}

}  // namespace tlx
