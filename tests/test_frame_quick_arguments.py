"""A positional call whose overload takes only numbers reads its arguments at once,
without the converters; whatever those reads do not take goes to the converters. For
every number kind, a method of that kind must take each value exactly as the kind's
converter takes it: the same value reaching the entry, or the converter's error."""
import enum
import struct
import unittest

from converter_hooks import convert

import described_types
import frame_hooks
from frame_hooks import setUpModule, tearDownModule  # noqa: F401

NUMBER_KINDS = ("bool", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64", "float32",
                "float64")


class Small(int):
    pass


class Shade(enum.IntEnum):
    DARK = 3


# Around the widths of every kind and the one-digit limit of the interpreter's ints.
VALUES = [0, 1, -1, 2 ** 30 - 1, 2 ** 30, -(2 ** 30) + 1, -(2 ** 30), -(2 ** 30) - 1, 2 ** 31 - 1, 2 ** 31,
          -(2 ** 31), -(2 ** 31) - 1, 127, 128, -128, -129, 255, 256, 32767, 32768, -32768, -32769, 65535, 65536,
          2 ** 32 - 1, 2 ** 32, 2 ** 63 - 1, 2 ** 63, 2 ** 64 - 1, 2 ** 64, True, False, 0.0, -0.0, 1.5, -2.25,
          3.4e38, 3.5e38, -3.5e38, 1e308, float("inf"), float("-inf"), Small(7), Shade.DARK, "1", None, 2j]


def scalar(use):
    return use["type"] if use["kind"] == "scalar" else None


def same_width(kind, number):
    """A float32 as its 32 bits give it (the entry log prints it with 9 digits)."""
    return struct.unpack("f", struct.pack("f", number))[0] if kind == "float32" else number


def first_method(kind):
    """A method of one overload whose parameters are all of the kind: (type id, name, static, count)."""
    for record in described_types.types():
        if record["kind"] != "class":
            continue
        for method in record["methods"]:
            overloads = method["overloads"]
            if len(overloads) != 1 or method["mixed"] or not overloads[0]["parameters"]:
                continue
            if all(scalar(p) == kind for p in overloads[0]["parameters"]):
                return record["id"], method["name"], method["static"], len(overloads[0]["parameters"])
    return None


class QuickArgumentsTest(frame_hooks.FrameCase):
    def instance(self, type_id):
        cls = described_types.python_type(type_id, self.psd)
        obj, _ = self.object_of(cls, described_types.key(type_id))
        return cls, obj

    def outcome(self, call):
        """The entries the call reached, with their arguments; or the error it raised
        before reaching one. The stand-in's methods raise NotImplementedException once
        reached."""
        try:
            call()
        except RuntimeError as error:
            if not str(error).startswith(frame_hooks.NOT_IMPLEMENTED):
                raise
        except Exception as error:  # noqa: BLE001 - the error is the outcome
            self.assertEqual(self.member_calls(), [])
            return type(error), str(error)
        return self.member_calls()

    def test_methods_take_what_the_converters_take(self):
        compared = []
        for kind in NUMBER_KINDS:
            method = first_method(kind)
            if method is None:
                continue
            compared.append(kind)
            cls, obj = self.instance(method[0])
            function = getattr(cls if method[2] else obj, method[1])
            for value in VALUES:
                with self.subTest(kind=kind, value=value):
                    try:
                        expected = same_width(kind, convert(kind, value))
                    except Exception as error:  # noqa: BLE001 - the converter's error is the outcome
                        expected = (type(error), str(error))
                    self.member_calls()
                    got = self.outcome(lambda: function(*[value] * method[3]))
                    if isinstance(expected, tuple):
                        self.assertEqual(got, expected)
                    else:
                        self.assertIsInstance(got, list, got)
                        received = got[0][1][0 if method[2] else 1:]
                        self.assertEqual([same_width(kind, v) for v in received], [expected] * method[3])
        # Every width of the quick reads: signed and unsigned below the digit's width, the
        # 32- and 64-bit ones at and past it, and the floating kinds.
        self.assertTrue({"bool", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "float32",
                         "float64"} <= set(compared), compared)

    def test_what_the_quick_reads_leave_goes_through_every_overload(self):
        # get_nearest_color_index(int32), then (Color): a Color, and an int too large for
        # the first, are left by the quick reads to the full dispatch.
        method = described_types.method("tellurix.psd.ColorPalette", "get_nearest_color_index")
        entries = [overload["entry"] for overload in method["overloads"]]
        palette, _ = self.object_of(self.psd.ColorPalette, frame_hooks.COLOR_PALETTE)
        color, _ = self.value_of(self.psd.Color, frame_hooks.COLOR)
        self.member_calls()
        for argument, entry in ((5, entries[0]), (color, entries[1]), (Shade.DARK, entries[0])):
            with self.subTest(argument=argument):
                called = self.outcome(lambda: palette.get_nearest_color_index(argument))
                self.assertIsInstance(called, list, called)
                self.assertEqual([name for name, _ in called], [entry])
        error, text = self.outcome(lambda: palette.get_nearest_color_index(2 ** 40))
        self.assertIs(error, TypeError)
        self.assertIn("Python int too large to convert to C long", text)
        self.assertIn("can't build Color value from 'int'", text)


if __name__ == "__main__":
    unittest.main()
