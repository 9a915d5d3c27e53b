"""The PSD palette, raw colours, the smart-object provider and the fixed-point number
over the wrapper frame: the overload each call takes and the arguments its entry
receives, the widths of their values, and the element readers of colour components,
all checked against the calls the engine's entries received."""
import struct
import sys
import unittest

from described_types import key
from frame_hooks import (COLOR, COLOR_PALETTE, PIXEL_FORMAT, DispatchCase, Handle, Refused, case, handle, record,
                         setUpModule, tearDownModule)  # noqa: F401
from table_calls import call as table_call, element_reader

PSD = "tellurix.psd.fileformats.psd."
RAW = PSD + "core.rawcolor."
PALETTE = key(PSD + "PsdColorPalette")
PROVIDER = key(PSD + "SmartObjectProvider")
RAW_COLOR = key(RAW + "RawColor")
HELPER = key(RAW + "RawColorHelper")
COMPONENT = key(RAW + "ColorComponent")
FIXED = key(PSD + "resources.FixedPointDecimal")
COLOR_ARRAY = key("tellurix.psd._rezado._generic._ArrayWrapper_32831742")
LAYER_ARRAY = key("tellurix.psd._rezado._generic._ArrayWrapper_5B1095DD")
SMART_LAYER = key(PSD + "layers.smartobjects.SmartObjectLayer")
INT16_TEXT = "value '32768' is out of the INT16 range"
UINT8_TEXT = "value '256' is out of the UINT8 range"
UINT16_TEXT = "value '65536' is out of the UINT16 range"
ARRAY_TEXT = "can't build Array value from 'int'"


