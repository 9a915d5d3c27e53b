"""Access to the module's converter hooks, for the converter and date/decimal tests:
run a named converter on a Python value, and the builders of dates, time spans and
decimals from their managed forms."""
import ctypes
import os

import support
from test_startup import import_psd

_hooks = None


def hooks():
    """The loaded module's converter hooks, with their signatures set."""
    global _hooks
    if _hooks is None:
        module = ctypes.PyDLL(import_psd().__file__)
        O, I64, U32 = ctypes.py_object, ctypes.c_int64, ctypes.c_uint32
        signatures = {
            "tlx_psd_test_convert": (O, [ctypes.c_char_p, O]),
            "tlx_psd_test_buffer_releases": (ctypes.c_longlong, []),
            "tlx_psd_test_date_parts": (O, [I64]),
            "tlx_psd_test_datetime_from_ticks": (O, [I64, O]),
            "tlx_psd_test_datetime_with_offset": (O, [I64, I64]),
            "tlx_psd_test_timedelta_from_ticks": (O, [I64]),
            "tlx_psd_test_decimal_to_python": (O, [U32, U32, U32, U32]),
        }
        for name, (restype, argtypes) in signatures.items():
            function = getattr(module, name)
            function.restype = restype
            function.argtypes = argtypes
        _hooks = module
    return _hooks


def convert(name, value):
    """What the converter produced; its error is raised."""
    return hooks().tlx_psd_test_convert(name.encode(), value)


def engine():
    library = ctypes.PyDLL(os.path.join(support.ASSEMBLY_DIR, support.ENGINE_ASSEMBLY))
    library.tlx_engine_test_new_object.restype = ctypes.c_void_p
    library.tlx_engine_test_new_object.argtypes = [ctypes.c_char_p]
    library.tlx_engine_test_live_handles.restype = ctypes.c_uint64
    return library
