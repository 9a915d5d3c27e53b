"""The argument converters, run on Python values through the module's converter hook:
bool, integers of every width, floats, char, strings, byte arrays, variants, indexes,
the integer test and the closed-stream test."""
import array
import collections
import ctypes
import datetime
import decimal
import enum
import io
import mmap
import struct
import sys
import unittest
import uuid

from converter_hooks import convert, engine, hooks
from test_startup import import_psd

HEADER = object.__basicsize__  # a handle is the word right after the object header
LONG = "Python int too large to convert to C long"
ULONG = "Python int too large to convert to C unsigned long"
NEGATIVE = "can't convert negative value to unsigned int"


class Level(enum.IntEnum):
    HIGH = 7


class Mode(enum.IntFlag):
    READ = 4


class PlainInt(int):
    pass


class Text(str):
    pass


def set_handle(obj, handle):
    ctypes.c_void_p.from_address(id(obj) + HEADER).value = handle


def single(value):
    """value rounded to single precision, as a float."""
    return struct.unpack("f", struct.pack("f", value))[0]


def out_of_range(name, value):
    return (OverflowError, "value '%d' is out of the %s range" % (value, name))


class ConverterCase(unittest.TestCase):

    def check_table(self, cases):
        """cases: (converter, value, expected); expected is the result, or (error type,
        message), the message None where the interpreter's own text is expected."""
        for name, value, expected in cases:
            with self.subTest(converter=name, value=value):
                if isinstance(expected, tuple) and isinstance(expected[0], type) and \
                        issubclass(expected[0], BaseException):
                    with self.assertRaises(expected[0]) as caught:
                        convert(name, value)
                    if expected[1] is not None:
                        self.assertEqual(str(caught.exception), expected[1])
                else:
                    result = convert(name, value)
                    self.assertEqual(result, expected)
                    self.assertIs(type(result), type(expected))


class IntegerTest(ConverterCase):

    def test_edges_of_every_width(self):
        self.check_table([
            ("int8", -128, -128), ("int8", 127, 127),
            ("int8", -129, out_of_range("INT8", -129)), ("int8", 128, out_of_range("INT8", 128)),
            ("int8", 2 ** 31, (OverflowError, LONG)), ("int8", 2 ** 63, (OverflowError, LONG)),
            ("int16", -32768, -32768), ("int16", 32767, 32767), ("int16", -1, -1),
            ("int16", -32769, out_of_range("INT16", -32769)), ("int16", 32768, out_of_range("INT16", 32768)),
            ("int16", 2 ** 31 - 1, out_of_range("INT16", 2 ** 31 - 1)), ("int16", 2 ** 31, (OverflowError, LONG)),
            ("int32", -2 ** 31, -2 ** 31), ("int32", 2 ** 31 - 1, 2 ** 31 - 1),
            # Refused as a 32-bit long refuses them, though long is wider here.
            ("int32", 2 ** 31, (OverflowError, LONG)), ("int32", -2 ** 31 - 1, (OverflowError, LONG)),
            ("int32", 2 ** 63, (OverflowError, LONG)),
            ("int64", -2 ** 63, -2 ** 63), ("int64", 2 ** 63 - 1, 2 ** 63 - 1), ("int64", 2 ** 31, 2 ** 31),
            ("int64", 2 ** 63, (OverflowError, None)), ("int64", -2 ** 63 - 1, (OverflowError, None)),
            ("uint8", 0, 0), ("uint8", 255, 255), ("uint8", 256, out_of_range("UINT8", 256)),
            ("uint8", 2 ** 31, out_of_range("UINT8", 2 ** 31)), ("uint8", -1, (OverflowError, NEGATIVE)),
            ("uint8", 2 ** 63, (OverflowError, ULONG)),
            ("uint16", 65535, 65535), ("uint16", 65536, out_of_range("UINT16", 65536)),
            ("uint16", -1, (OverflowError, NEGATIVE)), ("uint16", 2 ** 32, (OverflowError, ULONG)),
            ("uint32", 2 ** 32 - 1, 2 ** 32 - 1), ("uint32", 2 ** 31, 2 ** 31),
            ("uint32", 2 ** 32, (OverflowError, ULONG)), ("uint32", -1, (OverflowError, NEGATIVE)),
            ("uint32", 2 ** 63, (OverflowError, ULONG)),
            ("uint64", 2 ** 64 - 1, 2 ** 64 - 1), ("uint64", 2 ** 63, 2 ** 63),
            ("uint64", 2 ** 64, (OverflowError, None)), ("uint64", -1, (OverflowError, None)),
        ])

    def test_what_counts_as_an_integer(self):
        cases = []
        for name in ("int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64"):
            cases += [
                (name, Level.HIGH, 7), (name, Mode.READ, 4),
                (name, True, (TypeError, "integer argument expected, got 'bool'")),
                (name, 1.0, (TypeError, "integer argument expected, got 'float'")),
                (name, PlainInt(3), (TypeError, "integer argument expected, got 'PlainInt'")),
                (name, "1", (TypeError, "integer argument expected, got 'str'")),
            ]
        self.check_table(cases)

    def test_integer_test(self):
        self.check_table([
            ("is_integer", 5, 1), ("is_integer", 2 ** 100, 1), ("is_integer", Level.HIGH, 1),
            ("is_integer", Mode.READ, 1), ("is_integer", True, 0), ("is_integer", PlainInt(1), 0),
            ("is_integer", 1.0, 0), ("is_integer", None, 0),
        ])

    def test_enum_module_missing_fails_the_test_of_int_subclasses(self):
        convert("int32", 0)  # the module imported first: run alone, it would import with enum gone
        saved = sys.modules["enum"]
        sys.modules["enum"] = None
        try:
            with self.assertRaises(ImportError) as caught:
                convert("int32", Level.HIGH)
            exact = convert("int32", 5)  # exact ints need no lookup
        finally:
            sys.modules["enum"] = saved
        self.assertIn("enum", str(caught.exception))
        self.assertEqual(exact, 5)


