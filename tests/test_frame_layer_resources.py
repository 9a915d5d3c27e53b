"""The layer-information resources over the wrapper frame: the overload each constructor
call takes, the properties at their widths, what every resource class inherits from
the resource base (one row per class), the vector-path and stroke interfaces with
Python implementations, the shape layer, and the init chains in fresh processes."""
import gc
import json
import struct
import sys
import unittest

import callouts
import described_types
import support
from described_types import key
from frame_hooks import (REFERENCED_FAILED, SCENARIO_OUTCOME, DispatchCase, Handle, Refused, SetterTable, case,
                         handle, record, setUpModule, tearDownModule)  # noqa: F401
from table_calls import call as table_call, element_reader
from test_callouts import CalloutCase, sample_argument, sample_result
from test_runtime_services import MISSING_METHOD, binding_error

LAYERS = "tellurix.psd.fileformats.psd.layers."
RES = LAYERS + "layerresources."
STROKES = RES + "strokeresources."
RESOURCE = key(LAYERS + "LayerResource")
SHAPE_LAYER = key(LAYERS + "ShapeLayer")
BASES = {"BooleanResource", "BaseLayerSectionResource", "BaseFxResource", "BaseArtboardInfoResource", "LrXxResource",
         "VectorPathDataResource"}


def resource_types():
    """The resource classes of the layer-information blocks (the adjustment and smart-object
    blocks of the same module are described apart): LayerResource among their bases."""
    found = []
    for t in described_types.types():
        if t["kind"] != "class" or not t["where"].startswith("api/layer_resources_info/"):
            continue
        base = t
        while base is not None and base["id"] != LAYERS + "LayerResource":
            base = described_types.by_id(base["base"]) if base["base"] else None
        if base is not None:
            found.append(t)
    return found


def declaring(described, name, kind="properties"):
    """The id of the class among described and its bases that declares the member."""
    while not any(m["name"] == name for m in described[kind]):
        described = described_types.by_id(described["base"])
    return described["id"]


class ResourceCase(DispatchCase):

    def cls(self, type_id):
        return described_types.python_type(type_id, self.psd)

    def made(self, type_id):
        return self.object_of(self.cls(type_id), key(type_id))


