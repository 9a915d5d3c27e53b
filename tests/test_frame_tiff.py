"""The TIFF tag model over the wrapper frame: the rationals, the stream reader and writer,
the tag data types and the TIFF and EXIF enumerations at their widths, each call checked
against the entry it reaches and the arguments the entry received; the element readers
of the tag and rational elements; and failed bindings in fresh processes."""
import json
import struct
import sys
import unittest

import described_types
import support
from described_types import key
from frame_hooks import (NO_CONSTRUCTOR, SCENARIO_OUTCOME, DispatchCase, Handle, Refused, case, handle, record,
                         setUpModule, tearDownModule)  # noqa: F401
from table_calls import call as table_call, element_reader
from test_converters import LONG, NEGATIVE, ULONG
from test_runtime_services import MISSING_METHOD, binding_error

TIFF = "tellurix.psd.fileformats.tiff."
RATIONAL, SRATIONAL = key(TIFF + "TiffRational"), key(TIFF + "TiffSRational")
TAG, EXIF_IFD = key(TIFF + "TiffDataType"), key(TIFF + "TiffExifIfd")
READER = key(TIFF + "filemanagement.TiffStreamReader")
WRITER = key(TIFF + "filemanagement.TiffStreamWriter")
CONTAINER = key("tellurix.psd.StreamContainer")
ARRAY_TEXT = "can't build Array value from 'int'"
BUFFER_TEXT = "can't get internal buffer"


def variant(kind, value):
    """A variant argument as the call log writes it."""
    return {"variant": kind, "value": value}


def deletion(name):
    return "'%%.100s' object does not support deletion of '%s' property" % name


class TiffCase(DispatchCase):

    def made(self, type_id):
        """A wrapper of a described type over a fresh engine object, and its handle."""
        return self.object_of(described_types.python_type(type_id, self.psd), key(type_id))

    def float32(self, value):
        return struct.unpack("<f", struct.pack("<f", value))[0]


class RationalTest(TiffCase):

    def test_the_overload_each_call_takes(self):
        T = self.psd.fileformats.tiff
        R, S = T.TiffRational, T.TiffSRational
        cases = [
            (case("()", lambda: R()), (RATIONAL, "ctor_000_TiffRational", [])),
            (case("(5)", lambda: R(5)), (RATIONAL, "ctor_001_TiffRational", [5])),
            (case("(1, 3)", lambda: R(1, 3)), (RATIONAL, "ctor_002_TiffRational", [1, 3])),
            (case("(value=7)", lambda: R(value=7)), (RATIONAL, "ctor_001_TiffRational", [7])),
            (case("(nominator=1, denominator=3)", lambda: R(denominator=3, nominator=1)),
             (RATIONAL, "ctor_002_TiffRational", [1, 3])),
            (case("(2**32-1)", lambda: R(2 ** 32 - 1)), (RATIONAL, "ctor_001_TiffRational", [2 ** 32 - 1])),
            # each failure is one text of the list: the count, then the converter's (a two-number
            # form converts the first number before it counts)
            (case("(-1)", lambda: R(-1)), Refused(TypeError, [None, NEGATIVE, NEGATIVE])),
            (case("(2**32)", lambda: R(2 ** 32)), Refused(TypeError, [None, ULONG, ULONG])),
            (case("(True)", lambda: R(True)),
             Refused(TypeError, [None] + ["integer argument expected, got 'bool'"] * 2)),
            (case("(1, 2, 3)", lambda: R(1, 2, 3)), Refused(TypeError, [None, None, None])),
            (case("(1, -1)", lambda: R(1, -1)), Refused(TypeError, [None, None, NEGATIVE])),
            (case("S(-1, 2)", lambda: S(-1, 2)), (SRATIONAL, "ctor_002_TiffSRational", [-1, 2])),
            (case("S(-2**31)", lambda: S(-2 ** 31)), (SRATIONAL, "ctor_001_TiffSRational", [-2 ** 31])),
            (case("S(2**31)", lambda: S(2 ** 31)), Refused(TypeError, [None, LONG, LONG])),
            (case("approximate_fraction(0.5)", lambda: R.approximate_fraction(0.5)),
             (RATIONAL, "call_001_ApproximateFraction", [0.5])),
            (case("approximate_fraction(0.5, 1e-3)", lambda: R.approximate_fraction(0.5, 1e-3)),
             (RATIONAL, "call_000_ApproximateFraction", [0.5, 1e-3])),
            (case("approximate_fraction(epsilon=, value=)", lambda: R.approximate_fraction(epsilon=1e-3, value=0.5)),
             (RATIONAL, "call_000_ApproximateFraction", [0.5, 1e-3])),
            (case("approximate_fraction(2)", lambda: R.approximate_fraction(2)),
             (RATIONAL, "call_001_ApproximateFraction", [2.0])),
            # the float32 overloads take nothing the float64 ones have not taken
            (case("approximate_fraction('x')", lambda: R.approximate_fraction("x")),
             Refused(TypeError, [None, None, None, None])),
            (case("approximate_fraction(value=1.5)", lambda: R.approximate_fraction(value=1.5)),
             (RATIONAL, "call_001_ApproximateFraction", [1.5])),
            (case("S.approximate_fraction(-0.5)", lambda: S.approximate_fraction(-0.5)),
             (SRATIONAL, "call_001_ApproximateFraction", [-0.5])),
        ]
        self.run_cases(cases)

    def test_results(self):
        T = self.psd.fileformats.tiff
        rational, r = self.made(TIFF + "TiffRational")
        signed, s = self.made(TIFF + "TiffSRational")
        thing, h = self.wrap_new(self.psd.Matrix)  # an engine object of another class
        for cls, owner in ((T.TiffRational, RATIONAL), (T.TiffSRational, SRATIONAL)):
            with self.subTest(cls=cls.__name__):
                self.answer(owner, "call_001_ApproximateFraction", Handle(h))
                self.assertIs(type(cls.approximate_fraction(-0.5)), cls)  # always the class itself
                self.answer(owner, "call_001_ApproximateFraction", Handle(0))
                self.assertIsNone(cls.approximate_fraction(0.5))
        self.answer(RATIONAL, "get_Nominator", -1)
        self.answer(SRATIONAL, "get_Nominator", -1)
        self.answer(RATIONAL, "get_Denominator", 2 ** 32 - 1)
        self.assertEqual((rational.nominator, signed.nominator, rational.denominator), (2 ** 32 - 1, -1, 2 ** 32 - 1))
        self.answer(RATIONAL, "get_Value", 0.1)
        self.answer(RATIONAL, "get_ValueD", 0.1)
        self.assertEqual(rational.value, self.float32(0.1))  # single precision, widened
        self.assertNotEqual(rational.value, 0.1)
        self.assertEqual(rational.value_d, 0.1)
        self.assertFalse(hasattr(rational, "numerator"))
        for name in ("nominator", "denominator", "value", "value_d"):
            with self.subTest(read_only=name), self.assertRaises(AttributeError):
                setattr(rational, name, 1)

    def test_epsilon_is_read_at_each_access(self):
        T = self.psd.fileformats.tiff
        rational, _ = self.made(TIFF + "TiffRational")
        self.answer(RATIONAL, "getsa_Epsilon", 0.25)
        self.entry_calls()
        self.assertEqual([T.TiffRational.EPSILON, rational.EPSILON, T.TiffRational.EPSILON], [0.25] * 3)
        self.assertEqual(self.member_calls(), [("getsa_Epsilon", [])] * 3)
        with self.assertRaises(AttributeError):
            rational.EPSILON = 1.0
        with self.assertRaises(TypeError):
            T.TiffRational.EPSILON = 1.0
        T.TiffSRational.EPSILON
        self.assertEqual(self.entry_calls(), [(SRATIONAL, "getsa_Epsilon", [])])


