"""Smart-object layers, warp settings, smart filters and the filter renderer over the
wrapper frame: the bindings' lengths, the overload each constructor and
replace_contents call takes, the properties at their kinds, results of the declared
type, the filter array both ways, FILTER_TYPE read anew each time, the renderer
interface bound, unbound and implemented in Python (call-out 300), and the init
chains in fresh processes, all checked against the calls the engine's entries received."""
import ctypes
import io
import sys
import unittest

import callouts
import described_types
from described_types import key
from frame_hooks import (NEW_HOLDER, NOT_BOUND_METHOD, REFERENCED_FAILED, DispatchCase, Handle, Refused, SetterTable,
                         case, handle, outcomes_with_failed_binding, record, setUpModule, tearDownModule)  # noqa: F401
from test_arrays import ARRAYS
from test_callouts import CalloutCase
from test_runtime_services import MISSING_METHOD, _set, binding_error

LAYERS = "tellurix.psd.fileformats.psd.layers."
SO = LAYERS + "smartobjects."
SF = LAYERS + "smartfilters."
WARP = LAYERS + "warp."
RENDERER = SF + "rendering.ISmartFilterRenderer"
LINK_SOURCE = LAYERS + "layerresources.LinkDataSource"
SERVICE = "Tellurix.RezAdo.Interop.SiApiDisposable"
SMART_OBJECT = key(SO + "SmartObjectLayer")
WARP_SETTINGS = key(WARP + "WarpSettings")
FILTERS = key(SF + "SmartFilters")
FILTER = key(SF + "SmartFilter")
KINDS = ("AddNoiseSmartFilter", "DisplaceSmartFilter", "GaussianBlurSmartFilter", "SharpenSmartFilter")
DESCRIPTOR = LAYERS + "layerresources.typetoolinfostructures.DescriptorStructure"


class SmartCase(DispatchCase):

    def setUp(self):
        super(SmartCase, self).setUp()
        layers = self.psd.fileformats.psd.layers
        self.SO, self.SF, self.W = layers.smartobjects, layers.smartfilters, layers.warp

    def made(self, type_id):
        return self.object_of(described_types.python_type(type_id, self.psd), key(type_id))

    def new_array(self, hash_, items):
        twin = ARRAYS[hash_]
        _set(self.e.tlx_engine_test_new_array, ctypes.c_void_p, ctypes.c_char_p, ctypes.py_object, ctypes.c_int,
             ctypes.c_int)
        array = self.e.tlx_engine_test_new_array(twin["key"].encode(), items, 1, twin["element_kind"])
        self.addCleanup(self._free_if_live, array)
        return array


class BindingTest(SmartCase):

    def test_the_binding_lengths(self):
        lengths = {WARP + "WarpSettings": 22, SO + "SmartObjectLayer": 31, SF + "SmartFilter": 17,
                   SF + "SmartFilters": 13, SF + "UnknownSmartFilter": 7, SF + "AddNoiseSmartFilter": 15,
                   SF + "DisplaceSmartFilter": 20, SF + "GaussianBlurSmartFilter": 11, SF + "SharpenSmartFilter": 10}
        for type_id, length in lengths.items():
            with self.subTest(type=type_id):
                binding = described_types.by_id(type_id)["binding"]
                self.assertEqual(len(binding), length)
                self.assertEqual(binding[-5:], ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs",
                                                "btp_IsAssignable"])
                if type_id.rsplit(".", 1)[1] in KINDS:  # the constant after the properties
                    self.assertEqual(binding[-6], "getsa_FilterType")
        # name and filter_id of the kinds are their own, replacing the base's
        for name in KINDS + ("UnknownSmartFilter",):
            cls = getattr(self.SF, name)
            with self.subTest(own=name):
                self.assertIn("name", vars(cls))
                self.assertIn("filter_id", vars(cls))
                self.assertNotIn("__enter__", vars(cls))
        methods = [n for n, v in vars(self.SO.SmartObjectLayer).items() if type(v).__name__ == "method_descriptor"]
        self.assertEqual(methods[:11], ["__enter__", "__exit__", "replace_contents", "export_contents",
                                        "load_contents", "embed_linked", "convert_to_linked", "relink_to_file",
                                        "update_modified_content", "new_smart_object_via_copy", "duplicate_layer"])
        for cls in (self.SF.SmartFilter, self.SF.SmartFilters, self.SF.UnknownSmartFilter):
            with self.subTest(constructor=cls.__name__):
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(str(caught.exception), "type has no available constructor")


