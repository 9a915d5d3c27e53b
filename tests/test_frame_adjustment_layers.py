"""The adjustment layers over the wrapper frame: their method tables, the two
constructors, the settings at their widths and kinds, results of the declared type,
the gradient-map setter's paths, casts over the kinds held as layers, the document's
factories, disposal, and the init chains in fresh processes, all checked against the
calls the engine's entries received."""
import ctypes
import gc
import struct
import unittest

import described_types
from described_types import key
from frame_hooks import (COLOR, PSD_IMAGE, REFERENCED_FAILED, DispatchCase, Handle, Refused, SetterTable, case,
                         handle, outcomes_with_failed_binding, setUpModule, tearDownModule)  # noqa: F401
from test_runtime_services import MISSING_METHOD, _set, binding_error

LAYERS = "tellurix.psd.fileformats.psd.layers."
ADJ = LAYERS + "adjustmentlayers."
LAYER = key(LAYERS + "Layer")
GRADIENT_MAP_SETTINGS = LAYERS + "fillsettings.GradientMapSettings"
RESOURCES = LAYERS + "layerresources."
SERVICE = "Tellurix.RezAdo.Interop.SiApiDisposable"
INT16_TEXT = "value '%d' is out of the INT16 range"

# The seventeen kinds, with the base each derives from.
KINDS = {"InvertAdjustmentLayer": "AdjustmentLayer", "ThresholdLayer": "AdjustmentLayer",
         "PosterizeLayer": "AdjustmentLayer", "BrightnessContrastLayer": "AdjustmentLayer",
         "ExposureLayer": "AdjustmentLayer", "VibranceLayer": "AdjustmentLayer", "PhotoFilterLayer": "AdjustmentLayer",
         "ChannelMixerLayer": "AdjustmentLayer", "RgbChannelMixerLayer": "ChannelMixerLayer",
         "CmykChannelMixerLayer": "ChannelMixerLayer", "BlackWhiteAdjustmentLayer": "AdjustmentLayer",
         "ColorBalanceAdjustmentLayer": "AdjustmentLayer", "HueSaturationLayer": "AdjustmentLayer",
         "SelectiveColorLayer": "AdjustmentLayer", "CurvesLayer": "AdjustmentLayer", "LevelsLayer": "AdjustmentLayer",
         "GradientMapLayer": "AdjustmentLayer"}
OTHERS = ("AdjustmentLayer", "MixerChannel", "RgbMixerChannel", "CmykMixerChannel", "CmykCorrection")
OWN_METHODS = {"AdjustmentLayer": ["merge_layer_to"], "ChannelMixerLayer": ["get_channel_by_index"],
               "RgbChannelMixerLayer": ["get_channel_by_index"], "CmykChannelMixerLayer": ["get_channel_by_index"],
               "MixerChannel": ["get_raw_data"], "HueSaturationLayer": ["get_range"],
               "SelectiveColorLayer": ["get_cmyk_correction", "set_cmyk_correction"],
               "CurvesLayer": ["get_curves_manager"], "LevelsLayer": ["get_channel"], "GradientMapLayer": ["update"]}
GENERIC = ["_type_of", "_cast_to", "_cast_from", "_reinterpret_obj", "_cast_as", "_is_assignable", "get_type",
           "_tlxsc2p_asserttp"]
# The document's factories: (method, the kind it gives, its arguments).
FACTORIES = [("add_invert_adjustment_layer", "InvertAdjustmentLayer", ()),
             ("add_threshold_adjustment_layer", "ThresholdLayer", ()),
             ("add_posterize_adjustment_layer", "PosterizeLayer", ()),
             ("add_vibrance_adjustment_layer", "VibranceLayer", ()),
             ("add_channel_mixer_adjustment_layer", "ChannelMixerLayer", ()),
             ("add_brightness_contrast_adjustment_layer", "BrightnessContrastLayer", (-5, 7)),
             ("add_exposure_adjustment_layer", "ExposureLayer", (1, 0.5, 2.25)),
             ("add_photo_filter_layer", "PhotoFilterLayer", None),  # a Color
             ("add_black_white_adjustment_layer", "BlackWhiteAdjustmentLayer", ()),
             ("add_color_balance_adjustment_layer", "ColorBalanceAdjustmentLayer", ()),
             ("add_hue_saturation_adjustment_layer", "HueSaturationLayer", ()),
             ("add_selective_color_adjustment_layer", "SelectiveColorLayer", ()),
             ("add_curves_adjustment_layer", "CurvesLayer", ()),
             ("add_levels_adjustment_layer", "LevelsLayer", ()),
             ("add_gradient_map_adjustment_layer", "GradientMapLayer", ())]