class ElementReaderTest(TiffCase):

    def test_lists_and_sequences_of_tags_and_rationals(self):
        # cells 30 to 32 and, past the 51 list readers, 81 to 83
        rows = [("TiffDataType", TIFF + "TiffDataType", 30), ("TiffRational", TIFF + "TiffRational", 31),
                ("TiffSRational", TIFF + "TiffSRational", 32)]
        for kind, type_id, cell in rows:
            obj, h = self.made(type_id)
            other, _ = self.made(TIFF + ("TiffSRational" if kind == "TiffRational" else "TiffRational"))
            self.assertEqual([element_reader(kind, s)[1] for s in (False, True)], [cell, cell + 51])
            count = sys.getrefcount(obj)
            for sequence in (False, True):
                make = tuple if sequence else list
                with self.subTest(kind=kind, sequence=sequence):
                    for items, index, expected in (([obj, 7], 0, h), ([None], 0, 0)):
                        outcome = table_call(element_reader(kind, sequence), make(items), ints=(index,))
                        self.assertEqual((outcome.code, outcome.error), (0, None))
                        self.assertEqual(struct.unpack_from("<Q", outcome.out)[0], expected)
                        del outcome
                    other_name = type(other).__module__ + "." + type(other).__name__
                    for items, name in (([obj, 7], "int"), ([obj, other], other_name)):
                        outcome = table_call(element_reader(kind, sequence), make(items), ints=(1,))
                        self.assertEqual((outcome.code, str(outcome.error)),
                                         (-1, "can't build %s value from '%s'" % (kind, name)))
                        del outcome
                    outcome = table_call(element_reader(kind, sequence), make([obj]), ints=(1,))
                    self.assertEqual(outcome.code, -2)
                    del outcome, items
            self.assertEqual(sys.getrefcount(obj), count)


