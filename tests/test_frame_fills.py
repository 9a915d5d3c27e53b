"""Fill settings, gradients and layer effects over the wrapper frame: the eight
interfaces unbound, subclassed and bound (the declaring interface's entries), Python
implementations passed as themselves and called back through their call-outs, the
enumerations at their widths, the array and generator results, the blending options'
factories, and the init chains in fresh processes."""
import gc
import json
import sys
import unittest

import callouts
import support
from described_types import key
from frame_hooks import (COLOR, NOT_BOUND_PROPERTY, RASTER, RECTANGLE, REFERENCED_FAILED, SCENARIO_OUTCOME,
                         DispatchCase, Handle, Refused, SetterTable, case, handle, record, setUpModule,
                         tearDownModule)  # noqa: F401
from test_callouts import CalloutCase
from test_runtime_services import MISSING_METHOD, binding_error

LAYERS = "tellurix.psd.fileformats.psd.layers."
FILLS = LAYERS + "fillsettings."
GRADIENTS = LAYERS + "gradient."
EFFECTS = LAYERS + "layereffects."
FILL_LAYER = key(LAYERS + "filllayers.FillLayer")
BLENDING = key(EFFECTS + "BlendingOptions")
SOLID = key(GRADIENTS + "SolidGradient")
NOISE = key(GRADIENTS + "NoiseGradient")
PATTERN = key(FILLS + "PatternFillSettings")
POINTF = key("tellurix.psd.PointF")
ABSTRACT = "'%s' abstract %s should be implemented in subclasses"

# (module, interface, a property it declares, one its base declares or None, a value
# its setter takes)
INTERFACES = [
    ("fillsettings", "IFillSettings", "fill_type", None, None),
    ("fillsettings", "IColorFillSettings", "color", "fill_type", "color"),
    ("fillsettings", "IPatternFillSettings", "angle", "fill_type", 1.5),
    ("fillsettings", "IGradientFillSettings", "dither", "fill_type", True),
    ("", "IGradientColorPoint", "location", None, 7),
    ("fillsettings", "IGradientTransparencyPoint", "opacity", None, 0.5),
    ("layereffects", "ILayerEffect", "is_visible", None, True),
    ("layereffects", "IShadowEffect", "distance", "opacity", 3),
]


class FillCase(DispatchCase):

    def module(self, name):
        module = self.psd.fileformats.psd.layers
        return getattr(module, name) if name else module

    def made(self, path):
        """An engine object of the described class at path (below the layers module)."""
        module, _, name = path.rpartition(".")
        return self.object_of(getattr(self.module(module), name), key(LAYERS + path))

    def interface(self, module, name):
        return getattr(self.module(module), name)

    def value(self, marker):
        if marker == "color":
            return self.value_of(self.psd.Color, COLOR)[0]
        return marker


