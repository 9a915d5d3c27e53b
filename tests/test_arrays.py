"""The typed arrays _ArrayWrapper_<hash>: wrapping and construction, length, iteration,
the cast and type methods, array arguments and the element readers behind them, over a
representative array of each element kind; and the binding failures of the twins, each
in a fresh interpreter."""
import ctypes
import json
import unittest

import support
from described_types import document, key
from frame_hooks import COLOR, REFERENCED_FAILED, FrameCase, Handle
from frame_hooks import setUpModule, tearDownModule  # noqa: F401
from test_runtime_services import MISSING_METHOD, binding_error, delegate_request
from test_runtime_services import _set

GENERIC = "tellurix.psd._rezado._generic."
ARRAYS = {twin["hash"]: twin for twin in document()["array_twins"]}
OS_TYPE_STRUCTURE = "tellurix.psd.fileformats.psd.layers.layerresources.OSTypeStructure"
CMYK_HELPER = key("tellurix.psd.CmykColorHelper")
IMAGE = key("tellurix.psd.Image")
NOT_BOUND = "'%s_ArrayWrapper_%s' object is not bound to a managed array"


def record(kind, value):
    return {"kind": kind, "value": value}


class Sequence(object):
    """A sized sequence that is neither a list nor a tuple."""

    def __init__(self, items):
        self.items = list(items)

    def __len__(self):
        return len(self.items)

    def __getitem__(self, index):
        return self.items[index]


class ArrayCase(FrameCase):

    def setUp(self):
        super(ArrayCase, self).setUp()
        e = self.e
        _set(e.tlx_engine_test_new_array, ctypes.c_void_p, ctypes.c_char_p, ctypes.py_object, ctypes.c_int,
             ctypes.c_int)
        _set(e.tlx_engine_test_new_empty_array, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int)
        self.generic = self.psd._rezado._generic

    def array_type(self, hash_):
        return getattr(self.generic, "_ArrayWrapper_" + hash_)

    def engine_array(self, hash_, items, is_list=None):
        """An engine array of the hash read from items through its element readers."""
        twin = ARRAYS[hash_]
        if is_list is None:
            is_list = isinstance(items, list)
        handle = self.e.tlx_engine_test_new_array(twin["key"].encode(), items, 1 if is_list else 0,
                                                  twin["element_kind"])
        self.addCleanup(self._free_if_live, handle)
        return handle

    def empty_array(self, hash_, count):
        handle = self.e.tlx_engine_test_new_empty_array(ARRAYS[hash_]["key"].encode(), count)
        self.addCleanup(self._free_if_live, handle)
        return handle

    def wrap_array(self, hash_, handle):
        return self.wrap(self.b.engine.tlx_engine_test_share_handle(handle), self.array_type(hash_))


def representatives(case):
    """(hash, items, a refused item, the converter's text) for an array of each element
    kind that can come as an argument."""
    psd = case.psd
    structure, _ = case.wrap_new(psd.fileformats.psd.layers.layerresources.OSTypeStructure, key(OS_TYPE_STRUCTURE))
    color, _ = case.value_of(psd.Color, COLOR)

    class Effect(psd.fileformats.psd.layers.layereffects.ILayerEffect):
        pass

    formats = psd.fileformats.tiff.enums.TiffSampleFormats
    return [
        ("EDC0CD97", [None, structure], 5, "can't build OSTypeStructure value from 'int'"),
        ("32831742", [color, color], None, "can't build Color value from 'NoneType'"),
        ("14E15B8C", [None, Effect()], 5, "can't build ILayerEffect value from 'int'"),
        ("1C150A13", [1, -2, 2 ** 31 - 1], "x", "integer argument expected, got 'str'"),
        ("A4A4219C", [0.5, 2], "x", "numeric argument expected, got 'str'"),
        ("01881BDC", [formats.INT], 1, "can't build TiffSampleFormats value from 'int'"),
        ("B3A70401", ["a", None, "\u00e9"], 1, "can't build String from 'int'"),
        ("2A2B9FCC", [[1.0], (2.0, 3.0), None], 5, "can't build Array value from 'int'"),
    ]