class BoolAndFloatTest(ConverterCase):

    def test_bool_is_exactly_bool(self):
        self.check_table([
            ("bool", True, 1), ("bool", False, 0),
            ("bool", 1, (TypeError, "can't build bool from 'int'")),
            ("bool", 0, (TypeError, "can't build bool from 'int'")),
            ("bool", None, (TypeError, "can't build bool from 'NoneType'")),
        ])

    def test_float64(self):
        class OwnFloat(float):
            def __float__(self):
                return 99.0

        class HasFloat(object):
            def __float__(self):
                return 2.5

        self.check_table([
            ("float64", 1.5, 1.5), ("float64", OwnFloat(0.25), 0.25), ("float64", float("inf"), float("inf")),
            ("float64", 3, 3.0), ("float64", -2 ** 63, float(-2 ** 63)), ("float64", Level.HIGH, 7.0),
            # Beyond the signed read, through the unsigned one.
            ("float64", 2 ** 64 - 1, float(2 ** 64 - 1)),
            ("float64", 2 ** 64, (OverflowError, None)), ("float64", -2 ** 63 - 1, (OverflowError, None)),
            ("float64", True, (TypeError, "numeric argument expected, got 'bool'")),
            ("float64", HasFloat(), (TypeError, "numeric argument expected, got 'HasFloat'")),
            ("float64", decimal.Decimal(1), (TypeError, "numeric argument expected, got 'decimal.Decimal'")),
            ("float64", "1.5", (TypeError, "numeric argument expected, got 'str'")),
        ])

    def test_float32(self):
        # 2**60 + 2**36 + 1 lies above the midpoint of two singles; through a double it
        # would round to the midpoint first and then down.
        self.check_table([
            ("float32", 0.1, single(0.1)), ("float32", 1e300, float("inf")), ("float32", -1e300, float("-inf")),
            ("float32", 2 ** 60 + 2 ** 36 + 1, float(2 ** 60 + 2 ** 37)),
            ("float32", 2 ** 64 - 1, float(2 ** 64)), ("float32", 16777217, 16777216.0),
            ("float32", 2 ** 64, (OverflowError, None)),
            ("float32", False, (TypeError, "numeric argument expected, got 'bool'")),
        ])


