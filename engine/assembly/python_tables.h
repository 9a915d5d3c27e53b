// The tables through which the engine does everything it does with Python values: the
// object table and the callback tables the module registered at start. Each accessor
// throws a managed exception when the module registered none.
#pragma once

#include "managed.h"

namespace tlx::engine {

const protocol::PyObjApiCallbackTable& python_objects();
const protocol::PyStaticCallbackTable& python_tables();
const protocol::PyGenericCallbackTable& element_readers();

}  // namespace tlx::engine