class ArrayObjectTest(ArrayCase):

    def test_length_over_every_source(self):
        for hash_, items, _, _ in representatives(self):
            for source in (list(items), tuple(items), Sequence(items)):
                with self.subTest(hash=hash_, source=type(source).__name__):
                    array = self.wrap_array(hash_, self.engine_array(hash_, source))
                    self.assertIs(type(array), self.array_type(hash_))
                    self.assertEqual((len(array), array.length), (len(items), len(items)))
                    self.assertEqual([entry for _, entry, _ in self.entry_calls()], ["SqLength", "SqLength"])
        # The arrays that never come as arguments answer alike.
        for hash_ in ("3EAB4A39", "B1BE59AE", "0379DE6E", "4BEAE919"):
            with self.subTest(hash=hash_):
                array = self.wrap_array(hash_, self.empty_array(hash_, 4))
                self.assertEqual(len(array), 4)

    def test_a_failing_length(self):
        array = self.wrap_array("1C150A13", self.engine_array("1C150A13", [1]))
        self.fail_entry(ARRAYS["1C150A13"]["key"], "SqLength", "no length")
        for ask in (len, lambda a: a.length):
            with self.assertRaises(RuntimeError) as caught:
                ask(array)
            self.assertProxyError(caught, "System.InvalidOperationException", "no length")

    def test_an_element_reader_failing_fails_the_read(self):
        for hash_, items, refused, text in representatives(self) + [
                ("2A2B9FCC", [], [1.0, "x"], "numeric argument expected, got 'str'")]:
            source = list(items) + [refused]
            for sequence in (list(source), tuple(source), Sequence(source)):
                with self.subTest(hash=hash_, source=type(sequence).__name__):
                    live = self.live()
                    with self.assertRaises(TypeError) as caught:
                        self.engine_array(hash_, sequence)
                    self.assertEqual(str(caught.exception), text)
                    self.assertEqual(self.live(), live)

    def test_the_engine_item_entries(self):
        # The fixture answers as the twin does: 0 with the element, 2 out of range.
        handle = self.engine_array("1C150A13", (7, -8))
        entry = ctypes.c_void_p()
        shim = self.b.shim
        self.assertEqual(shim.host_shim_create_delegate(b"WrpInterop.Tellurix.PSD", ARRAYS["1C150A13"]["key"].encode(),
                                                        b"SqGetItem", ctypes.byref(entry)), 0)
        get_item = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32,
                                    ctypes.POINTER(ctypes.c_int32))(entry.value)
        out = ctypes.c_int32()
        self.assertEqual((get_item(handle, 1, ctypes.byref(out)), out.value), (0, -8))
        self.assertEqual(get_item(handle, 2, ctypes.byref(out)), 2)
        self.assertEqual(get_item(handle, -1, ctypes.byref(out)), 2)

    def test_construction_and_wrapping(self):
        for hash_ in ("EDC0CD97", "1C150A13", "14E15B8C"):
            cls = self.array_type(hash_)
            with self.subTest(hash=hash_):
                self.assertEqual((cls.__module__, cls.__name__), (GENERIC[:-1], "_ArrayWrapper_" + hash_))
                self.assertIs(cls.__base__, self.psd._rezado._interop._ArrayWrapper)
                for arguments in ((), (1, 2)):
                    with self.assertRaises(TypeError) as caught:
                        cls(*arguments)
                    self.assertEqual(str(caught.exception), "type has no available constructor")
                self.assertIsNone(self.wrap(None, cls))
                with self.assertRaises(TypeError):
                    type("Derived", (cls,), {})

    def test_an_array_made_by_new_asks_nothing_of_the_managed_side(self):
        cls = self.array_type("32831742")
        unbound = cls.__new__(cls)
        text = NOT_BOUND % (GENERIC, "32831742")
        for use in (len, lambda a: a.length, lambda a: cls.__iter__(a)):
            with self.assertRaises(TypeError) as caught:
                use(unbound)
            self.assertEqual(str(caught.exception), text)
        with self.assertRaises(TypeError) as caught:
            self.psd.ColorPalette(entries=unbound)
        self.assertIn(text, str(caught.exception))
        self.assertEqual(self.entry_calls(), [])

    def test_an_array_result(self):
        psd = self.psd
        handle = self.engine_array("1C150A13", [1, 2, 3])
        self.answer(CMYK_HELPER, "call_000_ToArgb32", Handle(handle))
        result = psd.CmykColorHelper.to_argb32(cmyk_pixels=[4])
        self.assertIs(type(result), self.array_type("1C150A13"))
        self.assertEqual(len(result), 3)
        self.answer(CMYK_HELPER, "call_000_ToArgb32", Handle(None))
        self.assertIsNone(psd.CmykColorHelper.to_argb32(cmyk_pixels=[4]))

    def test_iteration_hands_out_the_typed_iterator(self):
        array = self.wrap_array("EDC0CD97", self.engine_array("EDC0CD97", [None]))
        enumerable = ARRAYS["EDC0CD97"]["enumerable"]
        enumerator = self.new_object("System.Collections.IEnumerator")
        self.answer(enumerable, "GetEnumerator", Handle(enumerator))
        iterator = type(array).__iter__(array)  # the iterator's next comes with the iterators
        self.assertIs(type(iterator), getattr(self.generic, "_IterWrapper_EDC0CD97"))
        self.assertEqual(self.entry_calls()[-1][:2], (enumerable, "GetEnumerator"))
        self.fail_entry(enumerable, "GetEnumerator", "no enumerator")
        live = self.live()
        with self.assertRaises(RuntimeError) as caught:
            type(array).__iter__(array)
        self.assertProxyError(caught, "System.InvalidOperationException", "no enumerator")
        self.assertEqual(self.live(), live)

    def test_every_handle_is_released_once(self):
        live, freed = self.b.counts()
        for hash_, items, _, _ in representatives(self):
            handle = self.e.tlx_engine_test_new_array(ARRAYS[hash_]["key"].encode(), items, 1,
                                                      ARRAYS[hash_]["element_kind"])
            array = self.wrap(handle, self.array_type(hash_))
            len(array)
            del array
        self.assertEqual(self.live(), live)
        self.assertGreater(self.b.counts()[1], freed)