class StreamReaderTest(TiffCase):

    def test_the_overload_each_call_takes(self):
        F = self.psd.fileformats.tiff.filemanagement
        container, c = self.made("tellurix.psd.StreamContainer")
        reader, r = self.made(TIFF + "filemanagement.TiffStreamReader")
        data = bytearray(b"abcdefgh")
        writable = memoryview(bytearray(4))
        ctor = "ctor_%03d_TiffStreamReader"
        cases = [
            (case("(bytes)", lambda: F.TiffStreamReader(b"abcd")), (READER, ctor % 0, [{"bytes": 4}])),
            (case("(bytes, 1)", lambda: F.TiffStreamReader(b"abcd", 1)), (READER, ctor % 1, [{"bytes": 4}, 1])),
            (case("(data=, start_index=4, data_length=8)",
                  lambda: F.TiffStreamReader(data=data, start_index=4, data_length=8)),
             (READER, ctor % 2, [{"bytes": 8}, 4, 8])),
            (case("(container)", lambda: F.TiffStreamReader(container)), (READER, ctor % 3, [handle(c)])),
            (case("(None)", lambda: F.TiffStreamReader(None)), (READER, ctor % 0, [None])),
            (case("('x')", lambda: F.TiffStreamReader("x")),
             Refused(TypeError, ["can't build byte[] from 'str'"] * 3
                     + ["can't build StreamContainer value from 'str'"])),
            (case("(bytes, 'x')", lambda: F.TiffStreamReader(data, "x")), Refused(TypeError, [None] * 4)),
            (case("(bytes, 2**31)", lambda: F.TiffStreamReader(data, 2 ** 31)),
             Refused(TypeError, [None, LONG, LONG, None])),
            (case("read_bytes(position=0, count=4)", lambda: reader.read_bytes(count=4, position=0)),
             (READER, "call_001_ReadBytes", [handle(r), 0, 4])),
            (case("read_bytes(bytearray, 0, 0, 4)", lambda: reader.read_bytes(bytearray(4), 0, 0, 4)),
             (READER, "call_000_ReadBytes", [handle(r), {"bytes": 4}, 0, 0, 4])),
            (case("read_bytes(memoryview, 1, 2, 3)", lambda: reader.read_bytes(writable, 1, 2, 3)),
             (READER, "call_000_ReadBytes", [handle(r), {"bytes": 4}, 1, 2, 3])),
            (case("read_bytes(None, 0, 0, 4)", lambda: reader.read_bytes(None, 0, 0, 4)),
             (READER, "call_000_ReadBytes", [handle(r), None, 0, 0, 4])),
            # the managed side fills the array: a read-only one is refused
            (case("read_bytes(bytes, 0, 0, 4)", lambda: reader.read_bytes(b"abcd", 0, 0, 4)),
             Refused(TypeError, [BUFFER_TEXT, None])),
            (case("read_bytes(read-only view, 0, 0, 4)", lambda: reader.read_bytes(memoryview(b"abcd"), 0, 0, 4)),
             Refused(TypeError, [BUFFER_TEXT, None])),
            (case("read_bytes(1)", lambda: reader.read_bytes(1)), Refused(TypeError, [None, None])),
            (case("read_s_byte(2**63)", lambda: reader.read_s_byte(2 ** 63)), Refused(OverflowError, None)),
            (case("read_u_short_array(1, 2)", lambda: reader.read_u_short_array(1, 2)),
             (READER, "call_000_ReadUShortArray", [handle(r), 1, 2])),
            (case("to_stream_container(start_position=5)", lambda: reader.to_stream_container(start_position=5)),
             (READER, "call_000_ToStreamContainer", [handle(r), 5])),
            (case("throw_exceptions = 1", lambda: setattr(reader, "throw_exceptions", 1)),
             Refused(TypeError, "can't build bool from 'int'")),
            (case("del throw_exceptions", lambda: delattr(reader, "throw_exceptions")),
             Refused(AttributeError, deletion("throw_exceptions") % (TIFF + "filemanagement.TiffStreamReader"))),
            (case("length = 1", lambda: setattr(reader, "length", 1)), Refused(AttributeError, None)),
        ]
        self.run_cases(cases)
        data.extend(b"i")  # no view outlived the call or a failed attempt
        self.assertEqual(len(data), 9)

    def test_answered_results(self):
        reader, r = self.made(TIFF + "filemanagement.TiffStreamReader")
        # (method, entry, answer, what comes back): each width sign- or zero-extended
        rows = [
            ("read_s_byte", "call_000_ReadSByte", 0xFF, -1), ("read_s_byte", "call_000_ReadSByte", 0x7F, 127),
            ("read_s_short", "call_000_ReadSShort", 0x8000, -32768),
            ("read_u_short", "call_000_ReadUShort", -1, 65535),
            ("read_s_long", "call_000_ReadSLong", 2 ** 31, -2 ** 31),
            ("read_u_long", "call_000_ReadULong", -1, 4294967295),
            ("read_float", "call_000_ReadFloat", 0.1, self.float32(0.1)),
            ("read_double", "call_000_ReadDouble", 0.1, 0.1),
        ]
        for method, entry, answer, expected in rows:
            with self.subTest(method=method, answer=answer):
                self.answer(READER, entry, answer)
                got = getattr(reader, method)(3)
                self.assertEqual((type(got), got), (type(expected), expected))
        self.answer(READER, "get_Length", -2 ** 63)
        self.assertEqual(reader.length, -2 ** 63)
        self.answer(READER, "call_000_ReadBytes", 2 ** 40)
        self.assertEqual(reader.read_bytes(bytearray(4), 0, 0, 4), 2 ** 40)
        built = bytearray(b"\x01\x02\x03\x04")
        self.answer(READER, "call_001_ReadBytes", built)
        self.assertIs(reader.read_bytes(0, 4), built)  # as the managed side built it
        thing, h = self.wrap_new(self.psd.Matrix)
        generic = self.psd._rezado._generic
        rows = [("read_rational", "call_000_ReadRational", self.psd.fileformats.tiff.TiffRational),
                ("read_s_rational", "call_000_ReadSRational", self.psd.fileformats.tiff.TiffSRational),
                ("to_stream_container", "call_000_ToStreamContainer", self.psd.StreamContainer)]
        arrays = [("read_double_array", "DoubleArray", "23DE84C0"), ("read_float_array", "FloatArray", "A4A4219C"),
                  ("read_rational_array", "RationalArray", "1B6ABED3"),
                  ("read_s_rational_array", "SRationalArray", "3866DA00"),
                  ("read_s_byte_array", "SByteArray", "F74F45EF"), ("read_s_long_array", "SLongArray", "1C150A13"),
                  ("read_s_short_array", "SShortArray", "FAEE3A42"), ("read_u_long_array", "ULongArray", "A987E49E"),
                  ("read_u_short_array", "UShortArray", "4FC011C9")]
        rows += [(method, "call_000_Read" + entry, getattr(generic, "_ArrayWrapper_" + hash_))
                 for method, entry, hash_ in arrays]
        for method, entry, cls in rows:
            arguments = (1,) if "array" not in method else (1, 2)
            with self.subTest(method=method):
                self.answer(READER, entry, Handle(h))
                self.assertIs(type(getattr(reader, method)(*arguments)), cls)
                self.answer(READER, entry, Handle(0))
                self.assertIsNone(getattr(reader, method)(*arguments))

    def test_a_reader_over_a_buffer_keeps_no_view(self):
        F = self.psd.fileformats.tiff.filemanagement
        data = bytearray(b"abcdefgh")
        for arguments in ((data,), (data, 1), (data, 1, 4)):
            with self.subTest(count=len(arguments)):
                with self.assertRaises(RuntimeError):  # reached: no engine behaviour
                    F.TiffStreamReader(*arguments)
                data.extend(b"x")
                del data[-1]


