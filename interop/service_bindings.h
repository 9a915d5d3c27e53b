// The managed services of the untyped interop types: one binding record per service,
// bound by name on first use, and the readiness record of each interop type.
#pragma once

#include <string>

#include "../runtime/class_binding.h"

namespace tlx {

// The ten services of Tellurix.RezAdo.Interop, each bound on the first call.
ClassBinding& SiApiArray_binding();
ClassBinding& SiApiArrayList_binding();
ClassBinding& SiApiCollectionBase_binding();
ClassBinding& SiApiReadOnlyCollectionBase_binding();
ClassBinding& SiApiStream_binding();
ClassBinding& SiApiCntCollection_binding();
ClassBinding& SiApiCntList_binding();
ClassBinding& SiApiEnumerator_binding();
ClassBinding& SiApiEnumerable_binding();
ClassBinding& SiApiDisposable_binding();

// The binding of the interop service of this managed name (bound on the call), or null
// for a name that is not one of the ten.
ClassBinding* interop_service_binding(const char* managed_name);

namespace stream_entry {
enum : size_t {
    kCanRead, kCanSeek, kCanWrite, kLength, kPosition, kClose, kFlush, kRead, kSeek, kSetLength, kWrite,
    kIsAssignable, kTypeOf, kCastTo, kReInterpretObj, kCastAs
};
}  // namespace stream_entry

// Readiness records, computed on first access; the callers apply raise_init_error.
const TypeInitState& ArrayWrapper_init_state();
const TypeInitState& ArrListWrapper_init_state();
const TypeInitState& ColBaseWrapper_init_state();
const TypeInitState& RoColBaseWrapper_init_state();
const TypeInitState& StreamWrapper_init_state();

// True, with the TypeError raised, when the type's readiness failed.
bool StreamWrapper_raise_init_error();
bool IColWrapper_raise_init_error();
bool IListWrapper_raise_init_error();
bool IterWrapper_raise_init_error();
bool IterableWrapper_raise_init_error();
bool IDisposableWrapper_raise_init_error();

// True, with the message copied, when the record or binding failed; out untouched otherwise.
bool ArrayWrapper_copy_init_error(std::string& error_text);
bool SiApiDisposable_copy_binding_error(std::string& error_text);
bool SiApiEnumerable_copy_binding_error(std::string& error_text);

}  // namespace tlx