class InterfaceTest(FillCase):

    def test_unbound_objects_of_exactly_the_interface(self):
        for module, name, own, inherited, _ in INTERFACES:
            cls = self.interface(module, name)
            obj = cls.__new__(cls)
            with self.subTest(interface=name):
                with self.assertRaises(NotImplementedError) as caught:
                    getattr(obj, own)
                self.assertEqual(str(caught.exception), NOT_BOUND_PROPERTY)
                if inherited:  # declared by the base: the abstract text, the type not being the base
                    with self.assertRaises(NotImplementedError) as caught:
                        getattr(obj, inherited)
                    self.assertEqual(str(caught.exception), ABSTRACT % (inherited, "property"))
                with self.assertRaises(AttributeError) as caught:
                    obj.__dict__ = {}
                self.assertEqual(str(caught.exception), "the __dict__ attribute is read-only")
                with self.assertRaises(TypeError) as caught:
                    cls()
                full = "%s%s" % (LAYERS + (module + "." if module else ""), name)
                self.assertEqual(str(caught.exception), "Can't directly instantiate the '%s' abstract class. '%s' must "
                                 "be subclassed." % (full, full))
                self.assertIs(cls._tlxsc2p_asserttp(), True)
        L = self.module("layereffects")
        rect = self.value_of(self.psd.Rectangle, RECTANGLE)[0]
        shadow = L.IShadowEffect.__new__(L.IShadowEffect)
        with self.assertRaises(NotImplementedError) as caught:
            shadow.get_effect_bounds(rect, 1)
        self.assertEqual(str(caught.exception), ABSTRACT % ("get_effect_bounds", "method"))
        with self.assertRaises(NotImplementedError) as caught:
            self.interface("fillsettings", "IColorFillSettings").__new__(
                self.interface("fillsettings", "IColorFillSettings")).color = self.value("color")
        self.assertEqual(str(caught.exception), NOT_BOUND_PROPERTY)
        self.assertIs(self.module("fillsettings").FillType._tlxsc2p_asserttp(), Ellipsis)
        self.assertEqual(self.member_calls(), [])

    def test_python_subclasses(self):
        for module, name, own, _, value in INTERFACES:
            cls = self.interface(module, name)
            Missing = type("Missing", (cls,), {})
            Defined = type("Defined", (cls,), {own: property(lambda self: "own", lambda self, v: None)})
            with self.subTest(interface=name):
                missing = Missing()
                with self.assertRaises(NotImplementedError) as caught:
                    getattr(missing, own)
                self.assertEqual(str(caught.exception), ABSTRACT % (own, "property"))
                if value is not None:
                    with self.assertRaises(NotImplementedError) as caught:
                        setattr(missing, own, self.value(value))
                    self.assertEqual(str(caught.exception), ABSTRACT % (own, "property"))
                    with self.assertRaises(AttributeError) as caught:
                        delattr(missing, own)  # before any handle is looked for
                    self.assertEqual(str(caught.exception), "'Missing' object does not support deletion of '%s' "
                                     "property" % own)
                self.assertEqual(getattr(Defined(), own), "own")
                replaced = {"x": 1}
                missing.__dict__ = replaced
                self.assertIs(missing.__dict__, replaced)
                self.assertIs(Missing._tlxsc2p_asserttp(), False)
        self.assertEqual(self.member_calls(), [])

    def test_bound_objects_use_the_declaring_interface(self):
        for module, name, own, inherited, value in INTERFACES:
            cls = self.interface(module, name)
            h = self.b.new_object(key(LAYERS + (module + "." if module else "") + name))
            obj = self.wrap_interface(h, cls)
            declaring = {"IColorFillSettings": "IFillSettings", "IPatternFillSettings": "IFillSettings",
                         "IGradientFillSettings": "IFillSettings", "IShadowEffect": "ILayerEffect"}.get(name)
            with self.subTest(interface=name):
                self.entry_calls()
                getattr(obj, own)
                expected = [(key(LAYERS + (module + "." if module else "") + name),
                             "get_" + "".join(w.capitalize() for w in own.split("_")))]
                if inherited:
                    getattr(obj, inherited)
                    camel = "".join(w.capitalize() for w in inherited.split("_"))
                    expected.append((key(LAYERS + module + "." + declaring), "get_" + camel))
                calls = [(k, e) for k, e, _ in self.entry_calls() if not e.startswith("btp_")]
                self.assertEqual(calls, expected)
                if value is not None:
                    setattr(obj, own, self.value(value))
                    calls = [(k, e) for k, e, _ in self.entry_calls() if not e.startswith("btp_")]
                    self.assertEqual([e for _, e in calls], ["set_" + expected[0][1][4:]])
            del obj
        self.assertEqual(self.member_calls(), [])


