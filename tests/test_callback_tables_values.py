"""The static callback table's layout, and its value readers, value builders and buffer
functions, each reached through the engine as managed code calls it."""
import ctypes
import datetime
import decimal
import enum
import sys
import unittest
import uuid

import table_calls
from table_calls import BufferArgument, call, element_reader, live_handles, new_handle, table_function

TICKS_PER_SECOND = 10 ** 7
TICKS_PER_HOUR = 3600 * TICKS_PER_SECOND
UTC_KIND = 1 << 62
LOCAL_KIND = 2 << 62


def ticks(value):
    """DateTime ticks of a naive datetime."""
    return (value - datetime.datetime(1, 1, 1)) // datetime.timedelta(microseconds=1) * 10


def words(*values):
    return (ctypes.c_int64 * len(values))(*values)


class Level(enum.IntEnum):
    HIGH = 7


class ShortUuid(uuid.UUID):
    bytes_le = b"short"


class LayoutTest(unittest.TestCase):

    def test_every_entry_holds_a_function(self):
        for entry in table_calls.all_entries():
            with self.subTest(entry=entry):
                self.assertTrue(table_function(entry))

    def test_variant_readers_of_the_container_tables_are_the_generic_readers(self):
        self.assertEqual(table_function("list_read_variant"), table_function(element_reader("variant")))
        self.assertEqual(table_function("sequence_get_variant"),
                         table_function(element_reader("variant", sequence=True)))

    def test_an_unknown_entry_is_a_managed_error(self):
        arguments, result = table_calls.Arguments(), table_calls.Result()
        for table, entry in ((0, 11), (8, 4), (9, 102), (10, 0), (-1, 0)):
            with self.subTest(table=table, entry=entry):
                with self.assertRaises(RuntimeError) as caught:
                    table_calls.engine().tlx_engine_test_call_table(table, entry, ctypes.byref(arguments),
                                                                    ctypes.byref(result))
                self.assertIn("no entry %d in table %d" % (entry, table), str(caught.exception))