class SmartObjectLayerTest(SmartCase):

    def test_the_constructor(self):
        SO = self.SO
        stream = io.BytesIO(b"psd")
        count = sys.getrefcount(stream)
        cases = [
            (case("()", lambda: SO.SmartObjectLayer()), Refused(TypeError, ("stream",))),
            (case("(42)", lambda: SO.SmartObjectLayer(42)), Refused(TypeError, "can't build Stream from 'int'")),
            (case("(BytesIO)", lambda: SO.SmartObjectLayer(stream)),
             (SMART_OBJECT, "ctor_000_SmartObjectLayer", [record(2, id(stream))])),
            (case("(stream=None)", lambda: SO.SmartObjectLayer(stream=None)),
             (SMART_OBJECT, "ctor_000_SmartObjectLayer", [record(0, 0)])),
        ]
        self.run_cases(cases)
        self.assertEqual(sys.getrefcount(stream), count)

    def test_replace_contents_takes_its_attempt(self):
        layer, lh = self.made(SO + "SmartObjectLayer")
        image, i = self.made("tellurix.psd.Image")
        resolution, r = self.made("tellurix.psd.ResolutionSetting")
        h = handle(lh)
        replace = lambda n, *a: (SMART_OBJECT, "call_%03d_ReplaceContents" % n, [h] + list(a))  # noqa: E731
        cases = [
            (case("(image)", lambda: layer.replace_contents(image)), replace(0, handle(i))),
            (case("(image=image)", lambda: layer.replace_contents(image=image)), replace(0, handle(i))),
            (case("(None)", lambda: layer.replace_contents(None)), replace(0, handle(0))),
            (case("(image, None)", lambda: layer.replace_contents(image, None)), replace(1, handle(i), handle(0))),
            (case("(path)", lambda: layer.replace_contents("a.psd")), replace(4, "a.psd")),
            (case("(linked_path=path)", lambda: layer.replace_contents(linked_path="a.psd")), replace(4, "a.psd")),
            (case("(path, True)", lambda: layer.replace_contents("a.psd", True)), replace(5, "a.psd", 1)),
            (case("(path, resolution)", lambda: layer.replace_contents("a.psd", resolution)),
             replace(2, "a.psd", handle(r))),
            (case("(path, resolution, False)", lambda: layer.replace_contents("a.psd", resolution, False)),
             replace(3, "a.psd", handle(r), 0)),
            (case("(linked_path=, is_replace_only_this=)",
                  lambda: layer.replace_contents(linked_path="p", is_replace_only_this=False)), replace(5, "p", 0)),
            (case("(linked_path=, resolution=)", lambda: layer.replace_contents(linked_path="p", resolution=None)),
             replace(2, "p", handle(0))),
            (case("(1)", lambda: layer.replace_contents(1)),
             Refused(TypeError, ["can't build Image value from 'int'", None, None, None,
                                 "can't build String from 'int'", None])),
        ]
        self.run_cases(cases)

    def test_the_methods(self):
        layer, lh = self.made(SO + "SmartObjectLayer")
        options, o = self.made("tellurix.psd.LoadOptions")
        h = handle(lh)
        cases = [
            (case("export_contents(file_path=)", lambda: layer.export_contents(file_path="out.png")),
             (SMART_OBJECT, "call_000_ExportContents", [h, "out.png"])),
            (case("convert_to_linked(None)", lambda: layer.convert_to_linked(None)),
             (SMART_OBJECT, "call_000_ConvertToLinked", [h, None])),
            (case("relink_to_file(5)", lambda: layer.relink_to_file(5)),
             Refused(TypeError, "can't build String from 'int'")),
            (case("load_contents(options)", lambda: layer.load_contents(options)),
             (SMART_OBJECT, "call_000_LoadContents", [h, handle(o)])),
            (case("load_contents(layer)", lambda: layer.load_contents(layer)),
             Refused(TypeError, "can't build LoadOptions value from '%sSmartObjectLayer'" % SO)),
            (case("embed_linked(1)", lambda: layer.embed_linked(1)), Refused(TypeError, None)),
            (case("update_modified_content()", lambda: layer.update_modified_content()),
             (SMART_OBJECT, "call_000_UpdateModifiedContent", [h])),
        ]
        self.run_cases(cases)

    def test_results_are_of_the_declared_type(self):
        P = self.psd.fileformats.psd
        layer, _ = self.made(SO + "SmartObjectLayer")
        rows = [("call_000_LoadContents", lambda: layer.load_contents(None), key("tellurix.psd.fileformats.psd.PsdImage"),
                 self.psd.Image),
                ("call_000_NewSmartObjectViaCopy", lambda: layer.new_smart_object_via_copy(), SMART_OBJECT,
                 self.SO.SmartObjectLayer),
                ("call_000_DuplicateLayer", lambda: layer.duplicate_layer(), SMART_OBJECT, self.SO.SmartObjectLayer),
                ("get_SmartFilters", lambda: layer.smart_filters, FILTERS, self.SF.SmartFilters),
                ("get_WarpSettings", lambda: layer.warp_settings, WARP_SETTINGS, self.W.WarpSettings),
                ("get_ContentsSource", lambda: layer.contents_source, key(LINK_SOURCE),
                 P.layers.layerresources.LinkDataSource),
                ("get_SmartObjectProvider", lambda: layer.smart_object_provider,
                 key("tellurix.psd.fileformats.psd.SmartObjectProvider"), P.SmartObjectProvider)]
        for entry, call, made, declared in rows:
            with self.subTest(entry=entry):
                self.answer(SMART_OBJECT, entry, Handle(self.new_object(made)))
                got = call()
                self.assertIs(type(got), declared)
                self.assertIsNot(got, layer)
                self.answer(SMART_OBJECT, entry, Handle(None))
                self.assertIsNone(call())
        self.answer(SMART_OBJECT, "get_ContentType", 3)
        self.assertIs(layer.content_type, self.SO.SmartObjectType.LIBRARY_LINK)
        self.answer(SMART_OBJECT, "get_ContentType", 0)
        self.assertIs(layer.content_type, self.SO.SmartObjectType.EMBEDDED)
        held = self.wrap(self.b.new_object(SMART_OBJECT), P.layers.Layer)
        self.assertIs(type(self.SO.SmartObjectLayer._cast_to(held)), self.SO.SmartObjectLayer)

    def test_each_setter(self):
        table = SetterTable(self.made, key)
        assign, passed = table.assign, table.passed
        name = SO + "SmartObjectLayer"
        rect, r = self.value_of(self.psd.Rectangle, key("tellurix.psd.Rectangle"))
        warp, w = self.made(WARP + "WarpSettings")
        source, s = self.made(LINK_SOURCE)
        text_layer = LAYERS + "TextLayer"
        provider = "tellurix.psd.fileformats.psd.SmartObjectProvider"
        _, lh = table.obj(name)
        link_refused = "can't build LinkDataSource value from '%s'"
        cases = [
            (assign(name, "warp_settings", None), passed(name, "set_WarpSettings", handle(0))),
            (assign(name, "warp_settings", warp), passed(name, "set_WarpSettings", handle(w))),
            (assign(name, "warp_settings", 5), Refused(TypeError, "can't build WarpSettings value from 'int'")),
            (assign(text_layer, "warp_settings", warp), passed(text_layer, "set_WarpSettings", handle(w))),
            (assign(text_layer, "warp_settings", rect),
             Refused(TypeError, "can't build WarpSettings value from 'tellurix.psd.Rectangle'")),
            (assign(name, "contents_bounds", rect), passed(name, "set_ContentsBounds", record(1, r))),
            (assign(name, "contents_bounds", None), Refused(TypeError, "can't build Rectangle value from 'NoneType'")),
            (assign(name, "contents_source", None), passed(name, "set_ContentsSource", handle(0))),
            (assign(name, "contents_source", source), passed(name, "set_ContentsSource", handle(s))),
            (assign(name, "contents_source", warp),
             Refused(TypeError, link_refused % (WARP + "WarpSettings"))),
            (assign(name, "contents_source", 5), Refused(TypeError, link_refused % "int")),
            (assign(name, "contents", b"ab"), passed(name, "set_Contents", {"bytes": 2})),
            (assign(name, "contents", bytearray(b"abc")), passed(name, "set_Contents", {"bytes": 3})),
            (assign(name, "contents", memoryview(b"abcd")), passed(name, "set_Contents", {"bytes": 4})),
            (assign(name, "contents", memoryview(b"abcd")[::2]), Refused(BufferError, "can't get internal buffer")),
            (assign(name, "contents", 5), Refused(TypeError, "can't build byte[] from 'int'")),
        ]
        self.run_cases(cases, stored=True)
        self.run_cases([
            (case("provider.new_smart_object_via_copy(layer)",
                  lambda: table.obj(provider)[0].new_smart_object_via_copy(table.obj(name)[0])),
             passed(provider, "call_000_NewSmartObjectViaCopy", handle(lh))),
            (case("provider.new_smart_object_via_copy(5)", lambda: table.obj(provider)[0].new_smart_object_via_copy(5)),
             Refused(TypeError, "can't build SmartObjectLayer value from 'int'")),
        ])
        layer = table.obj(name)[0]
        data = bytearray(b"xyz")
        layer.contents = data
        data.extend(b"!")  # no view of it is held any more
        got = layer.contents
        self.assertEqual((type(got), got), (bytearray, bytearray(b"xyz")))
        self.entry_calls()
        with self.assertRaises(TypeError):
            layer.contents_source = warp
        self.assertEqual([(k, e) for k, e, _ in self.entry_calls()], [(key(LINK_SOURCE), "btp_IsAssignable")])