class ElementConversionTest(ArrayCase):
    """One element read from the twin and made a Python object, and a Python object made
    the element an array passes, for each element kind."""

    def setUp(self):
        super(ElementConversionTest, self).setUp()
        _set(self.m.tlx_psd_test_array_item, ctypes.py_object, ctypes.py_object, ctypes.c_int32)
        _set(self.m.tlx_psd_test_array_element, ctypes.py_object, ctypes.py_object, ctypes.py_object)

    def items(self, hash_, source):
        array = self.wrap_array(hash_, self.engine_array(hash_, source))
        return [self.m.tlx_psd_test_array_item(array, i) for i in range(len(source))], array

    def test_reading_elements(self):
        psd = self.psd
        single = ctypes.c_float(0.1).value
        for hash_, source, _, _ in representatives(self):
            with self.subTest(hash=hash_):
                items, array = self.items(hash_, source)
                if hash_ in ("1C150A13", "B3A70401", "01881BDC"):
                    self.assertEqual(items, source)
                elif hash_ == "A4A4219C":
                    self.assertEqual(items, [0.5, 2.0])
                elif hash_ == "14E15B8C":
                    self.assertIsNone(items[0])
                    self.assertIs(items[1], source[1])  # an implementation comes back as itself
                elif hash_ == "EDC0CD97":
                    self.assertIsNone(items[0])
                    self.assertIs(type(items[1]), type(source[1]))
                    self.assertIsNot(items[1], source[1])
                elif hash_ == "32831742":
                    self.assertEqual([type(item) for item in items], [psd.Color, psd.Color])
                    # The array keeps a box of its own: no handle is shared with the source.
                    self.assertNotEqual(self.handle_of(items[0])[2], self.handle_of(source[0])[2])
                else:
                    self.assertEqual([type(item) for item in items[:2]], [self.array_type("A4A4219C")] * 2)
                    self.assertEqual([len(item) for item in items[:2]], [1, 2])
                    self.assertIsNone(items[2])
                with self.assertRaises(IndexError):
                    self.m.tlx_psd_test_array_item(array, len(source))
        items, _ = self.items("A4A4219C", [0.1])
        self.assertEqual(items, [single])
        for hash_ in ("3EAB4A39", "B1BE59AE"):  # a null drawing-package element reads as None
            array = self.wrap_array(hash_, self.empty_array(hash_, 1))
            self.assertIsNone(self.m.tlx_psd_test_array_item(array, 0))

    def test_converting_elements(self):
        import tellurix.pycanvas
        psd = self.psd
        element = self.m.tlx_psd_test_array_element

        class Effect(psd.fileformats.psd.layers.layereffects.ILayerEffect):
            pass

        effect, inner = Effect(), [1.0]
        canvas_handle = self.e.tlx_engine_test_new_value(b"System.Drawing.Color", (ctypes.c_int64 * 1)(1), 1)
        canvas_color = self.wrap(canvas_handle, tellurix.pycanvas.Color)  # which owns the handle
        matrix, _ = self.wrap_new(psd.Matrix, key("tellurix.psd.Matrix"))
        accepted = [("14E15B8C", effect, (2, id(effect))), ("14E15B8C", None, (0, 0)), ("2A2B9FCC", inner, (2, id(inner))),
                    ("B3A70401", "ab", (2, 1)), ("B3A70401", None, (-1, 0)), ("A4A4219C", 3, 3.0),
                    ("4FC011C9", 65535, 65535), ("FAEE3A42", -32768, -32768), ("B1BE59AE", None, 0),
                    ("3EAB4A39", canvas_color, (1, canvas_handle))]
        for hash_, value, expected in accepted:
            with self.subTest(hash=hash_, value=type(value).__name__):
                self.assertEqual(element(self.array_type(hash_), value), expected)
        refused = [("1C150A13", True, TypeError, "integer argument expected, got 'bool'"),
                   ("4FC011C9", 65536, OverflowError, "value '65536' is out of the UINT16 range"),
                   ("FAEE3A42", -32769, OverflowError, "value '-32769' is out of the INT16 range"),
                   ("01881BDC", 1, TypeError, "can't build TiffSampleFormats value from 'int'"),
                   ("3EAB4A39", None, TypeError, "can't build Color value from 'NoneType'"),
                   ("9191706B", matrix, TypeError, "can't build PointF value from 'tellurix.psd.Matrix'"),
                   ("B1BE59AE", 5, TypeError, "can't build ColorMap value from 'int'"),
                   ("14E15B8C", "x", TypeError, "can't build ILayerEffect value from 'str'"),
                   ("2A2B9FCC", 1.5, TypeError, "can't build Array value from 'float'")]
        for hash_, value, error, text in refused:
            with self.subTest(hash=hash_, refused=type(value).__name__):
                with self.assertRaises(error) as caught:
                    element(self.array_type(hash_), value)
                self.assertEqual(str(caught.exception), text)


