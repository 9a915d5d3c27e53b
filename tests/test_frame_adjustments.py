"""The adjustment-layer and fill-layer resources over the wrapper frame: the overload
each constructor call takes, buffer views held for the call only, the properties at
their widths, the enumeration-valued and array-valued properties, the results wrapped
as their declared types, the save and TYPE_TOOL_KEY each class reaches, and the init
chains in fresh processes."""
import ctypes
import json
import struct
import unittest

import described_types
from described_types import key
from frame_hooks import (COLOR, POINT, REFERENCED_FAILED, DispatchCase, Handle, Refused, SetterTable, answered_objects,
                         case, handle, outcomes_with_failed_binding, record, setUpModule, tearDownModule)  # noqa: F401
from test_runtime_services import MISSING_METHOD, _set, binding_error

LAYERS = "tellurix.psd.fileformats.psd.layers."
RES = LAYERS + "layerresources."
RESOURCE = LAYERS + "LayerResource"
ADJUSTMENT = RES + "AdjustmentLayerResource"


def owners_of_type_tool_key():
    """The classes of the adjustment and fill descriptions that declare TYPE_TOOL_KEY."""
    return [t["name"] for t in described_types.types() if t["where"].startswith("api/layer_resources_adjust/")
            and t["where"].rsplit("/", 1)[1].split(":")[0] in ("adjustments.api", "fill.api")
            and any(s["name"] == "TYPE_TOOL_KEY" for s in t["statics"])]


class AdjustmentCase(DispatchCase):

    def cls(self, name):
        return getattr(self.psd.fileformats.psd.layers.layerresources, name)

    def made(self, name):
        """An engine object of the class (short name in the resources module), wrapped."""
        return self.object_of(self.cls(name), key(RES + name))


def f32(value):
    """A value narrowed to single precision, as the call log writes it (9 digits)."""
    return float("%.9g" % struct.unpack("<f", struct.pack("<f", value))[0])


def at(name, n, *arguments):
    return (key(RES + name), "ctor_%03d_%s" % (n, name), list(arguments))