class WarpSettingsTest(SmartCase):

    def test_the_constructors(self):
        W = self.W
        rect, r = self.value_of(self.psd.Rectangle, key("tellurix.psd.Rectangle"))
        points = [object()]  # passed as itself: no item is read
        items = [object()]
        structures, a = self.object_of(self.psd._rezado._generic._ArrayWrapper_EDC0CD97, ARRAYS["EDC0CD97"]["key"])
        ctor = lambda n, *a: (WARP_SETTINGS, "ctor_%03d_WarpSettings" % n, list(a))  # noqa: E731
        style_text = "can't build WarpStyles value from 'int'"
        rect_text = "can't build Rectangle value from 'NoneType'"
        cases = [
            (case("()", lambda: W.WarpSettings()), Refused(TypeError, [None] * 4)),
            (case("(list, rect)", lambda: W.WarpSettings(points, rect)), ctor(0, record(2, id(points)), record(1, r))),
            (case("(None, rect, ARC)", lambda: W.WarpSettings(None, rect, W.WarpStyles.ARC)),
             ctor(1, record(0, 0), record(1, r), 2)),
            (case("(structures, rect)", lambda: W.WarpSettings(structures, rect)), ctor(2, record(0, a), record(1, r))),
            (case("(warp_items=list, bounds=rect)", lambda: W.WarpSettings(warp_items=items, bounds=rect)),
             ctor(2, record(2, id(items)), record(1, r))),
            (case("(None)", lambda: W.WarpSettings(None)), ctor(3, handle(0))),
            (case("(placed_resource=None)", lambda: W.WarpSettings(placed_resource=None)), ctor(3, handle(0))),
            (case("(list, None)", lambda: W.WarpSettings(points, None)),
             Refused(TypeError, [rect_text, None, rect_text, None])),
            (case("(list, rect, 5)", lambda: W.WarpSettings(points, rect, 5)),
             Refused(TypeError, [None, style_text, None, None])),
            (case("(5)", lambda: W.WarpSettings(5)),
             Refused(TypeError, [None, None, None, "can't build PlacedResource value from 'int'"])),
        ]
        self.run_cases(cases)

    def test_the_properties(self):
        W = self.W
        table = SetterTable(self.made, key)
        assign, passed = table.assign, table.passed
        name = WARP + "WarpSettings"
        size, z = self.value_of(self.psd.Size, key("tellurix.psd.Size"))
        points, sequence = [object()], (1,)
        cases = [
            (assign(name, "style", 2), Refused(TypeError, "can't build WarpStyles value from 'int'")),
            (assign(name, "style", W.WarpStyles.ARC), passed(name, "set_Style", 2)),
            (assign(name, "rotate", W.WarpStyles.ARC), Refused(TypeError, "can't build WarpRotates value from "
                                                                          "'WarpStyles'")),
            (assign(name, "rotate", W.WarpRotates.VERTICAL), passed(name, "set_Rotate", 1)),
            (assign(name, "render_quality", W.RenderQuality.EXCELLENT), passed(name, "set_RenderQuality", 260)),
            (assign(name, "render_quality", 260), Refused(TypeError, "can't build RenderQuality value from 'int'")),
            (assign(name, "value", 2), passed(name, "set_Value", 2.0)),
            (assign(name, "value", "2"), Refused(TypeError, "numeric argument expected, got 'str'")),
            (assign(name, "grid_size", None), Refused(TypeError, "can't build Size value from 'NoneType'")),
            (assign(name, "grid_size", size), passed(name, "set_GridSize", record(1, z))),
            (assign(name, "mesh_points", None), passed(name, "set_MeshPoints", record(0, 0))),
            (assign(name, "mesh_points", points), passed(name, "set_MeshPoints", record(2, id(points)))),
            (assign(name, "mesh_points", sequence), passed(name, "set_MeshPoints", record(3, id(sequence)))),
            (assign(name, "mesh_points", 5), Refused(TypeError, "can't build Array value from 'int'")),
        ]
        self.run_cases(cases, stored=True)
        fresh, _ = self.made(name)
        with self.assertRaises(ValueError) as caught:
            fresh.render_quality  # stored as 0, no member
        self.assertIn("0 is not a valid RenderQuality", str(caught.exception))
        self.answer(WARP_SETTINGS, "get_RenderQuality", 260)
        self.assertIs(fresh.render_quality, W.RenderQuality.EXCELLENT)
        self.answer(WARP_SETTINGS, "get_MeshPoints", Handle(self.new_object()))
        self.assertIs(type(fresh.mesh_points), self.psd._rezado._generic._ArrayWrapper_CD889AE3)
        self.assertEqual([(m.name, m.value) for m in W.RenderQuality],
                         [("TURBO", 4), ("VERY_FAST", 18), ("FAST", 35), ("NORMAL", 60), ("GOOD", 130),
                          ("EXCELLENT", 260)])