class ValueReaderTest(unittest.TestCase):

    def test_read_variant_int_widths(self):
        cases = [
            (2 ** 31 - 1, 1, 2 ** 31 - 1), (-2 ** 31, 1, -2 ** 31), (-1, 1, -1), (Level.HIGH, 1, 7),
            (2 ** 31, 2, 2 ** 31), (-2 ** 31 - 1, 2, -2 ** 31 - 1), (2 ** 63 - 1, 2, 2 ** 63 - 1),
            (-2 ** 63, 2, -2 ** 63),
            (2 ** 63, 3, -2 ** 63), (2 ** 64 - 1, 3, -1),  # the bits of the unsigned value
        ]
        for value, code, out in cases:
            with self.subTest(value=value):
                outcome = call("read_variant_int", value)
                self.assertIsNone(outcome.error)
                self.assertEqual((outcome.code, outcome.words(1)[0]), (code, out))

    def test_read_variant_int_refusals_replace_the_conversion_errors(self):
        for value, name in ((2 ** 64, "int"), (-2 ** 63 - 1, "int"), ("1", "str")):
            with self.subTest(value=value):
                outcome = call("read_variant_int", value)
                self.assertEqual(outcome.code, 0)
                self.assertIsInstance(outcome.error, TypeError)
                self.assertEqual(str(outcome.error), "can't build integer value from '%s'" % name)
                self.assertIsNone(outcome.error.__context__)

    def test_read_variant_bool_and_float(self):
        class Falsy(object):
            def __bool__(self):
                raise KeyError("truth")

        for value, code in ((True, 1), (False, 0), ([], 0), ("x", 1)):
            with self.subTest(value=value):
                self.assertEqual(call("read_variant_bool", value).code, code)
        outcome = call("read_variant_bool", Falsy())
        self.assertEqual(outcome.code, -1)
        self.assertIsInstance(outcome.error, KeyError)

        outcome = call("read_variant_float", 3)
        self.assertEqual((outcome.code, outcome.words(1, "d")[0]), (1, 3.0))
        self.assertEqual(call("read_variant_float", -1.0).words(1, "d")[0], -1.0)
        outcome = call("read_variant_float", "x")
        self.assertEqual(outcome.code, 0)
        self.assertIsInstance(outcome.error, TypeError)

    def test_string_view_of_the_str_storage(self):
        for text, width in (("abc", 1), ("", 1), ("\u00e9\u20ac", 2), ("a\U0001f600", 4)):
            with self.subTest(text=text):
                outcome = call("string_view_of", text)
                self.assertEqual(outcome.code, 1)
                self.assertEqual(outcome.string_view(), (len(text), width, text))

    def test_read_variant_decimal(self):
        value = decimal.Decimal("-123.4500")
        expected = call("read_variant_decimal", value)
        self.assertEqual(expected.code, 1)
        self.assertEqual(expected.words(4, "I"), (1234500, 0, 0, (1 << 31) | (4 << 16)))
        for source in ("read_variant_decimal", "read_variant_decimal_tuple"):
            with self.subTest(entry=source):
                outcome = call(source, value.as_tuple())
                self.assertEqual((outcome.code, outcome.out), (1, expected.out))
        outcome = call("read_variant_decimal", 1.5)
        self.assertEqual(outcome.code, 0)
        self.assertEqual(str(outcome.error), "can't build Decimal from 'float'")
        outcome = call("read_variant_decimal", decimal.Decimal("Infinity"))
        self.assertEqual((outcome.code, str(outcome.error)), (0, "value too large for .Net 'Decimal'"))

    def test_read_variant_datetime_keeps_the_local_fields(self):
        local = datetime.datetime(2020, 1, 2, 3, 4, 5, 6)
        outcome = call("read_variant_datetime", local)
        self.assertEqual((outcome.code, outcome.words(1)[0]), (1, ticks(local)))
        aware = local.replace(tzinfo=datetime.timezone(datetime.timedelta(hours=2)))
        outcome = call("read_variant_datetime", aware)
        self.assertEqual((outcome.code, outcome.words()), (2, (ticks(local), 2 * TICKS_PER_HOUR)))
        outcome = call("read_variant_datetime", datetime.datetime(9999, 12, 31, 23, 59, 59, 999999))
        self.assertEqual((outcome.code, outcome.words(1)[0]), (1, 3155378975999999990))

    def test_read_variant_date_and_time(self):
        outcome = call("read_variant_date", datetime.date(2020, 1, 2))
        self.assertEqual((outcome.code, outcome.words(1)[0]), (1, ticks(datetime.datetime(2020, 1, 2))))
        noon = 12 * TICKS_PER_HOUR
        plus_one = datetime.timezone(datetime.timedelta(hours=1))
        for value, code, expected in ((datetime.time(0, 0), 1, (0,)), (datetime.time(12, 0), 1, (noon,)),
                                      (datetime.time(12, 0, tzinfo=plus_one), 2, (noon, TICKS_PER_HOUR))):
            with self.subTest(value=value):
                outcome = call("read_variant_time", value)
                self.assertEqual((outcome.code, outcome.words(len(expected))), (code, expected))

    def test_a_failing_utc_offset_fails_the_read(self):
        class Broken(datetime.tzinfo):
            def utcoffset(self, value):
                raise KeyError("offset")

        for name, value in (("read_variant_datetime", datetime.datetime(2020, 1, 1, tzinfo=Broken())),
                            ("read_variant_time", datetime.time(1, tzinfo=Broken()))):
            with self.subTest(entry=name):
                outcome = call(name, value)
                self.assertEqual(outcome.code, 0)
                self.assertIsInstance(outcome.error, KeyError)

    def test_timedelta_to_ticks(self):
        outcome = call("timedelta_to_ticks", datetime.timedelta(days=-1, microseconds=1))
        self.assertEqual((outcome.code, outcome.words(1)[0]), (1, -863999999990))
        outcome = call("timedelta_to_ticks", datetime.timedelta.max)
        self.assertEqual((outcome.code, str(outcome.error)), (0, "value too large or too small for .Net TimeSpan"))

    def test_read_variant_uuid(self):
        value = uuid.UUID("00112233-4455-6677-8899-aabbccddeeff")
        outcome = call("read_variant_uuid", value)
        self.assertIsNone(outcome.error)
        self.assertEqual(outcome.out[:16], bytes.fromhex("33221100554477668899aabbccddeeff"))
        # Never a read past a short bytes_le: the zero GUID, with the error left for the caller's check.
        outcome = call("read_variant_uuid", ShortUuid(int=1))
        self.assertEqual(outcome.out[:16], bytes(16))
        self.assertEqual(str(outcome.error), "can't build Guid from 'ShortUuid'")