class CastMethodsTest(ArrayCase):

    def test_the_five_own_methods_and_the_shared_three(self):
        import tellurix.pyheap
        import tellurix.pymirror
        failed = tellurix.pyheap.CAST_FAILED
        cls = self.array_type("B3A70401")
        twin = ARRAYS["B3A70401"]["key"]
        array = self.wrap_array("B3A70401", self.engine_array("B3A70401", ["a"]))
        foreign = self.wrap_array("1C150A13", self.engine_array("1C150A13", [1]))
        self.assertIs(type(cls._type_of()), tellurix.pymirror.Type)
        self.assertIs(type(array._type_of()), tellurix.pymirror.Type)
        self.assertIs(cls._is_assignable(array), True)
        self.assertIs(cls._is_assignable(foreign), False)
        self.assertIs(cls._is_assignable(None), False)
        self.assertIs(cls._cast_as(None), failed)
        self.assertIs(cls._cast_to(5), failed)
        self.entry_calls()
        cast = cls._cast_to(array)
        self.assertIs(type(cast), cls)
        self.assertEqual([entry for k, entry, _ in self.entry_calls() if k == twin], ["btp_CastTo"])
        self.assertIs(cls._cast_to(foreign), failed)
        self.assertIs(array._cast_from(None), failed)
        self.assertIs(cls._tlxsc2p_asserttp(), True)
        self.assertIsNone(cls._reinterpret_obj(None))
        with self.assertRaises(TypeError) as caught:
            cls._reinterpret_obj(array)
        self.assertEqual(str(caught.exception), "_reinterpret_obj() expects a .Net Object argument, got a "
                                                "%s_ArrayWrapper_B3A70401 object" % GENERIC)
        with self.assertRaises(TypeError):
            cls._type_of(1)
        names = [name for name in vars(cls) if not name.startswith("__") and name != "length"]
        self.assertEqual(names[:8], ["_type_of", "_cast_to", "_cast_from", "_reinterpret_obj", "_cast_as",
                                     "_is_assignable", "get_type", "_tlxsc2p_asserttp"])