class ConstructorTest(AdjustmentCase):

    def test_the_overload_each_call_takes(self):
        R = self.psd.fileformats.psd.layers.layerresources
        int16_text = "value '40000' is out of the INT16 range"
        cases = [
            (case("NvrtResource()", lambda: R.NvrtResource()), at("NvrtResource", 0)),
            (case("NvrtResource(None)", lambda: R.NvrtResource(None)), at("NvrtResource", 1, None)),
            (case("NvrtResource(data=b'x')", lambda: R.NvrtResource(data=b"x")), at("NvrtResource", 1, {"bytes": 1})),
            (case("NvrtResource('x')", lambda: R.NvrtResource("x")),
             Refused(TypeError, [None, "can't build byte[] from 'str'"])),
            (case("BritResource(10, 20, 127, False)", lambda: R.BritResource(10, 20, 127, False)),
             at("BritResource", 1, 10, 20, 127, 0)),
            (case("BritResource(keywords)", lambda: R.BritResource(
                brightness=-1, contrast=2, mean_value_for_brightness_and_contrast=3, lab_color=True)),
             at("BritResource", 1, -1, 2, 3, 1)),
            (case("BritResource(10, 20, 127, 0)", lambda: R.BritResource(10, 20, 127, 0)),
             Refused(TypeError, [None, "can't build bool from 'int'", None])),
            (case("BritResource(40000, 0, 0, False)", lambda: R.BritResource(40000, 0, 0, False)),
             Refused(TypeError, [None, int16_text, None])),
            (case("BritResource(None)", lambda: R.BritResource(None)), at("BritResource", 2, None)),
            (case("BritResource(bytes=b'ab')", lambda: R.BritResource(bytes=b"ab")), at("BritResource", 2, {"bytes": 2})),
            (case("ExpaResource(1, 2, 3)", lambda: R.ExpaResource(1, 2, 3)), at("ExpaResource", 1, 1.0, 2.0, 3.0)),
            (case("ExpaResource(exposure=, offset=, gamma=)", lambda: R.ExpaResource(exposure=1, offset=2, gamma=0.1)),
             at("ExpaResource", 1, 1.0, 2.0, f32(0.1))),
            (case("ExpaResource(gamma_correction=)", lambda: R.ExpaResource(exposure=1, offset=2, gamma_correction=3)),
             Refused(TypeError, [None, None, None])),
            (case("ExpaResource(b'e')", lambda: R.ExpaResource(b"e")), at("ExpaResource", 2, {"bytes": 1})),
            (case("LevlResource(b'..')", lambda: R.LevlResource(b"..")), at("LevlResource", 0, {"bytes": 2})),
            (case("LevlResource()", lambda: R.LevlResource()), at("LevlResource", 1)),
            (case("LevlResource(None)", lambda: R.LevlResource(None)), at("LevlResource", 0, None)),
            (case("LevlResource(1)", lambda: R.LevlResource(1)), Refused(TypeError, ["can't build byte[] from 'int'", None])),
            (case("CurvResource(3)", lambda: R.CurvResource(3)), at("CurvResource", 0, 3)),
            (case("CurvResource(None)", lambda: R.CurvResource(None)), at("CurvResource", 1, None)),
            (case("CurvResource(bytes=bytearray)", lambda: R.CurvResource(bytes=bytearray(3))),
             at("CurvResource", 1, {"bytes": 3})),
            (case("CurvResource('s')", lambda: R.CurvResource("s")),
             Refused(TypeError, ["integer argument expected, got 'str'", "can't build byte[] from 'str'"])),
            (case("Hue2Resource(bytes=b'h')", lambda: R.Hue2Resource(bytes=b"h")), Refused(TypeError, [None, None])),
            (case("Hue2Resource(data=b'h')", lambda: R.Hue2Resource(data=b"h")), at("Hue2Resource", 1, {"bytes": 1})),
            (case("ColorRangeHsl(None)", lambda: R.ColorRangeHsl(None)), at("ColorRangeHsl", 1, None)),
            (case("MixrResource()", lambda: R.MixrResource()), at("MixrResource", 0)),
            (case("PhflResourceVersion3(data=b'p')", lambda: R.PhflResourceVersion3(data=b"p")),
             at("PhflResourceVersion3", 1, {"bytes": 1})),
            (case("PtFlResource('n', None)", lambda: R.PtFlResource("n", None)), at("PtFlResource", 1, "n", None)),
            (case("PtFlResource(pattern_name=, pattern_id=)", lambda: R.PtFlResource(pattern_name=None, pattern_id="i")),
             at("PtFlResource", 1, None, "i")),
            (case("PtFlResource('n')", lambda: R.PtFlResource("n")), Refused(TypeError, [None, None])),
            (case("GrdmResource(psd_version=2)", lambda: R.GrdmResource(psd_version=2)), at("GrdmResource", 0, 2)),
            (case("CurvesContinuousManager(4)", lambda: R.CurvesContinuousManager(4)),
             at("CurvesContinuousManager", 0, 4)),
            (case("SoCoResource()", lambda: R.SoCoResource()), at("SoCoResource", 0)),
        ]
        # One overload: the parser's or the converter's own error, no list.
        for name, call in (("PostResource(1)", lambda: R.PostResource(1)), ("CgEdResource(1)", lambda: R.CgEdResource(1)),
                           ("GdFlResource(1)", lambda: R.GdFlResource(1)), ("GrdmResource()", lambda: R.GrdmResource()),
                           ("CurvesContinuousManager()", lambda: R.CurvesContinuousManager()),
                           ("VibAResource(x=1)", lambda: R.VibAResource(x=1))):
            cases.append((case(name, call), Refused(TypeError, ("argument",))))
        cases.append((case("GrdmResource(1.5)", lambda: R.GrdmResource(1.5)),
                      Refused(TypeError, "integer argument expected, got 'float'")))
        self.run_cases(cases)

    def test_types_without_constructor(self):
        for name in ("AdjustmentLayerResource", "PhflResource", "LevelChannel", "CurvesManager", "CurvesDiscreteManager",
                     "FillLayerResource"):
            with self.subTest(type=name):
                with self.assertRaises(TypeError) as caught:
                    self.cls(name)()
                self.assertEqual(str(caught.exception), "type has no available constructor")
        self.assertEqual(self.member_calls(), [])

    def test_buffer_views_are_held_for_the_call_only(self):
        R = self.psd.fileformats.psd.layers.layerresources
        mixer, _ = self.made("MixrResource")
        discrete, _ = self.made("CurvesDiscreteManager")
        mixr, discrete_key = key(RES + "MixrResource"), key(RES + "CurvesDiscreteManager")
        calls = [
            ("NvrtResource(data)", lambda data: R.NvrtResource(data), (key(RES + "NvrtResource"), "ctor_001_NvrtResource")),
            ("ExpaResource(bytes=data)", lambda data: R.ExpaResource(bytes=data),
             (key(RES + "ExpaResource"), "ctor_002_ExpaResource")),
            ("set_channel_info(1, data)", lambda data: mixer.set_channel_info(1, data), (mixr, "call_000_SetChannelInfo")),
            ("set_value_of_whole_channel(0, data)", lambda data: discrete.set_value_of_whole_channel(0, data),
             (discrete_key, "call_000_SetValueOfWholeChannel")),
        ]
        # The view is taken, then the parse fails on a keyword no overload names.
        after_the_view = [
            lambda data: R.NvrtResource(data=data, extra=1),
            lambda data: R.ExpaResource(bytes=data, extra=1),
            lambda data: mixer.set_channel_info(channel_index=1, value=data, extra=1),
            lambda data: discrete.set_value_of_whole_channel(channel_index=0, channel_value=data, extra=1),
        ]
        for (name, call, (owner, entry)), failed_parse in zip(calls, after_the_view):
            with self.subTest(call=name):
                data = bytearray(b"abcd")
                try:
                    call(data)
                except RuntimeError:  # reached: the entry has no behaviour
                    pass
                data.extend(b"!")
                self.fail_entry(owner, entry)
                with self.assertRaises(RuntimeError) as caught:
                    call(data)
                self.assertIn("it failed", str(caught.exception))
                data.extend(b"!")
                with self.assertRaises(TypeError):
                    failed_parse(data)
                data.extend(b"!")
                self.c.engine.tlx_engine_test_clear_entry_controls()
                with self.assertRaises((BufferError, TypeError)) as caught:
                    call(memoryview(b"abcdef")[::2])
                texts = caught.exception.args[0] if isinstance(caught.exception, TypeError) else [str(caught.exception)]
                self.assertIn("can't get internal buffer", texts)


