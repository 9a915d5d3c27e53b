// The two managed services every part of the module reaches: the exchange service
// (callback registration, handle release) and the object service (text, hash,
// equality, type, dispose).
#pragma once

#include <string>

#include "../protocol/protocol.h"

namespace tlx {

struct ExchangeHostApi {
    protocol::GetTypeNameEntry get_type_name = nullptr;
    protocol::SetCallbackEntry set_exception_callback = nullptr;
    protocol::SetCallbackEntry set_catch_and_clear_error_callback = nullptr;
    protocol::SetCallbackEntry set_u16_str_builder_callback = nullptr;
    protocol::SetCallbackEntry set_py_str_builder_callback = nullptr;
    protocol::SetCallbackEntry set_py_unraisable_str_builder_callback = nullptr;
    protocol::SetCallbackEntry set_py_bytes_builder_callback = nullptr;
    protocol::SetTableEntry set_py_obj_api_callbacks = nullptr;
    protocol::SetTableEntry set_py_static_callbacks = nullptr;
    protocol::SetTableEntry set_py_generic_callbacks = nullptr;
    protocol::SetTableEntry set_py_to_cs_callout_table = nullptr;
    protocol::FreeInstanceEntry free_instance = nullptr;
    protocol::FreeInstanceEntry free_value_instance = nullptr;
    protocol::InitServicesEntry init_services = nullptr;
    protocol::BoxStcTargetEntry box_stc_target = nullptr;
    const char* assembly_name = nullptr;
    std::string error_text;
};

struct ObjectHostApi {
    protocol::ToStringEntry to_string_of_obj = nullptr;
    protocol::ToStringEntry to_string_of_stc = nullptr;
    protocol::GetHashEntry get_hash_of_obj = nullptr;
    protocol::GetHashEntry get_hash_of_stc = nullptr;
    protocol::IsEqualsEntry is_equals_of_obj = nullptr;
    protocol::IsEqualsEntry is_equals_of_stc = nullptr;
    protocol::IsTypeOfEntry is_type_of = nullptr;
    protocol::GetTypeNameEntry get_type_name = nullptr;
    protocol::GetObjTypeEntry get_obj_type = nullptr;
    protocol::GetObjTypeEntry get_stc_type = nullptr;
    protocol::DisposeEntry dispose = nullptr;
    const char* assembly_name = nullptr;
    bool failed = false;
    std::string error_text;
};

// Starts the host, binds both services and registers every callback. Returns 0, or
// -1 with a TypeError pending. The assembly name must outlive the process's use of it.
int init_host_bridge(const char* assembly_name, bool debug, const char* package_word);

ExchangeHostApi& get_exchange_host();
bool bind_exchange_host(ExchangeHostApi& api, const char* assembly_name);
inline const char* exchange_host_assembly(const ExchangeHostApi& api) { return api.assembly_name; }

ObjectHostApi& get_object_host();
void bind_object_host(ObjectHostApi& api);

// Forwarders of the entries the module calls.
void free_instance(protocol::ManagedHandle handle);
void free_value_instance(protocol::ManagedHandle handle);
int32_t object_to_string(protocol::ManagedHandle handle, protocol::PyRef* text);
int32_t value_to_string(protocol::ManagedHandle handle, protocol::PyRef* text);
int32_t object_hash(protocol::ManagedHandle handle);
int32_t value_hash(protocol::ManagedHandle handle);
bool object_equals(protocol::ManagedHandle handle, const protocol::ValueRecord& other);
bool value_equals(protocol::ManagedHandle handle, const protocol::ValueRecord& other);
int32_t object_type(protocol::ManagedHandle handle, protocol::ManagedHandle* type);
int32_t value_type(protocol::ManagedHandle handle, protocol::ManagedHandle* type);
void dispose_object(protocol::ManagedHandle handle);

}  // namespace tlx
