"""The typed arrays _ArrayWrapper_<hash>: wrapping and construction, length, iteration,
their behaviour as fixed-length lists, the cast and type methods, array arguments and the
element readers behind them, over a representative array of each element kind; and the
binding failures of the twins, each in a fresh interpreter."""
import ctypes
import json
import sys
import unittest

import support
from described_types import document, key
from frame_hooks import (COLOR, REFERENCED_FAILED, FrameCase, Handle, record)
from frame_hooks import setUpModule, tearDownModule  # noqa: F401
from test_runtime_services import MISSING_METHOD, binding_error, delegate_request
from test_runtime_services import _set

GENERIC = "tellurix.psd._rezado._generic."
ARRAYS = {twin["hash"]: twin for twin in document()["array_twins"]}
OS_TYPE_STRUCTURE = "tellurix.psd.fileformats.psd.layers.layerresources.OSTypeStructure"
CMYK_HELPER = key("tellurix.psd.CmykColorHelper")
IMAGE = key("tellurix.psd.Image")
NOT_BOUND = "'%s_ArrayWrapper_%s' object is not bound to a managed array"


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
        names = [name for name in vars(cls) if not name.startswith("__") and name != "length"
                 and name not in ("_tellurix_clr_host", "_tlxsc2p_handle")]
        self.assertEqual(names, ["_type_of", "_cast_to", "_cast_from", "_reinterpret_obj", "_cast_as",
                                 "_is_assignable", "get_type", "_tlxsc2p_asserttp", "index", "count", "sort",
                                 "reverse", "copy", "contains"])


def shape(value):
    """What a read element is compared by: numbers, strings, enumeration members and Python
    implementations as themselves, a wrapper by its type (comparing two would ask the
    managed side)."""
    if value is None or isinstance(value, (int, float, str)):
        return value
    return type(value) if type(value).__module__.startswith("tellurix.") else value