class ImplementationTest(FillCase):

    def test_a_python_fill_passes_as_itself(self):
        F = self.module("fillsettings")
        layer, lh = self.made("filllayers.FillLayer")
        Fill = type("Fill", (F.IFillSettings,), {"fill_type": F.FillType.COLOR})
        fill = Fill()
        count = sys.getrefcount(fill)
        layer.fill_settings = fill
        self.assertIs(layer.fill_settings, fill)
        self.assertEqual(self.member_calls(), [("set_FillSettings", [handle(lh), record(2, id(fill))]),
                                               ("get_FillSettings", [handle(lh)])])
        layer.fill_settings = None  # the stored reference is dropped
        self.assertEqual(sys.getrefcount(fill), count)
        color, c = self.made("fillsettings.ColorFillSettings")
        self.assertNotIsInstance(color, F.IFillSettings)
        layer.fill_settings = color
        self.assertEqual([a for e, a in self.member_calls() if e.startswith("set_")][-1], [handle(lh), record(0, c)])
        self.assertIs(type(layer.fill_settings), F.IFillSettings)
        gc.collect()

    def test_the_class_converters(self):
        F = self.module("fillsettings")
        E = self.module("layereffects")
        gradient_overlay, _ = self.made("layereffects.GradientOverlayEffect")
        pattern_overlay, _ = self.made("layereffects.PatternOverlayEffect")
        stroke, sh = self.made("layereffects.StrokeEffect")
        pattern, p = self.made("fillsettings.PatternFillSettings")
        foreign = self.wrap_interface(self.b.new_object(key(FILLS + "IPatternFillSettings")), F.IPatternFillSettings)
        assign = lambda obj, prop, value, text: case(text, lambda: setattr(obj, prop, value))  # noqa: E731
        cases = [
            (assign(gradient_overlay, "settings", pattern, "gradient settings = pattern"),
             Refused(TypeError, "can't build GradientFillSettings value from '%sPatternFillSettings'" % FILLS)),
            (assign(gradient_overlay, "settings", 5, "gradient settings = 5"),
             Refused(TypeError, "can't build GradientFillSettings value from 'int'")),
            (assign(pattern_overlay, "settings", foreign, "pattern settings = foreign interface object"),
             Refused(TypeError, "can't build PatternFillSettings value from '%sIPatternFillSettings'" % FILLS)),
            (assign(stroke, "fill_settings", pattern, "stroke fill = pattern"),
             (key(EFFECTS + "StrokeEffect"), "set_FillSettings", [handle(sh), handle(p)])),
            (assign(stroke, "position", E.StrokePosition.OUTSIDE, "position = OUTSIDE"),
             (key(EFFECTS + "StrokeEffect"), "set_Position", [handle(sh), 2])),
            (assign(stroke, "position", 2, "position = 2"),
             Refused(TypeError, "can't build StrokePosition value from 'int'")),
        ]
        self.run_cases(cases, stored=True)