class ConstructorTest(ResourceCase):

    def test_the_overload_each_call_takes(self):
        R = self.psd.fileformats.psd.layers.layerresources
        L = self.psd.fileformats.psd.layers
        data = bytearray(b"mask")
        empty = []
        at = lambda name, n, *a: (key(RES + name), "ctor_%03d_%s" % (n, name), list(a))  # noqa: E731
        cases = [
            (case("LyidResource(5)", lambda: R.LyidResource(5)), at("LyidResource", 0, 5)),
            (case("LyidResource(b'ab')", lambda: R.LyidResource(b"ab")), at("LyidResource", 1, {"bytes": 2})),
            (case("LyidResource(None)", lambda: R.LyidResource(None)), at("LyidResource", 1, None)),
            (case("LyidResource(2**31)", lambda: R.LyidResource(2 ** 31)),
             Refused(TypeError, ["Python int too large to convert to C long", "can't build byte[] from 'int'"])),
            (case("LclrResource()", lambda: R.LclrResource()), at("LclrResource", 0)),
            (case("LclrResource(RED)", lambda: R.LclrResource(R.SheetColorHighlightEnum.RED)), at("LclrResource", 1, 1)),
            (case("LclrResource(b'a')", lambda: R.LclrResource(b"a")), at("LclrResource", 2, {"bytes": 1})),
            (case("LclrResource(None)", lambda: R.LclrResource(None)), at("LclrResource", 2, None)),
            (case("LclrResource(3)", lambda: R.LclrResource(3)),
             Refused(TypeError, [None, "can't build SheetColorHighlightEnum value from 'int'",
                                 "can't build byte[] from 'int'"])),
            (case("LspfResource(True, False, True)", lambda: R.LspfResource(True, False, True)),
             at("LspfResource", 1, 1, 0, 1)),
            (case("LspfResource(None)", lambda: R.LspfResource(None)), at("LspfResource", 0, None)),
            (case("LspfResource()", lambda: R.LspfResource()), at("LspfResource", 2)),
            (case("CmlsResource()", lambda: R.CmlsResource()), Refused(TypeError, ("data",))),
            (case("CmlsResource(None)", lambda: R.CmlsResource(None)), at("CmlsResource", 0, None)),
            (case("CmlsResource(5)", lambda: R.CmlsResource(5)), Refused(TypeError, "can't build byte[] from 'int'")),
            (case("LnsrResource(LAYR)", lambda: R.LnsrResource(R.LnsrResourceType.LAYR)), at("LnsrResource", 0, 3)),
            (case("LnsrResource(3)", lambda: R.LnsrResource(3)),
             Refused(TypeError, ["can't build LnsrResourceType value from 'int'", "can't build byte[] from 'int'"])),
            (case("KnkoResource(True)", lambda: R.KnkoResource(True)), at("KnkoResource", 0, 1)),
            (case("KnkoResource(knockout=True)", lambda: R.KnkoResource(knockout=True)), at("KnkoResource", 0, 1)),
            (case("KnkoResource()", lambda: R.KnkoResource()), at("KnkoResource", 1)),
            (case("KnkoResource(b'k')", lambda: R.KnkoResource(b"k")), at("KnkoResource", 2, {"bytes": 1})),
            (case("ClblResource(None)", lambda: R.ClblResource(None)), at("ClblResource", 2, None)),
            (case("ClblResource(False)", lambda: R.ClblResource(False)), at("ClblResource", 1, 0)),
            (case("InfxResource(1)", lambda: R.InfxResource(1)),
             Refused(TypeError, ["can't build bool from 'int'", None, "can't build byte[] from 'int'"])),
            (case("FxrpResource(1, 2.5)", lambda: R.FxrpResource(1, 2.5)), at("FxrpResource", 0, 1.0, 2.5)),
            (case("FxrpResource()", lambda: R.FxrpResource()), at("FxrpResource", 1)),
            (case("FxrpResource(b'xy')", lambda: R.FxrpResource(b"xy")), at("FxrpResource", 2, {"bytes": 2})),
            (case("FxrpResource(None)", lambda: R.FxrpResource(None)), at("FxrpResource", 2, None)),
            (case("FxrpResource(1.0)", lambda: R.FxrpResource(1.0)), Refused(TypeError, [None] * 3)),
            (case("VmskResource()", lambda: R.VmskResource()), at("VmskResource", 1)),
            (case("VmskResource(b'ab')", lambda: R.VmskResource(b"ab")), at("VmskResource", 0, {"bytes": 2})),
            (case("VmskResource(data=bytearray)", lambda: R.VmskResource(data=data)), at("VmskResource", 0, {"bytes": 4})),
            (case("VmskResource(None)", lambda: R.VmskResource(None)), at("VmskResource", 0, None)),
            (case("VsmsResource(1)", lambda: R.VsmsResource(1)), Refused(TypeError, ["can't build byte[] from 'int'", None])),
            (case("PathShape()", lambda: R.PathShape()), at("PathShape", 0)),
            (case("PathShape(None, None)", lambda: R.PathShape(None, None)), at("PathShape", 1, handle(0), record(0, 0))),
            (case("PathShape(1)", lambda: R.PathShape(1)), Refused(TypeError, [None, None])),
            (case("UnknownResource(signature=, key=)", lambda: R.UnknownResource(signature=7, key=8)),
             at("UnknownResource", 0, 7, 8)),
            (case("UnknownResource(7)", lambda: R.UnknownResource(7)), Refused(TypeError, ("key",))),
            (case("PattResource()", lambda: R.PattResource()), at("PattResource", 0)),
            (case("PattResource(5, [])", lambda: R.PattResource(5, empty)), at("PattResource", 1, 5, record(2, id(empty)))),
            (case("PattResource(key=5, patterns=None)", lambda: R.PattResource(key=5, patterns=None)),
             at("PattResource", 1, 5, record(0, 0))),
            (case("PattResource(1.5, [])", lambda: R.PattResource(1.5, empty)),
             Refused(TypeError, [None, "integer argument expected, got 'float'"])),
            (case("ShapeLayer(1)", lambda: L.ShapeLayer(1)), Refused(TypeError, ("argument",))),
        ]
        self.run_cases(cases)
        data.extend(b"!")  # no view of it is held

    def test_bases_have_no_constructor(self):
        for name in sorted(BASES):
            with self.subTest(type=name):
                with self.assertRaises(TypeError) as caught:
                    self.cls(RES + name)()
                self.assertEqual(str(caught.exception), "type has no available constructor")