class ArrayArgumentTest(ArrayCase):

    def palette(self, entries):
        """ColorPalette(entries=...): the record its constructor was given, or the TypeError."""
        try:
            self.psd.ColorPalette(entries=entries)
        except RuntimeError:
            calls = self.member_calls()
            self.assertEqual(calls[-1][0], "ctor_003_ColorPalette")
            return calls[-1][1][0]
        except TypeError as error:
            return error
        self.fail("the constructor is not implemented by the engine")

    def test_what_an_array_argument_passes(self):
        as_list, as_tuple, as_sequence, as_range = [], (1,), Sequence([2]), range(2)
        handle = self.engine_array("32831742", [])
        typed = self.wrap_array("32831742", handle)
        foreign = self.wrap(self.b.engine.tlx_engine_test_share_handle(handle), self.psd._rezado._interop._ArrayWrapper)
        cases = [(as_list, record(2, id(as_list))), (as_tuple, record(3, id(as_tuple))),
                 (as_sequence, record(3, id(as_sequence))), (as_range, record(3, id(as_range))),
                 (None, record(0, 0))]
        for argument, expected in cases:
            with self.subTest(argument=type(argument).__name__):
                self.assertEqual(self.palette(argument), expected)
        for argument in (typed, foreign):
            with self.subTest(argument=type(argument).__name__):
                self.assertEqual(self.palette(argument)["kind"], 0)
                self.assertNotEqual(self.palette(argument)["value"], 0)

    def test_what_an_array_argument_refuses(self):
        other = self.wrap_array("1C150A13", self.engine_array("1C150A13", [1]))
        color, _ = self.value_of(self.psd.Color, COLOR)
        for argument, name in ((5, "int"), ({}, "dict"), (set(), "set"), (iter([]), "list_iterator"),
                               (other, GENERIC + "_ArrayWrapper_1C150A13"), (color, "tellurix.psd.Color")):
            with self.subTest(refused=name):
                error = self.palette(argument)
                self.assertIsInstance(error, TypeError)
                self.assertIn("can't build Array value from '%s'" % name, str(error))


# ---------------------------------------------------------------------------
# Binding failures, each in a fresh interpreter

SCENARIO = r'''
import ctypes, json, os, sys
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
runtime.tlxrt_test_log_entry.restype = ctypes.c_char_p
for type_name, member in %(failures)r:
    runtime.tlxrt_test_fail_bind(type_name.encode(), member.encode(), %(code)d)
import tellurix.psd as psd
engine = ctypes.PyDLL(%(engine)r)
module = ctypes.PyDLL(psd.__file__)
engine.tlx_engine_test_new_empty_array.restype = ctypes.c_void_p
engine.tlx_engine_test_new_empty_array.argtypes = [ctypes.c_char_p, ctypes.c_int]
engine.tlx_engine_test_live_handles.restype = ctypes.c_uint64
module.tlx_psd_test_wrap_handle.restype = ctypes.py_object
module.tlx_psd_test_wrap_handle.argtypes = [ctypes.c_void_p, ctypes.py_object]
cls = getattr(psd._rezado._generic, "_ArrayWrapper_" + %(hash)r)

def outcome(call):
    try:
        result = call()
    except TypeError as error:
        cause = error.__cause__
        return [str(error), str(cause) if cause else None, error.__context__ is cause]
    except Exception as error:
        return type(error).__name__ + ": " + str(error)
    return result if type(result) is int else "ok"

def wrapped():
    handle = engine.tlx_engine_test_new_empty_array(%(twin)r.encode(), 2)
    return len(module.tlx_psd_test_wrap_handle(handle, cls))

def requests(twin):
    lines = [runtime.tlxrt_test_log_entry(i).decode() for i in range(runtime.tlxrt_test_log_count())]
    return [line for line in lines if line.startswith("create_delegate ") and (" %%s " %% twin) in line]

live = engine.tlx_engine_test_live_handles()
report = {"wrap": outcome(wrapped), "again": outcome(wrapped), "new": outcome(lambda: cls.__new__(cls)), "live": engine.tlx_engine_test_live_handles() - live,
          "statics": [outcome(call) for call in (lambda: cls._type_of(), lambda: cls._cast_to(None),
                      lambda: cls._cast_as(None), lambda: cls._is_assignable(None),
                      lambda: cls._reinterpret_obj(None))],
          "shared": cls._tlxsc2p_asserttp(),
          "requests": requests(%(twin)r)}
%(extra)s
print(json.dumps(report))
'''


