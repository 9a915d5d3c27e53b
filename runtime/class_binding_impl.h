// Template definitions of class_binding.h.
#pragma once

#include "exchange.h"

namespace tlx {

template <const ClassSpec& Spec>
ClassBinding& class_binding() {
    // A function-local static: concurrent first callers wait for one binding, and a failed one is
    // kept, not retried.
    static ClassBinding binding = [] {
        ClassBinding fresh;
        bind_class(fresh, Spec, exchange_host_assembly(get_exchange_host()));
        return fresh;
    }();
    return binding;
}

}  // namespace tlx