class WidthTest(FillCase):

    def test_each_setter_at_its_width(self):
        F = self.module("fillsettings")
        G = self.module("gradient")
        table = SetterTable(self.made, lambda path: key(LAYERS + path))
        obj, assign, passed = table.obj, table.assign, table.passed

        gradient = "fillsettings.GradientFillSettings"
        noise = "gradient.NoiseGradient"
        items, sequence = [object()], (1,)
        cases = [
            (assign(gradient, "interpolation_method", F.InterpolationMethod.LINEAR),
             passed(gradient, "set_InterpolationMethod", 1282306592)),
            (assign(gradient, "gradient_type", 2), Refused(TypeError, "can't build GradientType value from 'int'")),
            (assign(gradient, "gradient_type", F.GradientType.ANGLE), passed(gradient, "set_GradientType", 2)),
            (assign(gradient, "scale", 1.5), Refused(TypeError, "integer argument expected, got 'float'")),
            (assign(gradient, "horizontal_offset", True), Refused(TypeError, "numeric argument expected, got 'bool'")),
            (assign(gradient, "gradient", None), passed(gradient, "set_Gradient", handle(0))),
            (assign("fillsettings.PatternFillSettings", "linked", 1), Refused(TypeError, "can't build bool from 'int'")),
            (assign("fillsettings.PatternFillSettings", "horizontal_offset", True),
             Refused(TypeError, "integer argument expected, got 'bool'")),
            (assign("fillsettings.PatternFillSettings", "scale", 2), passed("fillsettings.PatternFillSettings",
                                                                          "set_Scale", 2.0)),
            (assign("fillsettings.PatternFillSettings", "pattern_name", None),
             passed("fillsettings.PatternFillSettings", "set_PatternName", None)),
            (assign("fillsettings.GradientColorPoint", "color_mode", 40000),
             Refused(OverflowError, "value '40000' is out of the INT16 range")),
            (assign(noise, "color_model", G.NoiseColorModel.LAB), passed(noise, "set_ColorModel", 6)),
            (assign(noise, "color_model", 6), Refused(TypeError, "can't build NoiseColorModel value from 'int'")),
            (assign(noise, "expansion_count", 32768), Refused(OverflowError, "value '32768' is out of the INT16 range")),
            (assign(noise, "minimum_color", None), passed(noise, "set_MinimumColor", handle(0))),
            (assign("gradient.SolidGradient", "color_points", items),
             passed("gradient.SolidGradient", "set_ColorPoints", record(2, id(items)))),
            (assign("gradient.SolidGradient", "color_points", sequence),
             passed("gradient.SolidGradient", "set_ColorPoints", record(3, id(sequence)))),
            (assign("gradient.SolidGradient", "transparency_points", None),
             passed("gradient.SolidGradient", "set_TransparencyPoints", record(0, 0))),
            (assign("layereffects.BlendingOptions", "effects", items),
             passed("layereffects.BlendingOptions", "set_Effects", record(2, id(items)))),
            (assign("layereffects.BlendingOptions", "effects", sequence),
             passed("layereffects.BlendingOptions", "set_Effects", record(3, id(sequence)))),
            (assign("layereffects.BlendingOptions", "effects", None),
             passed("layereffects.BlendingOptions", "set_Effects", record(0, 0))),
            (assign("layereffects.DropShadowEffect", "opacity", 256),
             Refused(OverflowError, "value '256' is out of the UINT8 range")),
            (assign("layereffects.OuterGlowEffect", "fill_color", 5),
             Refused(TypeError, "can't build IFillSettings value from 'int'")),
            (assign("layereffects.ColorOverlayEffect", "color", None),
             Refused(TypeError, "can't build Color value from 'NoneType'")),
        ]
        self.run_cases(cases, stored=True)

    def test_getters_at_their_width(self):
        F = self.module("fillsettings")
        G = self.module("gradient")
        E = self.module("layereffects")
        gradient, _ = self.made("fillsettings.GradientFillSettings")
        noise, _ = self.made("gradient.NoiseGradient")
        stroke, _ = self.made("layereffects.StrokeEffect")
        gradient.interpolation_method = F.InterpolationMethod.LINEAR
        self.assertIs(gradient.interpolation_method, F.InterpolationMethod.LINEAR)
        self.answer(NOISE, "get_ColorModel", 0x10004)
        self.assertIs(noise.color_model, G.NoiseColorModel.HSB)
        self.answer(key(EFFECTS + "StrokeEffect"), "get_Position", 0x10002)
        self.assertIs(stroke.position, E.StrokePosition.OUTSIDE)
        for obj, owner, getter, prop, enum in ((noise, NOISE, "get_ColorModel", "color_model", "NoiseColorModel"),
                                               (stroke, key(EFFECTS + "StrokeEffect"), "get_Position", "position",
                                                "StrokePosition")):
            with self.subTest(prop=prop):
                self.answer(owner, getter, 0xFFFF)  # reaches the class as -1
                with self.assertRaises(ValueError) as caught:
                    getattr(obj, prop)
                self.assertIn("-1 is not a valid %s" % enum, str(caught.exception))
        self.answer(key(FILLS + "GradientFillSettings"), "get_Gradient", Handle(self.new_object(SOLID)))
        self.assertIs(type(gradient.gradient), G.BaseGradient)
        self.assertEqual([(m.name, m.value) for m in F.FillType], [("COLOR", 0), ("GRADIENT", 1), ("PATTERN", 2)])