class PropertyTest(AdjustmentCase):

    def test_each_setter_at_its_width(self):
        table = SetterTable(self.made, lambda name: key(RES + name))
        assign, passed = table.assign, table.passed
        int16 = [("BritResource", "brightness", "set_Brightness"), ("BlncResource", "midtones_yellow_blue_balance",
                                                                     "set_MidtonesYellowBlueBalance"),
                 ("PostResource", "levels", "set_Levels"), ("Hue2Resource", "hue", "set_Hue"),
                 ("ColorRangeHsl", "most_right_border", "set_MostRightBorder"),
                 ("LevelChannel", "output_highlight_level", "set_OutputHighlightLevel"),
                 ("PhflResourceVersion2", "component_b", "set_ComponentB"), ("MixrResource", "version", "set_Version"),
                 ("GrdmResource", "show_transparency", "set_ShowTransparency"),
                 ("GrdmResource", "color_model", "set_ColorModel")]
        cases = []
        for name, prop, setter in int16:
            cases += [(assign(name, prop, -32768), passed(name, setter, -32768)),
                      (assign(name, prop, 32767), passed(name, setter, 32767)),
                      (assign(name, prop, 32768), Refused(OverflowError, "value '32768' is out of the INT16 range"))]
        cases += [
            (assign("CgEdResource", "brightness", 40000), passed("CgEdResource", "set_Brightness", 40000)),
            (assign("CgEdResource", "version", True), Refused(TypeError, "integer argument expected, got 'bool'")),
            (assign("BlwhResource", "tint_color", -2 ** 31), passed("BlwhResource", "set_TintColor", -2 ** 31)),
            (assign("BlwhResource", "tint_color", 2 ** 31), Refused(OverflowError, None)),
            (assign("ExpaResource", "exposure", 0.1), passed("ExpaResource", "set_Exposure", f32(0.1))),
            (assign("LevelChannel", "input_midtone_level", 1.1),
             passed("LevelChannel", "set_InputMidtoneLevel", f32(1.1))),
            (assign("PhflResourceVersion3", "color_x", 1), passed("PhflResourceVersion3", "set_ColorX", 1.0)),
            (assign("PhflResourceVersion3", "color_y", "1"), Refused(TypeError, "numeric argument expected, got 'str'")),
            (assign("PostResource", "levels", True), Refused(TypeError, "integer argument expected, got 'bool'")),
            (assign("BritResource", "lab_color", 0), Refused(TypeError, "can't build bool from 'int'")),
            (assign("GrdmResource", "show_transparency", True), Refused(TypeError, "integer argument expected, got 'bool'")),
            (assign("BlwhResource", "black_and_white_preset_file_name", None),
             passed("BlwhResource", "set_BlackAndWhitePresetFileName", None)),
            (assign("BlwhResource", "black_and_white_preset_file_name", b"x"),
             Refused(TypeError, "can't build String from 'bytes'")),
            (assign("PhflResource", "density", 7), passed("PhflResource", "set_Density", 7)),
            (assign("SoCoResource", "color", None), Refused(TypeError, "can't build Color value from 'NoneType'")),
            (assign("PtFlResource", "offset", None), Refused(TypeError, "can't build Point value from 'NoneType'")),
            (assign("GdFlResource", "minimum_color", None), passed("GdFlResource", "set_MinimumColor", handle(0))),
            (assign("GrdmResource", "maximum_color", 5), Refused(TypeError, "can't build RawColor value from 'int'")),
            (assign("GrdmResource", "gradient_name", None), passed("GrdmResource", "set_GradientName", None)),
            (assign("GdFlResource", "gradient_mode", "Nois"), passed("GdFlResource", "set_GradientMode", "Nois")),
            (assign("GdFlResource", "angle", 2), passed("GdFlResource", "set_Angle", 2.0)),
        ]
        self.run_cases(cases, stored=True)
        # The stored single-precision values read back widened.
        self.assertEqual(table.obj("ExpaResource")[0].exposure, 0.10000000149011612)
        self.assertEqual(table.obj("LevelChannel")[0].input_midtone_level, 1.100000023841858)

    def test_method_arguments_at_their_widths(self):
        continuous, ch = self.made("CurvesContinuousManager")
        discrete, dh = self.made("CurvesDiscreteManager")
        hsl, hh = self.made("ColorRangeHsl")
        phfl, ph = self.made("PhflResourceVersion2")
        color, c = self.value_of(self.psd.Color, COLOR)
        own = lambda name, entry, h, *a: (key(RES + name), entry, [handle(h)] + list(a))  # noqa: E731
        cases = [
            (case("add_curve_point(0, 255, 0)", lambda: continuous.add_curve_point(0, 255, 0)),
             own("CurvesContinuousManager", "call_000_AddCurvePoint", ch, 0, 255, 0)),
            (case("add_curve_point(0, 256, 0)", lambda: continuous.add_curve_point(0, 256, 0)),
             Refused(OverflowError, "value '256' is out of the UINT8 range")),
            (case("add_curve_point(0, -1, 0)", lambda: continuous.add_curve_point(0, -1, 0)),
             Refused(OverflowError, None)),
            (case("update_curve_point(y=256)", lambda: continuous.update_curve_point(0, 1, 2, y=256)),
             Refused(OverflowError, "value '256' is out of the UINT8 range")),
            (case("get_value_in_position(1, 200)", lambda: discrete.get_value_in_position(1, 200)),
             own("CurvesDiscreteManager", "call_000_GetValueInPosition", dh, 1, 200)),
            (case("set_value_in_position(1, 2, True)", lambda: discrete.set_value_in_position(1, 2, True)),
             Refused(TypeError, "integer argument expected, got 'bool'")),
            (case("is_hue_in_big_range(30)", lambda: hsl.is_hue_in_big_range(30)),
             own("ColorRangeHsl", "call_000_IsHueInBigRange", hh, 30.0)),
            (case("get_range_coefficient('h')", lambda: hsl.get_range_coefficient("h")),
             Refused(TypeError, "numeric argument expected, got 'str'")),
            (case("ColorRangeHsl.save(None)", lambda: hsl.save(None)), own("ColorRangeHsl", "call_000_Save", hh, handle(0))),
            (case("ColorRangeHsl.save(None, 1)", lambda: hsl.save(None, 1)), Refused(TypeError, ("argument",))),
            (case("set_rgb_color(color)", lambda: phfl.set_rgb_color(color)),
             own("PhflResourceVersion2", "call_000_SetRgbColor", ph, record(1, c))),
            (case("set_rgb_color(None)", lambda: phfl.set_rgb_color(None)),
             Refused(TypeError, "can't build Color value from 'NoneType'")),
        ]
        self.run_cases(cases)

    def test_getters_at_their_width(self):
        rows = [("BritResource", "get_Contrast", "contrast", 0xFFFF, -1),
                ("GrdmResource", "get_UseVectorColor", "use_vector_color", 0x8000, -32768),
                ("LevelChannel", "get_InputShadowLevel", "input_shadow_level", 0xFFFF, -1),
                ("ExpaResource", "get_Version", "version", 0xFFFE, -2),
                ("CgEdResource", "get_Contrast", "contrast", 0xFFFF, 0xFFFF),
                ("ExpaResource", "get_Offset", "offset", 0.1, 0.10000000149011612),
                ("CurvesManager", "get_MaxChannelCount", "max_channel_count", -5, -5),
                ("CurvResource", "get_IsDataStoredDiscretely", "is_data_stored_discretely", 2, True)]
        for name, entry, prop, answer, expected in rows:
            with self.subTest(entry=entry):
                obj, _ = self.made(name)
                self.answer(key(RES + name), entry, answer)
                self.assertEqual(getattr(obj, prop), expected)
                self.assertIs(type(getattr(obj, prop)), type(expected))
        discrete, _ = self.made("CurvesDiscreteManager")
        self.answer(key(RES + "CurvesDiscreteManager"), "call_000_GetValueInPosition", 0x1FF)
        self.assertEqual(discrete.get_value_in_position(0, 0), 255)  # the low byte, unsigned