class ListProtocolTest(ArrayCase):
    """The typed arrays as fixed-length lists, over a representative array of each element
    kind: items by index, slices, assignment, concatenation, membership and search,
    repetition, sorting; every result a plain list."""

    def arrays(self):
        """(hash, the array, its elements read by index, a refused value and its error text);
        the representatives' items are in self.items by hash."""
        self.items = {}
        for hash_, items, refused, text in representatives(self):
            self.items[hash_] = items
            array = self.wrap_array(hash_, self.engine_array(hash_, items))
            yield hash_, array, [array[i] for i in range(len(items))], refused, text

    def calls(self, array, entry=None):
        """The entries called on the array's twin since the last look, without its handle."""
        handle = {"handle": self.handle_of(array)[2]}
        twin = ARRAYS[array.__class__.__name__.rpartition("_")[2]]["key"]
        found = []
        for cls, name, args in self.entry_calls():
            if cls == twin and args[:1] == [handle] and entry in (None, name):
                found.append(name if entry is None else args[1:])
        return found

    def raises(self, error, text, call):
        with self.assertRaises(error) as caught:
            call()
        self.assertEqual(str(caught.exception), text)

    def test_items_by_index(self):
        for hash_, a, read, _, _ in self.arrays():
            n = len(read)
            with self.subTest(hash=hash_):
                self.entry_calls()
                self.assertEqual([shape(a[-1]), shape(a[-n]), shape(a[False])],
                                 [shape(read[-1]), shape(read[0]), shape(read[0])])
                for index in (n, -n - 1, 2 ** 31 - 1, -2 ** 31 + n):
                    self.raises(IndexError, "list index out of range", lambda: a[index])
                self.entry_calls()
                for index, shown in ((2 ** 31, 2 ** 31), (-2 ** 31 - 1 - n, -2 ** 31 - 1)):
                    self.raises(OverflowError, "the index (%d) is out of the INT32 range" % shown, lambda: a[index])
                with self.assertRaises(IndexError):
                    a[2 ** 63]
                self.raises(TypeError, "list indices must be integers or slices, not float", lambda: a[1.0])
                self.assertEqual(self.calls(a), ["SqLength"] * 4)  # the length first, no item asked
                self.assertEqual([shape(x) for x in reversed(a)], [shape(x) for x in reversed(read)])

    def test_slices_and_copies_are_plain_lists(self):
        for hash_, a, read, _, _ in self.arrays():
            with self.subTest(hash=hash_):
                cases = [(slice(None, None, -1), read[::-1]), (slice(None, None, 2), read[::2]),
                         (slice(1, None), read[1:]), (slice(-2, None, -1), read[-2::-1]), (slice(3, 1), [])]
                for key_, expected in cases:
                    got = a[key_]
                    self.assertIs(type(got), list)
                    self.assertEqual([shape(x) for x in got], [shape(x) for x in expected])
                self.raises(ValueError, "slice step cannot be zero", lambda: a[::0])
                self.entry_calls()
                first, second = a.copy(), a.copy()
                self.assertIs(type(first), list)
                self.assertIsNot(first, second)
                self.assertEqual([shape(x) for x in first], [shape(x) for x in read])
                self.assertEqual(self.calls(a), (["SqLength"] + ["SqGetItemNoCheck"] * len(read)) * 2)
                with self.assertRaises(TypeError):
                    a.copy(1)

    def test_item_assignment_and_refused_deletion(self):
        for hash_, a, read, refused, text in self.arrays():
            n = len(read)
            with self.subTest(hash=hash_):
                items = self.items[hash_]
                a[0] = read[-1]
                self.assertEqual(shape(a[0]), shape(read[-1]))
                self.entry_calls()
                self.raises(TypeError, text, lambda: a.__setitem__(0, refused))
                self.assertEqual(self.calls(a), ["SqLength"])  # converted before any store
                self.raises(IndexError, "list index out of range", lambda: a.__setitem__(n, items[0]))
                self.assertEqual(self.calls(a, "SqSetItem")[0][0], n)
                self.raises(OverflowError, "the index (2147483648) is out of the INT32 range",
                            lambda: a.__setitem__(2 ** 31, items[0]))
                for key_ in (0, slice(0, 1), 2 ** 40):
                    self.raises(TypeError, "the object does not support item deletion", lambda: a.__delitem__(key_))
                self.raises(ValueError, "slice step cannot be zero", lambda: a.__delitem__(slice(None, None, 0)))
                self.raises(TypeError, "list indices must be integers or slices, not str",
                            lambda: a.__setitem__("0", items[0]))

    def test_slice_assignment(self):
        for hash_, a, read, refused, text in self.arrays():
            n = len(read)
            items = self.items[hash_]
            with self.subTest(hash=hash_):
                a[::-1] = list(read)
                self.assertEqual([shape(x) for x in a[:]], [shape(x) for x in read[::-1]])
                a[:] = tuple(read)
                self.assertEqual([shape(x) for x in a[:]], [shape(x) for x in read])
                a[1:1] = []
                for value, size, wanted in ((items[:-1], n - 1, n), ([items[0]], 1, 0)):
                    key_ = slice(None) if wanted else slice(1, 1)
                    self.raises(ValueError, "attempt to assign sequence of size %d to extended slice of size %d"
                                % (size, wanted), lambda: a.__setitem__(key_, value))
                self.raises(TypeError, "must assign iterable to extended slice",
                            lambda: a.__setitem__(slice(None), iter(items)))
                # A failing item stops the stores: those before it stay.
                self.entry_calls()
                source = [read[-1], refused] + list(read[2:]) if n > 1 else [refused]
                self.raises(TypeError, text, lambda: a.__setitem__(slice(None), source))
                self.assertEqual([args[0] for args in self.calls(a, "SqSetItemNoChek")], [0] if n > 1 else [])

    def test_a_managed_source_is_offered_to_mp_set_items(self):
        for hash_, a, read, _, _ in self.arrays():
            n = len(read)
            items = self.items[hash_]
            twin = ARRAYS[hash_]["key"]
            with self.subTest(hash=hash_):
                b = self.wrap_array(hash_, self.engine_array(hash_, items[::-1]))
                source = {"kind": 0, "value": self.handle_of(b)[2]}
                self.entry_calls()
                a[::-1] = b  # declined: then item by item, each read from b
                self.assertEqual(self.calls(a, "MpSetItems"), [[source, n - 1, n, -1]])
                self.entry_calls()
                a[::-1] = b
                self.assertEqual([args[0] for args in self.calls(a, "SqSetItemNoChek")], list(range(n - 1, -1, -1)))
                a[1:1] = self.wrap_array(hash_, self.engine_array(hash_, []))  # an empty slice is offered too
                self.assertEqual(self.calls(a, "MpSetItems")[0][1:], [1, 0, 1])
                one = self.wrap_array(hash_, self.engine_array(hash_, items[:1]))
                for step, sent in ((2 ** 32, 1), (2 ** 32 + 5, 5), (-(2 ** 32) - 1, -1)):
                    a[0::step] = one
                    self.assertEqual(self.calls(a, "MpSetItems")[-1][1:], [0, 1, sent])
                self.answer(twin, "MpSetItems", 1)
                self.entry_calls()
                a[:] = b  # taken whole: no element crosses
                self.assertEqual(self.calls(a), ["SqLength", "MpSetItems"])
                self.c.engine.tlx_engine_test_clear_entry_controls()

    def test_an_array_assigned_to_its_own_reversed_slice(self):
        for hash_, a, read, _, _ in self.arrays():
            with self.subTest(hash=hash_):
                a[::-1] = a
                self.assertEqual([shape(x) for x in a[:]], [shape(x) for x in read[::-1]])

    def test_concatenation(self):
        marker = object()
        for hash_, a, read, _, _ in self.arrays():
            with self.subTest(hash=hash_):
                expected = [shape(x) for x in read]
                for other, tail in (([marker, 1], [marker, 1]), ((marker,), [marker]), ("ab", ["a", "b"]),
                                    (range(2), [0, 1]), (iter([marker]), [marker]), ({7: 0}, [7])):
                    got = a + other
                    self.assertIs(type(got), list)
                    self.assertEqual([shape(x) for x in got], expected + tail)
                self.assertIs((a + [marker])[-1], marker)
                b = self.wrap_array("1C150A13", self.engine_array("1C150A13", [4, 5]))
                self.assertEqual([shape(x) for x in a + b], expected + [4, 5])
                self.entry_calls()
                for other in (5, None):
                    self.raises(ValueError, "argument must be iterable or sequence", lambda: a + other)
                self.assertEqual(self.calls(a), ["SqLength", "SqLength"])  # no element read
                rebound = a
                rebound += [marker]
                self.assertIs(type(rebound), list)
                self.assertIs(type(a), self.array_type(hash_))
                self.assertEqual(len(a), len(read))

                def failing():
                    yield 1
                    raise KeyError("stop")
                with self.assertRaises(KeyError):
                    a + failing()

    def test_membership_and_search_convert_the_value_first(self):
        for hash_, a, read, refused, text in self.arrays():
            twin = ARRAYS[hash_]["key"]
            items = self.items[hash_]
            value = items[-1]
            with self.subTest(hash=hash_):
                self.entry_calls()
                for ask in (lambda: refused in a, lambda: a.contains(refused), lambda: a.count(refused),
                            lambda: a.index(refused), lambda: a.index(refused, 2 ** 31)):
                    self.raises(TypeError, text, ask)
                self.assertEqual(self.calls(a), [])
                for answer, found in ((1, True), (0, False), (5, True)):
                    self.answer(twin, "SqContains", answer)
                    self.assertIs(value in a, found)
                    self.assertIs(value not in a, not found)
                    self.assertIs(a.contains(value), found)
                self.assertEqual(len(self.calls(a, "SqContains")), 9)
                self.answer(twin, "CountOf", 3)
                self.assertEqual(a.count(value), 3)
                self.answer(twin, "IndexBy", 2)
                for arguments, flags in (((), [0, 0, 0, 0]), ((-1,), [1, -1, 0, 0]), ((0, 0), [1, 0, 1, 0]),
                                         ((1, 2 ** 31 - 1), [1, 1, 1, 2 ** 31 - 1])):
                    self.assertEqual(a.index(value, *arguments), 2)
                    self.assertEqual(self.calls(a, "IndexBy")[-1][:4], flags)
                self.answer(twin, "IndexBy", 0)
                self.assertEqual(a.index(value), 0)
                self.answer(twin, "IndexBy", -1)
                self.raises(ValueError, "value is not in list", lambda: a.index(value))
                for arguments, shown in (((2 ** 31,), 2 ** 31), ((2 ** 31, -2 ** 31 - 1), 2 ** 31),
                                         ((0, -2 ** 31 - 1), -2 ** 31 - 1)):
                    self.raises(OverflowError, "the index (%d) is out of the INT32 range" % shown,
                                lambda: a.index(value, *arguments))
                for bad in ((), (value, 1, 2, 3)):
                    with self.assertRaises(TypeError):
                        a.index(*bad)
                self.fail_entry(twin, "SqContains", "no answer")
                with self.assertRaises(RuntimeError):
                    value in a
                self.c.engine.tlx_engine_test_clear_entry_controls()
        # The value a search passes is the converted element.
        a = self.wrap_array("1C150A13", self.engine_array("1C150A13", [1]))
        self.answer(ARRAYS["1C150A13"]["key"], "CountOf", 0)
        a.count(7)
        self.assertEqual(self.calls(a, "CountOf"), [[7]])
        with self.assertRaises(TypeError):
            True in a
        small = self.wrap_array("FAEE3A42", self.empty_array("FAEE3A42", 1))
        self.raises(OverflowError, "value '70000' is out of the INT16 range", lambda: 70000 in small)

    def test_repetition(self):
        for hash_, a, read, _, _ in self.arrays():
            n = len(read)
            with self.subTest(hash=hash_):
                self.entry_calls()
                for times in (0, -3):
                    self.assertEqual(a * times, [])
                self.assertEqual(self.calls(a), ["SqLength", "SqLength"])  # no element read
                once = a * 1
                self.assertEqual([shape(x) for x in once], [shape(x) for x in read])
                thrice = 3 * a
                self.assertIs(type(thrice), list)
                self.assertEqual(len(thrice), 3 * n)
                self.assertEqual(self.calls(a).count("SqGetItemNoCheck"), 2 * n)  # each element read once
                for k in range(2 * n):
                    self.assertIs(thrice[k], thrice[k + n])
                with self.assertRaises(MemoryError):
                    a * sys.maxsize
                self.assertNotIn("SqGetItemNoCheck", self.calls(a))
                rebound = a
                rebound *= 2
                self.assertIs(type(rebound), list)
                self.assertEqual(len(a), n)

    def test_sort_and_reverse_call_their_entries(self):
        for hash_, a, _, _, _ in self.arrays():
            twin = ARRAYS[hash_]["key"]
            with self.subTest(hash=hash_):
                self.answer(twin, "Sort", 0)
                self.answer(twin, "Reverse", 0)
                self.entry_calls()
                self.assertIsNone(a.sort())
                a.sort(reverse=True)
                a.sort(None, "x")
                a.sort(key=None, reverse=[])
                self.assertIsNone(a.reverse())
                self.assertEqual(self.calls(a), ["Sort", "Sort", "Sort", "Sort", "Reverse"])
                self.raises(ValueError, "custom sorting key is not supported", lambda: a.sort(key=len))
                for bad in (lambda: a.sort(None, True, 1), lambda: a.sort(order=1), lambda: a.reverse(1)):
                    with self.assertRaises(TypeError):
                        bad()
                self.assertEqual(self.calls(a), [])
                self.c.engine.tlx_engine_test_clear_entry_controls()
                self.fail_entry(twin, "Sort", "no order")
                with self.assertRaises(RuntimeError):
                    a.sort()
                self.c.engine.tlx_engine_test_clear_entry_controls()

    def test_the_sort_flag(self):
        a = self.wrap_array("1C150A13", self.engine_array("1C150A13", [2, 1]))
        self.answer(ARRAYS["1C150A13"]["key"], "Sort", 0)
        self.entry_calls()
        for arguments, keywords in (((), {}), ((), {"reverse": True}), ((None, 1), {}), ((), {"reverse": ""})):
            a.sort(*arguments, **keywords)
        self.assertEqual(self.calls(a, "Sort"), [[0], [1], [1], [0]])

    def test_sixteen_bit_elements_cross_in_their_sign(self):
        for hash_, value in (("FAEE3A42", -1), ("4FC011C9", 65535)):
            a = self.wrap_array(hash_, self.empty_array(hash_, 2))
            self.answer(ARRAYS[hash_]["key"], "CountOf", 0)
            self.entry_calls()
            a[0] = value
            a[1:2] = [value]
            a.count(value)
            handle = {"handle": self.handle_of(a)[2]}
            sent = [(name, args[-1]) for _, name, args in self.entry_calls() if args[:1] == [handle]
                    and name in ("SqSetItem", "SqSetItemNoChek", "CountOf")]
            self.assertEqual(sent, [("SqSetItem", value), ("SqSetItemNoChek", value), ("CountOf", value)])
            self.assertEqual(a[:], [value, value])

    def test_a_negative_length_with_no_error(self):
        a = self.wrap_array("1C150A13", self.engine_array("1C150A13", [1]))
        self.answer(ARRAYS["1C150A13"]["key"], "SqLength", -3)
        for use in (len, lambda x: x.length, lambda x: x[0], lambda x: x[:], lambda x: x.copy(),
                    lambda x: x + [1], lambda x: x * 2, lambda x: x.__setitem__(slice(None), [])):
            self.raises(RuntimeError, "SqLength gave the negative count -3", lambda: use(a))

    def test_an_unbound_array_asks_nothing(self):
        cls = self.array_type("1C150A13")
        unbound = cls.__new__(cls)
        text = NOT_BOUND % (GENERIC, "1C150A13")
        for use in (lambda a: a[0], lambda a: a[:], lambda a: a + [], lambda a: a * 2, lambda a: 1 in a,
                    lambda a: a.index(1), lambda a: a.count(1), lambda a: a.sort(), lambda a: a.reverse(),
                    lambda a: a.copy(), lambda a: a.contains(1), lambda a: a.__setitem__(0, 1), iter):
            self.raises(TypeError, text, lambda: use(unbound))
        self.assertEqual(self.entry_calls(), [])

    def test_every_handle_is_released_once(self):
        arrays = list(self.arrays())
        live = self.live()
        for hash_, a, read, refused, _ in arrays:
            results = [a[:], a.copy(), a * 3, a * 0, a + [1], a[0], a[::-1], a.copy()]
            a[::-1] = a
            with self.assertRaises(TypeError):
                a[:] = [refused] + read[1:]
            del results
        self.assertEqual(self.live(), live)
        del arrays, hash_, a, read
        self.assertLess(self.live(), live)

    def test_the_typed_list_iterates_as_its_arrays(self):
        typed_list = self.generic._ListWrapper_EDC0CD97
        typed, handle = self.wrap_new(typed_list, "Tellurix.RezAdo.Generic.SiApiList_EDC0CD97")
        enumerable = ARRAYS["EDC0CD97"]["enumerable"]
        self.answer(enumerable, "GetEnumerator", Handle(self.new_object("System.Collections.IEnumerator")))
        self.entry_calls()
        iterator = typed_list.__iter__(typed)
        self.assertIs(type(iterator), getattr(self.generic, "_IterWrapper_EDC0CD97"))
        self.assertEqual(self.entry_calls()[-1][:2], (enumerable, "GetEnumerator"))
        unbound = typed_list.__new__(typed_list)
        with self.assertRaises(TypeError):
            typed_list.__iter__(unbound)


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


def run_binding_scenario(test, script, hash_, failures, extra=""):
    """The report of a scenario script run in its own interpreter, with the bindings of
    failures made to fail."""
    import test_runtime_services
    code = script % {"runtime_dir": support.RUNTIME_DIR, "engine": test_runtime_services.engine_path(),
                     "failures": failures, "code": MISSING_METHOD, "hash": hash_, "twin": ARRAYS[hash_]["key"],
                     "extra": extra}
    result = support.run_python(code, support.default_env())
    test.assertEqual(result.returncode, 0, result.stdout + result.stderr)
    return json.loads(result.stdout.splitlines()[-1])


class ArrayBindingFailureTest(unittest.TestCase):
    """A twin, the base _ArrayWrapper or the enumerable twin that fails to bind."""

    def run_scenario(self, hash_, failures, extra=""):
        return run_binding_scenario(self, SCENARIO, hash_, failures, extra)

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