class CharAndStringTest(ConverterCase):

    def test_char_is_one_utf16_unit(self):
        unit = "string must contain one UTF-16 code unit"
        self.check_table([
            ("char", "a", 97), ("char", "\u20ac", 0x20AC), ("char", "\uffff", 0xFFFF), ("char", Text("z"), 122),
            ("char", "", (TypeError, unit)), ("char", "ab", (TypeError, unit)),
            ("char", "\U0001F600", (TypeError, unit)),
            ("char", "\ud800", (UnicodeEncodeError, None)),
            ("char", None, (TypeError, "can't build Char from 'NoneType'")),
            ("char", 65, (TypeError, "can't build Char from 'int'")),
        ])

    def test_string_views_its_own_storage(self):
        # (value, length, width)
        for text, length, width in [("abc", 3, 1), ("", 0, 1), ("caf\xe9", 4, 1), ("a\u20ac", 2, 2),
                                    ("a\U0001F600b", 3, 4), (Text("sub"), 3, 1),
                                    ("a\ud800b", 3, 2)]:  # a lone surrogate goes as it is
            with self.subTest(text=text):
                view_length, view_width, address, read = convert("string", text)
                self.assertEqual((view_length, view_width, read), (length, width, text))
                if type(text) is str:
                    # The data lies inside the compact str object: no copy.
                    self.assertTrue(id(text) < address < id(text) + sys.getsizeof(text))

    def test_string_none_and_refusals(self):
        self.check_table([
            ("string", None, (-1, 0, 0, None)),
            ("string", b"abc", (TypeError, "can't build String from 'bytes'")),
            ("string", 1, (TypeError, "can't build String from 'int'")),
        ])


class BytesTest(unittest.TestCase):

    def releases(self):
        return hooks().tlx_psd_test_buffer_releases()

    def address_of(self, exporter):
        if isinstance(exporter, bytes):
            return ctypes.cast(ctypes.c_char_p(exporter), ctypes.c_void_p).value
        window = (ctypes.c_char * len(exporter)).from_buffer(exporter)
        address = ctypes.addressof(window)
        del window
        return address

    def test_views_are_lent_without_copy_and_released(self):
        data = bytearray(b"writable")
        own = b"read-only"
        # (value, the object owning the memory, read-only)
        cases = [(own, own, 1), (data, data, 0), (memoryview(data), data, 0), (memoryview(own), own, 1),
                 (b"", b"", 1)]
        for value, owner, readonly in cases:
            with self.subTest(value=value):
                before = self.releases()
                held, address, length, view_readonly, content = convert("bytes", value)
                self.assertEqual((held, length, view_readonly, content), (1, len(owner), readonly, bytes(owner)))
                if len(owner):
                    self.assertEqual(address, self.address_of(owner))
                self.assertEqual(self.releases(), before + 1)
        fresh = bytearray(b"ab")
        convert("bytes", fresh)
        fresh.extend(b"!")  # resizable again: no view is left exported

    def test_none_and_other_buffers(self):
        self.assertEqual(convert("bytes", None), (0, 0, 0, 0, None))
        numbers = array.array("h", [1, 2])
        held, _, length, readonly, content = convert("bytes", numbers)
        self.assertEqual((held, length, readonly, content), (1, 4, 0, numbers.tobytes()))

    def test_refusals(self):
        before = self.releases()
        cases = [(42, TypeError, "can't build byte[] from 'int'"),
                 ("text", TypeError, "can't build byte[] from 'str'"),
                 # The simple view request already fails for a strided view: nothing held.
                 (memoryview(b"abcdef")[::2], BufferError, "can't get internal buffer")]
        for value, error, message in cases:
            with self.subTest(value=value):
                with self.assertRaises(error) as caught:
                    convert("bytes", value)
                self.assertEqual(str(caught.exception), message)
                self.assertIsNone(caught.exception.__cause__)
        self.assertEqual(self.releases(), before)

    def test_output_buffers_are_lent_writable(self):
        data = bytearray(b"out")
        before = self.releases()
        for value in (data, memoryview(data)):
            with self.subTest(value=value):
                held, address, length, view_readonly, content = convert("writable_bytes", value)
                self.assertEqual((held, address, length, view_readonly), (1, self.address_of(data), 3, 0))
        self.assertEqual(convert("writable_bytes", None), (0, 0, 0, 0, None))
        self.assertEqual(self.releases(), before + 2)
        # The managed side would write into a read-only object's memory: refused.
        cases = [(b"read-only", BufferError, "can't get internal buffer"),
                 (memoryview(b"abc"), BufferError, "can't get internal buffer"),
                 ("text", TypeError, "can't build byte[] from 'str'")]
        for value, error, message in cases:
            with self.subTest(value=value):
                with self.assertRaises(error) as caught:
                    convert("writable_bytes", value)
                self.assertEqual(str(caught.exception), message)
        self.assertEqual(self.releases(), before + 2)

    def test_too_long_buffer_is_released_after_the_failure(self):
        # Pages of an anonymous map are not touched, so this costs no memory.
        block = mmap.mmap(-1, 2 ** 31)
        try:
            before = self.releases()
            with self.assertRaises(BufferError) as caught:
                convert("bytes", block)
            self.assertEqual(str(caught.exception), "buffer is too long")
            self.assertEqual(self.releases(), before + 1)
        finally:
            block.close()  # refused while a view is exported