class EnumerationTest(AdjustmentCase):

    def test_members_of_their_class_only(self):
        F = self.psd.fileformats.psd.layers.fillsettings
        G = self.psd.fileformats.psd.layers.gradient
        table = SetterTable(self.made, lambda name: key(RES + name))
        assign, passed = table.assign, table.passed
        cases = [
            (assign("GdFlResource", "gradient_type", 1), Refused(TypeError, "can't build GradientType value from 'int'")),
            (assign("GdFlResource", "gradient_type", G.GradientKind.NOISE),
             Refused(TypeError, "can't build GradientType value from 'GradientKind'")),
            (assign("GdFlResource", "gradient_type", F.GradientType.RADIAL), passed("GdFlResource", "set_GradientType", 1)),
            (assign("GdFlResource", "interpolation_method", 0x47636C73),
             Refused(TypeError, "can't build InterpolationMethod value from 'int'")),
            (assign("GrdmResource", "interpolation_method", F.InterpolationMethod.STRIPES),
             passed("GrdmResource", "set_InterpolationMethod", 0x47494D73)),
            (assign("GrdmResource", "gradient_mode", G.GradientKind.NOISE), passed("GrdmResource", "set_GradientMode", 1)),
            (assign("GrdmResource", "gradient_mode", 1), Refused(TypeError, "can't build GradientKind value from 'int'")),
            (assign("GrdmResource", "gradient_mode", F.GradientType.RADIAL),
             Refused(TypeError, "can't build GradientKind value from 'GradientType'")),
        ]
        self.run_cases(cases, stored=True)
        with self.assertRaises(AttributeError) as caught:
            del table.obj("GrdmResource")[0].gradient_mode
        self.assertEqual(str(caught.exception), "'%sGrdmResource' object does not support deletion of 'gradient_mode' "
                         "property" % RES)

    def test_answers_read_as_members(self):
        F = self.psd.fileformats.psd.layers.fillsettings
        G = self.psd.fileformats.psd.layers.gradient
        rows = [("GdFlResource", "get_InterpolationMethod", "interpolation_method", 0x47636C73, F.InterpolationMethod.CLASSIC),
                ("GrdmResource", "get_InterpolationMethod", "interpolation_method", 0x536D6F6F, F.InterpolationMethod.SMOOTH),
                ("GdFlResource", "get_GradientType", "gradient_type", 5, F.GradientType.SHAPE_BURST),
                ("GrdmResource", "get_GradientMode", "gradient_mode", 1, G.GradientKind.NOISE),
                ("GdFlResource", "get_GradientType", "gradient_type", -1, ValueError),
                ("GrdmResource", "get_InterpolationMethod", "interpolation_method", 0xFFFFFFFF, ValueError),
                ("GrdmResource", "get_GradientMode", "gradient_mode", 2, ValueError)]
        for name, entry, prop, answer, expected in rows:
            with self.subTest(entry=entry, answer=answer):
                obj, _ = self.made(name)
                self.answer(key(RES + name), entry, answer)
                if expected is ValueError:
                    with self.assertRaises(ValueError):
                        getattr(obj, prop)
                else:
                    self.assertIs(getattr(obj, prop), expected)