class MethodTest(FillCase):

    def test_the_overload_each_call_takes(self):
        psd = self.psd
        F = self.module("fillsettings")
        FL = self.module("filllayers")
        layer, lh = self.made("filllayers.FillLayer")
        blending, bh = self.made("layereffects.BlendingOptions")
        solid, sh = self.made("gradient.SolidGradient")
        color, c = self.value_of(psd.Color, COLOR)
        offset, o = self.value_of(psd.PointF, POINTF)
        Point = type("Point", (self.module("").IGradientColorPoint,), {})
        point = Point()
        cases = [
            (case("replace(5)", lambda: layer.replace_non_transparent_colors(5)),
             (FILL_LAYER, "call_000_ReplaceNonTransparentColors", [handle(lh), 5])),
            (case("replace(-16777216)", lambda: layer.replace_non_transparent_colors(-16777216)),
             (FILL_LAYER, "call_000_ReplaceNonTransparentColors", [handle(lh), -16777216])),
            (case("replace(new_color=color)", lambda: layer.replace_non_transparent_colors(new_color=color)),
             (RASTER, "call_000_ReplaceNonTransparentColors", [handle(lh), record(1, c)])),
            (case("replace(0xFF000000)", lambda: layer.replace_non_transparent_colors(0xFF000000)),
             Refused(TypeError, ["Python int too large to convert to C long", "can't build Color value from 'int'"])),
            (case("create_instance(PATTERN)", lambda: FL.FillLayer.create_instance(F.FillType.PATTERN)),
             (FILL_LAYER, "call_000_CreateInstance", [2])),
            (case("create_instance(fill_type=COLOR)", lambda: FL.FillLayer.create_instance(fill_type=F.FillType.COLOR)),
             (FILL_LAYER, "call_000_CreateInstance", [0])),
            (case("create_instance(2)", lambda: FL.FillLayer.create_instance(2)),
             Refused(TypeError, "can't build FillType value from 'int'")),
            (case("add_stroke(GRADIENT)", lambda: blending.add_stroke(F.FillType.GRADIENT)),
             (BLENDING, "call_000_AddStroke", [handle(bh), 1])),
            (case("add_stroke(1)", lambda: blending.add_stroke(1)),
             Refused(TypeError, "can't build FillType value from 'int'")),
            (case("remove_color_point(python point)", lambda: solid.remove_color_point(point)),
             (SOLID, "call_000_RemoveColorPoint", [handle(sh), record(2, id(point))])),
            (case("remove_color_point(3)", lambda: solid.remove_color_point(3)),
             Refused(TypeError, "can't build IGradientColorPoint value from 'int'")),
            (case("generate(keywords)", lambda: F.PatternFillSettings.generate_lfx_2_resource_nodes(
                point_type="p", color=color, pattern_name="n", identifier="i", scale=2, linked=True, offset=offset)),
             (PATTERN, "call_000_GenerateLfx2ResourceNodes", ["p", record(1, c), "n", "i", 2.0, 1, record(1, o)])),
            (case("generate(offset=None)", lambda: F.PatternFillSettings.generate_lfx_2_resource_nodes(
                "p", color, "n", "i", 2, True, None)), Refused(TypeError, "can't build PointF value from 'NoneType'")),
            (case("update(1)", lambda: layer.update(1)), Refused(TypeError, None)),
        ]
        self.run_cases(cases)

    def test_factories_and_generators(self):
        E = self.module("layereffects")
        F = self.module("fillsettings")
        G = self.module("gradient")
        blending, _ = self.made("layereffects.BlendingOptions")
        solid, _ = self.made("gradient.SolidGradient")
        made = {"add_color_overlay": E.ColorOverlayEffect, "add_gradient_overlay": E.GradientOverlayEffect,
                "add_pattern_overlay": E.PatternOverlayEffect, "add_drop_shadow": E.DropShadowEffect,
                "add_outer_glow": E.OuterGlowEffect, "add_inner_shadow": E.InnerShadowEffect,
                "add_stroke": E.StrokeEffect}
        for name, cls in made.items():
            with self.subTest(method=name):
                entry = "call_000_" + "".join(w.capitalize() for w in name.split("_"))
                self.answer(BLENDING, entry, Handle(self.new_object(key(EFFECTS + "DropShadowEffect"))))
                arguments = (F.FillType.COLOR,) if name == "add_stroke" else ()
                self.assertIs(type(getattr(blending, name)(*arguments)), cls)
        self.answer(BLENDING, "get_Effects", Handle(self.new_object()))
        self.assertEqual(type(blending.effects).__name__, "_ArrayWrapper_14E15B8C")
        self.answer(SOLID, "call_000_AddColorPoint", Handle(self.new_object()))
        self.assertIs(type(solid.add_color_point()), F.GradientColorPoint)
        # The pattern generator's iterable, and the gradient's typed list.
        generic = self.psd._rezado._generic
        marker = object()
        arguments = ("p", self.value_of(self.psd.Color, COLOR)[0], "n", "i", 1.0, False,
                     self.value_of(self.psd.PointF, POINTF)[0])
        generate = F.PatternFillSettings.generate_lfx_2_resource_nodes
        for answer, check in ((marker, lambda r: self.assertIs(r, marker)), (Handle(None), self.assertIsNone),
                              (Handle(self.new_object()), lambda r: self.assertIs(type(r),
                                                                                   generic._IterableWrapper_EDC0CD97))):
            with self.subTest(answer=type(answer).__name__):
                self.answer(PATTERN, "call_000_GenerateLfx2ResourceNodes", answer)
                check(generate(*arguments))
        self.answer(SOLID, "call_000_GenerateLfx2ResourceNodes", Handle(self.new_object()))
        live = self.live()
        nodes = G.SolidGradient.generate_lfx_2_resource_nodes()
        self.assertIs(type(nodes), generic._ListWrapper_EDC0CD97)
        self.assertEqual(self.live(), live + 1)
        del nodes
        self.assertEqual(self.live(), live)
        self.answer(SOLID, "call_000_GenerateLfx2ResourceNodes", Handle(None))
        self.assertIsNone(G.SolidGradient.generate_lfx_2_resource_nodes())
        self.c.engine.tlx_engine_test_clear_entry_controls()

    def test_constructors(self):
        F = self.module("fillsettings")
        G = self.module("gradient")
        color, c = self.value_of(self.psd.Color, COLOR)
        cases = [
            (case("GradientColorPoint()", lambda: F.GradientColorPoint()),
             (key(FILLS + "GradientColorPoint"), "ctor_000_GradientColorPoint", [])),
            (case("GradientColorPoint(color, 1, 2)", lambda: F.GradientColorPoint(
                color=color, location=1, median_point_location=2)),
             (key(FILLS + "GradientColorPoint"), "ctor_001_GradientColorPoint", [record(1, c), 1, 2])),
            (case("GradientColorPoint(1, 2)", lambda: F.GradientColorPoint(1, 2)), Refused(TypeError, [None, None])),
            (case("GradientTransparencyPoint(1)", lambda: F.GradientTransparencyPoint(1)), Refused(TypeError, None)),
            (case("ColorFillSettings(1)", lambda: F.ColorFillSettings(1)), Refused(TypeError, None)),
            (case("GradientMapSettings(gradient=None)", lambda: F.GradientMapSettings(gradient=None)),
             Refused(TypeError, None)),
            (case("SolidGradient()", lambda: G.SolidGradient()), (SOLID, "ctor_000_SolidGradient", [])),
        ]
        self.run_cases(cases)
        for cls in (F.BaseFillSettings, G.BaseGradient, self.module("filllayers").FillLayer,
                    self.module("layereffects").StrokeEffect, self.module("layereffects").BlendingOptions):
            with self.subTest(type=cls.__name__):
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(str(caught.exception), "type has no available constructor")