class VariantTest(ConverterCase):

    @classmethod
    def setUpClass(cls):
        cls.psd = import_psd()
        cls.engine = engine()

    def new_handle(self):
        return self.engine.tlx_engine_test_new_object(b"Tellurix.Test.Thing")

    def variant(self, value):
        return convert("variant", value)

    def test_value_kinds(self):
        Pair = collections.namedtuple("Pair", "a b")
        now = datetime.datetime(2020, 5, 17, 10, 30)
        cases = [
            (True, 4), (False, 4), (5, 5), (2 ** 70, 5), (Level.HIGH, 5), (Mode.READ, 5),
            (1.5, 6), (float("nan"), 6),
            (decimal.Decimal("1.5"), 7), (decimal.Decimal("1.5").as_tuple(), 8),
            (now, 9), (now.replace(tzinfo=datetime.timezone.utc), 9), (now.date(), 10), (now.time(), 11),
            (datetime.timedelta(seconds=-1), 12), (uuid.uuid4(), 13),
            ("text", 2), (Text("sub"), 2),
            (b"raw", 3), (bytearray(b"x"), 3), (memoryview(b"m"), 3),
            ([1], 14), ((1,), 15), ((), 15),
        ]
        for value, kind in cases:
            with self.subTest(value=value):
                found_kind, carried = self.variant(value)
                self.assertEqual(found_kind, kind)
                self.assertIs(carried, value)  # borrowed, unchanged
        self.assertEqual(self.variant(None), (0, None))
        for value in [{}, PlainInt(1), Pair(1, 2), type("Listed", (list,), {})(), object()]:
            with self.subTest(refused=value):
                with self.assertRaises(TypeError) as caught:
                    self.variant(value)
                self.assertEqual(str(caught.exception), "unknown variant type")

    def test_wrappers_give_their_handle_and_kind(self):
        for cls, kind in [(self.psd.Figure, 0), (self.psd.Point, 1)]:
            with self.subTest(type=cls.__name__):
                wrapper = cls.__new__(cls)
                self.assertEqual(self.variant(wrapper), (kind, None))  # not bound yet
                handle = self.new_handle()
                set_handle(wrapper, handle)  # the wrapper releases it
                live = self.engine.tlx_engine_test_live_handles()
                self.assertEqual(self.variant(wrapper), (kind, handle))
                self.assertEqual(self.engine.tlx_engine_test_live_handles(), live)  # only borrowed

    def test_bound_interface_object_gives_its_holders_handle(self):
        import tellurix.pyheap
        capsule = tellurix.pyheap._C_APIF
        get_pointer = ctypes.pythonapi.PyCapsule_GetPointer
        get_pointer.restype = ctypes.c_void_p
        get_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
        table = (ctypes.c_void_p * 4).from_address(get_pointer(capsule, b"tellurix.pyheap._C_APIF"))
        new_holder = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p)(table[2])

        class Keyed(self.psd.IKeyedObject):
            pass

        keyed = Keyed.__new__(Keyed)
        with self.assertRaises(TypeError):
            self.variant(keyed)  # a Python implementation, not bound
        handle = self.new_handle()
        keyed._tlxsc2p_handle = new_holder(handle)  # the holder owns the handle
        self.assertEqual(self.variant(keyed), (0, handle))

    def test_marked_objects_of_other_packages(self):
        from tellurix import pycanvas

        class RaisingLookup(pycanvas.Color):
            _tellurix_clr_host = None

            @property
            def _tlxsc2p_handle(self):
                raise RuntimeError("lookup fails")

        class MarkedValue(pycanvas.Color):
            _tellurix_clr_host = Ellipsis

        for cls, kind in [(RaisingLookup, 0), (MarkedValue, 1)]:
            with self.subTest(type=cls.__name__):
                obj = cls()
                handle = self.new_handle()
                set_handle(obj, handle)  # the object releases it
                self.assertEqual(self.variant(obj), (kind, handle))

    def test_marker_without_the_layout_is_no_handle(self):
        class Posing(object):
            __slots__ = ()
            _tlxsc2p_handle = Ellipsis
            _tellurix_clr_host = None

        class Unmarked(object):
            __slots__ = ()
            _tellurix_clr_host = "other"

        for value in [Posing(), Unmarked()]:
            with self.subTest(type=type(value).__name__):
                with self.assertRaises(TypeError) as caught:
                    self.variant(value)
                self.assertEqual(str(caught.exception), "unknown variant type")