class ArrayBindingFailureTest(unittest.TestCase):
    """A twin, the base _ArrayWrapper or the enumerable twin that fails to bind."""

    def run_scenario(self, hash_, failures, extra=""):
        import test_runtime_services
        code = SCENARIO % {"runtime_dir": support.RUNTIME_DIR, "engine": test_runtime_services.engine_path(),
                           "failures": failures, "code": MISSING_METHOD, "hash": hash_,
                           "twin": ARRAYS[hash_]["key"], "extra": extra}
        result = support.run_python(code, support.default_env())
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return json.loads(result.stdout.splitlines()[-1])

    def assertFailedWith(self, report, own, chained):
        expected = [REFERENCED_FAILED, own, True] if chained else [own, None, True]
        self.assertEqual(report["wrap"], expected)
        self.assertEqual(report["again"], expected)
        self.assertEqual(report["new"], expected)
        self.assertEqual(report["statics"], [expected] * 5)
        self.assertIs(report["shared"], True)
        self.assertEqual(report["live"], 0)  # the handle a failed wrapping received is released

    def test_a_twin_without_reverse(self):
        twin = ARRAYS["32831742"]["key"]
        report = self.run_scenario("32831742", [(twin, "Reverse")], extra=r'''
report["palette_list"] = outcome(lambda: psd.ColorPalette(entries=[]))
foreign = module.tlx_psd_test_wrap_handle(engine.tlx_engine_test_new_empty_array(%r.encode(), 1),
                                          psd._rezado._interop._ArrayWrapper)
report["palette_array"] = outcome(lambda: psd.ColorPalette(entries=foreign))
''' % twin)
        text = binding_error(twin, "Reverse", MISSING_METHOD)
        self.assertFailedWith(report, text, chained=False)
        binding = ARRAYS["32831742"]["binding"]
        requested = binding[:binding.index("Reverse") + 1]
        self.assertEqual(report["requests"], [delegate_request(twin, name, 0) for name in requested[:-1]] +
                         [delegate_request(twin, "Reverse", MISSING_METHOD)])
        # A list is handed on without the state; a managed object meets the binding error.
        self.assertIn("NotImplementedException", report["palette_list"])
        self.assertIsInstance(report["palette_array"], list)
        self.assertIn(text, report["palette_array"][0])

    def test_a_failed_enumerable_twin_or_base(self):
        enumerable = ARRAYS["EDC0CD97"]["enumerable"]
        base = "Tellurix.RezAdo.Interop.SiApiArray"
        for failure, member in ((enumerable, "GetEnumerator"), (base, "SqLength")):
            with self.subTest(failed=failure):
                report = self.run_scenario("EDC0CD97", [(failure, member)])
                self.assertFailedWith(report, binding_error(failure, member, MISSING_METHOD), chained=True)

    def test_twin_and_base_both_failed(self):
        twin = ARRAYS["EDC0CD97"]["key"]
        report = self.run_scenario("EDC0CD97", [(twin, "SqLength"), ("Tellurix.RezAdo.Interop.SiApiArray", "SqLength")])
        self.assertFailedWith(report, binding_error(twin, "SqLength", MISSING_METHOD), chained=False)

    def test_a_failed_element_class_leaves_its_array_usable(self):
        color = key("tellurix.psd.Color")
        report = self.run_scenario("32831742", [(color, "btp_TypeOf")])
        self.assertEqual((report["wrap"], report["again"]), (2, 2))
        self.assertEqual(report["statics"][3], "ok")

    def test_a_failed_argument_only_twin(self):
        twin = ARRAYS["AB001DF4"]["key"]
        report = self.run_scenario("1C150A13", [(twin, "btp_IsAssignable")], extra=r'''
image = module.tlx_psd_test_wrap_handle(engine.tlx_engine_test_new_empty_array(b"x", 0), psd.Image)
report["managed"] = outcome(lambda: image.get_default_options(image))
report["list"] = outcome(lambda: image.get_default_options([1]))
''')
        self.assertEqual(report["managed"], [binding_error(twin, "btp_IsAssignable", MISSING_METHOD), None, True])
        self.assertIn("NotImplementedException", report["list"])


if __name__ == "__main__":
    unittest.main()