class ValueBuilderTest(unittest.TestCase):

    def test_numbers(self):
        cases = [
            ("build_py_bool", {"ints": (0,)}, False), ("build_py_bool", {"ints": (-5,)}, True),
            ("build_py_int32", {"ints": (-2 ** 31,)}, -2 ** 31),
            ("build_py_uint32", {"ints": (2 ** 32 - 1,)}, 2 ** 32 - 1),
            ("build_py_int64", {"ints": (-2 ** 63,)}, -2 ** 63),
            ("build_py_uint64", {"ints": (-1,)}, 2 ** 64 - 1),
            ("build_py_float", {"real": -1.5}, -1.5),
            ("build_py_int32_tuple", {"data": (ctypes.c_int32 * 4)(3, -1, 0, 2 ** 31 - 1)}, (-1, 0, 2 ** 31 - 1)),
            ("build_py_int32_tuple", {"data": (ctypes.c_int32 * 1)(0)}, ()),
            ("build_py_int32_tuple", {"data": (ctypes.c_int32 * 1)(-1)}, None),
        ]
        for name, options, expected in cases:
            with self.subTest(entry=name, expected=expected):
                outcome = call(name, **options)
                self.assertIsNone(outcome.error)
                self.assertEqual(outcome.obj, expected)
                self.assertIs(type(outcome.obj), type(expected))

    def test_decimal(self):
        value = (ctypes.c_uint32 * 4)(15, 0, 0, (1 << 31) | (1 << 16))
        outcome = call("build_py_decimal", data=value)
        self.assertEqual(outcome.obj, decimal.Decimal("-1.5"))
        self.assertEqual(str(outcome.obj), "-1.5")

    def test_datetime_by_kind(self):
        local = datetime.datetime(2021, 6, 7, 8, 9, 10, 11)
        two_hours = datetime.timezone(datetime.timedelta(hours=2))
        cases = [
            (ticks(local), None),
            (ticks(local) | UTC_KIND, datetime.timezone.utc),
            (ticks(local) | LOCAL_KIND, two_hours),
            (ticks(local) | LOCAL_KIND | UTC_KIND, two_hours),
        ]
        for word, zone in cases:
            with self.subTest(kind=word >> 62):
                outcome = call("build_py_datetime", data=words(word, 2 * TICKS_PER_HOUR))
                self.assertIsNone(outcome.error)
                self.assertEqual(outcome.obj.replace(tzinfo=None), local)
                self.assertEqual(outcome.obj.tzinfo, zone)
        self.assertIs(call("build_py_datetime", data=words(UTC_KIND, 0)).obj.tzinfo, datetime.timezone.utc)
        outcome = call("build_py_datetime_offset", data=words(ticks(local), -30 * 60 * TICKS_PER_SECOND))
        self.assertEqual(outcome.obj, local.replace(tzinfo=datetime.timezone(datetime.timedelta(minutes=-30))))
        self.assertEqual(outcome.obj.utcoffset(), datetime.timedelta(minutes=-30))

    def test_timedelta_and_timezone(self):
        self.assertEqual(call("build_py_timedelta", ints=(-864000000000,)).obj, datetime.timedelta(days=-1))
        offset = datetime.timedelta(hours=1)
        unnamed = call("build_py_timezone", ints=(-1, TICKS_PER_HOUR)).obj
        self.assertEqual((unnamed.utcoffset(None), unnamed.tzname(None)), (offset, "UTC+01:00"))
        name = (ctypes.c_uint16 * 2)(0x41, 0x20AC)
        named = call("build_py_timezone", data=name, ints=(2, TICKS_PER_HOUR)).obj
        self.assertEqual((named.utcoffset(None), named.tzname(None)), (offset, "A\u20ac"))
        empty = call("build_py_timezone", data=name, ints=(0, 0)).obj
        self.assertEqual(empty.tzname(None), "")
        outcome = call("build_py_timezone", ints=(-1, 24 * TICKS_PER_HOUR))
        self.assertIsNone(outcome.obj)
        self.assertIsInstance(outcome.error, ValueError)  # timezone() refuses a day's offset

    def test_uuid_and_char(self):
        value = uuid.UUID("00112233-4455-6677-8899-aabbccddeeff")
        data = (ctypes.c_uint8 * 16).from_buffer_copy(value.bytes_le)
        self.assertEqual(call("build_py_uuid", data=data).obj, value)
        for unit, text in ((0x41, "A"), (0x20AC, "\u20ac"), (0xFFFF, "\uffff"), (0xD800, "\ud800")):
            with self.subTest(unit=unit):
                self.assertEqual(call("build_py_char", ints=(unit,)).obj, text)

    def test_pymirror_object_owns_the_handle(self):
        import tellurix.pymirror
        before = live_handles()
        outcome = call("build_pymirror_Object", ints=(new_handle(),))
        self.assertIs(type(outcome.obj), tellurix.pymirror.Object)
        self.assertEqual(live_handles(), before + 1)
        del outcome
        self.assertEqual(live_handles(), before)
        self.assertIsNone(call("build_pymirror_Object", ints=(0,)).obj)