class FillCalloutTest(CalloutCase):

    def entry_of(self, interface, kind, name):
        found = callouts.find(interface=interface, kind=kind, name=name)
        self.assertEqual(len(found), 1, (interface, kind, name))
        return found[0]

    def test_results_convert_with_their_types(self):
        F = self.psd.fileformats.psd.layers.fillsettings
        rect_handle = self.b.new_object(RECTANGLE)
        rect = self.wrap(rect_handle, self.psd.Rectangle)
        cases = [
            ("IFillSettings", "get", "fill_type", F.FillType.PATTERN, 2),
            ("IFillSettings", "get", "fill_type", 2, "TypeError: can't build FillType value from 'int'"),
            ("ILayerEffect", "get", "opacity", 255, 255),
            ("ILayerEffect", "get", "opacity", 256, "OverflowError: value '256' is out of the UINT8 range"),
            ("IGradientFillSettings", "get", "interpolation_method", F.InterpolationMethod.LINEAR, 1282306592),
            ("ILayerEffect", "method", "get_effect_bounds", 5, "TypeError: can't build Rectangle value from 'int'"),
            ("ILayerEffect", "method", "get_effect_bounds", rect, (1, rect_handle)),
        ]
        for interface, kind, name, returned, expected in cases:
            entry = self.entry_of(interface, kind, name)
            with self.subTest(name=name, returned=type(returned).__name__):
                if kind == "get":
                    obj = self.implementation(entry, **{name: property(lambda self: returned)})
                    arguments = ()
                else:
                    obj = self.implementation(entry, **{name: lambda self, *a: returned})
                    arguments = (self.b.new_object(RECTANGLE), 0)  # the call-out takes it over
                outcome = callouts.call(entry, obj, *arguments)
                if isinstance(expected, str):
                    self.assert_failure(outcome, expected)
                else:
                    self.assertEqual(outcome.status, 1, outcome.text)
                    self.assertEqual(outcome.value, expected)
                del outcome, obj
        del rect

    def test_a_raising_member_fails_the_entry(self):
        entry = self.entry_of("IShadowEffect", "get", "distance")

        def raising(self):
            raise KeyError("no distance")
        outcome = callouts.call(entry, self.implementation(entry, distance=property(raising)))
        self.assert_failure(outcome, "KeyError")
        gc.collect()


