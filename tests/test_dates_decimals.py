"""Managed dates, times, time spans, decimals and GUIDs: the argument converters and
the conversions back to Python values, through the module's converter hooks."""
import collections
import datetime
import decimal
import unittest
import uuid

from converter_hooks import convert, hooks

TICKS_PER_SECOND = 10 ** 7
TICKS_PER_DAY = 86400 * TICKS_PER_SECOND
MAX_TICKS = 3155378975999999999
UTC = 1 << 62
MAX_INT64 = 2 ** 63 - 1
DATETIME_RANGE = "value too large or too small for .Net DateTime"
TIMESPAN_RANGE = "value too large or too small for .Net TimeSpan"
DECIMAL_RANGE = "value too large for .Net decimal"
EPOCH = datetime.datetime(1, 1, 1)

# Hand-made decimal tuples, for the forms Decimal.as_tuple() never gives.
Tuple = collections.namedtuple("Tuple", "sign digits exponent")


def ticks_of(value):
    """Ticks of a naive datetime by Python's own calendar."""
    return (value - EPOCH) // datetime.timedelta(microseconds=1) * 10


def zone(**offset):
    return datetime.timezone(datetime.timedelta(**offset))


def hours(count):
    return count * 3600 * TICKS_PER_SECOND


def decimal_record(value):
    """(mantissa, scale, sign) of the managed decimal made from a Decimal or a tuple."""
    tuple_form = value.as_tuple() if isinstance(value, decimal.Decimal) else value
    lo, mid, hi, flags = convert("decimal_tuple", tuple_form)
    assert flags & ~((0xFF << 16) | (1 << 31)) == 0, hex(flags)
    return (hi << 64 | mid << 32 | lo, flags >> 16 & 0xFF, flags >> 31)


def decimal_from_record(mantissa, scale, sign):
    flags = sign << 31 | scale << 16
    return hooks().tlx_psd_test_decimal_to_python(mantissa & 0xFFFFFFFF, mantissa >> 32 & 0xFFFFFFFF, mantissa >> 64,
                                                  flags)


