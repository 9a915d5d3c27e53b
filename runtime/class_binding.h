// Managed class bindings: the per-class record of entry points, bound by (class key,
// member name) on first use, and the per-type initialisation state computed from it.
#pragma once

#include <Python.h>

#include <cstddef>
#include <string>
#include <vector>

#include "../host/host.h"

namespace tlx {

// What a class binder needs to know of its managed class.
struct ClassSpec {
    const char* managed_name;  // the class key, or the plain name of a service
    const char* const* member_names;
    size_t member_count;
};

struct ClassBinding {
    const char* assembly_name = nullptr;
    bool failed = false;
    std::string error_text;
    std::vector<void*> entries;  // one per member, in the binding list's order; null until bound

    template <typename Fn>
    Fn entry(size_t index) const {
        return reinterpret_cast<Fn>(entries[index]);
    }
};

int create_delegate(const CoreClrHost& host, const char* assembly_name, const char* type_name,
                    const char* member_name, void** entry);

std::string format_binding_error(const char* assembly_name, const char* type_name, const char* member_name,
                                 int code);

// Binds the members in order and stops at the first that fails.
void bind_class(ClassBinding& binding, const ClassSpec& spec, const char* assembly_name);

// The binding of one class, bound on first use and kept for the process's life.
template <const ClassSpec& Spec>
ClassBinding& class_binding();

struct TypeInitState {
    bool failed = false;
    bool referenced_failed = false;
    std::string error_text;
};

// Reports whether something a type refers to failed, copying its error text.
using InitErrorSource = bool (*)(std::string& error_text);

// Computes a type's state from its own binding (null for types without one) and the
// types and services it refers to, asked in order: referenced_failed(i, text) tells
// whether the i-th failed, copying its error text.
template <typename ReferencedFailed>
TypeInitState build_init_state(const ClassBinding* own_binding, size_t reference_count,
                               ReferencedFailed&& referenced_failed) {
    TypeInitState state;
    if (own_binding != nullptr && own_binding->failed) {
        state.failed = true;
        state.error_text = own_binding->error_text;
        return state;
    }
    for (size_t i = 0; i < reference_count; ++i) {
        if (referenced_failed(i, state.error_text)) {
            state.failed = true;
            state.referenced_failed = true;
            break;
        }
    }
    return state;
}

inline TypeInitState build_init_state(const ClassBinding* own_binding, const InitErrorSource* references,
                                      size_t reference_count) {
    return build_init_state(own_binding, reference_count,
                            [references](size_t i, std::string& text) { return references[i](text); });
}

// True, with the TypeError raised, when the state is failed.
bool raise_init_error(const TypeInitState& state);

bool copy_init_error(const TypeInitState& state, std::string& error_text);
bool copy_binding_error(const ClassBinding& binding, std::string& error_text);

}  // namespace tlx

#include "class_binding_impl.h"
