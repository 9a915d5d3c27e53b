"""Shared by the frame tests: the engine's entry controls (call log, faults, answers)
and the class keys of the described types (from the generated description), on the
module imported once into this process."""
import ctypes
import inspect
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
RASTER = key("tellurix.psd.RasterImage")
POINT = key("tellurix.psd.Point")
PIXEL_FORMAT = key("tellurix.psd.PixelDataFormat")
STREAM_CONTAINER = key("tellurix.psd.StreamContainer")
# The managed array class of an array argument that has no Python array type.
ARGUMENT_ARRAY = method("tellurix.psd.Image", "get_default_options")["overloads"][0]["parameters"][0]["twin"]
STREAM_CLASS = "System.IO.Stream"
NOT_IMPLEMENTED = "Proxy error(System.NotImplementedException): The method or operation is not implemented: "
REFERENCED_FAILED = "one or more refereced type is not initialized"
NO_CONSTRUCTOR = "type has no available constructor"
NOT_BOUND_METHOD = "the method cannot be invoked on an object that is not bound to clr object"
NOT_BOUND_PROPERTY = "the property cannot be get/set on an object that is not bound to clr object"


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

    def assignments(self, made):
        """For a table of property assignments: obj(name), made once per name by made,
        and assign(name, prop, value), the named case that sets prop of that object."""
        objects = {}

        def obj(name):
            if name not in objects:
                objects[name] = made(name)
            return objects[name]

        def assign(name, prop, value):
            o, _ = obj(name)
            return case("%s.%s = %r" % (name, prop, value), lambda: setattr(o, prop, value))
        return obj, assign

    def run_cases(self, cases, stored=False):
        """(call, expected): expected is a Refused, or the (class key, entry, arguments)
        of the one member call made, which has no engine behaviour behind it. Nothing the
        call took is kept. With stored, the calls are setters of stored fields: each
        succeeds, and what it stored may be kept."""
        for call, expected in cases:
            live = self.live()
            # Named by a text, never the call itself: before 3.11 a subtest keeps its
            # parameters until after the clean-ups, and the call's objects with them,
            # past the freeing of their handles.
            with self.subTest(call=call.__doc__ or repr(call)):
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

_FAILED_BINDING = r'''
import ctypes, json, os
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
runtime.tlxrt_test_fail_bind(%(key)r.encode(), %(member)r.encode(), %(code)d)
import tellurix.psd as psd
%(names)s
''' + SCENARIO_OUTCOME + r'''
print(json.dumps({name: outcome(call) for name, call in %(calls)s.items()}))
'''


def outcomes_with_failed_binding(case, class_key, member, names, calls):
    """In a fresh process where binding class_key's member fails as a missing method:
    names (statements run after the import, psd being the module) and calls (the text of
    a dict of name to callable); gives each call's SCENARIO_OUTCOME by name."""
    import support
    from test_runtime_services import MISSING_METHOD
    code = _FAILED_BINDING % {"runtime_dir": support.RUNTIME_DIR, "key": class_key, "member": member,
                              "code": MISSING_METHOD, "names": names, "calls": calls}
    result = support.run_python(code, support.default_env())
    case.assertEqual(result.returncode, 0, result.stderr)
    return json.loads(result.stdout.splitlines()[-1])


def check_element_readers(case, kind, item, item_handle, cells):
    """The list and sequence readers of a class's elements (at their cells of the
    generic table) called as the managed side calls them: an item gives its handle, None
    a null one, an int -1 with the converter's text, an index past the end -2; no
    reference is kept."""
    import struct
    import sys
    from table_calls import call as table_call, element_reader
    case.assertEqual([element_reader(kind, s)[1] for s in (False, True)], list(cells))
    for sequence in (False, True):
        reader = element_reader(kind, sequence)
        for value, expected in ((item, item_handle), (None, 0)):
            with case.subTest(item=type(value).__name__, sequence=sequence):
                count = sys.getrefcount(value)
                outcome = table_call(reader, (value,) if sequence else [value], ints=(0,))
                case.assertEqual((outcome.code, outcome.error), (0, None))
                case.assertEqual(struct.unpack_from("<Q", outcome.out)[0], expected)
                del outcome
                case.assertEqual(sys.getrefcount(value), count)
        with case.subTest(refused=sequence):
            outcome = table_call(reader, (7,) if sequence else [7], ints=(0,))
            case.assertEqual((outcome.code, str(outcome.error)), (-1, "can't build %s value from 'int'" % kind))
            count = sys.getrefcount(item)
            outcome = table_call(reader, (item,) if sequence else [item], ints=(1,))
            case.assertEqual(outcome.code, -2)
            del outcome
            case.assertEqual(sys.getrefcount(item), count)


class SetterTable(object):
    """The objects of a table of setter cases, each made once by made(name) as (object,
    handle): assign(name, prop, value) is the case, passed(name, setter, value, owner) the
    call it makes, on the class key key_of(owner or name)."""

    def __init__(self, made, key_of):
        self.made, self.key_of, self.objects = made, key_of, {}

    def obj(self, name):
        if name not in self.objects:
            self.objects[name] = self.made(name)
        return self.objects[name]

    def assign(self, name, prop, value, text=None):
        target = self.obj(name)[0]
        return case(text or "%s.%s = %r" % (name.rpartition(".")[2], prop, value),
                    lambda: setattr(target, prop, value))

    def passed(self, name, setter, value, owner=None):
        return (self.key_of(owner or name), setter, [handle(self.obj(name)[1]), value])


# Statements for a scenario script (outcomes_with_failed_binding's names), engine being
# the engine library: made(key, ctor) answers the constructor entry with a new object of
# the class, so that the class can be built; measured(call) is call, noting how the
# engine's live handles grew over it, and released() raises LookupError unless none
# grew (a handle a failed wrapping received is released); new_holder(handle) is a
# HandleHolder of the object-lifetime package that owns the handle.
ANSWERED_OBJECTS = r'''
engine = ctypes.PyDLL(%(engine)r)
engine.tlx_engine_test_new_object.restype = ctypes.c_void_p
engine.tlx_engine_test_new_object.argtypes = [ctypes.c_char_p]
engine.tlx_engine_test_answer_handle.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p]
engine.tlx_engine_test_live_handles.restype = ctypes.c_uint64
engine.tlx_engine_test_instrument(1)
grown = []

def made(key, entry):
    engine.tlx_engine_test_answer_handle(key.encode(), entry.encode(), engine.tlx_engine_test_new_object(key.encode()))

def measured(call):
    def run():
        live = engine.tlx_engine_test_live_handles()
        try:
            return call()
        finally:
            grown.append(engine.tlx_engine_test_live_handles() - live)
    return run

def released():
    if any(grown):
        raise LookupError(grown)

%(new_holder)s'''


def answered_objects():
    """ANSWERED_OBJECTS for this build's engine."""
    import test_runtime_services
    return ANSWERED_OBJECTS % {"engine": test_runtime_services.engine_path(), "new_holder": NEW_HOLDER}


def new_holder(handle):
    """A HandleHolder of the object-lifetime package that owns the handle."""
    import tellurix.pyheap
    get_pointer = ctypes.pythonapi.PyCapsule_GetPointer
    get_pointer.restype = ctypes.POINTER(ctypes.c_void_p)
    get_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
    entries = get_pointer(tellurix.pyheap._C_APIF, b"tellurix.pyheap._C_APIF")
    return ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p)(entries[2])(handle)


# new_holder for a scenario script (which imports ctypes).
NEW_HOLDER = inspect.getsource(new_holder)