class DateTimeArgumentTest(unittest.TestCase):

    def test_naive_values_by_the_calendar(self):
        days = [datetime.datetime(1, 1, 1), datetime.datetime(1, 12, 31, 23, 59, 59, 999999),
                datetime.datetime(1600, 2, 29, 12), datetime.datetime(1900, 3, 1), datetime.datetime(2000, 2, 29),
                datetime.datetime(2000, 12, 31, 6, 7, 8, 9), datetime.datetime(2023, 7, 15, 1, 2, 3, 456789),
                datetime.datetime(2100, 12, 31), datetime.datetime(9999, 12, 31, 23, 59, 59, 999999)]
        for value in days:
            with self.subTest(value=value):
                self.assertEqual(convert("datetime", value), ticks_of(value))
                self.assertEqual(convert("datetime", value.date()), ticks_of(datetime.datetime.combine(
                    value.date(), datetime.time())))
        self.assertEqual(convert("datetime", datetime.datetime(9999, 12, 31, 23, 59, 59, 999999)),
                         3155378975999999990)
        self.assertEqual(convert("datetime", datetime.date(1, 1, 1)), 0)

    def test_aware_values_become_utc(self):
        start = datetime.datetime(1, 1, 1, 0, 30)
        last = datetime.datetime(9999, 12, 31, 23, 30)
        cases = [
            (start.replace(tzinfo=zone(hours=-1)), ticks_of(datetime.datetime(1, 1, 1, 1, 30)) | UTC),
            (start.replace(tzinfo=zone(minutes=30)), 0 | UTC),
            (last.replace(tzinfo=zone(hours=1)), ticks_of(datetime.datetime(9999, 12, 31, 22, 30)) | UTC),
            (datetime.datetime(2000, 1, 1, tzinfo=datetime.timezone.utc), ticks_of(datetime.datetime(2000, 1, 1)) | UTC),
            (datetime.datetime(2000, 1, 1, 12, 0, 0, 1, tzinfo=zone(hours=5, minutes=30)),
             ticks_of(datetime.datetime(2000, 1, 1, 6, 30, 0, 1)) | UTC),
        ]
        for value, expected in cases:
            with self.subTest(value=value):
                self.assertEqual(convert("datetime", value), expected)
        # The UTC value would lie before 0001-01-01 or after 9999-12-31.
        for value in [start.replace(tzinfo=zone(hours=1)), last.replace(tzinfo=zone(hours=-1))]:
            with self.subTest(refused=value):
                with self.assertRaises(OverflowError) as caught:
                    convert("datetime", value)
                self.assertEqual(str(caught.exception), DATETIME_RANGE)

    def test_times_of_day(self):
        noon = datetime.time(12)
        cases = [
            (noon, 432000000000), (datetime.time(0), 0),
            (datetime.time(23, 59, 59, 999999), TICKS_PER_DAY - 10),
            (noon.replace(tzinfo=zone(hours=13)), hours(23) | UTC),
            (noon.replace(tzinfo=zone(hours=-13)), hours(1) | UTC),
            (datetime.time(0, 30, tzinfo=zone(hours=1)), hours(23) + 30 * 60 * TICKS_PER_SECOND | UTC),
            (datetime.time(23, 30, tzinfo=zone(hours=-1)), 30 * 60 * TICKS_PER_SECOND | UTC),
            (datetime.time(5, tzinfo=datetime.timezone.utc), hours(5) | UTC),
        ]
        for value, expected in cases:
            with self.subTest(value=value):
                self.assertEqual(convert("datetime", value), expected)

    def test_offsets_read_through_the_object(self):
        class NoOffset(datetime.tzinfo):
            def utcoffset(self, value):
                return None

        class Failing(datetime.tzinfo):
            def utcoffset(self, value):
                raise ValueError("no offset today")

        class OddDateTime(datetime.datetime):
            def utcoffset(self):
                return 5

        naive = datetime.datetime(2000, 1, 1)
        self.assertEqual(convert("datetime", naive.replace(tzinfo=NoOffset())), ticks_of(naive))
        with self.assertRaises(ValueError):
            convert("datetime", naive.replace(tzinfo=Failing()))
        with self.assertRaises(TypeError) as caught:
            convert("datetime", OddDateTime(2000, 1, 1, tzinfo=datetime.timezone.utc))
        self.assertEqual(str(caught.exception), "instance utcoffset() return wrong value")

    def test_refusals(self):
        for value, name in [("2000-01-01", "str"), (0, "int"), (datetime.timedelta(1), "datetime.timedelta")]:
            with self.subTest(value=value):
                with self.assertRaises(TypeError) as caught:
                    convert("datetime", value)
                self.assertEqual(str(caught.exception), "can't build DateTime from '%s'" % name)


class TimeSpanTest(unittest.TestCase):

    def test_spans(self):
        delta = datetime.timedelta
        limit = delta(microseconds=922337203685477580)  # the last microsecond within 64-bit ticks
        cases = [
            (delta(0), 0), (delta(days=-1), -864000000000), (delta(days=-1, microseconds=1), -863999999990),
            (delta(microseconds=-1), -10), (delta(days=1, seconds=1, microseconds=1), TICKS_PER_DAY + 10000010),
            (delta(days=-3, hours=5), -3 * TICKS_PER_DAY + hours(5)),
            (limit, 9223372036854775800), (-limit, -9223372036854775800),
        ]
        for value, expected in cases:
            with self.subTest(value=value):
                self.assertEqual(convert("timespan", value), expected)
        one = delta(microseconds=1)
        for value in [limit + one, -limit - one, delta.max, delta.min]:
            with self.subTest(refused=value):
                with self.assertRaises(OverflowError) as caught:
                    convert("timespan", value)
                self.assertEqual(str(caught.exception), TIMESPAN_RANGE)
        with self.assertRaises(TypeError) as caught:
            convert("timespan", 5)
        self.assertEqual(str(caught.exception), "can't build TimeSpan from 'int'")

    def test_spans_from_ticks(self):
        delta = datetime.timedelta
        cases = [
            (0, delta(0)), (-864000000000, delta(days=-1)), (-863999999990, delta(days=-1, microseconds=1)),
            # Parts of a microsecond go toward zero.
            (15, delta(microseconds=1)), (-15, delta(microseconds=-1)), (-5, delta(0)),
            (MAX_INT64, delta(microseconds=922337203685477580)),
            (-MAX_INT64 - 1, delta(microseconds=-922337203685477580)),
        ]
        for ticks, expected in cases:
            with self.subTest(ticks=ticks):
                self.assertEqual(hooks().tlx_psd_test_timedelta_from_ticks(ticks), expected)