class StreamWriterTest(TiffCase):

    def test_the_overload_each_call_takes(self):
        T = self.psd.fileformats.tiff
        container, c = self.made("tellurix.psd.StreamContainer")
        writer, w = self.made(TIFF + "filemanagement.TiffStreamWriter")
        rational, r = self.made(TIFF + "TiffRational")
        signed, s = self.made(TIFF + "TiffSRational")
        rationals, tupled = [rational, rational], (rational, rational)
        doubles = [1.0]
        cases = [
            (case("TiffStreamWriter(container)", lambda: T.filemanagement.TiffStreamWriter(container)),
             (WRITER, "ctor_000_TiffStreamWriter", [handle(c)])),
            (case("TiffStreamWriter(writer=None)", lambda: T.filemanagement.TiffStreamWriter(writer=None)),
             (WRITER, "ctor_000_TiffStreamWriter", [handle(0)])),
            (case("TiffStreamWriter(5)", lambda: T.filemanagement.TiffStreamWriter(5)),
             Refused(TypeError, "can't build StreamContainer value from 'int'")),
            (case("write(bytes, 1, 2)", lambda: writer.write(b"abc", 1, 2)),
             (WRITER, "call_000_Write", [handle(w), {"bytes": 3}, 1, 2])),
            (case("write(data=bytes)", lambda: writer.write(data=b"ab")),
             (WRITER, "call_001_Write", [handle(w), {"bytes": 2}])),
            (case("write(1)", lambda: writer.write(1)), Refused(TypeError, [None, "can't build byte[] from 'int'"])),
            (case("write_u_byte(256)", lambda: writer.write_u_byte(256)),
             Refused(OverflowError, "value '256' is out of the UINT8 range")),
            (case("write_u_byte(255)", lambda: writer.write_u_byte(255)),
             (WRITER, "call_000_WriteUByte", [handle(w), 255])),
            (case("write_u_byte(-1)", lambda: writer.write_u_byte(-1)), Refused(OverflowError, NEGATIVE)),
            (case("write_s_byte(-128)", lambda: writer.write_s_byte(-128)),
             (WRITER, "call_000_WriteSByte", [handle(w), -128])),
            (case("write_s_byte(-129)", lambda: writer.write_s_byte(-129)),
             Refused(OverflowError, "value '-129' is out of the INT8 range")),
            (case("write_s_short(-32769)", lambda: writer.write_s_short(-32769)),
             Refused(OverflowError, "value '-32769' is out of the INT16 range")),
            (case("write_u_short(65536)", lambda: writer.write_u_short(65536)),
             Refused(OverflowError, "value '65536' is out of the UINT16 range")),
            (case("write_u_short(65535)", lambda: writer.write_u_short(data=65535)),
             (WRITER, "call_000_WriteUShort", [handle(w), 65535])),
            (case("write_slong(-2**31)", lambda: writer.write_slong(-2 ** 31)),
             (WRITER, "call_000_WriteSlong", [handle(w), -2 ** 31])),
            (case("write_slong(2**31)", lambda: writer.write_slong(2 ** 31)), Refused(OverflowError, LONG)),
            (case("write_u_long(2**32-1)", lambda: writer.write_u_long(2 ** 32 - 1)),
             (WRITER, "call_000_WriteULong", [handle(w), 2 ** 32 - 1])),
            (case("write_u_long(2**32)", lambda: writer.write_u_long(2 ** 32)), Refused(OverflowError, ULONG)),
            (case("write_float(1.5)", lambda: writer.write_float(1.5)),
             (WRITER, "call_000_WriteFloat", [handle(w), 1.5])),
            (case("write_double('x')", lambda: writer.write_double("x")),
             Refused(TypeError, "numeric argument expected, got 'str'")),
            (case("write_rational(r)", lambda: writer.write_rational(rational)),
             (WRITER, "call_000_WriteRational", [handle(w), handle(r)])),
            (case("write_rational(s)", lambda: writer.write_rational(signed)),
             Refused(TypeError, "can't build TiffRational value from '%sTiffSRational'" % TIFF)),
            (case("write_s_rational(s)", lambda: writer.write_s_rational(signed)),
             (WRITER, "call_000_WriteSRational", [handle(w), handle(s)])),
            (case("write_s_rational(5)", lambda: writer.write_s_rational(5)),
             Refused(TypeError, "can't build TiffSRational value from 'int'")),
            (case("write_rational_array(list)", lambda: writer.write_rational_array(rationals)),
             (WRITER, "call_000_WriteRationalArray", [handle(w), record(2, id(rationals))])),
            (case("write_rational_array(tuple)", lambda: writer.write_rational_array(tupled)),
             (WRITER, "call_000_WriteRationalArray", [handle(w), record(3, id(tupled))])),
            (case("write_rational_array(None)", lambda: writer.write_rational_array(None)),
             (WRITER, "call_000_WriteRationalArray", [handle(w), record(0, 0)])),
            (case("write_rational_array(5)", lambda: writer.write_rational_array(5)), Refused(TypeError, ARRAY_TEXT)),
            (case("write_double_array(list)", lambda: writer.write_double_array(doubles)),
             (WRITER, "call_000_WriteDoubleArray", [handle(w), record(2, id(doubles))])),
            (case("write_u_short_array(5)", lambda: writer.write_u_short_array(5)), Refused(TypeError, ARRAY_TEXT)),
            (case("position = 10", lambda: setattr(writer, "position", 10)),
             (WRITER, "set_Position", [handle(w), 10])),
            (case("position = 2**63", lambda: setattr(writer, "position", 2 ** 63)), Refused(OverflowError, None)),
            (case("del position", lambda: delattr(writer, "position")),
             Refused(AttributeError, deletion("position") % (TIFF + "filemanagement.TiffStreamWriter"))),
            (case("sync_root = 1", lambda: setattr(writer, "sync_root", 1)), Refused(AttributeError, None)),
        ]
        self.run_cases(cases)

    def test_position_and_sync_root(self):
        writer, _ = self.made(TIFF + "filemanagement.TiffStreamWriter")
        writer.position = 10
        self.assertEqual(writer.position, 10)  # the managed field, read back
        root = object()
        self.answer(WRITER, "get_SyncRoot", root)
        self.assertIs(writer.sync_root, root)


