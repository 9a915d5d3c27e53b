"""Shared by the frame tests: the engine's entry controls (call log, faults, answers)
and the class keys of the described types (from the generated description), on the
module imported once into this process."""
import ctypes
import json

from described_types import key, method
from wrapper_hooks import WrapperCase, hooks, setUpModule, tearDownModule  # noqa: F401
from test_runtime_services import _set

P = ctypes.c_void_p
O = ctypes.py_object
S = ctypes.c_char_p
N = ctypes.c_int

DISPOSABLE = key("tellurix.psd.DisposableObject")
DATA_STREAM = key("tellurix.psd.DataStreamSupporter")
IMAGE = key("tellurix.psd.Image")
PSD_IMAGE = key("tellurix.psd.fileformats.psd.PsdImage")
COLOR_PALETTE = key("tellurix.psd.ColorPalette")
ICOLOR_PALETTE = key("tellurix.psd.IColorPalette")
IPSD_COLOR_PALETTE = key("tellurix.psd.IPsdColorPalette")
IMAGE_OPTIONS = key("tellurix.psd.ImageOptionsBase")
LOAD_OPTIONS = key("tellurix.psd.LoadOptions")
MATRIX = key("tellurix.psd.Matrix")
RECTANGLE = key("tellurix.psd.Rectangle")
COLOR = key("tellurix.psd.Color")
INTERRUPT_MONITOR = key("tellurix.psd.multithreading.InterruptMonitor")
RESIZE_TYPE = key("tellurix.psd.ResizeType")
ROTATE_FLIP_TYPE = key("tellurix.psd.RotateFlipType")
RESOLUTION_UNIT = key("tellurix.psd.ResolutionUnit")
FILE_FORMAT = key("tellurix.psd.FileFormat")
ARGB_ARRAY = key("tellurix.psd._rezado._generic._ArrayWrapper_1C150A13")
# The managed array class of an array argument that has no Python array type.
ARGUMENT_ARRAY = method("tellurix.psd.Image", "get_default_options")["overloads"][0]["parameters"][0]["twin"]
STREAM_CLASS = "System.IO.Stream"
NOT_IMPLEMENTED = "Proxy error(System.NotImplementedException): The method or operation is not implemented: "
REFERENCED_FAILED = "one or more refereced type is not initialized"


class EntryControls(object):
    def __init__(self):
        e = hooks().engine
        m = hooks().module
        _set(e.tlx_engine_test_entry_call_count, N)
        _set(e.tlx_engine_test_entry_call, S, N)
        _set(e.tlx_engine_test_clear_entry_calls, None)
        _set(e.tlx_engine_test_fail_entry, N, S, S, S, S)
        _set(e.tlx_engine_test_answer_handle, N, S, S, P)
        _set(e.tlx_engine_test_answer_number, N, S, S, ctypes.c_int64)
        _set(e.tlx_engine_test_answer_real, N, S, S, ctypes.c_double)
        _set(e.tlx_engine_test_answer_text, N, S, S, S)
        _set(e.tlx_engine_test_answer_python, N, S, S, O)
        _set(e.tlx_engine_test_answer_nothing, N, S, S)
        _set(e.tlx_engine_test_clear_entry_controls, None)
        _set(e.tlx_engine_test_dropped_entry_calls, ctypes.c_uint64)
        _set(e.tlx_engine_test_implement_mismatched, N, S, S)
        _set(m.tlx_psd_test_overload_failures, O, O)
        _set(m.tlx_psd_test_enum_argument, O, O, O)
        self.engine, self.module = e, m


_controls = None


def controls():
    global _controls
    if _controls is None:
        _controls = EntryControls()
    return _controls