class WidthTest(ResourceCase):

    def test_each_setter_at_its_width(self):
        R = self.psd.fileformats.psd.layers.layerresources
        S = R.strokeresources
        table = SetterTable(self.made, key)
        obj, assign, passed = table.obj, table.assign, table.passed

        lmsk, section, shape = RES + "LmskResource", RES + "LayerSectionResource", RES + "PathShape"
        cases = [
            (assign(RES + "IopaResource", "fill_opacity", 256), Refused(OverflowError, "value '256' is out of the UINT8 range")),
            (assign(RES + "IopaResource", "fill_opacity", 255), passed(RES + "IopaResource", "set_FillOpacity", 255)),
            (assign(lmsk, "color_component1", 65536), Refused(OverflowError, "value '65536' is out of the UINT16 range")),
            (assign(lmsk, "color_component4", -1), Refused(OverflowError, "can't convert negative value to unsigned int")),
            (assign(lmsk, "color_component2", 65535), passed(lmsk, "set_ColorComponent2", 65535)),
            (assign(lmsk, "opacity", -32768), passed(lmsk, "set_Opacity", -32768)),
            (assign(lmsk, "opacity", 32768), Refused(OverflowError, "value '32768' is out of the INT16 range")),
            (assign(lmsk, "color_space", 7), Refused(TypeError, "can't build ColorSpace value from 'int'")),
            (assign(lmsk, "color_space", self.psd.fileformats.psd.resources.enums.ColorSpace.LAB),
             passed(lmsk, "set_ColorSpace", 7)),
            (assign(shape, "shape_index", 65536), Refused(OverflowError, "value '65536' is out of the UINT16 range")),
            (assign(shape, "path_operations", 1), Refused(TypeError, "can't build PathOperations value from 'int'")),
            (assign(STROKES + "StrokeSettings", "line_cap", S.LineCapType.SQUARE_CAP),
             passed(STROKES + "StrokeSettings", "set_LineCap", 1)),
            (assign(STROKES + "StrokeSettings", "line_cap", 1), Refused(TypeError, "can't build LineCapType value from 'int'")),
            (assign(STROKES + "StrokeSettings", "enabled", 1), Refused(TypeError, "can't build bool from 'int'")),
            (assign(STROKES + "StrokeSettings", "size", 2), passed(STROKES + "StrokeSettings", "set_Size", 2.0)),
            (assign(STROKES + "VstkResource", "stroke_style_blend_mode",
                    self.psd.fileformats.core.blending.BlendMode.NORMAL),
             passed(STROKES + "VstkResource", "set_StrokeStyleBlendMode", 0x6E6F726D)),
            (assign(STROKES + "VstkResource", "stroke_style_line_alignment", 2),
             Refused(TypeError, "can't build StrokePosition value from 'int'")),
            (assign(section, "section_type", 2), Refused(TypeError, "can't build LayerSectionType value from 'int'")),
            (assign(section, "section_type", R.LayerSectionSubtype.NORMAL),
             Refused(TypeError, "can't build LayerSectionType value from 'LayerSectionSubtype'")),
            (assign(section, "subtype", R.LayerSectionSubtype.NOT_USED),
             passed(section, "set_Subtype", -1, RES + "BaseLayerSectionResource")),
            (assign(RES + "LspfResource", "lock_type", R.LayerLockType.LOCK_TRANSPARENT_PIXELS | R.LayerLockType.LOCK_POSITION),
             passed(RES + "LspfResource", "set_LockType", 5)),
            (assign(RES + "CustResource", "layer_created_date_time", "x"),
             Refused(TypeError, "can't build DateTime from 'str'")),
            (assign(RES + "ArtBResource", "artboard_background_type", True),
             Refused(TypeError, "integer argument expected, got 'bool'")),
            (assign(RES + "UnknownResource", "data", "ab"), Refused(TypeError, "can't build byte[] from 'str'")),
            (assign(RES + "LrXxResource", "layers", 5), Refused(TypeError, "can't build Array value from 'int'")),
        ]
        self.run_cases(cases, stored=True)

    def test_getters_at_their_width(self):
        R = self.psd.fileformats.psd.layers.layerresources
        data, _ = self.made(RES + "PattResourceData")
        spf, _ = self.made(RES + "LspfResource")
        section, _ = self.made(RES + "LsdkResource")
        self.answer(key(RES + "PattResourceData"), "get_ImageMode", 3)
        self.assertIs(data.image_mode, self.psd.fileformats.psd.ColorModes.RGB)
        self.answer(key(RES + "PattResourceData"), "get_Width", 0x8000)  # sign-extended
        self.assertEqual(data.width, -32768)
        self.answer(key(RES + "LspfResource"), "get_LockType", 5)
        self.assertEqual(spf.lock_type, R.LayerLockType.LOCK_TRANSPARENT_PIXELS | R.LayerLockType.LOCK_POSITION)
        self.assertIs(type(spf.lock_type), R.LayerLockType)
        self.answer(key(RES + "BaseLayerSectionResource"), "get_SectionType", 4)
        with self.assertRaises(ValueError):
            section.section_type  # no member: the class's own refusal
        self.answer(key(RES + "BaseLayerSectionResource"), "get_Subtype", -1)
        self.assertIs(section.subtype, R.LayerSectionSubtype.NOT_USED)