class TagTypeTest(TiffCase):

    def test_the_overload_each_call_takes(self):
        T = self.psd.fileformats.tiff
        tag, t = self.made(TIFF + "TiffDataType")
        other, o = self.made(TIFF + "TiffDataType")
        reader, r = self.made(TIFF + "filemanagement.TiffStreamReader")
        writer, w = self.made(TIFF + "filemanagement.TiffStreamWriter")
        items = [1]
        cases = [
            (case("TiffDataType()", lambda: T.TiffDataType()), Refused(TypeError, NO_CONSTRUCTOR)),
            (case("TiffDataType(1)", lambda: T.TiffDataType(1)), Refused(TypeError, NO_CONSTRUCTOR)),
            (case("read_tag(reader, 8)", lambda: T.TiffDataType.read_tag(reader, 8)),
             (TAG, "call_000_ReadTag", [handle(r), 8])),
            (case("read_tag(None, 0)", lambda: T.TiffDataType.read_tag(None, 0)),
             (TAG, "call_000_ReadTag", [handle(0), 0])),
            (case("tag.read_tag(position=, data_stream=)", lambda: tag.read_tag(position=-1, data_stream=reader)),
             (TAG, "call_000_ReadTag", [handle(r), -1])),
            (case("read_tag(5, 0)", lambda: T.TiffDataType.read_tag(5, 0)),
             Refused(TypeError, "can't build TiffStreamReader value from 'int'")),
            (case("read_tag(writer, 0)", lambda: T.TiffDataType.read_tag(writer, 0)),
             Refused(TypeError, "can't build TiffStreamReader value from '%sfilemanagement.TiffStreamWriter'" % TIFF)),
            (case("compare_to(other)", lambda: tag.compare_to(other)),
             (TAG, "call_000_CompareTo", [handle(t), variant(0, o)])),
            (case("compare_to(object())", lambda: tag.compare_to(object())),
             Refused(TypeError, "unknown variant type")),
            (case("deep_clone()", lambda: tag.deep_clone()), (TAG, "call_000_DeepClone", [handle(t)])),
            (case("write_tag(writer, 16)", lambda: tag.write_tag(writer, 16)),
             (TAG, "call_000_WriteTag", [handle(t), handle(w), 16])),
            (case("write_tag(5, 0)", lambda: tag.write_tag(5, 0)),
             Refused(TypeError, "can't build TiffStreamWriter value from 'int'")),
            (case("write_additional_data(writer)", lambda: tag.write_additional_data(data_stream=writer)),
             (TAG, "call_000_WriteAdditionalData", [handle(t), handle(w)])),
            (case("write_additional_data(reader)", lambda: tag.write_additional_data(reader)),
             Refused(TypeError, "can't build TiffStreamWriter value from '%sfilemanagement.TiffStreamReader'" % TIFF)),
            (case("value = None", lambda: setattr(tag, "value", None)), (TAG, "set_Value", [handle(t), variant(0, 0)])),
            (case("value = True", lambda: setattr(tag, "value", True)),
             (TAG, "set_Value", [handle(t), variant(4, id(True))])),
            (case("value = 1", lambda: setattr(tag, "value", 1)), (TAG, "set_Value", [handle(t), variant(5, id(1))])),
            (case("value = 's'", lambda: setattr(tag, "value", "s")),
             (TAG, "set_Value", [handle(t), variant(2, id("s"))])),
            (case("value = [1]", lambda: setattr(tag, "value", items)),
             (TAG, "set_Value", [handle(t), variant(14, id(items))])),
            (case("value = object()", lambda: setattr(tag, "value", object())),
             Refused(TypeError, "unknown variant type")),
            (case("del value", lambda: delattr(tag, "value")),
             Refused(AttributeError, deletion("value") % (TIFF + "TiffDataType"))),
            (case("TiffExifIfd()", lambda: T.TiffExifIfd()), (EXIF_IFD, "ctor_000_TiffExifIfd", [])),
            (case("TiffExifIfd(8)", lambda: T.TiffExifIfd(8)), (EXIF_IFD, "ctor_001_TiffExifIfd", [8])),
            (case("TiffExifIfd(ifd_offset=8)", lambda: T.TiffExifIfd(ifd_offset=8)),
             (EXIF_IFD, "ctor_001_TiffExifIfd", [8])),
            (case("TiffExifIfd(-1)", lambda: T.TiffExifIfd(-1)), Refused(TypeError, [None, NEGATIVE])),
        ]
        self.run_cases(cases)

    def test_answered_results(self):
        T = self.psd.fileformats.tiff
        enums = T.enums
        tag, _ = self.made(TIFF + "TiffDataType")
        other, h = self.wrap_new(self.psd.Matrix)  # an engine object of another class
        for call, entry in ((lambda: T.TiffDataType.read_tag(None, 0), "call_000_ReadTag"),
                            (lambda: tag.deep_clone(), "call_000_DeepClone")):
            with self.subTest(entry=entry):
                self.answer(TAG, entry, Handle(h))
                self.assertIs(type(call()), T.TiffDataType)  # never the managed object's class
                self.answer(TAG, entry, Handle(0))
                self.assertIsNone(call())
        rows = [("tag_type", "get_TagType", 5, enums.TiffDataTypes.RATIONAL),
                ("tag_type", "get_TagType", 0x10005, enums.TiffDataTypes.RATIONAL),  # 16 bits cross
                ("tag_id", "get_TagId", 34665, enums.TiffTags.EXIF_IFD_POINTER),
                ("id", "get_Id", -1, 65535), ("count", "get_Count", -1, 2 ** 32 - 1),
                ("aligned_data_size", "get_AlignedDataSize", 2 ** 31, 2 ** 31),
                ("data_size", "get_DataSize", 12, 12), ("is_valid", "get_IsValid", 2, True)]
        for name, entry, answer, expected in rows:
            with self.subTest(name=name, answer=answer):
                self.answer(TAG, entry, answer)
                got = getattr(tag, name)
                self.assertEqual((type(got), got), (type(expected), expected))
        for name, entry, answer in (("tag_id", "get_TagId", 1), ("tag_type", "get_TagType", 0)):
            with self.subTest(no_member=name):
                self.answer(TAG, entry, answer)
                with self.assertRaises(ValueError):
                    getattr(tag, name)
        self.answer(TAG, "call_000_CompareTo", -3)
        self.assertEqual(tag.compare_to(None), -3)
        self.answer(TAG, "call_000_WriteAdditionalData", 2 ** 40)
        self.assertEqual(tag.write_additional_data(None), 2 ** 40)
        value = object()
        self.answer(TAG, "get_Value", value)
        self.assertIs(tag.value, value)
        for name in ("count", "id", "tag_id", "tag_type", "aligned_data_size", "data_size", "is_valid"):
            with self.subTest(read_only=name), self.assertRaises(AttributeError):
                setattr(tag, name, 1)

    def test_the_exif_directory_pointer(self):
        ifd, i = self.made(TIFF + "TiffExifIfd")
        ifd.offset = 2 ** 32 - 1
        self.assertEqual(ifd.offset, 2 ** 32 - 1)
        self.assertEqual(self.member_calls(), [("set_Offset", [handle(i), 2 ** 32 - 1]), ("get_Offset", [handle(i)])])
        for value, error in ((2 ** 32, OverflowError), (-1, OverflowError), (1.5, TypeError)):
            with self.subTest(value=value), self.assertRaises(error):
                ifd.offset = value
        with self.assertRaises(AttributeError) as caught:
            del ifd.offset
        self.assertEqual(str(caught.exception), deletion("offset") % (TIFF + "TiffExifIfd"))
        self.answer(EXIF_IFD, "get_HasValue", 1)
        self.assertIs(ifd.has_value, True)
        with self.assertRaises(AttributeError):
            ifd.has_value = False