class SmartFilterTest(SmartCase):

    def test_the_filter_array(self):
        SF = self.SF
        filters, fh = self.made(SF.__name__ + ".SmartFilters")
        empty, pair = [], (self.made(SF.__name__ + ".GaussianBlurSmartFilter")[0],) * 2
        passed = lambda value: (FILTERS, "set_Filters", [handle(fh), value])  # noqa: E731
        cases = [
            (case("[]", lambda: setattr(filters, "filters", empty)), passed(record(2, id(empty)))),
            (case("tuple", lambda: setattr(filters, "filters", pair)), passed(record(3, id(pair)))),
            (case("None", lambda: setattr(filters, "filters", None)), passed(record(0, 0))),
            (case("5", lambda: setattr(filters, "filters", 5)), Refused(TypeError, "can't build Array value from 'int'")),
        ]
        self.run_cases(cases, stored=True)
        blur, _ = self.made(SF.__name__ + ".GaussianBlurSmartFilter")
        sharpen, _ = self.made(SF.__name__ + ".SharpenSmartFilter")
        self.answer(FILTERS, "get_Filters", Handle(self.new_array("2D7864FC", [blur, sharpen])))
        got = filters.filters
        self.assertIs(type(got), self.psd._rezado._generic._ArrayWrapper_2D7864FC)
        self.assertEqual([type(item) for item in got], [SF.SmartFilter] * 2)
        self.assertIs(type(SF.GaussianBlurSmartFilter._cast_to(got[0])), SF.GaussianBlurSmartFilter)
        self.assertIs(type(SF.SharpenSmartFilter._cast_as(got[1])), SF.SharpenSmartFilter)
        self.assertIsNot(SF.GaussianBlurSmartFilter._cast_as(got[1]), SF.SharpenSmartFilter._cast_as(got[1]))

    def test_the_filter_members(self):
        SF = self.SF
        blend = self.psd.fileformats.core.blending.BlendMode
        table = SetterTable(self.made, key)
        assign, passed = table.assign, table.passed
        blur = SF.__name__ + ".GaussianBlurSmartFilter"
        noise = SF.__name__ + ".AddNoiseSmartFilter"
        displace = SF.__name__ + ".DisplaceSmartFilter"
        _, bh = table.obj(blur)
        raster, r = self.made("tellurix.psd.RasterImage")
        cases = [
            (assign(blur, "blend_mode", 1), Refused(TypeError, "can't build BlendMode value from 'int'")),
            (assign(blur, "blend_mode", blend.NORMAL), passed(blur, "set_BlendMode", 0x6E6F726D, SF.__name__
                                                              + ".SmartFilter")),
            (assign(blur, "opacity", 50), passed(blur, "set_Opacity", 50.0, SF.__name__ + ".SmartFilter")),
            (assign(blur, "opacity", True), Refused(TypeError, "numeric argument expected, got 'bool'")),
            (assign(blur, "is_enabled", 1), Refused(TypeError, "can't build bool from 'int'")),
            (assign(blur, "radius", 3), passed(blur, "set_Radius", 3.0)),
            (assign(noise, "distribution", SF.NoiseDistribution.GAUSSIAN), passed(noise, "set_Distribution", 1)),
            (assign(noise, "distribution", 1), Refused(TypeError, "can't build NoiseDistribution value from 'int'")),
            (assign(noise, "distribution", SF.UndefinedAreas.WRAP_AROUND),
             Refused(TypeError, "can't build NoiseDistribution value from 'UndefinedAreas'")),
            (assign(displace, "undefined_areas", SF.DisplacementMethod.STRETCH),
             Refused(TypeError, "can't build UndefinedAreas value from 'DisplacementMethod'")),
            (assign(displace, "displacement_method", SF.DisplacementMethod.STRETCH),
             passed(displace, "set_DisplacementMethod", 1)),
        ]
        self.run_cases(cases, stored=True)
        self.run_cases([
            (case("apply(None)", lambda: table.obj(blur)[0].apply(None)),
             (FILTER, "call_000_Apply", [handle(bh), handle(0)])),
            (case("apply(raster_image=)", lambda: table.obj(blur)[0].apply(raster_image=raster)),
             (FILTER, "call_000_Apply", [handle(bh), handle(r)])),
            (case("apply_to_mask(5)", lambda: table.obj(blur)[0].apply_to_mask(5)),
             Refused(TypeError, "can't build Layer value from 'int'")),
        ])
        obj = table.obj(blur)[0]
        obj.blend_mode = blend.DARKEN
        self.assertIs(obj.blend_mode, blend.DARKEN)
        obj.opacity = 50
        self.assertEqual((type(obj.opacity), obj.opacity), (float, 50.0))
        self.answer(key(displace), "get_UndefinedAreas", 0)
        self.assertIs(table.obj(displace)[0].undefined_areas, SF.UndefinedAreas.REPEAT_EDGE_PIXELS)
        _set(self.e.tlx_engine_test_answer_bytes, ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p,
             ctypes.c_int)
        self.e.tlx_engine_test_answer_bytes(key(displace).encode(), b"get_DisplaceMapData", b"map", 3)
        self.assertEqual(table.obj(displace)[0].displace_map_data, bytearray(b"map"))
        self.assertIs(type(table.obj(displace)[0].displace_map_data), bytearray)
        self.answer(FILTER, "call_000_Clone", Handle(self.new_object(key(blur))))
        self.assertIs(type(obj.clone()), SF.SmartFilter)
        self.answer(FILTER, "get_SourceDescriptor", Handle(self.new_object(key(DESCRIPTOR))))
        self.assertIs(type(obj.source_descriptor), described_types.python_type(DESCRIPTOR, self.psd))

    def test_name_and_filter_id_reach_the_own_binding(self):
        SF = self.SF
        for name in ("UnknownSmartFilter",) + KINDS:
            obj, _ = self.made(SF.__name__ + "." + name)
            with self.subTest(type=name):
                self.entry_calls()
                obj.name, obj.filter_id
                self.assertEqual([(k, e) for k, e, _ in self.entry_calls()],
                                 [(key(SF.__name__ + "." + name), "get_Name"),
                                  (key(SF.__name__ + "." + name), "get_FilterId")])
        plain, _ = self.made(SF.__name__ + ".SmartFilter")
        plain.name
        self.assertEqual([(k, e) for k, e, _ in self.entry_calls()], [(FILTER, "get_Name")])

    def test_the_kinds_constructors(self):
        SF = self.SF
        descriptor, d = self.made(DESCRIPTOR)
        k = lambda name: key(SF.__name__ + "." + name)  # noqa: E731
        cases = [
            (case("AddNoiseSmartFilter()", lambda: SF.AddNoiseSmartFilter()),
             (k("AddNoiseSmartFilter"), "ctor_000_AddNoiseSmartFilter", [])),
            (case("GaussianBlurSmartFilter(1)", lambda: SF.GaussianBlurSmartFilter(1)), Refused(TypeError, None)),
            (case("SharpenSmartFilter()", lambda: SF.SharpenSmartFilter()),
             (k("SharpenSmartFilter"), "ctor_000_SharpenSmartFilter", [])),
            (case("SharpenSmartFilter(None)", lambda: SF.SharpenSmartFilter(None)),
             (k("SharpenSmartFilter"), "ctor_001_SharpenSmartFilter", [handle(0)])),
            (case("SharpenSmartFilter(source_descriptor=None)", lambda: SF.SharpenSmartFilter(source_descriptor=None)),
             (k("SharpenSmartFilter"), "ctor_001_SharpenSmartFilter", [handle(0)])),
            (case("SharpenSmartFilter(descriptor)", lambda: SF.SharpenSmartFilter(descriptor)),
             (k("SharpenSmartFilter"), "ctor_001_SharpenSmartFilter", [handle(d)])),
            (case("SharpenSmartFilter(1)", lambda: SF.SharpenSmartFilter(1)),
             Refused(TypeError, [None, "can't build DescriptorStructure value from 'int'"])),
            (case("DisplaceSmartFilter(None, False)", lambda: SF.DisplaceSmartFilter(None, False)),
             (k("DisplaceSmartFilter"), "ctor_000_DisplaceSmartFilter", [None, 0])),
            (case("DisplaceSmartFilter(displace_map_path=, is_displacement_map_embedded=)",
                  lambda: SF.DisplaceSmartFilter(displace_map_path="m", is_displacement_map_embedded=True)),
             (k("DisplaceSmartFilter"), "ctor_000_DisplaceSmartFilter", ["m", 1])),
            (case("DisplaceSmartFilter(str, 0)", lambda: SF.DisplaceSmartFilter("m", 0)),
             Refused(TypeError, "can't build bool from 'int'")),
            (case("DisplaceSmartFilter(str)", lambda: SF.DisplaceSmartFilter("m")), Refused(TypeError, None)),
        ]
        self.run_cases(cases)

    def test_filter_type_is_read_anew(self):
        SF = self.SF
        for name in KINDS:
            cls = getattr(SF, name)
            obj, _ = self.made(SF.__name__ + "." + name)
            with self.subTest(type=name):
                self.answer(key(SF.__name__ + "." + name), "getsa_FilterType", -7)
                self.entry_calls()
                self.assertEqual((cls.FILTER_TYPE, obj.FILTER_TYPE, cls.FILTER_TYPE), (-7, -7, -7))
                self.assertEqual([(k, e) for k, e, _ in self.entry_calls()],
                                 [(key(SF.__name__ + "." + name), "getsa_FilterType")] * 3)
                with self.assertRaises(AttributeError):
                    obj.FILTER_TYPE = 1
                self.assertEqual(self.entry_calls(), [])