class InheritanceTest(ResourceCase):

    def test_one_row_per_resource_class(self):
        L = self.psd.fileformats.psd.layers
        rows = resource_types()
        self.assertEqual(len(rows), 39)  # the resource classes of the two modules
        self.answer(RESOURCE, "getsa_ResourceSignature", 0x3842494D)
        self.answer(RESOURCE, "getsa_PsbResourceSignature", 0x3842343D)
        for described in rows:
            type_id, name = described["id"], described["name"]
            cls = self.cls(type_id)
            obj, h = self.made(type_id)
            with self.subTest(type=name):
                self.entry_calls()
                expected = []
                for prop in ("signature", "key", "psd_version", "length"):
                    getattr(obj, prop)
                    camel = "".join(w.capitalize() for w in prop.split("_"))
                    expected.append((key(declaring(described, prop)), "get_" + camel, [handle(h)]))
                with self.assertRaises(RuntimeError):  # reached: the entry has no behaviour
                    obj.save(None, 1)
                expected.append((key(declaring(described, "save", "methods")), "call_000_Save", [handle(h), handle(0), 1]))
                calls = [c for c in self.entry_calls() if not c[1].startswith("btp_")]
                self.assertEqual(calls, expected)
                self.assertEqual((cls.RESOURCE_SIGNATURE, cls.PSB_RESOURCE_SIGNATURE), (0x3842494D, 0x3842343D))
                own = any(s["name"] == "TYPE_TOOL_KEY" for s in described["statics"])
                self.assertEqual(hasattr(cls, "TYPE_TOOL_KEY"), own)
                self.assertEqual(own, name not in BASES and name != "UnknownResource")
                if own:
                    self.answer(key(type_id), "getsa_TypeToolKey", 0x6C6E7372)
                    self.entry_calls()
                    self.assertEqual(cls.TYPE_TOOL_KEY, 0x6C6E7372)
                    self.assertEqual([(k, e) for k, e, _ in self.entry_calls()], [(key(type_id), "getsa_TypeToolKey")])
                plain = self.wrap(self.b.new_object(key(type_id)), L.LayerResource)
                self.assertIs(type(cls._cast_as(plain)), cls)
        self.assertEqual(declaring(described_types.by_id(RES + "UnknownResource"), "signature"), RES + "UnknownResource")
        self.assertNotIsInstance(self.made(RES + "FxrpResource")[0], self.cls(RES + "BaseFxResource"))