class DateFromTicksTest(unittest.TestCase):

    def test_parts_of_ticks(self):
        days = [datetime.datetime(1, 1, 1), datetime.datetime(1, 12, 31), datetime.datetime(4, 2, 29),
                datetime.datetime(100, 3, 1), datetime.datetime(1996, 12, 31), datetime.datetime(1900, 2, 28),
                datetime.datetime(2000, 2, 29), datetime.datetime(2000, 12, 31, 23, 59, 59, 999999),
                datetime.datetime(2001, 1, 1), datetime.datetime(2100, 12, 31), datetime.datetime(2024, 7, 31, 8, 9, 10, 11),
                datetime.datetime(9999, 12, 31, 23, 59, 59, 999999)]
        for value in days:
            with self.subTest(value=value):
                fields = (value.year, value.month, value.day, value.hour, value.minute, value.second, value.microsecond)
                # The tick digit below a microsecond is dropped.
                self.assertEqual(hooks().tlx_psd_test_date_parts(ticks_of(value) + 9), (0,) + fields)
        self.assertEqual(hooks().tlx_psd_test_date_parts(MAX_TICKS), (0, 9999, 12, 31, 23, 59, 59, 999999))
        for kind in range(4):
            with self.subTest(kind=kind):
                self.assertEqual(hooks().tlx_psd_test_date_parts(kind << 62 | hours(1)), (kind, 1, 1, 1, 1, 0, 0, 0))

    def test_datetimes_from_ticks(self):
        ticks = ticks_of(datetime.datetime(2021, 3, 4, 5, 6, 7, 8))
        naive = hooks().tlx_psd_test_datetime_from_ticks(ticks, None)
        self.assertEqual(naive, datetime.datetime(2021, 3, 4, 5, 6, 7, 8))
        self.assertIsNone(naive.tzinfo)
        utc = hooks().tlx_psd_test_datetime_from_ticks(ticks | UTC, datetime.timezone.utc)
        self.assertIs(utc.tzinfo, datetime.timezone.utc)
        for offset in [hours(-5), hours(5) + 30 * 60 * TICKS_PER_SECOND, 0]:
            with self.subTest(offset=offset):
                aware = hooks().tlx_psd_test_datetime_with_offset(ticks, offset)
                self.assertEqual(aware.replace(tzinfo=None), naive)
                self.assertEqual(aware.utcoffset(), datetime.timedelta(microseconds=offset // 10))
                self.assertIs(type(aware.tzinfo), datetime.timezone)
        # Beyond year 9999 the datetime type refuses the parts.
        with self.assertRaises(ValueError):
            hooks().tlx_psd_test_datetime_from_ticks(UTC - 1, None)


class DecimalTest(unittest.TestCase):

    def test_records_of_decimals(self):
        D = decimal.Decimal
        max_mantissa = 2 ** 96 - 1
        cases = [
            ("1.5", (15, 1, 0)), ("-1.25", (125, 2, 1)), ("1.50", (150, 2, 0)), ("-0.00", (0, 0, 0)),
            ("0E+1000000000", (0, 0, 0)), ("1E+28", (10 ** 28, 0, 0)), (str(max_mantissa), (max_mantissa, 0, 0)),
            ("-" + str(max_mantissa), (max_mantissa, 0, 1)), ("1E-28", (1, 28, 0)),
            # Beyond the largest scale: the digit at the 29th decimal place decides.
            ("1E-30", (0, 0, 0)), ("5E-29", (0, 0, 0)), ("6E-29", (1, 28, 0)), ("1.5E-28", (2, 28, 0)),
            ("2.5E-28", (2, 28, 0)), ("-6E-29", (1, 28, 1)),
            ("0." + "3" * 40, (int("3" * 28), 28, 0)), ("0." + "6" * 40, (int("6" * 27 + "7"), 28, 0)),
            # More than 29 significant digits: the first dropped digit alone decides,
            # half to even when it is 5.
            ("1.00000000000000000000000000005", (10 ** 28, 28, 0)),
            ("1.00000000000000000000000000015", (10 ** 28 + 2, 28, 0)),
            ("1.000000000000000000000000000050001", (10 ** 28, 28, 0)),
            ("1.000000000000000000000000000149", (10 ** 28 + 1, 28, 0)),
            ("9.999999999999999999999999999999", (10 ** 28, 27, 0)),
            # 29 digits no longer fit once rounded: one decimal fewer, rounded once from
            # the digits themselves.
            ("7922816251426433759354395033.5", (max_mantissa, 1, 0)),
            ("7922816251426433759354395035.5", (7922816251426433759354395036, 0, 0)),
            ("7922816251426433759354395035.46", (7922816251426433759354395035, 0, 0)),
            ("7922816251426433759354395035.56", (7922816251426433759354395036, 0, 0)),
            ("7922816251426433759354395034.51", (7922816251426433759354395034, 0, 0)),
        ]
        for text, expected in cases:
            with self.subTest(value=text):
                self.assertEqual(decimal_record(D(text)), expected)

    def test_refused_decimals(self):
        D = decimal.Decimal
        cases = [
            (D("1E+29"), OverflowError, DECIMAL_RANGE), (D(2 ** 96), OverflowError, DECIMAL_RANGE),
            (D("1" * 30), OverflowError, DECIMAL_RANGE), (D("1E+1000000000"), OverflowError, DECIMAL_RANGE),
            (D("79228162514264337593543950335.5"), OverflowError, DECIMAL_RANGE),
            (D("Infinity"), OverflowError, "value too large for .Net 'Decimal'"),
            (D("-Infinity"), OverflowError, "value too large for .Net 'Decimal'"),
            (D("NaN"), OverflowError, "value is not a number"), (D("sNaN"), OverflowError, "value is not a number"),
            (Tuple(0, (1,), "x"), TypeError, "can't build 'Decimal' from exponent value 'x'"),
            (Tuple(0, (1,), 1.5), TypeError, "unknown exponent type 'float'"),
            (Tuple(0, (1,), 2 ** 70), OverflowError, None),
            (Tuple(0, (1, 10), 0), ValueError, None), (Tuple(0, (-1,), 0), ValueError, None),
            (Tuple(0, (1, "2"), 0), ValueError, None),
        ]
        for value, error, message in cases:
            with self.subTest(value=value):
                with self.assertRaises(error) as caught:
                    decimal_record(value)
                if message is not None:
                    self.assertEqual(str(caught.exception), message)

    def test_decimals_from_records(self):
        cases = [
            ((0, 3, 0), (0, (0,), -3)), ((2 ** 96 - 1, 0, 1), (1, tuple(int(d) for d in str(2 ** 96 - 1)), 0)),
            ((15, 1, 0), (0, (1, 5), -1)), ((1, 28, 1), (1, (1,), -28)), ((0, 0, 0), (0, (0,), 0)),
        ]
        for record, expected in cases:
            with self.subTest(record=record):
                made = decimal_from_record(*record)
                self.assertIs(type(made), decimal.Decimal)
                self.assertEqual(tuple(made.as_tuple()), expected)

    def test_round_trip(self):
        for text in ["1.50", "-123456.789", "0.0000000000000000000000000001", "79228162514264337593543950335",
                     "-7.9228162514264337593543950335"]:
            with self.subTest(value=text):
                value = decimal.Decimal(text)
                self.assertEqual(decimal_from_record(*decimal_record(value)).as_tuple(), value.as_tuple())


class GuidTest(unittest.TestCase):

    def test_bytes_le_order(self):
        value = uuid.UUID("00112233-4455-6677-8899-aabbccddeeff")
        self.assertEqual(convert("guid", value), bytes.fromhex("33221100554477668899aabbccddeeff"))

        class Named(uuid.UUID):
            pass

        self.assertEqual(convert("guid", Named(int=value.int)), value.bytes_le)

    def test_refusals(self):
        class Short(uuid.UUID):
            @property
            def bytes_le(self):
                return b"\0" * 15

        class Textual(uuid.UUID):
            @property
            def bytes_le(self):
                return "0" * 16

        value = uuid.uuid4()
        cases = [(str(value), "str"), (value.bytes_le, "bytes"), (Short(int=1), "Short"), (Textual(int=1), "Textual")]
        for refused, name in cases:
            with self.subTest(value=refused):
                with self.assertRaises(TypeError) as caught:
                    convert("guid", refused)
                self.assertEqual(str(caught.exception), "can't build Guid from '%s'" % name)


if __name__ == "__main__":
    unittest.main()