class EnumerationTest(TiffCase):

    def boxed(self, type_id, value):
        return self.wrap(self.new_value([value], key(type_id)), self.psd.Matrix)

    def test_members_cross_at_their_width(self):
        exif, tiff = self.psd.exif.enums, self.psd.fileformats.tiff.enums
        ids = {cls: module + cls.__name__ for module, cls in
               [("tellurix.psd.exif.enums.", c) for c in (exif.ExifFileSource, exif.ExifGPSAltitudeRef,
                                                          exif.ExifColorSpace)] +
               [("tellurix.psd.exif.", self.psd.exif.ExifProperties)] +
               [(TIFF + "enums.", c) for c in (tiff.TiffCompressions, tiff.Group3Options, tiff.TiffNewSubFileTypes,
                                               tiff.TiffTags, tiff.TiffSampleFormats)]}
        both = tiff.Group3Options.ENCODING_2D | tiff.Group3Options.FILL_BITS
        # (member, the value passed, a boxed value with bits above the width, the member it casts to)
        rows = [
            ("uint8", exif.ExifFileSource.DIGITAL_STILL_CAMERA, 3, 0x103, exif.ExifFileSource.DIGITAL_STILL_CAMERA),
            ("uint8", exif.ExifGPSAltitudeRef.BELOW_SEA_LEVEL, 1, 0xFF01, exif.ExifGPSAltitudeRef.BELOW_SEA_LEVEL),
            ("uint16", tiff.TiffCompressions.JP2000, 34712, 0x18798, tiff.TiffCompressions.JP2000),
            ("uint16", self.psd.exif.ExifProperties.GAMMA, 42240, 0x3A500, self.psd.exif.ExifProperties.GAMMA),
            ("uint32", both, 5, 2 ** 32 + 5, both),
            ("uint32", tiff.TiffNewSubFileTypes.FILE_TYPE_LAST, 5, 2 ** 33 + 5,
             tiff.TiffNewSubFileTypes.FILE_TYPE_LAST),
            ("int32", exif.ExifColorSpace.UNCALIBRATED, 65535, 2 ** 32 + 65535, exif.ExifColorSpace.UNCALIBRATED),
            ("int32", tiff.TiffTags.XP_SUBJECT, 40095, 40095, tiff.TiffTags.XP_SUBJECT),
            ("int32", tiff.TiffSampleFormats.COMPLEX_IEEE_FP, 6, 6, tiff.TiffSampleFormats.COMPLEX_IEEE_FP),
        ]
        convert = self.c.module.tlx_psd_test_enum_argument
        for width, member, passed, boxed, cast in rows:
            cls = type(member)
            type_id = ids[cls]
            with self.subTest(enumeration=cls.__name__):
                self.assertEqual(described_types.by_id(type_id)["width"], width)
                self.entry_calls()
                member.get_type()
                self.assertEqual(self.entry_calls(), [(key(type_id), "btp_GetType", [passed])])
                self.assertIs(cls._cast_to(self.boxed(type_id, boxed)), cast)
                self.assertEqual(convert(cls, member), passed)
                other = tiff.TiffDataTypes.BYTE if cls is not tiff.TiffDataTypes else tiff.TiffTags.MAKE
                for refused, name in ((int(member), "int"), (other, type(other).__name__), (None, "NoneType")):
                    with self.assertRaises(TypeError) as caught:
                        convert(cls, refused)
                    self.assertEqual(str(caught.exception), "can't build %s value from '%s'" % (cls.__name__, name))

    def test_definition_order(self):
        for type_id in (TIFF + "enums.TiffTags", "tellurix.psd.exif.ExifProperties", TIFF + "enums.TiffCompressions"):
            cls = described_types.python_type(type_id, self.psd)
            described = described_types.by_id(type_id)
            with self.subTest(cls=cls.__name__):
                self.assertEqual([[m.name, m.value] for m in cls], described["members"])
                self.assertNotEqual([m.value for m in cls], sorted(m.value for m in cls))

    def test_a_cast_of_no_managed_object_asks_nothing(self):
        import tellurix.pyheap
        compressions = self.psd.fileformats.tiff.enums.TiffCompressions
        self.entry_calls()
        for call in (lambda: compressions._cast_to(5), lambda: compressions._cast_as(None),
                     lambda: compressions.JP2000._cast_from(5)):
            self.assertIs(call(), tellurix.pyheap.CAST_FAILED)
        self.assertIs(compressions._is_assignable("x"), False)
        self.assertEqual(self.entry_calls(), [])