class IndexAndStreamTest(ConverterCase):

    def test_index(self):
        class Indexed(object):
            def __index__(self):
                return 12

        self.check_table([
            ("index", 5, 5), ("index", -2 ** 63, -2 ** 63), ("index", True, 1), ("index", Level.HIGH, 7),
            ("index", Indexed(), 12),
            ("index", 2 ** 63, (OverflowError, None)),
            ("index", 1.5, (TypeError, "argument should be integer or None, not 'float'")),
            ("index", None, (TypeError, "argument should be integer or None, not 'NoneType'")),
        ])

    def test_stream_is_closed(self):
        closed = io.BytesIO()
        closed.close()
        self.check_table([
            ("stream_is_closed", io.BytesIO(), 0), ("stream_is_closed", closed, 1),
            ("stream_is_closed", type("Flagged", (), {"closed": True})(), 1),
        ])

    def test_stream_is_closed_failures_are_chained(self):
        # (stream, type and text of the cause)
        cases = [(type("Counted", (), {"closed": 1})(), TypeError, "can't build bool from 'int'"),
                 (object(), AttributeError, None)]
        for stream, cause_type, cause_text in cases:
            with self.subTest(stream=stream):
                with self.assertRaises(TypeError) as caught:
                    convert("stream_is_closed", stream)
                error = caught.exception
                self.assertEqual(str(error), "An error occurred while checking if the stream is closed")
                self.assertIsInstance(error.__cause__, cause_type)
                self.assertIs(error.__context__, error.__cause__)
                if cause_text is not None:
                    self.assertEqual(str(error.__cause__), cause_text)


if __name__ == "__main__":
    unittest.main()