class BufferTest(unittest.TestCase):

    def view_storage(self):
        size = call("py_buffer_size").code
        self.assertEqual(size, 80)
        storage = (ctypes.c_uint8 * size)(*([0xAB] * size))
        call("clear_py_buffer", data=storage)
        self.assertEqual(bytes(storage), bytes(size))
        return storage

    def test_acquire_and_release_are_paired(self):
        target = bytearray(b"payload")
        storage = self.view_storage()
        argument = BufferArgument(0, ctypes.addressof(storage), None, 0)
        count = sys.getrefcount(target)
        outcome = call("acquire_buffer_view", target, data=argument)
        self.assertEqual((outcome.code, argument.held, argument.length), (1, 1, 7))
        self.assertEqual(ctypes.string_at(argument.data, argument.length), b"payload")
        ctypes.memmove(argument.data, b"P", 1)  # the object's own memory, not a copy
        self.assertEqual(target, bytearray(b"Payload"))
        self.assertEqual(sys.getrefcount(target), count + 1)
        with self.assertRaises(BufferError):
            target.append(0)  # exported while held
        call("release_buffer_view", data=storage)
        self.assertEqual(sys.getrefcount(target), count)
        target.append(0)

    def test_refused_views_are_not_held(self):
        for value in (memoryview(b"abcdef")[::2], 5):
            with self.subTest(value=value):
                storage = self.view_storage()
                argument = BufferArgument(0, ctypes.addressof(storage), None, 0)
                outcome = call("acquire_buffer_view", value, data=argument)
                self.assertEqual((outcome.code, argument.held), (0, 0))
                self.assertIsInstance(outcome.error, BufferError)
                self.assertEqual(str(outcome.error), "can't get internal buffer")
                self.assertIsNone(outcome.error.__context__)


if __name__ == "__main__":
    unittest.main()
