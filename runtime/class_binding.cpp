/*
 * Binds the methods of a managed class to native entry pointers through the host, and turns a
 * failed binding into a Python error. bind_class fills a ClassBinding from a ClassSpec and only
 * records a failure, as a flag and a text. copy_binding_error and build_init_state read that
 * record, and raise_init_error raises the text as a TypeError each time it is asked.
 */
#include "class_binding.h"

#include "errors.h"

namespace tlx {

int create_delegate(const CoreClrHost& host, const char* assembly_name, const char* type_name,
                    const char* member_name, void** entry) {
    return host.create_delegate_fn(assembly_name, type_name, member_name, entry);
}

std::string format_binding_error(const char* assembly_name, const char* type_name, const char* member_name,
                                 int code) {
    return std::string("While initializing the host for the '") + type_name + " (Assembly=" + assembly_name +
           ")' type, an error occurred - Method '" + member_name + "' not found (error=" + std::to_string(code) +
           ")";
}

void bind_class(ClassBinding& binding, const ClassSpec& spec, const char* assembly_name) {
    binding.error_text.clear();
    binding.failed = false;
    binding.assembly_name = assembly_name;
    // Every slot exists and is null before the first call, so after a stop at index 2 the slots
    // from 2 on are still null.
    binding.entries.assign(spec.member_count, nullptr);
    const CoreClrHost& host = get_core_clr_host();
    for (size_t i = 0; i < spec.member_count; ++i) {
        const int result =
            create_delegate(host, assembly_name, spec.managed_name, spec.member_names[i], &binding.entries[i]);
        if (result != 0) {
            binding.entries[i] = nullptr;
            binding.error_text = format_binding_error(assembly_name, spec.managed_name, spec.member_names[i], result);
            binding.failed = true;
            return;
        }
    }
}

bool raise_init_error(const TypeInitState& state) {
    if (!state.failed) return false;
    PyErr_SetString(PyExc_TypeError, state.error_text.c_str());
    // Only a failure taken over from a referenced type gets the second error; a failure of the
    // type's own binding is raised alone.
    if (state.referenced_failed)
        raise_chained_error(PyExc_TypeError, "one or more refereced type is not initialized");
    return true;
}

bool copy_init_error(const TypeInitState& state, std::string& error_text) {
    if (!state.failed) return false;
    error_text = state.error_text;
    return true;
}

bool copy_binding_error(const ClassBinding& binding, std::string& error_text) {
    if (!binding.failed) return false;
    error_text = binding.error_text;
    return true;
}

}  // namespace tlx