class ResultTest(AdjustmentCase):

    def test_results_as_declared(self):
        R = self.psd.fileformats.psd.layers.layerresources
        mixer, _ = self.made("MixrResource")
        curves, _ = self.made("CurvResource")
        built = bytearray(b"channel")
        self.answer(key(RES + "MixrResource"), "call_000_GetChannelInfo", built)
        self.assertIs(mixer.get_channel_info(0), built)
        self.answer(key(RES + "CurvResource"), "call_000_GetChannelData", built)
        self.assertIs(curves.get_channel_data(0), built)
        continuous = self.new_object(key(RES + "CurvesContinuousManager"))
        for entry in ("call_000_GetCurveManager", "call_000_GetActiveManager"):
            with self.subTest(entry=entry):
                self.answer(key(RES + "CurvResource"), entry, Handle(continuous))
                method = getattr(curves, "get_curve_manager" if "Curve" in entry else "get_active_manager")
                first, second = method(), method()
                self.assertIs(type(first), R.CurvesManager)
                self.assertIs(type(second), R.CurvesManager)
                self.assertIsNot(first, second)
                self.assertIs(type(R.CurvesContinuousManager._cast_as(first)), R.CurvesContinuousManager)
                self.answer(key(RES + "CurvResource"), entry, Handle(None))
                self.assertIsNone(method())
        levels, _ = self.made("LevlResource")
        self.answer(key(RES + "LevlResource"), "call_000_GetChannel", Handle(self.new_object(key(RES + "LevelChannel"))))
        self.assertIs(type(levels.get_channel(1)), R.LevelChannel)
        point = self.new_object(POINT)
        self.answer(key(RES + "CurvesContinuousManager"), "call_000_GetCurvePointByIndex", Handle(point))
        self.assertIs(type(self.made("CurvesContinuousManager")[0].get_curve_point_by_index(0, 0)), self.psd.Point)
        phfl, _ = self.made("PhflResource")
        self.answer(key(RES + "PhflResource"), "call_000_GetRgbColor", Handle(self.new_object(COLOR)))
        self.assertIs(type(phfl.get_rgb_color()), self.psd.Color)

    def test_ranges_hold_color_ranges(self):
        R = self.psd.fileformats.psd.layers.layerresources
        generic = self.psd._rezado._generic
        hue, _ = self.made("Hue2Resource")
        _set(self.e.tlx_engine_test_new_empty_array, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int)
        twin = [t for t in described_types.document()["array_twins"] if t["hash"] == "19C0E425"][0]
        array = self.e.tlx_engine_test_new_empty_array(twin["key"].encode(), 1)
        self.addCleanup(self._free_if_live, array)
        self.wrap(self.b.engine.tlx_engine_test_share_handle(array), generic._ArrayWrapper_19C0E425)[0] = \
            self.made("ColorRangeHsl")[0]
        self.answer(key(RES + "Hue2Resource"), "get_Ranges", Handle(array))
        ranges = hue.ranges
        self.assertIs(type(ranges), generic._ArrayWrapper_19C0E425)
        self.assertIs(type(ranges[0]), R.ColorRangeHsl)
        self.answer(key(RES + "Hue2Resource"), "get_Ranges", Handle(None))
        self.assertIsNone(hue.ranges)

    def test_array_properties_pass_the_converters_record(self):
        L = self.psd.fileformats.psd.layers
        generic = self.psd._rezado._generic
        point = type("Point", (L.IGradientColorPoint,), {})()
        points, stops = [point], (type("Stop", (L.fillsettings.IGradientTransparencyPoint,), {})(),)
        for name in ("GdFlResource", "GrdmResource"):
            obj, h = self.made(name)
            with self.subTest(type=name):
                self.entry_calls()
                obj.color_points = points
                obj.transparency_points = stops
                obj.color_points = None
                self.assertEqual(self.member_calls(), [("set_ColorPoints", [handle(h), record(2, id(points))]),
                                                       ("set_TransparencyPoints", [handle(h), record(3, id(stops))]),
                                                       ("set_ColorPoints", [handle(h), record(0, 0)])])
                with self.assertRaises(TypeError) as caught:
                    obj.transparency_points = 5
                self.assertEqual(str(caught.exception), "can't build Array value from 'int'")
                self.answer(key(RES + name), "get_ColorPoints", Handle(self.new_object()))
                self.assertIs(type(obj.color_points), generic._ArrayWrapper_4657BD20)