SCENARIO = r'''
import ctypes, json, os
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
for key, member in %(failed)r:
    runtime.tlxrt_test_fail_bind(key.encode(), member.encode(), %(code)d)
import tellurix.psd as psd
engine = ctypes.PyDLL(%(engine)r)
engine.tlx_engine_test_new_object.restype = ctypes.c_void_p
engine.tlx_engine_test_new_object.argtypes = [ctypes.c_char_p]
hooks = ctypes.PyDLL(psd.__file__)
hooks.tlx_psd_test_wrap_handle.restype = ctypes.py_object
hooks.tlx_psd_test_wrap_handle.argtypes = [ctypes.c_void_p, ctypes.py_object]
hooks.tlx_psd_test_enum_argument.restype = ctypes.py_object
hooks.tlx_psd_test_enum_argument.argtypes = [ctypes.py_object, ctypes.py_object]
T, E, X = psd.fileformats.tiff, psd.fileformats.tiff.enums, psd.exif

def made(cls):
    return hooks.tlx_psd_test_wrap_handle(engine.tlx_engine_test_new_object(b"Tellurix.Test.Thing"), cls)
%(prelude)s
%(outcome)s
calls = [%(calls)s]
print(json.dumps([outcome(call) for call in calls]))
'''


def run_scenario(test, failed, calls, prelude=""):
    """The outcome of each call (SCENARIO_OUTCOME's) in a fresh process in which the
    (type id, entry) pairs of failed do not bind; made(cls) wraps a new engine object."""
    import os
    code = SCENARIO % {"outcome": SCENARIO_OUTCOME, "runtime_dir": support.RUNTIME_DIR, "code": MISSING_METHOD,
                       "failed": [(key(type_id), member) for type_id, member in failed], "prelude": prelude,
                       "engine": os.path.join(support.ASSEMBLY_DIR, support.ENGINE_ASSEMBLY),
                       "calls": ", ".join("lambda: " + call for call in calls)}
    result = support.run_python(code, support.default_env())
    test.assertEqual(result.returncode, 0, result.stderr)
    return json.loads(result.stdout.splitlines()[-1])