class InterfaceTest(ResourceCase):

    def test_python_paths(self):
        R = self.psd.fileformats.psd.layers.layerresources
        P = type("P", (R.IPath,), {})
        cases = [(lambda: P().get_items(), "'get_items' abstract method should be implemented in subclasses"),
                 (lambda: P().is_disabled, "'is_disabled' abstract property should be implemented in subclasses"),
                 (lambda: P().set_items(5), "'set_items' abstract method should be implemented in subclasses")]
        for call, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(NotImplementedError) as caught:
                    call()
                self.assertEqual(str(caught.exception), text)
        with self.assertRaises(AttributeError) as caught:
            del P().is_disabled
        self.assertEqual(str(caught.exception), "'P' object does not support deletion of 'is_disabled' property")
        path, ph = self.made(RES + "VectorPath")
        self.assertNotIsInstance(path, R.IPath)
        items, sequence = [], ()
        for value, passed in ((items, record(2, id(items))), (sequence, record(3, id(sequence))), (None, record(0, 0))):
            with self.subTest(value=type(value).__name__):
                try:
                    path.set_items(value)
                except RuntimeError:
                    pass
                self.assertEqual(self.member_calls(), [("call_000_SetItems", [handle(ph), passed])])
        shape, sh = self.made(RES + "PathShape")
        for sequence_reader in (False, True):
            with self.subTest(reader=sequence_reader):
                outcome = table_call(element_reader("IPathShape", sequence_reader),
                                     (shape,) if sequence_reader else [shape], ints=(0,))
                self.assertEqual((outcome.code, outcome.error), (0, None))
                self.assertEqual(struct.unpack_from("<i4xQ", outcome.out), (0, sh))
                del outcome

    def test_the_shape_layer(self):
        L = self.psd.fileformats.psd.layers
        F = L.fillsettings
        S = L.layerresources.strokeresources
        layer, lh = self.made(LAYERS + "ShapeLayer")
        stroke = type("Stroke", (S.IStrokeSettings,), {})()
        fill = type("Fill", (F.IFillSettings,), {})()
        counts = [sys.getrefcount(stroke), sys.getrefcount(fill)]
        layer.stroke, layer.fill = stroke, fill
        self.assertIs(layer.stroke, stroke)
        self.assertIs(layer.fill, fill)
        self.assertEqual(self.member_calls(), [("set_Stroke", [handle(lh), record(2, id(stroke))]),
                                               ("set_Fill", [handle(lh), record(2, id(fill))]),
                                               ("get_Stroke", [handle(lh)]), ("get_Fill", [handle(lh)])])
        layer.stroke, layer.fill = None, None
        self.assertEqual([sys.getrefcount(stroke), sys.getrefcount(fill)], counts)
        # A StrokeSettings whose managed object is no stroke setting is refused by name.
        foreign = self.wrap(self.b.new_object(key(LAYERS + "LayerResource")), S.StrokeSettings)
        with self.assertRaises(TypeError) as caught:
            layer.stroke = foreign
        self.assertEqual(str(caught.exception), "can't build IStrokeSettings value from '%sStrokeSettings'" % STROKES)
        settings, sh = self.made(STROKES + "StrokeSettings")
        layer.stroke = settings
        self.assertEqual(self.member_calls()[-1], ("set_Stroke", [handle(lh), record(0, sh)]))
        Shape = type("Shape", (L.IShapeLayer,), {"path": property(lambda self: "own path")})
        self.assertEqual(Shape().path, "own path")
        with self.assertRaises(NotImplementedError) as caught:
            Shape().fill
        self.assertEqual(str(caught.exception), "'fill' abstract property should be implemented in subclasses")
        self.answer(SHAPE_LAYER, "call_000_CreateInstance", Handle(self.new_object(key(LAYERS + "Layer"))))
        self.assertIs(type(L.ShapeLayer.create_instance()), L.ShapeLayer)
        gc.collect()