class InheritanceTest(AdjustmentCase):

    def test_the_save_each_class_reaches(self):
        R = self.psd.fileformats.psd.layers.layerresources
        rows = [("ExpaResource", ADJUSTMENT), ("BritResource", ADJUSTMENT), ("LevlResource", ADJUSTMENT),
                ("MixrResource", ADJUSTMENT), ("PhflResource", ADJUSTMENT), ("CgEdResource", RES + "CgEdResource"),
                ("Hue2Resource", RES + "Hue2Resource"), ("PhflResourceVersion2", RES + "PhflResourceVersion2"),
                ("CurvResource", RES + "CurvResource"), ("GrdmResource", RES + "GrdmResource"),
                ("FillLayerResource", RESOURCE), ("GdFlResource", RES + "GdFlResource")]
        for name, owner in rows:
            obj, h = self.made(name)
            with self.subTest(type=name):
                self.entry_calls()
                with self.assertRaises(RuntimeError):
                    obj.save(None, 3)
                self.assertEqual([c for c in self.entry_calls() if not c[1].startswith("btp_")],
                                 [(key(owner), "call_000_Save", [handle(h), handle(0), 3])])
        self.assertIs(R.ExpaResource.save, R.AdjustmentLayerResource.save)
        self.assertIsNot(R.CgEdResource.save, R.AdjustmentLayerResource.save)
        # Inherited properties call the declaring class's entries with the object's handle.
        phfl, h = self.made("PhflResourceVersion2")
        phfl.density, phfl.version, phfl.psd_version
        self.assertEqual([(k, e) for k, e, _ in self.entry_calls() if not e.startswith("btp_")],
                         [(key(RES + "PhflResource"), "get_Density"), (key(RES + "PhflResourceVersion2"), "get_Version"),
                          (key(RESOURCE), "get_PsdVersion")])
        grdm, _ = self.made("GrdmResource")
        grdm.psd_version, grdm.signature
        self.assertEqual([(k, e) for k, e, _ in self.entry_calls() if not e.startswith("btp_")],
                         [(key(RES + "GrdmResource"), "get_PsdVersion"), (key(RESOURCE), "get_Signature")])

    def test_type_tool_key_read_anew_from_its_own_entry(self):
        owners = owners_of_type_tool_key()
        self.assertEqual(len(owners), 17)
        readers = [(name, name) for name in owners] + [("PhflResourceVersion2", "PhflResource"),
                                                       ("PhflResourceVersion3", "PhflResource")]
        for name, owner in readers:
            cls = self.cls(name)
            obj, _ = self.made(name)
            with self.subTest(type=name):
                self.answer(key(RES + owner), "getsa_TypeToolKey", 0x6C657673)
                self.entry_calls()
                self.assertEqual((cls.TYPE_TOOL_KEY, obj.TYPE_TOOL_KEY), (0x6C657673, 0x6C657673))
                self.assertEqual([(k, e) for k, e, _ in self.entry_calls()], [(key(RES + owner), "getsa_TypeToolKey")] * 2)
        for name in ("AdjustmentLayerResource", "FillLayerResource"):
            self.assertFalse(hasattr(self.cls(name), "TYPE_TOOL_KEY"), name)