class RendererTest(SmartCase):

    def interface(self):
        return self.SF.rendering.ISmartFilterRenderer

    def test_the_exact_type_and_subclasses(self):
        I = self.interface()
        with self.assertRaises(TypeError) as caught:
            I()
        self.assertEqual(str(caught.exception), "Can't directly instantiate the '%s' abstract class. '%s' must be "
                                                "subclassed." % (RENDERER, RENDERER))
        unbound = I.__new__(I)
        for call in (lambda: unbound.render(None), lambda: unbound.get_type()):
            with self.assertRaises(NotImplementedError) as caught:
                call()
            self.assertEqual(str(caught.exception), NOT_BOUND_METHOD)
        with self.assertRaises(NotImplementedError):
            repr(unbound)
        Missing = type("Missing", (I,), {"__init__": lambda self, x: setattr(self, "x", x)})
        missing = Missing(3)
        self.assertEqual(missing.x, 3)
        with self.assertRaises(NotImplementedError) as caught:
            missing.render(None)
        self.assertEqual(str(caught.exception), "'render' abstract method should be implemented in subclasses")
        self.assertTrue(repr(missing).startswith("<"))
        Defined = type("Defined", (I,), {"render": lambda self, pixels_data: "own"})
        self.assertEqual(Defined().render(None), "own")
        self.assertIs(I._tlxsc2p_asserttp(), True)
        self.assertIs(Missing._tlxsc2p_asserttp(), False)
        with self.assertRaises(AttributeError) as caught:
            unbound.__dict__ = {}
        self.assertEqual(str(caught.exception), "the __dict__ attribute is read-only")
        self.assertEqual(self.member_calls(), [])

    def test_the_type_as_this_build_makes_it(self):
        I = self.interface()
        version = sys.version_info[:2]
        spec = 0x44400 if version < (3, 10) else 0x4500 if version < (3, 12) else 0x4518
        self.assertEqual(I.__flags__ & spec, spec)
        if version < (3, 12):
            self.assertEqual((I.__basicsize__, I.__dictoffset__, I.__weakrefoffset__), (32, 16, 24))
        else:  # the interpreter keeps the dictionary and the weak references
            self.assertEqual(I.__basicsize__, object.__basicsize__)
        self.assertEqual(I.__mro__, (I, object))
        kinds = ("method_descriptor", "staticmethod", "classmethod")  # a heap type's own table
        self.assertEqual([n for n in vars(I) if type(vars(I)[n]).__name__ in kinds],
                         ["render", "_type_of", "_cast_to", "_cast_from", "_reinterpret_obj", "_cast_as",
                          "_is_assignable", "get_type", "_tlxsc2p_asserttp", "_tlxsc2p_gettpextrabind"])

    def test_the_generic_methods(self):
        I = self.interface()
        failed = I._cast_as(object())
        self.assertEqual(self.entry_calls(), [])
        self.assertIs(I._cast_as(None), failed)
        self.assertEqual(self.entry_calls(), [])
        I._cast_to(None)
        self.assertEqual([(k, e) for k, e, _ in self.entry_calls()], [(key(RENDERER), "btp_CastTo")])
        for argument in (1, None, I.__new__(I)):
            with self.subTest(reinterpret=type(argument).__name__):
                with self.assertRaises(TypeError) as caught:
                    I._reinterpret_obj(argument)
                name = RENDERER if isinstance(argument, I) else type(argument).__name__  # the type's own name
                self.assertEqual(str(caught.exception), "cannot convert from  '%s' to '%s'" % (name, RENDERER))
        bound = I._cast_as(self.wrap_interface(self.b.new_object(key(RENDERER)), I))
        self.assertIs(type(bound), I)

    def test_a_bound_proxy_renders_through_its_entry(self):
        I = self.interface()
        h = self.b.new_object(key(RENDERER))
        proxy = self.wrap_interface(h, I)
        pixels, p = self.made("tellurix.psd.PixelsData")
        render = lambda *a: (key(RENDERER), "call_000_Render", [handle(h)] + list(a))  # noqa: E731
        cases = [
            (case("render(pixels)", lambda: proxy.render(pixels)), render(handle(p))),
            (case("render(pixels_data=None)", lambda: proxy.render(pixels_data=None)), render(handle(0))),
            (case("render(5)", lambda: proxy.render(5)), Refused(TypeError, "can't build PixelsData value from 'int'")),
            (case("render()", lambda: proxy.render()), Refused(TypeError, ("pixels_data",))),
        ]
        self.run_cases(cases)
        self.answer(key(RENDERER), "call_000_Render", Handle(self.new_object(key("tellurix.psd.PixelsData"))))
        self.assertIs(type(proxy.render(pixels)), self.psd.PixelsData)