class PsdColorPaletteTest(DispatchCase):

    def test_the_overload_each_call_takes(self):
        P = self.psd.fileformats.psd
        palette, p = self.object_of(P.PsdColorPalette, PALETTE)
        color, c = self.value_of(self.psd.Color, COLOR)
        colors, cs = self.object_of(self.psd._rezado._generic._ArrayWrapper_32831742, COLOR_ARRAY)
        ints, color_list = [1, 2], [color]
        data = bytearray(b"rgb")
        strided = memoryview(bytearray(b"rgba"))[::2]
        ctor = lambda n: "ctor_%03d_PsdColorPalette" % n  # noqa: E731
        cases = [
            (case("palette", lambda: P.PsdColorPalette(palette)), (PALETTE, ctor(0), [record(0, p)])),
            (case("palette, 3", lambda: P.PsdColorPalette(palette, 3)), (PALETTE, ctor(1), [record(0, p), 3])),
            (case("bytes, True", lambda: P.PsdColorPalette(b"rgb", True)), (PALETTE, ctor(2), [{"bytes": 3}, 1])),
            (case("bytes", lambda: P.PsdColorPalette(b"rgb")), (PALETTE, ctor(3), [{"bytes": 3}])),
            (case("bytes, -1, False", lambda: P.PsdColorPalette(b"rgb", -1, False)),
             (PALETTE, ctor(4), [{"bytes": 3}, -1, 0])),
            (case("bytes, 2", lambda: P.PsdColorPalette(b"rgb", 2)), (PALETTE, ctor(5), [{"bytes": 3}, 2])),
            (case("ints, True", lambda: P.PsdColorPalette(ints, True)), (PALETTE, ctor(6), [record(2, id(ints)), 1])),
            # any list passes the int32 array's converter: its items are read only later
            (case("colours, True", lambda: P.PsdColorPalette(color_list, True)),
             (PALETTE, ctor(6), [record(2, id(color_list)), 1])),
            (case("colour array, True", lambda: P.PsdColorPalette(colors, True)),
             (PALETTE, ctor(7), [record(0, cs), 1])),
            (case("colours", lambda: P.PsdColorPalette(color_list)), (PALETTE, ctor(8), [record(2, id(color_list))])),
            (case("colours, 1, True", lambda: P.PsdColorPalette(color_list, 1, True)),
             (PALETTE, ctor(9), [record(2, id(color_list)), 1, 1])),
            (case("colours, 1", lambda: P.PsdColorPalette(color_list, 1)),
             (PALETTE, ctor(10), [record(2, id(color_list)), 1])),
            (case("None", lambda: P.PsdColorPalette(None)), (PALETTE, ctor(0), [record(0, 0)])),
            (case("raw_entries_data=None", lambda: P.PsdColorPalette(raw_entries_data=None)),
             (PALETTE, ctor(3), [None])),
            (case("bytearray", lambda: P.PsdColorPalette(data)), (PALETTE, ctor(3), [{"bytes": 3}])),
            # a memoryview is a sized sequence too: the Color array takes a strided one
            (case("strided", lambda: P.PsdColorPalette(strided)), (PALETTE, ctor(8), [record(3, id(strided))])),
            (case("strided, 'x'", lambda: P.PsdColorPalette(strided, "x")),
             Refused(TypeError, [None, None, "can't get internal buffer"] + [None] * 8)),
            (case("palette, 32768", lambda: P.PsdColorPalette(palette, 32768)),
             Refused(TypeError, [None, INT16_TEXT] + [None] * 9)),
            (case("bytearray, 'x'", lambda: P.PsdColorPalette(data, "x")), Refused(TypeError, [None] * 11)),
            (case("bytearray, 1, 'x'", lambda: P.PsdColorPalette(data, 1, "x")), Refused(TypeError, [None] * 11)),
            (case("copy_palette(p)", lambda: P.PsdColorPalette.copy_palette(palette)),
             (PALETTE, "call_001_CopyPalette", [record(0, p)])),
            (case("copy_palette(p, True)", lambda: P.PsdColorPalette.copy_palette(palette, True)),
             (PALETTE, "call_000_CopyPalette", [record(0, p), 1])),
            (case("copy_palette(p, 1)", lambda: P.PsdColorPalette.copy_palette(palette, 1)),
             Refused(TypeError, ["can't build bool from 'int'", None])),
            (case("nearest(7)", lambda: palette.get_nearest_color_index(7)),
             (PALETTE, "call_000_GetNearestColorIndex", [handle(p), 7])),
            (case("nearest(colour)", lambda: palette.get_nearest_color_index(color)),
             (PALETTE, "call_001_GetNearestColorIndex", [handle(p), record(1, c)])),
            (case("nearest(1.5)", lambda: palette.get_nearest_color_index(1.5)), Refused(TypeError, [None, None])),
            (case("get_color('x')", lambda: palette.get_color("x")),
             Refused(TypeError, "integer argument expected, got 'str'")),
            # the managed class implements the palette interfaces: its handle passes
            (case("as IColorPalette", lambda: self.psd.ColorPalette.copy_palette(palette)),
             (COLOR_PALETTE, "call_001_CopyPalette", [record(0, p)])),
        ]
        self.run_cases(cases)
        data.extend(b"a")  # no view outlived a failed attempt
        self.assertEqual(len(data), 4)

    def test_the_read_only_properties(self):
        P = self.psd.fileformats.psd
        palette, p = self.object_of(P.PsdColorPalette, PALETTE)
        self.answer(PALETTE, "get_TransparentIndex", -1)
        self.assertEqual(palette.transparent_index, -1)
        built = bytearray(b"\x01\x02")
        self.answer(PALETTE, "get_RawEntries", built)
        self.assertIs(palette.raw_entries, built)  # as the managed side built it
        colors, cs = self.object_of(self.psd._rezado._generic._ArrayWrapper_32831742, COLOR_ARRAY)
        self.answer(PALETTE, "get_Entries", Handle(cs))
        first, second = palette.entries, palette.entries
        self.assertIsNot(first, second)  # a new wrapper at each read
        self.assertIs(type(first), type(colors))
        for name in ("raw_entries_count", "entries", "transparent_index", "raw_entries", "is_compact_palette"):
            with self.subTest(name=name), self.assertRaises(AttributeError):
                setattr(palette, name, 1)