CHAIN = r'''
import ctypes, json, os, sys
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
runtime.tlxrt_test_fail_bind(%(key)r.encode(), b"btp_IsAssignable", %(code)d)
import tellurix.psd as psd
L = psd.fileformats.psd.layers
F, G = L.fillsettings, L.gradient

%(outcome)s
calls = [%(calls)s]
print(json.dumps([outcome(call) for call in calls]))
'''


class InitChainTest(unittest.TestCase):

    def outcomes(self, failed, calls):
        code = CHAIN % {"outcome": SCENARIO_OUTCOME, "runtime_dir": support.RUNTIME_DIR, "key": failed,
                        "code": MISSING_METHOD, "calls": ", ".join("lambda: " + call for call in calls)}
        result = support.run_python(code, support.default_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout.splitlines()[-1]), binding_error(failed, "btp_IsAssignable", MISSING_METHOD)

    def test_a_failed_base_refuses_the_derived_types(self):
        generate = "F.PatternFillSettings.generate_lfx_2_resource_nodes('p', None, 'n', 'i', 1.0, True, None)"
        create = "L.filllayers.FillLayer.create_instance(F.FillType.COLOR)"
        rows = [(key(FILLS + "BaseFillSettings"), ["F.ColorFillSettings()", generate], ["F.IFillSettings._type_of()"]),
                (key(GRADIENTS + "BaseGradient"), ["G.SolidGradient()", "G.NoiseGradient()"], []),
                (key(LAYERS + "Layer"), [create], ["F.FillType._type_of()"]),
                ("Tellurix.RezAdo.Interop.SiApiDisposable", [create], []),
                (RASTER, [create], ["G.SolidGradient()"])]
        for failed, chained, working in rows:
            with self.subTest(failed=failed):
                outcomes, text = self.outcomes(failed, chained + working)
                self.assertEqual(outcomes, [[REFERENCED_FAILED, text, True]] * len(chained) + ["ok"] * len(working))


if __name__ == "__main__":
    unittest.main()