class RendererCalloutTest(CalloutCase):

    def entry(self):
        entry = callouts.ENTRIES[300]
        self.assertEqual((entry["interface"], entry["name"], entry["function"]),
                         ("ISmartFilterRenderer", "render", "ISmartFilterRenderer_render_callout"))
        return entry

    def test_a_python_renderer_is_called_with_a_new_pixels_data(self):
        entry = self.entry()
        received = []
        result_handle = self.b.new_object(key("tellurix.psd.PixelsData"))
        result = self.wrap(result_handle, self.psd.PixelsData)
        count = sys.getrefcount(result)
        renderer = self.implementation(entry, render=lambda self, pixels_data: received.append(pixels_data) or result)
        given = self.b.new_object(key("tellurix.psd.PixelsData"))
        outcome = callouts.call(entry, renderer, given)
        self.assertEqual((outcome.status, outcome.value), (1, result_handle), outcome.text)
        self.assertIs(type(received[0]), self.psd.PixelsData)
        self.assertEqual(self.handle_of(received[0])[2], given)
        del outcome, received[:]
        self.assertEqual(sys.getrefcount(result), count)

    def test_a_result_that_is_no_pixels_data_fails(self):
        entry = self.entry()
        for returned, text in ((5, "TypeError: can't build PixelsData value from 'int'"),
                               ("p", "TypeError: can't build PixelsData value from 'str'")):
            with self.subTest(returned=returned):
                renderer = self.implementation(entry, render=lambda self, pixels_data: returned)
                outcome = callouts.call(entry, renderer, 0)
                self.assert_failure(outcome, text)
                del outcome, renderer
                self.assert_live_back()