ADJUSTMENTS = ["NvrtResource", "PostResource", "VibAResource", "BlncResource", "BlwhResource", "PhflResource",
               "PhflResourceVersion2", "PhflResourceVersion3", "BritResource", "CgEdResource", "ExpaResource",
               "LevlResource", "Hue2Resource", "MixrResource", "CurvResource", "GrdmResource"]
FILLS = ["FillLayerResource", "GdFlResource", "PtFlResource", "SoCoResource"]
OTHERS = ["LevelChannel", "ColorRangeHsl", "CurvesManager", "CurvesContinuousManager", "CurvesDiscreteManager"]


def chain_calls(names):
    """A constructor, a static method and, where there is one, TYPE_TOOL_KEY of each class."""
    calls = {}
    for name in names:
        calls[name + "()"] = "lambda: R.%s()" % name
        calls[name + "._type_of"] = "lambda: R.%s._type_of()" % name
        if name not in ("FillLayerResource", "AdjustmentLayerResource") + tuple(OTHERS):
            calls[name + ".TYPE_TOOL_KEY"] = "lambda: R.%s.TYPE_TOOL_KEY" % name
    return calls


LEVEL_CHANNEL = r'''
R = psd.fileformats.psd.layers.layerresources
made(%(levels)r, "ctor_001_LevlResource")
engine.tlx_engine_test_answer_handle(%(levels)r.encode(), b"call_000_GetChannel",
                                     engine.tlx_engine_test_new_object(%(channel)r.encode()))
levels = R.LevlResource()
'''