class FailedBindingTest(unittest.TestCase):

    def test_a_failed_rational_and_tag_type(self):
        calls = ["T.TiffRational()", "T.TiffRational(1, 3)", "T.TiffRational.approximate_fraction(0.5)",
                 "T.TiffRational.EPSILON", "T.TiffRational._type_of()", "T.TiffSRational(1, 3)",
                 "T.TiffDataType.read_tag(None, 0)", "T.TiffDataType()", "T.TiffExifIfd(8)"]
        # a float32 overload that no call reaches fails the type all the same
        outcomes = run_scenario(self, [(TIFF + "TiffRational", "call_003_ApproximateFraction"),
                                  (TIFF + "TiffDataType", "get_IsValid")], calls)
        rational = binding_error(RATIONAL, "call_003_ApproximateFraction", MISSING_METHOD)
        tag = binding_error(TAG, "get_IsValid", MISSING_METHOD)
        self.assertEqual(outcomes, [[rational, None, True]] * 5 + ["ok", [tag, None, True], [tag, None, True], "ok"])

    def test_a_failed_enumeration(self):
        calls = ["E.TiffFileStandards._type_of()", "E.TiffFileStandards._type_of()",
                 "E.TiffFileStandards.EXTENDED.get_type()", "E.TiffFileStandards.EXTENDED.get_type()",
                 "E.TiffFileStandards.EXTENDED._as_uni_enum()",
                 # the converter and the maker use the class alone
                 "hooks.tlx_psd_test_enum_argument(E.TiffFileStandards, E.TiffFileStandards.EXTENDED)",
                 "made(psd.imageoptions.TiffOptions).file_standard",
                 "setattr(made(psd.imageoptions.TiffOptions), 'file_standard', E.TiffFileStandards.EXTENDED)",
                 "E.TiffCompressions._type_of()"]
        outcomes = run_scenario(self, [(TIFF + "enums.TiffFileStandards", "btp_GetType")], calls)
        text = binding_error(key(TIFF + "enums.TiffFileStandards"), "btp_GetType", MISSING_METHOD)
        self.assertEqual(outcomes, [[text, None, True]] * 5 + ["ok"] * 4)


if __name__ == "__main__":
    unittest.main()