BOUND = r'''
SO = psd.fileformats.psd.layers.smartobjects
SF = psd.fileformats.psd.layers.smartfilters
I = SF.rendering.ISmartFilterRenderer
engine = ctypes.PyDLL(os.path.join(%(assembly)r, "WrpInterop.Tellurix.PSD.dll"))
engine.tlx_engine_test_new_object.restype = ctypes.c_void_p

%(new_holder)s
def bound_renderer():
    """A Python renderer bound to a new engine renderer through a holder: the exact
    type's own allocation makes no object while its state has failed."""
    renderer = type("R", (I,), {})()
    renderer._tlxsc2p_handle = new_holder(engine.tlx_engine_test_new_object(%(renderer)r.encode()))
    return renderer
'''


class InitChainTest(unittest.TestCase):

    def outcomes(self, failed, member, calls):
        import support
        names = BOUND % {"assembly": support.ASSEMBLY_DIR, "renderer": key(RENDERER), "new_holder": NEW_HOLDER}
        text = "{%s}" % ", ".join("%r: lambda: %s" % (call, call) for call in calls)
        outcomes = outcomes_with_failed_binding(self, failed, member, names, text)
        return [outcomes[call] for call in calls], binding_error(failed, member, MISSING_METHOD)

    def test_a_failed_layer_or_service_refuses_the_smart_object_layer(self):
        calls = ["SO.SmartObjectLayer(None)", "SO.SmartObjectLayer._type_of()", "SO.SmartObjectLayer._cast_as(1)"]
        working = ["SF.SmartFilter._type_of()", "SO.SmartObjectType._type_of()"]
        for failed in (key(LAYERS + "Layer"), SERVICE):
            with self.subTest(failed=failed):
                outcomes, text = self.outcomes(failed, "btp_IsAssignable", calls + working)
                self.assertEqual(outcomes, [[REFERENCED_FAILED, text, True]] * len(calls) + ["ok"] * len(working))

    def test_a_failed_smart_filter_refuses_its_kinds(self):
        calls = ["SF.UnknownSmartFilter._type_of()", "SF.AddNoiseSmartFilter()", "SF.DisplaceSmartFilter(None, False)",
                 "SF.GaussianBlurSmartFilter._cast_to(None)", "SF.SharpenSmartFilter.FILTER_TYPE",
                 "SF.AddNoiseSmartFilter.FILTER_TYPE"]
        outcomes, text = self.outcomes(FILTER, "get_Name", ["SF.SmartFilter._type_of()"] + calls
                                       + ["SF.SmartFilters._type_of()"])
        self.assertEqual(outcomes, [[text, None, True]] + [[REFERENCED_FAILED, text, True]] * len(calls) + ["ok"])

    def test_a_failed_renderer_binding(self):
        calls = ["I()", "I._type_of()", "I._cast_to(None)", "I._cast_as(1)", "I._is_assignable(1)",
                 "I._tlxsc2p_gettpextrabind()", "bound_renderer().render(None)"]
        outcomes, text = self.outcomes(key(RENDERER), "call_000_Render", calls + ["type('P', (I,), {})()"])
        # Each static method tests the state first; the hand-bound object reaches an entry
        # that did not bind; a subclass allocates without the test.
        self.assertEqual(outcomes, [[text, None, True]] * len(calls) + ["ok"])


if __name__ == "__main__":
    unittest.main()
