/*
 * Connects the module to two managed services and forwards object operations to them. Binding
 * looks up each managed method by name and stores it as a typed function pointer in a process-wide
 * table, one for the exchange host and one for the object host. init_host_bridge sets the order:
 * start the host, bind the exchange table, hand the native callbacks to the managed side, then
 * bind the object table. The forwarding functions at the end call through those tables without
 * checking them, so they may run only after init_host_bridge has returned 0.
 */
#include "exchange.h"

#include <Python.h>

#include <exception>

#include "callbacks/callbacks.h"
#include "class_binding.h"
#include "errors.h"
#include "../host/host.h"

namespace tlx {
namespace {

const char* const kExchangeHostType = "Tellurix.RezAdo.Interop.ExchangeHost";
const char* const kObjectHostType = "Tellurix.RezAdo.Interop.ObjectHost";

// Binds the methods of one managed service in the order asked, stopping at the
// first that fails.
class ServiceBinder {
public:
    // Keeps the pointers and the host reference without copying, so the names must outlive the
    // binder.
    ServiceBinder(const char* assembly_name, const char* type_name)
        : host_(get_core_clr_host()), assembly_name_(assembly_name), type_name_(type_name) {}

    template <typename Fn>
    void operator()(const char* method, Fn& entry) {
        // After one failure later calls do nothing, so failed_method_ and result_ still describe
        // the first failure and the remaining entries keep the values they had.
        if (failed_method_ != nullptr) return;
        void* bound = nullptr;
        result_ = create_delegate(host_, assembly_name_, type_name_, method, &bound);
        if (result_ == 0) {
            // The function type is deduced from the table field, and nothing here checks it
            // against the managed method: the field's declared signature has to match, or calls
            // through it go wrong.
            entry = reinterpret_cast<Fn>(bound);
        } else {
            failed_method_ = method;
        }
    }

    bool failed() const { return failed_method_ != nullptr; }
    // Meaningful only once failed() is true, since until then there is no method name to report.
    std::string error_text() const {
        return format_binding_error(assembly_name_, type_name_, failed_method_, result_);
    }

private:
    const CoreClrHost& host_;
    const char* assembly_name_;
    const char* type_name_;
    const char* failed_method_ = nullptr;
    int result_ = 0;
};

// Passes the callback as an untyped pointer, so the compiler cannot notice a signature that
// differs from what the managed side calls. Changing a callback's parameters means changing both
// sides together.
template <typename Fn>
void set_callback(protocol::SetCallbackEntry entry, Fn callback) {
    entry(reinterpret_cast<void*>(callback));
}

}  // namespace

// Constructed at first use but not bound there: the entries are filled by bind_exchange_host,
// which must run before anything calls through them.
ExchangeHostApi& get_exchange_host() {
    static ExchangeHostApi api;
    return api;
}

bool bind_exchange_host(ExchangeHostApi& api, const char* assembly_name) {
    api.assembly_name = assembly_name;
    ServiceBinder bind(assembly_name, kExchangeHostType);
    // The binding order is not the field order: the unraisable str builder comes first.
    bind("GetTypeName", api.get_type_name);
    bind("SetExceptionCallback", api.set_exception_callback);
    bind("SetCatchAndClearErrorCallback", api.set_catch_and_clear_error_callback);
    bind("SetU16StrBuilderCallback", api.set_u16_str_builder_callback);
    bind("SetPyUnraisableStrBuilderCallback", api.set_py_unraisable_str_builder_callback);
    bind("SetPyStrBuilderCallback", api.set_py_str_builder_callback);
    bind("SetPyBytesBuilderCallback", api.set_py_bytes_builder_callback);
    bind("SetPyObjApiCallbacks", api.set_py_obj_api_callbacks);
    bind("SetPyStaticCallbacks", api.set_py_static_callbacks);
    bind("SetPyGenericCallbacks", api.set_py_generic_callbacks);
    bind("SetPyToCsReglTpFx", api.set_py_to_cs_callout_table);
    bind("FreeInstance", api.free_instance);
    // The same managed method as the line above, bound into a second entry, so objects and values
    // are both released through FreeInstance.
    bind("FreeInstance", api.free_value_instance);
    bind("InitServices", api.init_services);
    bind("BoxStcTarget", api.box_stc_target);
    if (bind.failed()) api.error_text = bind.error_text();
    return !bind.failed();
}

ObjectHostApi& get_object_host() {
    // The initialiser runs once, at the first call, and its outcome is kept, failure included. A
    // first call made before the exchange host is bound would therefore fix the table too early,
    // as the assembly name is taken from there.
    static ObjectHostApi api = [] {
        ObjectHostApi fresh;
        bind_object_host(fresh);
        return fresh;
    }();
    return api;
}

void bind_object_host(ObjectHostApi& api) {
    api.error_text.clear();
    api.assembly_name = exchange_host_assembly(get_exchange_host());
    ServiceBinder bind(api.assembly_name, kObjectHostType);
    bind("ToStringOfObj", api.to_string_of_obj);
    bind("ToStringOfStc", api.to_string_of_stc);
    bind("GetHashOfObj", api.get_hash_of_obj);
    bind("GetHashOfStc", api.get_hash_of_stc);
    bind("IsEqualsOfObj", api.is_equals_of_obj);
    bind("IsEqualsOfStc", api.is_equals_of_stc);
    bind("IsTypeOf", api.is_type_of);
    bind("GetTypeName", api.get_type_name);
    bind("GetObjType", api.get_obj_type);
    bind("GetStcType", api.get_stc_type);
    bind("Dispose", api.dispose);
    if (bind.failed()) {
        // There is no return value to carry the failure, so it stays in the table for
        // init_host_bridge to read and raise.
        api.error_text = bind.error_text();
        api.failed = true;
    }
}

int init_host_bridge(const char* assembly_name, bool debug, const char* package_word) {
    try {
        // Comes before any binding because each ServiceBinder fetches the host without arguments.
        // A C++ exception from the start becomes a TypeError here instead of leaving the function.
        get_core_clr_host(package_word, debug);
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_TypeError, error.what());
        return -1;
    }