class FrameCase(WrapperCase):
    """Engine objects of the described classes, the entry calls they cause, and
    answers and faults set on entries for one test."""

    def setUp(self):
        super(FrameCase, self).setUp()
        self.c = controls()
        self.c.engine.tlx_engine_test_instrument(1)
        self.addCleanup(self.c.engine.tlx_engine_test_instrument, 0)
        self.c.engine.tlx_engine_test_clear_entry_controls()
        self.c.engine.tlx_engine_test_clear_entry_calls()
        self.addCleanup(self.c.engine.tlx_engine_test_clear_entry_controls)

    def entry_calls(self):
        """The entry calls since the last look: (class key, entry, arguments). The log
        writes each UTF-16 unit of a text as it is, a lone surrogate too."""
        e = self.c.engine
        calls = [json.loads(e.tlx_engine_test_entry_call(i).decode("utf-8", "surrogatepass"))
                 for i in range(e.tlx_engine_test_entry_call_count())]
        e.tlx_engine_test_clear_entry_calls()
        return [(call["class"], call["entry"], call["args"]) for call in calls]

    def member_calls(self):
        """The calls other than the base-type protocol's: (entry, arguments)."""
        return [(entry, args) for _, entry, args in self.entry_calls() if not entry.startswith("btp_")]

    def answer(self, key, entry, value):
        e = self.c.engine
        if isinstance(value, Handle):
            done = e.tlx_engine_test_answer_handle(key.encode(), entry.encode(), value.handle)
        elif isinstance(value, float):
            done = e.tlx_engine_test_answer_real(key.encode(), entry.encode(), value)
        elif isinstance(value, int):
            done = e.tlx_engine_test_answer_number(key.encode(), entry.encode(), value)
        elif isinstance(value, str) or value is None:
            done = e.tlx_engine_test_answer_text(key.encode(), entry.encode(), value.encode() if value else None)
        else:
            done = e.tlx_engine_test_answer_python(key.encode(), entry.encode(), value)
        self.assertEqual(done, 0, "no entry %s %s" % (key, entry))

    def fail_entry(self, key, entry, message="it failed", type_name="System.InvalidOperationException"):
        done = self.c.engine.tlx_engine_test_fail_entry(key.encode(), entry.encode(), type_name.encode(),
                                                        message.encode())
        self.assertEqual(done, 0, "no entry %s %s" % (key, entry))

    def object_of(self, cls, class_name):
        """A wrapper of type cls over a fresh engine object of the managed class, and its handle."""
        return self.wrap_new(cls, class_name)

    def value_of(self, cls, class_name, fields=(1, 2)):
        handle = self.e.tlx_engine_test_new_value(class_name.encode(),
                                                  (ctypes.c_int64 * len(fields))(*fields), len(fields))
        return self.wrap(handle, cls), handle


class Handle(object):
    """An answer that is an engine object (a new handle of it each time; None for null)."""

    def __init__(self, handle):
        self.handle = handle


def record(kind, value):
    """A record argument as the call log writes it."""
    return {"kind": kind, "value": value}


def handle(value):
    """A handle argument as the call log writes it."""
    return {"handle": value}


class Refused(object):
    """An expected refusal: the error type and its text, or for a dispatch that no
    overload fits the list of texts (None for a text not checked, a 1-tuple for a text
    the message contains)."""

    def __init__(self, error, text):
        self.error, self.text = error, text


def case(text, function):
    """A call of a dispatch table, named for its subtest."""
    function.__doc__ = text
    return function


class DispatchCase(FrameCase):
    """Runs tables of calls against the entry each reaches."""

    def check_text(self, got, expected):
        if isinstance(expected, tuple):
            self.assertIn(expected[0], got)
        elif expected is not None:
            self.assertEqual(got, expected)

    def check_refused(self, caught, refused):
        if isinstance(refused.text, list):
            texts = caught.exception.args[0]
            self.assertIsInstance(texts, list)
            self.assertEqual(len(texts), len(refused.text), texts)
            for got, text in zip(texts, refused.text):
                self.check_text(got, text)
        else:
            self.check_text(str(caught.exception), refused.text)

    def run_cases(self, cases, stored=False):
        """(call, expected): expected is a Refused, or the (class key, entry, arguments)
        of the one member call made, which has no engine behaviour behind it. Nothing the
        call took is kept. With stored, the calls are setters of stored fields: each
        succeeds, and what it stored may be kept."""
        for call, expected in cases:
            live = self.live()
            with self.subTest(call=call.__doc__ or call):
                self.entry_calls()
                if isinstance(expected, Refused):
                    with self.assertRaises(expected.error) as caught:
                        call()
                    self.check_refused(caught, expected)
                    self.assertEqual(self.member_calls(), [])
                elif stored:
                    call()
                else:
                    try:
                        call()
                    except RuntimeError as error:
                        self.assertTrue(str(error).startswith(NOT_IMPLEMENTED), str(error))
                if not isinstance(expected, Refused):
                    calls = [(k, e, args) for k, e, args in self.entry_calls() if not e.startswith("btp_")]
                    self.assertEqual(calls, [expected])
            if not stored:
                self.assertEqual(self.live(), live)


# The outcome of a call in a scenario script: a TypeError's text with its cause's and
# whether the cause is also the context; "ok" when it ran or reached an entry without
# behaviour (RuntimeError); else the error's type name.
SCENARIO_OUTCOME = r'''
def outcome(call):
    try:
        call()
    except TypeError as error:
        cause = error.__cause__
        return [str(error), str(cause) if cause else None, error.__context__ is cause]
    except RuntimeError:  # the entry was reached: it has no behaviour of its own
        return "ok"
    except Exception as error:
        return type(error).__name__
    return "ok"
'''