METHOD_KINDS = ("method_descriptor", "staticmethod", "classmethod_descriptor")


def single(value):
    """The single-precision value nearest to value, widened again."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def logged_single(value):
    """A single-precision argument as the call log writes it (nine digits)."""
    return float("%.9g" % single(value))


class AdjustmentCase(DispatchCase):

    def setUp(self):
        super(AdjustmentCase, self).setUp()
        self.A = self.psd.fileformats.psd.layers.adjustmentlayers

    def made(self, name):
        return self.object_of(getattr(self.A, name), key(ADJ + name))

    def held_as_layer(self, name):
        """An engine object of the kind, wrapped as a plain Layer (as the document's
        layers array gives it)."""
        return self.wrap(self.b.new_object(key(ADJ + name)), self.psd.fileformats.psd.layers.Layer)


class TableTest(AdjustmentCase):

    def test_method_and_property_tables(self):
        for name in list(KINDS) + list(OTHERS):
            cls = getattr(self.A, name)
            described = described_types.by_id(ADJ + name)
            layer = name in KINDS or name == "AdjustmentLayer"
            with self.subTest(type=name):
                methods = [n for n, v in vars(cls).items() if type(v).__name__ in METHOD_KINDS]
                self.assertEqual(methods, (["__enter__", "__exit__"] if layer else []) + OWN_METHODS.get(name, [])
                                 + GENERIC)
                properties = [n for n, v in vars(cls).items() if type(v).__name__ == "getset_descriptor"]
                self.assertEqual(properties, [p["name"] for p in described["properties"]])
                self.assertEqual(len(described["binding"]), len(set(described["binding"])))
                self.assertEqual(described["binding"][-5:], ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj",
                                                             "btp_CastAs", "btp_IsAssignable"])
        self.assertIs(self.A.RgbChannelMixerLayer.__base__, self.A.ChannelMixerLayer)
        self.assertIs(self.A.AdjustmentLayer.__base__, self.psd.fileformats.psd.layers.Layer)
        self.assertIs(self.A.CmykMixerChannel.__base__, self.A.MixerChannel)
        self.assertIs(self.A.MixerChannel.__base__, object)

    def test_the_mixers_call_their_own_entry_only(self):
        # Their own get_channel_by_index repeats the base's parameters: no second attempt.
        for name in ("RgbChannelMixerLayer", "CmykChannelMixerLayer"):
            with self.subTest(type=name):
                overloads = described_types.method(ADJ + name, "get_channel_by_index")["overloads"]
                self.assertEqual([(o["key"], o["entry"]) for o in overloads],
                                 [(key(ADJ + name), "call_000_GetChannelByIndex")])
                mixer, h = self.made(name)
                with self.assertRaises(TypeError) as caught:
                    mixer.get_channel_by_index("0")
                self.assertEqual(str(caught.exception), "integer argument expected, got 'str'")
                self.run_cases([(case("get_channel_by_index(index=2)", lambda: mixer.get_channel_by_index(index=2)),
                                 (key(ADJ + name), "call_000_GetChannelByIndex", [handle(h), 2]))])


class ConstructionTest(AdjustmentCase):

    def test_only_two_types_construct(self):
        for name in list(KINDS) + ["AdjustmentLayer", "MixerChannel", "RgbMixerChannel"]:
            with self.subTest(type=name):
                with self.assertRaises(TypeError) as caught:
                    getattr(self.A, name)()
                self.assertEqual(str(caught.exception), "type has no available constructor")
        unbound = self.A.ThresholdLayer.__new__(self.A.ThresholdLayer)
        self.assertEqual(self.handle_of(unbound)[2], 0)

    def test_the_two_constructors(self):
        A = self.A
        correction, channel = key(ADJ + "CmykCorrection"), key(ADJ + "CmykMixerChannel")
        data = bytearray(b"abc")
        contiguous = memoryview(b"abcd")
        cases = [
            (case("CmykCorrection()", lambda: A.CmykCorrection()), (correction, "ctor_000_CmykCorrection", [])),
            (case("CmykCorrection(1)", lambda: A.CmykCorrection(1)), Refused(TypeError, None)),
            (case("CmykCorrection(cyan=1)", lambda: A.CmykCorrection(cyan=1)), Refused(TypeError, None)),
            (case("CmykMixerChannel(None)", lambda: A.CmykMixerChannel(None)),
             (channel, "ctor_000_CmykMixerChannel", [None])),
            (case("CmykMixerChannel(bytes)", lambda: A.CmykMixerChannel(b"ab")),
             (channel, "ctor_000_CmykMixerChannel", [{"bytes": 2}])),
            (case("CmykMixerChannel(data=bytearray)", lambda: A.CmykMixerChannel(data=data)),
             (channel, "ctor_000_CmykMixerChannel", [{"bytes": 3}])),
            (case("CmykMixerChannel(memoryview)", lambda: A.CmykMixerChannel(contiguous)),
             (channel, "ctor_000_CmykMixerChannel", [{"bytes": 4}])),
            (case("CmykMixerChannel(str)", lambda: A.CmykMixerChannel("ab")),
             Refused(TypeError, "can't build byte[] from 'str'")),
            (case("CmykMixerChannel(strided)", lambda: A.CmykMixerChannel(memoryview(b"abcd")[::2])),
             Refused(BufferError, "can't get internal buffer")),
            (case("CmykMixerChannel()", lambda: A.CmykMixerChannel()), Refused(TypeError, ("data",))),
            (case("CmykMixerChannel(b, b)", lambda: A.CmykMixerChannel(data, b"x")), Refused(TypeError, None)),
        ]
        self.run_cases(cases)
        data.extend(b"!")  # no view of it is held any more
        contiguous.release()


class ConversionTest(AdjustmentCase):

    def test_each_setter_at_its_width_and_kind(self):
        A = self.A
        table = SetterTable(self.made, lambda name: key(ADJ + name))
        assign, passed = table.assign, table.passed
        color, c = self.value_of(self.psd.Color, COLOR)
        cases = [
            (assign("ThresholdLayer", "level", -32768), passed("ThresholdLayer", "set_Level", -32768)),
            (assign("ThresholdLayer", "level", 32767), passed("ThresholdLayer", "set_Level", 32767)),
            (assign("ThresholdLayer", "level", 32768), Refused(OverflowError, INT16_TEXT % 32768)),
            (assign("ThresholdLayer", "level", True), Refused(TypeError, "integer argument expected, got 'bool'")),
            (assign("ThresholdLayer", "level", 2 ** 40),
             Refused(OverflowError, "Python int too large to convert to C long")),
            (assign("RgbMixerChannel", "red", -32768), passed("RgbMixerChannel", "set_Red", -32768)),
            (assign("RgbMixerChannel", "red", 32768), Refused(OverflowError, INT16_TEXT % 32768)),
            (assign("RgbMixerChannel", "constant", 5), passed("RgbMixerChannel", "set_Constant", 5, "MixerChannel")),
            (assign("HueSaturationLayer", "hue", 40000), Refused(OverflowError, INT16_TEXT % 40000)),
            (assign("HueSaturationLayer", "hue", 32767), passed("HueSaturationLayer", "set_Hue", 32767)),
            (assign("ColorBalanceAdjustmentLayer", "highlights_yellow_blue_balance", -1),
             passed("ColorBalanceAdjustmentLayer", "set_HighlightsYellowBlueBalance", -1)),
            (assign("BrightnessContrastLayer", "contrast", 2 ** 31),
             Refused(OverflowError, "Python int too large to convert to C long")),
            (assign("ExposureLayer", "exposure", 2), passed("ExposureLayer", "set_Exposure", 2.0)),
            (assign("ExposureLayer", "exposure", 0.1), passed("ExposureLayer", "set_Exposure", logged_single(0.1))),
            (assign("ExposureLayer", "exposure", "1"), Refused(TypeError, "numeric argument expected, got 'str'")),
            (assign("BlackWhiteAdjustmentLayer", "tint_color_red", 0.1),
             passed("BlackWhiteAdjustmentLayer", "set_TintColorRed", 0.1)),
            (assign("PhotoFilterLayer", "preserve_luminosity", 1), Refused(TypeError, "can't build bool from 'int'")),
            (assign("BlackWhiteAdjustmentLayer", "use_tint", 1), Refused(TypeError, "can't build bool from 'int'")),
            (assign("ChannelMixerLayer", "monochrome", 1), Refused(TypeError, "can't build bool from 'int'")),
            (assign("CurvesLayer", "is_discrete_manager_used", 1), Refused(TypeError, "can't build bool from 'int'")),
            (assign("CurvesLayer", "is_continuous_manager_used", True),
             passed("CurvesLayer", "set_IsContinuousManagerUsed", 1)),
            (assign("PhotoFilterLayer", "color", None), Refused(TypeError, "can't build Color value from 'NoneType'")),
            (assign("PhotoFilterLayer", "color", color), passed("PhotoFilterLayer", "set_Color", {"kind": 1, "value": c})),
            (assign("BlackWhiteAdjustmentLayer", "black_and_white_preset_file_name", None),
             passed("BlackWhiteAdjustmentLayer", "set_BlackAndWhitePresetFileName", None)),
            (assign("BlackWhiteAdjustmentLayer", "black_and_white_preset_file_name", 5),
             Refused(TypeError, "can't build String from 'int'")),
            (assign("SelectiveColorLayer", "correction_method", 1),
             Refused(TypeError, "can't build CorrectionMethodTypes value from 'int'")),
            (assign("SelectiveColorLayer", "correction_method", A.SelectiveColorsTypes.YELLOWS),
             Refused(TypeError, "can't build CorrectionMethodTypes value from 'SelectiveColorsTypes'")),
            (assign("SelectiveColorLayer", "correction_method", A.CorrectionMethodTypes.ABSOLUTE),
             passed("SelectiveColorLayer", "set_CorrectionMethod", 1)),
        ]
        self.run_cases(cases, stored=True)

    def test_the_selective_colour_methods(self):
        A = self.A
        layer, h = self.made("SelectiveColorLayer")
        correction, c = self.made("CmykCorrection")
        owner = key(ADJ + "SelectiveColorLayer")
        get = (owner, "call_000_GetCmykCorrection", [handle(h), 7])
        cases = [
            (case("get_cmyk_correction(NEUTRALS)", lambda: layer.get_cmyk_correction(A.SelectiveColorsTypes.NEUTRALS)),
             get),
            (case("get_cmyk_correction(selective_colors_type=NEUTRALS)",
                  lambda: layer.get_cmyk_correction(selective_colors_type=A.SelectiveColorsTypes.NEUTRALS)), get),
            (case("get_cmyk_correction(7)", lambda: layer.get_cmyk_correction(7)),
             Refused(TypeError, "can't build SelectiveColorsTypes value from 'int'")),
            (case("set_cmyk_correction(REDS, None)", lambda: layer.set_cmyk_correction(A.SelectiveColorsTypes.REDS, None)),
             (owner, "call_000_SetCmykCorrection", [handle(h), 0, handle(0)])),
            (case("set_cmyk_correction(BLACKS, correction=)",
                  lambda: layer.set_cmyk_correction(A.SelectiveColorsTypes.BLACKS, correction=correction)),
             (owner, "call_000_SetCmykCorrection", [handle(h), 8, handle(c)])),
            (case("set_cmyk_correction(REDS, layer)", lambda: layer.set_cmyk_correction(A.SelectiveColorsTypes.REDS,
                                                                                        layer)),
             Refused(TypeError, "can't build CmykCorrection value from '%sSelectiveColorLayer'" % ADJ)),
            (case("set_cmyk_correction(CorrectionMethodTypes.RELATIVE, None)",
                  lambda: layer.set_cmyk_correction(A.CorrectionMethodTypes.RELATIVE, None)),
             Refused(TypeError, "can't build SelectiveColorsTypes value from 'CorrectionMethodTypes'")),
        ]
        self.run_cases(cases)

    def test_getters_at_their_width_and_kind(self):
        A = self.A
        rows = [("ThresholdLayer", "get_Level", "level", 0xFFFF, -1),
                ("RgbMixerChannel", "get_Red", "red", -1, -1),
                ("HueSaturationLayer", "get_Hue", "hue", 0x18000, -32768),
                ("SelectiveColorLayer", "get_Version", "version", 0xFFFF, -1),
                ("ExposureLayer", "get_Exposure", "exposure", 0.1, single(0.1)),
                ("PhotoFilterLayer", "get_PreserveLuminosity", "preserve_luminosity", 2, True),
                ("SelectiveColorLayer", "get_CorrectionMethod", "correction_method", 1,
                 A.CorrectionMethodTypes.ABSOLUTE),
                ("BlackWhiteAdjustmentLayer", "get_BlackAndWhitePresetFileName", "black_and_white_preset_file_name",
                 "preset", "preset")]
        for name, getter, prop, answer, expected in rows:
            obj, _ = self.made(name)
            with self.subTest(prop=prop):
                self.answer(key(ADJ + name), getter, answer)
                got = getattr(obj, prop)
                self.assertEqual(got, expected)
                self.assertIs(type(got), type(expected))
        layer, _ = self.made("SelectiveColorLayer")
        self.answer(key(ADJ + "SelectiveColorLayer"), "get_CorrectionMethod", 5)
        with self.assertRaises(ValueError) as caught:
            layer.correction_method
        self.assertIn("5 is not a valid CorrectionMethodTypes", str(caught.exception))


class ResultTest(AdjustmentCase):

    def test_results_are_of_the_declared_type(self):
        A = self.A
        R = self.psd.fileformats.psd.layers.layerresources
        rgb, _ = self.made("RgbChannelMixerLayer")
        cmyk, _ = self.made("CmykChannelMixerLayer")
        plain, _ = self.made("ChannelMixerLayer")
        hue, _ = self.made("HueSaturationLayer")
        curves, _ = self.made("CurvesLayer")
        levels, _ = self.made("LevelsLayer")
        gradient, _ = self.made("GradientMapLayer")
        selective, _ = self.made("SelectiveColorLayer")
        rows = [
            (rgb, "RgbChannelMixerLayer", "call_000_GetChannelByIndex", lambda: rgb.get_channel_by_index(0),
             "RgbMixerChannel", A.MixerChannel),
            (cmyk, "CmykChannelMixerLayer", "call_000_GetChannelByIndex", lambda: cmyk.get_channel_by_index(0),
             "CmykMixerChannel", A.MixerChannel),
            (plain, "ChannelMixerLayer", "call_000_GetChannelByIndex", lambda: plain.get_channel_by_index(0),
             "RgbMixerChannel", A.MixerChannel),
            (rgb, "RgbChannelMixerLayer", "get_RedChannel", lambda: rgb.red_channel, "RgbMixerChannel",
             A.RgbMixerChannel),
            (rgb, "RgbChannelMixerLayer", "get_GreenChannel", lambda: rgb.green_channel, "RgbMixerChannel",
             A.RgbMixerChannel),
            (cmyk, "CmykChannelMixerLayer", "get_BlackChannel", lambda: cmyk.black_channel, "CmykMixerChannel",
             A.CmykMixerChannel),
            (hue, "HueSaturationLayer", "call_000_GetRange", lambda: hue.get_range(1), RESOURCES + "ColorRangeHsl",
             R.ColorRangeHsl),
            (curves, "CurvesLayer", "call_000_GetCurvesManager", lambda: curves.get_curves_manager(),
             RESOURCES + "CurvesContinuousManager", R.CurvesManager),
            (levels, "LevelsLayer", "call_000_GetChannel", lambda: levels.get_channel(index=0),
             RESOURCES + "LevelChannel", R.LevelChannel),
            (levels, "LevelsLayer", "get_MasterChannel", lambda: levels.master_channel, RESOURCES + "LevelChannel",
             R.LevelChannel),
            (gradient, "GradientMapLayer", "get_GradientSettings", lambda: gradient.gradient_settings,
             GRADIENT_MAP_SETTINGS, self.psd.fileformats.psd.layers.fillsettings.GradientMapSettings),
            (selective, "SelectiveColorLayer", "call_000_GetCmykCorrection",
             lambda: selective.get_cmyk_correction(A.SelectiveColorsTypes.REDS), ADJ + "CmykCorrection",
             A.CmykCorrection),
        ]
        for _, owner, entry, call, made, declared in rows:
            with self.subTest(entry=owner + "." + entry):
                made_key = key(made if "." in made else ADJ + made)
                self.answer(key(ADJ + owner), entry, Handle(self.new_object(made_key)))
                got = call()
                self.assertIs(type(got), declared)
                self.answer(key(ADJ + owner), entry, Handle(None))
                self.assertIsNone(call())

    def test_a_channel_by_index_is_a_plain_mixer_channel(self):
        A = self.A
        rgb, _ = self.made("RgbChannelMixerLayer")
        self.answer(key(ADJ + "RgbChannelMixerLayer"), "call_000_GetChannelByIndex",
                    Handle(self.new_object(key(ADJ + "RgbMixerChannel"))))
        channel = rgb.get_channel_by_index(0)
        self.assertIs(type(channel), A.MixerChannel)
        self.assertTrue(hasattr(channel, "constant") and hasattr(channel, "get_raw_data"))
        self.assertFalse(hasattr(channel, "red"))
        self.assertIs(type(A.RgbMixerChannel._cast_as(channel)), A.RgbMixerChannel)
        self.assertEqual(A.CmykMixerChannel._cast_as(channel), A.CmykMixerChannel._cast_as(object()))

    def test_raw_data_is_a_new_bytearray_each_time(self):
        engine = self.c.engine
        _set(engine.tlx_engine_test_answer_bytes, ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p,
             ctypes.c_int)
        channel, _ = self.made("CmykMixerChannel")
        self.assertEqual(engine.tlx_engine_test_answer_bytes(key(ADJ + "MixerChannel").encode(),
                                                             b"call_000_GetRawData", b"\x01\x02", 2), 0)
        first, second = channel.get_raw_data(), channel.get_raw_data()
        self.assertEqual((type(first), first), (bytearray, bytearray(b"\x01\x02")))
        self.assertIsNot(first, second)
        first[0] = 9
        self.assertEqual(channel.get_raw_data(), bytearray(b"\x01\x02"))
        self.assertEqual([(k, e) for k, e, _ in self.entry_calls()], [(key(ADJ + "MixerChannel"),
                                                                       "call_000_GetRawData")] * 3)
        with self.assertRaises(TypeError):
            channel.get_raw_data(1)

    def test_the_gradient_settings_setter(self):
        settings_cls = self.psd.fileformats.psd.layers.fillsettings.GradientMapSettings
        settings_key = key(GRADIENT_MAP_SETTINGS)
        layer, h = self.made("GradientMapLayer")
        settings, s = self.object_of(settings_cls, settings_key)
        other, _ = self.made("ThresholdLayer")
        owner = key(ADJ + "GradientMapLayer")
        refused = "can't build GradientMapSettings value from '%s'"
        cases = [
            (case("None", lambda: setattr(layer, "gradient_settings", None)),
             (owner, "set_GradientSettings", [handle(h), handle(0)])),
            (case("settings", lambda: setattr(layer, "gradient_settings", settings)),
             (owner, "set_GradientSettings", [handle(h), handle(s)])),
            (case("a layer", lambda: setattr(layer, "gradient_settings", other)),
             Refused(TypeError, refused % (ADJ + "ThresholdLayer"))),
            (case("5", lambda: setattr(layer, "gradient_settings", 5)), Refused(TypeError, refused % "int")),
        ]
        self.run_cases(cases, stored=True)
        self.entry_calls()
        with self.assertRaises(TypeError):
            layer.gradient_settings = other
        self.assertEqual([(k, e) for k, e, _ in self.entry_calls()], [(settings_key, "btp_IsAssignable")])
        with self.assertRaises(TypeError):
            layer.gradient_settings = 5
        self.assertEqual(self.entry_calls(), [])  # refused at once
        with self.assertRaises(AttributeError) as caught:
            del layer.gradient_settings
        self.assertEqual(str(caught.exception), "'%sGradientMapLayer' object does not support deletion of "
                                                "'gradient_settings' property" % ADJ)


class CastTest(AdjustmentCase):

    def derives(self, name, base):
        while name != base:
            if name not in KINDS:
                return False
            name = KINDS[name]
        return True

    def test_casts_over_the_kinds_held_as_layers(self):
        kinds = list(KINDS) + ["AdjustmentLayer"]
        for made in KINDS:
            held = self.held_as_layer(made)
            for name in kinds:
                cls = getattr(self.A, name)
                with self.subTest(object=made, cast=name):
                    expected = self.derives(made, name)
                    for cast in (cls._cast_to, cls._cast_as):
                        got = cast(held)
                        self.assertIs(type(got) is cls, expected)
                        if expected:
                            self.assertEqual(self.handle_of(got)[2] != 0, True)
                    self.assertIs(cls._is_assignable(held), expected)
        held = self.held_as_layer("ThresholdLayer")
        failed = self.A.ThresholdLayer._cast_as(object())
        for name in kinds:
            with self.subTest(cast_from=name):
                obj, _ = self.made(name)
                self.assertIs(obj._cast_from(held), failed)


class FactoryTest(AdjustmentCase):

    def test_each_factory_gives_its_declared_kind(self):
        image, i = self.object_of(self.psd.fileformats.psd.PsdImage, PSD_IMAGE)
        color, c = self.value_of(self.psd.Color, COLOR)
        for method, kind, arguments in FACTORIES:
            entry = "call_000_" + "".join(w.capitalize() for w in method.split("_"))
            with self.subTest(factory=method):
                made = "RgbChannelMixerLayer" if kind == "ChannelMixerLayer" else kind
                self.answer(PSD_IMAGE, entry, Handle(self.new_object(key(ADJ + made))))
                self.entry_calls()
                got = getattr(image, method)(*(arguments if arguments is not None else (color,)))
                self.assertIs(type(got), getattr(self.A, kind))
                calls = [(k, e, a) for k, e, a in self.entry_calls() if not e.startswith("btp_")]
                self.assertEqual(calls[0][:2], (PSD_IMAGE, entry))
                self.assertEqual(calls[0][2][0], handle(i))
                if method == "add_brightness_contrast_adjustment_layer":
                    self.assertEqual(calls[0][2][1:], [-5, 7])
                elif method == "add_exposure_adjustment_layer":
                    self.assertEqual(calls[0][2][1:], [1.0, 0.5, 2.25])
                elif method == "add_photo_filter_layer":
                    self.assertEqual(calls[0][2][1:], [{"kind": 1, "value": c}])
                else:
                    self.assertEqual(calls[0][2][1:], [])
                self.answer(PSD_IMAGE, entry, Handle(None))
                self.assertIsNone(getattr(image, method)(*(arguments if arguments is not None else (color,))))
        with self.assertRaises(TypeError) as caught:
            image.add_photo_filter_layer(None)
        self.assertEqual(str(caught.exception), "can't build Color value from 'NoneType'")


class DisposalTest(AdjustmentCase):

    def test_with_disposes_and_the_handle_is_released_once(self):
        live = self.live()
        layer, h = self.made("CurvesLayer")
        self.calls()
        with layer as bound:
            self.assertIs(bound, layer)
        self.assertEqual(self.calls(), [("Dispose", h)])
        self.assertIs(layer.disposed, True)
        self.assertEqual(self.live(), live + 1)
        del layer, bound
        gc.collect()
        self.assertEqual(self.live(), live)
        self.assertNotIn("__enter__", vars(self.A.MixerChannel))
        self.assertNotIn("__enter__", vars(self.A.CmykCorrection))


class InitChainTest(unittest.TestCase):

    NAMES = r'''
A = psd.fileformats.psd.layers.adjustmentlayers
engine = ctypes.PyDLL(os.path.join(%(assembly)r, "WrpInterop.Tellurix.PSD.dll"))
engine.tlx_engine_test_new_object.restype = ctypes.c_void_p
engine.tlx_engine_test_answer_handle.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p]
engine.tlx_engine_test_instrument(1)
engine.tlx_engine_test_answer_handle(%(psd_image)r.encode(), b"call_000_AddThresholdAdjustmentLayer",
                                     engine.tlx_engine_test_new_object(%(threshold)r.encode()))
engine.tlx_engine_test_answer_handle(%(psd_image)r.encode(), b"ctor_006_PsdImage",
                                     engine.tlx_engine_test_new_object(%(psd_image)r.encode()))

def image():
    return psd.fileformats.psd.PsdImage(1, 1)
'''

    def outcomes(self, failed, member, calls):
        import support
        names = self.NAMES % {"assembly": support.ASSEMBLY_DIR, "psd_image": PSD_IMAGE,
                              "threshold": key(ADJ + "ThresholdLayer")}
        text = "{%s}" % ", ".join("%r: lambda: %s" % (call, call) for call in calls)
        outcomes = outcomes_with_failed_binding(self, failed, member, names, text)
        return [outcomes[call] for call in calls], binding_error(failed, member, MISSING_METHOD)

    def test_a_failed_base_or_service_refuses_every_kind(self):
        kinds = ["A.%s._type_of()" % name for name in KINDS] + [
            "image().add_threshold_adjustment_layer()", "A.CurvesLayer._cast_to(None)", "A.GradientMapLayer._cast_as(1)"]
        working = ["A.CmykCorrection()", "A.MixerChannel._type_of()", "A.SelectiveColorsTypes._type_of()"]
        for failed, member, own in ((key(ADJ + "AdjustmentLayer"), "btp_IsAssignable", ["A.AdjustmentLayer._type_of()"]),
                                    (SERVICE, "btp_IsAssignable", [])):
            with self.subTest(failed=failed):
                outcomes, text = self.outcomes(failed, member, own + kinds + working)
                chained = [REFERENCED_FAILED, text, True]
                self.assertEqual(outcomes, [[text, None, True]] * len(own) + [chained] * len(kinds)
                                 + ["ok"] * len(working))
                if not own:  # the service fails the base of the kinds too
                    self.assertEqual(self.outcomes(failed, member, ["A.AdjustmentLayer._type_of()"])[0], [chained])

    def test_a_failed_mixer_channel_refuses_its_kinds(self):
        calls = ["A.MixerChannel._type_of()", "A.RgbMixerChannel._type_of()", "A.CmykMixerChannel(None)",
                 "A.ChannelMixerLayer._type_of()", "A.CmykCorrection._type_of()"]
        outcomes, text = self.outcomes(key(ADJ + "MixerChannel"), "call_000_GetRawData", calls)
        self.assertEqual(outcomes, [[text, None, True]] + [[REFERENCED_FAILED, text, True]] * 2 + ["ok"] * 2)

    def test_an_own_failed_binding_leaves_the_referenced_flag_clear(self):
        calls = ["A.ThresholdLayer._type_of()", "A.ThresholdLayer._cast_to(None)",
                 "image().add_threshold_adjustment_layer()", "A.PosterizeLayer._type_of()", "A.AdjustmentLayer._type_of()"]
        outcomes, text = self.outcomes(key(ADJ + "ThresholdLayer"), "set_Level", calls)
        self.assertEqual(outcomes, [[text, None, True]] * 3 + ["ok"] * 2)


if __name__ == "__main__":
    unittest.main()