class InitChainTest(unittest.TestCase):

    def outcomes(self, failed, names, statements="R = psd.fileformats.psd.layers.layerresources"):
        calls = chain_calls(names)
        text = "{%s}" % ", ".join("%r: %s" % item for item in calls.items())
        return outcomes_with_failed_binding(self, key(failed), "btp_IsAssignable", statements, text), calls

    def test_a_failed_base_refuses_every_derived_class(self):
        rows = [(RESOURCE, ADJUSTMENTS + FILLS, OTHERS), (ADJUSTMENT, ADJUSTMENTS, FILLS + OTHERS),
                (RES + "PhflResource", ["PhflResourceVersion2", "PhflResourceVersion3"], ["NvrtResource"]),
                (RES + "CurvesManager", ["CurvesContinuousManager", "CurvesDiscreteManager"], ["CurvResource"])]
        for failed, chained, working in rows:
            with self.subTest(failed=failed):
                outcomes, calls = self.outcomes(failed, chained + working)
                text = binding_error(key(failed), "btp_IsAssignable", MISSING_METHOD)
                for name in calls:
                    expected = [REFERENCED_FAILED, text, True] if name.split(".")[0].rstrip("()") in chained else None
                    if failed.endswith("PhflResource") and name.startswith("PhflResourceVersion") and \
                            name.endswith("TYPE_TOOL_KEY"):
                        expected = [text, None, True]  # the failed class's own constant
                    if expected is not None:
                        self.assertEqual(outcomes[name], expected, name)
                    else:
                        self.assertNotEqual(outcomes[name][:1] if isinstance(outcomes[name], list) else outcomes[name],
                                            [REFERENCED_FAILED], name)
                        self.assertNotIn(text, json.dumps(outcomes[name]), name)

    def test_a_failed_level_channel_fails_only_the_wrapping(self):
        failed = key(RES + "LevelChannel")
        statements = answered_objects() + LEVEL_CHANNEL % {"levels": key(RES + "LevlResource"), "channel": failed}
        calls = "{'built': lambda: R.LevlResource(b'x'), 'key': lambda: R.LevlResource.TYPE_TOOL_KEY, " \
                "'get_channel': measured(lambda: levels.get_channel(0)), 'released': released, " \
                "'channel': lambda: R.LevelChannel._type_of()}"
        outcomes = outcomes_with_failed_binding(self, failed, "btp_IsAssignable", statements, calls)
        text = binding_error(failed, "btp_IsAssignable", MISSING_METHOD)
        self.assertEqual(outcomes, {"built": "ok", "key": "ok", "get_channel": [text, None, True], "released": "ok",
                                    "channel": [text, None, True]})


if __name__ == "__main__":
    unittest.main()