class RawColorTest(DispatchCase):

    def test_the_overload_each_call_takes(self):
        R = self.psd.fileformats.psd.core.rawcolor
        color, c = self.value_of(self.psd.Color, COLOR)
        raw, r = self.object_of(R.RawColor, RAW_COLOR)
        component, cc = self.object_of(R.ColorComponent, COMPONENT)
        fmt, f = self.object_of(self.psd.PixelDataFormat, PIXEL_FORMAT)
        components = [component]
        H = R.RawColorHelper
        cases = [
            (case("argb8", lambda: H.create_argb_8_bit_color(255, 0, 128, 255)),
             (HELPER, "call_000_CreateArgb8BitColor", [255, 0, 128, 255])),
            (case("argb8 256", lambda: H.create_argb_8_bit_color(255, 256, 0, 0)),
             Refused(TypeError, [UINT8_TEXT, None])),
            (case("argb8 colour", lambda: H.create_argb_8_bit_color(color)),
             (HELPER, "call_001_CreateArgb8BitColor", [record(1, c)])),
            (case("argb8 a r g b", lambda: H.create_argb_8_bit_color(a=1, r=2, g=3, b=4)),
             (HELPER, "call_000_CreateArgb8BitColor", [1, 2, 3, 4])),
            (case("argb8 drawing_color", lambda: H.create_argb_8_bit_color(drawing_color=color)),
             (HELPER, "call_001_CreateArgb8BitColor", [record(1, c)])),
            (case("argb16", lambda: H.create_argb_16_bit_color(65535, 0, 1, 2)),
             (HELPER, "call_000_CreateArgb16BitColor", [65535, 0, 1, 2])),
            (case("cmyk16 65535", lambda: H.create_cmyk_16_bit_bit_color(65535, 0, 0, 0)),
             (HELPER, "call_000_CreateCmyk16BitBitColor", [65535, 0, 0, 0])),
            (case("cmyk16 65536", lambda: H.create_cmyk_16_bit_bit_color(65536, 0, 0, 0)),
             Refused(OverflowError, UINT16_TEXT)),
            (case("cmyk8", lambda: H.create_cmyk_8_bit_color(1, 2, 3, 4)),
             (HELPER, "call_000_CreateCmyk8BitColor", [1, 2, 3, 4])),
            (case("helper(1)", lambda: H(1)), Refused(TypeError, None)),
            (case("components", lambda: R.RawColor(components)),
             (RAW_COLOR, "ctor_000_RawColor", [record(2, id(components))])),
            (case("format, 3", lambda: R.RawColor(fmt, 3)), (RAW_COLOR, "ctor_001_RawColor", [handle(f), 3])),
            (case("RawColor(1)", lambda: R.RawColor(1)), Refused(TypeError, [None, None])),
            (case("set_as_long", lambda: raw.set_as_long(-2 ** 63)),
             (RAW_COLOR, "call_000_SetAsLong", [handle(r), -2 ** 63])),
            (case("ColorComponent(8, 'R')", lambda: R.ColorComponent(8, "R")),
             (COMPONENT, "ctor_000_ColorComponent", [8, "R"])),
            (case("ColorComponent(256, 'R')", lambda: R.ColorComponent(256, "R")),
             Refused(OverflowError, UINT8_TEXT)),
            (case("value = 2**64-1", lambda: setattr(component, "value", 2 ** 64 - 1)),
             (COMPONENT, "set_Value", [handle(cc), 2 ** 64 - 1])),
            (case("value = -1", lambda: setattr(component, "value", -1)), Refused(OverflowError, None)),
            (case("del value", lambda: delattr(component, "value")), Refused(AttributeError, None)),
            (case("color_mode = 32768", lambda: setattr(raw, "color_mode", 32768)),
             Refused(OverflowError, INT16_TEXT)),
        ]
        self.run_cases(cases)

    def test_results_and_wide_values(self):
        R = self.psd.fileformats.psd.core.rawcolor
        raw, r = self.object_of(R.RawColor, RAW_COLOR)
        component, cc = self.object_of(R.ColorComponent, COMPONENT)
        made, m = self.object_of(R.RawColor, RAW_COLOR)
        self.answer(HELPER, "call_000_CreateArgb8BitColor", Handle(m))
        self.assertIs(type(R.RawColorHelper.create_argb_8_bit_color(1, 2, 3, 4)), R.RawColor)
        self.answer(RAW_COLOR, "call_000_GetAsLong", 2 ** 40 + 3)
        self.assertEqual(raw.get_as_long(), 2 ** 40 + 3)
        self.answer(COMPONENT, "get_Value", -1)  # all 64 bits set
        self.assertEqual(component.value, 2 ** 64 - 1)
        self.answer(RAW_COLOR, "get_ColorMode", -2)
        self.assertEqual(raw.color_mode, -2)

    def test_permitted_full_names_on_the_class(self):
        R = self.psd.fileformats.psd.core.rawcolor
        self.entry_calls()
        R.ColorComponent.permitted_full_names
        self.assertEqual(self.member_calls(), [("getsa_PermittedFullNames", [])])
        component, _ = self.object_of(R.ColorComponent, COMPONENT)
        for owner in (R.ColorComponent, component):
            with self.subTest(owner=owner), self.assertRaises((AttributeError, TypeError)):
                owner.permitted_full_names = None

    def test_the_component_readers(self):
        R = self.psd.fileformats.psd.core.rawcolor
        component, cc = self.object_of(R.ColorComponent, COMPONENT)
        self.assertEqual([element_reader("ColorComponent", s)[1] for s in (False, True)], [7, 58])
        count = sys.getrefcount(component)
        for sequence in (False, True):
            make = tuple if sequence else list
            for items, h in (([component], cc), ([None], 0)):
                with self.subTest(item=h, sequence=sequence):  # the subtest keeps its labels
                    outcome = table_call(element_reader("ColorComponent", sequence), make(items), ints=(0,))
                    self.assertEqual((outcome.code, outcome.error), (0, None))
                    self.assertEqual(struct.unpack_from("<Q", outcome.out)[0], h)
                    del outcome
            with self.subTest(bad=sequence):
                outcome = table_call(element_reader("ColorComponent", sequence), make([7]), ints=(0,))
                self.assertEqual((outcome.code, str(outcome.error)),
                                 (-1, "can't build ColorComponent value from 'int'"))
                del outcome
            with self.subTest(past_the_end=sequence):
                outcome = table_call(element_reader("ColorComponent", sequence), make([component]), ints=(1,))
                self.assertEqual(outcome.code, -2)
                del outcome
        self.assertEqual(sys.getrefcount(component), count)