    ExchangeHostApi& exchange = get_exchange_host();
    if (!bind_exchange_host(exchange, assembly_name)) {
        PyErr_SetString(PyExc_TypeError, exchange.error_text.c_str());
        return -1;
    }

    // The managed side reports a failure of its own as a pending error: stop there.
    bool registered = true;
    // Once a step leaves an error pending, it is chained under a TypeError naming that step, and
    // the later steps are skipped. If "SetPyObjApiCallbacks" fails, for instance, neither the
    // static callbacks nor InitServices are reached.
    auto step = [&registered](const char* method, auto&& call) {
        if (!registered) return;
        call();
        if (PyErr_Occurred() != nullptr) {
            raise_chained_error(PyExc_TypeError, "The managed exchange service failed in '%s'", method);
            registered = false;
        }
    };
    // Registered ahead of the other callbacks, so that it is already in place while the following
    // steps run.
    step("SetExceptionCallback", [&] { set_callback(exchange.set_exception_callback, &on_managed_exception); });
    step("SetCatchAndClearErrorCallback",
         [&] { set_callback(exchange.set_catch_and_clear_error_callback, &catch_and_clear_error); });
    step("SetU16StrBuilderCallback", [&] { set_callback(exchange.set_u16_str_builder_callback, &build_u16_string); });
    step("SetPyStrBuilderCallback", [&] { set_callback(exchange.set_py_str_builder_callback, &build_py_str); });
    step("SetPyUnraisableStrBuilderCallback",
         [&] { set_callback(exchange.set_py_unraisable_str_builder_callback, &build_py_str_unraisable); });
    step("SetPyObjApiCallbacks", [&] { exchange.set_py_obj_api_callbacks(&py_obj_api_callback_table()); });
    step("SetPyStaticCallbacks", [&] { exchange.set_py_static_callbacks(py_static_callback_table()); });
    step("SetPyGenericCallbacks", [&] { exchange.set_py_generic_callbacks(py_generic_callback_table()); });
    step("SetPyToCsReglTpFx", [&] { exchange.set_py_to_cs_callout_table(py_to_cs_callout_table()); });
    step("SetPyBytesBuilderCallback", [&] { set_callback(exchange.set_py_bytes_builder_callback, &build_py_bytes); });
    // Runs last, when all the callbacks and tables above have been handed over.
    step("InitServices", [&] { exchange.init_services(); });
    if (!registered) return -1;

    // This call triggers the binding of the object host, so a missing method shows up during
    // initialisation rather than at the first use of an object.
    ObjectHostApi& object = get_object_host();
    if (object.failed) {
        PyErr_SetString(PyExc_TypeError, object.error_text.c_str());
        return -1;
    }
    return 0;
}

// From here on the functions only forward: status codes come back unchanged, and results go
// through the caller's pointer.
void free_instance(protocol::ManagedHandle handle) { get_exchange_host().free_instance(handle); }
void free_value_instance(protocol::ManagedHandle handle) { get_exchange_host().free_value_instance(handle); }
int32_t object_to_string(protocol::ManagedHandle handle, protocol::PyRef* text) {
    return get_object_host().to_string_of_obj(handle, text);
}
int32_t value_to_string(protocol::ManagedHandle handle, protocol::PyRef* text) {
    return get_object_host().to_string_of_stc(handle, text);
}
int32_t object_hash(protocol::ManagedHandle handle) { return get_object_host().get_hash_of_obj(handle); }
int32_t value_hash(protocol::ManagedHandle handle) { return get_object_host().get_hash_of_stc(handle); }
bool object_equals(protocol::ManagedHandle handle, const protocol::ValueRecord& other) {
    // The managed side answers with an integer, and anything but zero counts as equal.
    return get_object_host().is_equals_of_obj(handle, &other) != 0;
}
bool value_equals(protocol::ManagedHandle handle, const protocol::ValueRecord& other) {
    return get_object_host().is_equals_of_stc(handle, &other) != 0;
}
int32_t object_type(protocol::ManagedHandle handle, protocol::ManagedHandle* type) {
    return get_object_host().get_obj_type(handle, type);
}
int32_t value_type(protocol::ManagedHandle handle, protocol::ManagedHandle* type) {
    return get_object_host().get_stc_type(handle, type);
}
void dispose_object(protocol::ManagedHandle handle) { get_object_host().dispose(handle); }

}  // namespace tlx