class StrokeCalloutTest(CalloutCase):

    def test_stroke_settings_convert_with_their_types(self):
        S = self.psd.fileformats.psd.layers.layerresources.strokeresources
        cases = [("line_cap", S.LineCapType.BUTT_CAP, 2), ("line_cap", 2, "can't build LineCapType value from 'int'"),
                 ("enabled", 1, "can't build bool from 'int'"), ("size", 2, 2.0),
                 ("line_alignment", self.psd.fileformats.psd.layers.layereffects.StrokePosition.CENTER, 1)]
        for name, returned, expected in cases:
            entry = callouts.find(interface="IStrokeSettings", kind="get", name=name)[0]
            with self.subTest(name=name, returned=repr(returned)):
                obj = self.implementation(entry, **{name: property(lambda self: returned)})
                outcome = callouts.call(entry, obj)
                if isinstance(expected, str):
                    self.assert_failure(outcome, expected)
                else:
                    self.assertEqual((outcome.status, outcome.value), (1, expected), outcome.text)
                del outcome, obj
        entries = callouts.find(interface="IStrokeSettings") + callouts.find(interface="IShapeLayer")
        self.assertEqual(sorted(e["entry"] for e in entries), list(range(89, 94)) + list(range(286, 300)))

    def test_every_entry_reaches_its_attribute(self):
        # Each get entry converts what the attribute gives; each set entry stores one value.
        for number in list(range(89, 94)) + list(range(286, 300)):
            entry = callouts.ENTRIES[number]
            with self.subTest(entry=number, name=entry["name"], kind=entry["kind"]):
                if entry["kind"] == "get":
                    # None for an interface: sample_result reads kInterface as an integer kind.
                    interface = entry["result"]["conversion"] == "kInterface"
                    answer = None if interface else sample_result(self, entry["result"])
                    obj, seen = self.property_implementation(entry, getter=lambda self: answer)
                    outcome = callouts.call(entry, obj)
                else:
                    obj, seen = self.property_implementation(entry)
                    outcome = callouts.call(entry, obj, *[sample_argument(self, a) for a in entry["arguments"]])
                self.assertEqual(outcome.status, 1, outcome.text)
                self.assertEqual(len(seen), 0 if entry["kind"] == "get" else 1)
                del outcome, obj, seen[:]
                self.assert_live_back()


CHAIN = r'''
import ctypes, json, os, sys
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
runtime.tlxrt_test_fail_bind(%(key)r.encode(), b"btp_IsAssignable", %(code)d)
import tellurix.psd as psd
R = psd.fileformats.psd.layers.layerresources

%(outcome)s
calls = [lambda: R.VmskResource(), lambda: R.Lr16Resource.TYPE_TOOL_KEY, lambda: R.FxrpResource._type_of()]
print(json.dumps([outcome(call) for call in calls]))
'''


class InitChainTest(unittest.TestCase):

    def outcomes(self, failed):
        code = CHAIN % {"outcome": SCENARIO_OUTCOME, "runtime_dir": support.RUNTIME_DIR, "key": key(failed),
                        "code": MISSING_METHOD}
        result = support.run_python(code, support.default_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout.splitlines()[-1]), binding_error(key(failed), "btp_IsAssignable", MISSING_METHOD)

    def test_a_failed_resource_base(self):
        outcomes, text = self.outcomes(LAYERS + "LayerResource")
        self.assertEqual(outcomes, [[REFERENCED_FAILED, text, True]] * 3)
        outcomes, text = self.outcomes(RES + "BaseFxResource")
        self.assertEqual(outcomes, ["ok", "ok", "ok"])  # FxrpResource does not derive from it


if __name__ == "__main__":
    unittest.main()