class ProviderAndFixedPointTest(DispatchCase):

    def test_the_overload_each_call_takes(self):
        P = self.psd.fileformats.psd
        provider, p = self.object_of(P.SmartObjectProvider, PROVIDER)
        layers, lh = self.object_of(self.psd._rezado._generic._ArrayWrapper_5B1095DD, LAYER_ARRAY)
        F = P.resources.FixedPointDecimal
        numbers = [1, 2]
        fixed, fh = self.object_of(F, FIXED)
        cases = [
            (case("provider()", lambda: P.SmartObjectProvider()),
             Refused(TypeError, "type has no available constructor")),
            (case("ints", lambda: provider.convert_to_smart_object(numbers)),
             (PROVIDER, "call_000_ConvertToSmartObject", [handle(p), record(2, id(numbers))])),
            (case("layer array", lambda: provider.convert_to_smart_object(layers)),
             (PROVIDER, "call_001_ConvertToSmartObject", [handle(p), record(0, lh)])),
            (case("None", lambda: provider.convert_to_smart_object(None)),
             (PROVIDER, "call_000_ConvertToSmartObject", [handle(p), record(0, 0)])),
            (case("5", lambda: provider.convert_to_smart_object(5)), Refused(TypeError, [ARRAY_TEXT, ARRAY_TEXT])),
            (case("embed(1)", lambda: provider.embed_all_linked(1)), Refused(TypeError, None)),
            (case("copy('x')", lambda: provider.new_smart_object_via_copy("x")),
             Refused(TypeError, "can't build SmartObjectLayer value from 'str'")),
            (case("fixed(3)", lambda: F(3)), (FIXED, "ctor_001_FixedPointDecimal", [3])),
            (case("fixed(1.5)", lambda: F(1.5)), (FIXED, "ctor_002_FixedPointDecimal", [1.5])),
            (case("fixed(1, 2)", lambda: F(1, 2)), (FIXED, "ctor_000_FixedPointDecimal", [1, 2])),
            (case("fixed(integer=1, fraction=2)", lambda: F(integer=1, fraction=2)),
             (FIXED, "ctor_000_FixedPointDecimal", [1, 2])),
            (case("fixed(value=3)", lambda: F(value=3)), (FIXED, "ctor_001_FixedPointDecimal", [3])),
            (case("fixed(2**40)", lambda: F(2 ** 40)), (FIXED, "ctor_001_FixedPointDecimal", [2 ** 40])),
            (case("fixed('x')", lambda: F("x")), Refused(TypeError, [None, None, None])),
            (case("integer = 2**31", lambda: setattr(fixed, "integer", 2 ** 31)), Refused(OverflowError, None)),
            (case("to_double", lambda: fixed.to_double()), (FIXED, "call_000_ToDouble", [handle(fh)])),
        ]
        self.run_cases(cases)

    def test_results_are_smart_object_layers(self):
        P = self.psd.fileformats.psd
        provider, p = self.object_of(P.SmartObjectProvider, PROVIDER)
        layer, lh = self.object_of(P.layers.smartobjects.SmartObjectLayer, SMART_LAYER)
        self.answer(PROVIDER, "call_000_NewSmartObjectViaCopy", Handle(lh))
        self.assertIs(type(provider.new_smart_object_via_copy(layer)), P.layers.smartobjects.SmartObjectLayer)
        self.answer(PROVIDER, "call_000_ConvertToSmartObject", Handle(lh))
        self.assertIs(type(provider.convert_to_smart_object([1])), P.layers.smartobjects.SmartObjectLayer)


if __name__ == "__main__":
    unittest.main()
