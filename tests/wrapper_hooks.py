"""Shared by the wrapper and interface tests: the module's wrapper hooks and the
engine's object-model controls, on the module imported once into this process."""
import ctypes
import gc
import sys

import support
from test_runtime_services import BridgeCase, bridge, _set

P = ctypes.c_void_p
O = ctypes.py_object
S = ctypes.c_char_p
I32 = ctypes.c_int32


class Hooks(object):
    """The hooks and controls, typed once."""

    def __init__(self):
        self.b = bridge()
        m, e = self.b.module, self.b.engine
        _set(m.tlx_psd_test_wrap_handle, O, P, O)
        _set(m.tlx_psd_test_wrap_interface_handle, O, P, O)
        _set(m.tlx_psd_test_value_record_to_wrapper, O, I32, P, O)
        _set(m.tlx_psd_test_value_record_to_interface, O, I32, P, O)
        _set(m.tlx_psd_test_release_value_record, None, I32, P)
        _set(m.tlx_psd_test_handle_of_object, O, O, S)
        _set(m.tlx_psd_test_handles_held, O, O, O)
        _set(m.tlx_psd_test_wrap_sibling, O, S, P)
        _set(m.tlx_psd_test_reflection_from_python, O, S, O)
        _set(m.tlx_psd_test_repr_with_pending_error, O, O)
        _set(m.tlx_psd_test_interface_super, O, O, O)
        _set(m.tlx_psd_test_release_with_pending_error, O, O)
        _set(m.tlx_psd_test_require_type_object, O, O)
        _set(m.tlx_psd_test_failing_wrapper_type, O, ctypes.c_int)
        _set(m.tlx_psd_test_new_module_version, O, I32, I32, I32, I32)
        _set(e.tlx_engine_test_new_value, P, S, ctypes.POINTER(ctypes.c_int64), ctypes.c_int)
        _set(e.tlx_engine_test_answer_null_text, ctypes.c_int, P)
        _set(e.tlx_engine_test_answer_hash, ctypes.c_int, P, I32)
        _set(e.tlx_engine_test_answer_no_type, ctypes.c_int, P)
        _set(e.tlx_engine_test_object_call_count, ctypes.c_int)
        _set(e.tlx_engine_test_object_call, S, ctypes.c_int)
        _set(e.tlx_engine_test_clear_object_calls, None)
        _set(e.tlx_engine_test_dropped_object_calls, ctypes.c_uint64)
        _set(e.tlx_engine_test_instrument, ctypes.c_int, ctypes.c_int)
        self.module, self.engine = m, e


_hooks = None


def hooks():
    global _hooks
    if _hooks is None:
        _hooks = Hooks()
    return _hooks


def psd():
    import tellurix.psd
    return tellurix.psd


class WrapperCase(BridgeCase):
    """Engine objects wrapped as registered types, with the engine's live-handle count
    and its log of object-service calls at hand (the engine instrumented for the test)."""

    def setUp(self):
        super(WrapperCase, self).setUp()
        self.h = hooks()
        self.m = self.h.module
        self.e = self.h.engine
        self.psd = psd()
        self.e.tlx_engine_test_instrument(1)
        self.addCleanup(self.e.tlx_engine_test_instrument, 0)
        self.e.tlx_engine_test_clear_object_calls()

    # engine objects
    def new_value(self, fields, class_name="Tellurix.Test.Value"):
        array = (ctypes.c_int64 * max(1, len(fields)))(*fields)
        handle = self.e.tlx_engine_test_new_value(class_name.encode(), array, len(fields))
        self.addCleanup(self._free_if_live, handle)
        return handle

    def share(self, handle):
        shared = self.b.engine.tlx_engine_test_share_handle(handle)
        self.addCleanup(self._free_if_live, shared)
        return shared

    def fail_member(self, handle, member, message="it failed"):
        self.e.tlx_engine_test_fail_member(handle, member.encode(), b"System.InvalidOperationException",
                                           message.encode())

    def live(self):
        gc.collect()
        return self.b.counts()[0]

    def calls(self):
        """The object-service calls since the test began (or the last call of this),
        as tuples of the entry name and numbers."""
        log = [self.e.tlx_engine_test_object_call(i).decode()
               for i in range(self.e.tlx_engine_test_object_call_count())]
        self.e.tlx_engine_test_clear_object_calls()
        return [tuple([parts[0]] + [int(p) for p in parts[1:]]) for parts in (line.split() for line in log)]

    # wrapping, through the module's own functions; each wrapper takes over its handle
    def wrap(self, handle, cls):
        return self.m.tlx_psd_test_wrap_handle(handle, cls)

    def wrap_new(self, cls, class_name="Tellurix.Test.Thing"):
        """A fresh engine object wrapped as cls, and its handle."""
        handle = self.b.new_object(class_name)
        return self.wrap(handle, cls), handle

    def wrap_interface(self, handle, cls):
        return self.m.tlx_psd_test_wrap_interface_handle(handle, cls)

    def handle_of(self, obj, form="any"):
        return self.m.tlx_psd_test_handle_of_object(obj, form.encode())


def engine_text(case, handle):
    """The engine's own text of a handle, through the object service."""
    import test_runtime_services as services
    text = ctypes.c_void_p()
    case.assertEqual(case.b.obj("ToStringOfObj", services.TO_STRING)(handle, ctypes.byref(text)), 1)
    return services.steal(text.value)


def engine_hash(case, handle):
    import test_runtime_services as services
    return case.b.obj("GetHashOfObj", services.GET_HASH)(handle)


def setUpModule():
    sys.path.insert(0, support.SITE_DIR)


def tearDownModule():
    sys.path.remove(support.SITE_DIR)
