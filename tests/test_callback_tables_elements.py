"""The element readers of the generic callback table, list form against sequence form,
each reached through the engine as a managed array proxy calls it, with the counts of
the containers and items checked after every read."""
import struct
import sys
import unittest
import weakref

from table_calls import BOOL, CONVERTED_KINDS, ELEMENT_KINDS, FLOAT, call, element_reader

LONG = "Python int too large to convert to C long"


def read(kind, container, index, sequence=False):
    return call(element_reader(kind, sequence), container, ints=(index,))


def decoded(kind, outcome):
    """The value the reader wrote, as Python sees it."""
    if kind == "string":
        return outcome.string_view()
    if kind == "variant":
        return outcome.variant()
    fmt = {"float64": "d", "float32": "f", "int8": "b", "int16": "h", "int32": "i", "int64": "q",
           "uint16": "H", "uint32": "I"}[kind]
    return struct.unpack_from("<" + fmt, outcome.out)[0]


class Opaque(object):
    """Not immortal, so that its count shows every reference; no variant."""


# (kind, item, what the reader writes, a refused item, its error, the error's text)
CASES = [
    ("float64", float("2.5"), 2.5, "x", TypeError, "numeric argument expected, got 'str'"),
    ("float32", float("0.5"), 0.5, None, TypeError, "numeric argument expected, got 'NoneType'"),
    ("int8", -128, -128, 128, OverflowError, "value '128' is out of the INT8 range"),
    ("int16", -32768, -32768, 70000, OverflowError, "value '70000' is out of the INT16 range"),
    ("int32", 2 ** 31 - 1, 2 ** 31 - 1, 2 ** 31, OverflowError, LONG),
    ("int64", 2 ** 62 + 1, 2 ** 62 + 1, 1.5, TypeError, "integer argument expected, got 'float'"),
    ("uint16", 65535, 65535, -1, OverflowError, None),
    ("uint32", 2 ** 32 - 1, 2 ** 32 - 1, 2 ** 32, OverflowError, None),
    ("string", "h\u00e9llo", (5, 1, "h\u00e9llo"), 1, TypeError, "can't build String from 'int'"),
    ("variant", float("1.25"), (FLOAT, 1.25), Opaque(), TypeError, "unknown variant type"),
]


class ElementReaderTest(unittest.TestCase):

    def test_cases_cover_every_converted_kind(self):
        self.assertEqual(sorted(case[0] for case in CASES), sorted(CONVERTED_KINDS))

    def test_list_against_sequence(self):
        for kind, item, expected, _, _, _ in CASES:
            values = [0, item]
            for sequence, container in ((False, values), (True, tuple(values))):
                with self.subTest(kind=kind, sequence=sequence):
                    counts = sys.getrefcount(container), sys.getrefcount(item)
                    outcome = read(kind, container, 1, sequence)
                    self.assertEqual((outcome.code, outcome.error), (0, None))
                    self.assertEqual(decoded(kind, outcome), expected)
                    if sequence:
                        self.assertIs(outcome.out_object, item)  # handed back for the caller to release
                    else:
                        self.assertIsNone(outcome.out_object)
                    del outcome
                    self.assertEqual((sys.getrefcount(container), sys.getrefcount(item)), counts)

    def test_index_out_of_range(self):
        for kind, item, expected, _, _, _ in CASES:
            values = [item, item]
            for sequence, container in ((False, values), (True, tuple(values))):
                for index in (2, 2 ** 31 - 1, -3):
                    with self.subTest(kind=kind, sequence=sequence, index=index):
                        counts = sys.getrefcount(container), sys.getrefcount(item)
                        outcome = read(kind, container, index, sequence)
                        self.assertEqual((outcome.code, outcome.out_object), (-2, None))
                        self.assertIsInstance(outcome.error, IndexError)
                        del outcome
                        self.assertEqual((sys.getrefcount(container), sys.getrefcount(item)), counts)

    def test_negative_indexes(self):
        outcome = read("int32", [1, 2, 3], -1)
        self.assertEqual(outcome.code, -2)  # a list's own protocol has no negative positions
        outcome = read("int32", (1, 2, 3), -1, sequence=True)
        self.assertEqual((outcome.code, decoded("int32", outcome), outcome.out_object), (0, 3, 3))

    def test_refused_items(self):
        for kind, _, _, refused, error, text in CASES:
            values = [refused]
            for sequence, container in ((False, values), (True, tuple(values))):
                with self.subTest(kind=kind, sequence=sequence):
                    counts = sys.getrefcount(container), sys.getrefcount(refused)
                    outcome = read(kind, container, 0, sequence)
                    self.assertEqual((outcome.code, outcome.out_object), (-1, None))
                    self.assertIsInstance(outcome.error, error)
                    if text is not None:
                        self.assertEqual(str(outcome.error), text)
                    del outcome
                    self.assertEqual((sys.getrefcount(container), sys.getrefcount(refused)), counts)

    def test_none_string_and_bool_variant(self):
        self.assertEqual(decoded("string", read("string", [None], 0)), (-1, 0, None))
        outcome = read("variant", [True], 0)
        self.assertEqual((outcome.code, outcome.variant()), (0, (BOOL, True)))

    def test_sequences_of_any_kind(self):
        outcome = read("int32", range(5), 4, sequence=True)
        self.assertEqual((outcome.code, decoded("int32", outcome), outcome.out_object), (0, 4, 4))

        class Failing(object):
            def __len__(self):
                return 3

            def __getitem__(self, index):
                raise KeyError(index)

        outcome = read("float64", Failing(), 0, sequence=True)
        self.assertEqual(outcome.code, -1)
        self.assertIsInstance(outcome.error, KeyError)

    def test_list_readers_take_only_lists(self):
        outcome = read("int32", (1, 2), 0)
        self.assertEqual(outcome.code, -1)
        self.assertIsInstance(outcome.error, SystemError)

    def test_an_item_removed_by_its_conversion_stays_alive_until_converted(self):
        released = []

        class Vanishing(object):
            def __getattr__(self, name):
                del values[:]  # the list held the only other reference
                raise AttributeError(name)

        values = [Vanishing()]
        watcher = weakref.ref(values[0], released.append)
        outcome = read("variant", values, 0)
        self.assertEqual((outcome.code, str(outcome.error)), (-1, "unknown variant type"))
        self.assertEqual((values, watcher(), len(released)), ([], None, 1))

    def test_described_kinds_use_their_types_converters(self):
        # A class element: None is a null handle; another object is refused with the
        # class's own text. A value type, an interface: their converters' texts.
        cases = [
            ("Layer", None, 0, None),
            ("Layer", Opaque(), None, "can't build Layer value from 'Opaque'"),
            ("Color", Opaque(), None, "can't build Color value from 'Opaque'"),
            ("ILayerEffect", Opaque(), None, "can't build ILayerEffect value from 'Opaque'"),
        ]
        for kind, item, handle, text in cases:
            for sequence in (False, True):
                with self.subTest(kind=kind, item=type(item).__name__, sequence=sequence):
                    container = [item]
                    before = sys.getrefcount(item)
                    outcome = read(kind, container if not sequence else tuple(container), 0, sequence)
                    if text is None:
                        self.assertEqual(outcome.code, 0)
                        self.assertEqual(struct.unpack_from("<Q", outcome.out)[0], handle)
                    else:
                        self.assertEqual(outcome.code, -1)
                        self.assertIsInstance(outcome.error, TypeError)
                        self.assertEqual(str(outcome.error), text)
                    del outcome
                    if item is not None:  # None's count moves with anything the interpreter does
                        self.assertEqual(sys.getrefcount(item), before)

    def test_a_float_array_kind_reads_array_arguments(self):
        # An item of a jagged float array is itself an array argument: a list or a sized
        # sequence is handed on as it is, None as a null array; anything else is refused.
        inner_list, inner_tuple = [1.5], (2.5,)
        cases = [(inner_list, 2, id(inner_list)), (inner_tuple, 3, id(inner_tuple)), (None, 0, 0)]
        for item, kind, value in cases:
            for sequence in (False, True):
                with self.subTest(item=type(item).__name__, sequence=sequence):
                    container = [item]
                    outcome = read("float32_array", container if not sequence else tuple(container), 0, sequence)
                    self.assertEqual((outcome.code, outcome.error), (0, None))
                    self.assertEqual(struct.unpack_from("<iiQ", outcome.out)[::2], (kind, value))
        for sequence in (False, True):
            with self.subTest(refused=sequence):
                container = [Opaque(), 1.5]
                outcome = read("float32_array", container if not sequence else tuple(container), 1, sequence)
                self.assertEqual((outcome.code, outcome.out_object), (-1, None))
                self.assertEqual(str(outcome.error), "can't build Array value from 'float'")
            # Past the end, the two kinds read with a described converter answer as every kind does.
            for kind in ("float32_array", "TiffSampleFormats"):
                with self.subTest(kind=kind, sequence=sequence):
                    outcome = read(kind, (1.5,) if sequence else [1.5], 1, sequence)
                    self.assertEqual((outcome.code, outcome.out_object), (-2, None))
                    self.assertIsInstance(outcome.error, IndexError)

    def test_an_enumeration_kind_reads_members_of_its_class(self):
        # A member gives its value; a plain int or a member of another enumeration is
        # refused with the enumeration's own text.
        from test_startup import import_psd
        enums = import_psd().fileformats.tiff.enums
        cases = [
            (enums.TiffSampleFormats.COMPLEX_IEEE_FP, 6, None),
            (enums.TiffSampleFormats.UINT, 1, None),
            (6, None, "can't build TiffSampleFormats value from 'int'"),
            (enums.TiffDataTypes.SHORT, None, "can't build TiffSampleFormats value from 'TiffDataTypes'"),
            (Opaque(), None, "can't build TiffSampleFormats value from 'Opaque'"),
        ]
        for item, value, text in cases:
            for sequence in (False, True):
                with self.subTest(item=repr(item), sequence=sequence):
                    container = [item]
                    outcome = read("TiffSampleFormats", container if not sequence else tuple(container), 0, sequence)
                    if text is None:
                        self.assertEqual((outcome.code, outcome.error), (0, None))
                        self.assertEqual(struct.unpack_from("<i", outcome.out)[0], value)
                    else:
                        self.assertEqual((outcome.code, outcome.out_object), (-1, None))
                        self.assertIsInstance(outcome.error, TypeError)
                        self.assertEqual(str(outcome.error), text)
                    del outcome


if __name__ == "__main__":
    unittest.main()
