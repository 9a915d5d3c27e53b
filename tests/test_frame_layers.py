"""The layers over the wrapper frame: the overload each constructor and method call of
the layer kinds takes (the base types' attempts running with the layer's handle), the
masks, channels, blending ranges and global mask info at their widths, the flag
enumerations refusing what does not fit, the element readers of channels and layers,
the layer-resource registry with Python loaders and their call-outs, and the init
chains in fresh processes, all checked against the calls the engine's entries received."""
import datetime
import enum
import gc
import json
import struct
import sys
import tempfile
import unittest

import callouts
import support
from described_types import key
from frame_hooks import (COLOR, IMAGE, IMAGE_OPTIONS, NEW_HOLDER, NOT_IMPLEMENTED, POINT, RASTER, REFERENCED_FAILED,
                         SCENARIO_OUTCOME, DispatchCase, Handle, Refused, SetterTable, case, handle, record,
                         setUpModule, tearDownModule)  # noqa: F401
from table_calls import call as table_call, element_reader
from test_callouts import CalloutCase
from test_dates_decimals import UTC, ticks_of
from test_runtime_services import MISSING_METHOD, binding_error, engine_path

LAYERS = "tellurix.psd.fileformats.psd.layers."
LAYER = key(LAYERS + "Layer")
TEXT_LAYER = key(LAYERS + "TextLayer")
GROUP = key(LAYERS + "LayerGroup")
ARTBOARD = key(LAYERS + "ArtboardLayer")
MASK = key(LAYERS + "LayerMaskData")
MASK_FULL = key(LAYERS + "LayerMaskDataFull")
MASK_SHORT = key(LAYERS + "LayerMaskDataShort")
GLOBAL_MASK = key(LAYERS + "GlobalLayerMaskInfo")
CHANNEL = key(LAYERS + "ChannelInformation")
BLEND_RANGE = key(LAYERS + "BlendRange")
RANGES = key(LAYERS + "LayerBlendingRangesData")
HASHES = key(LAYERS + "LayerHashCalculator")
LINKS = key(LAYERS + "LinkedLayersManager")
RESOURCE = key(LAYERS + "LayerResource")
REGISTRY = key(LAYERS + "LayerResourcesRegistry")
LOADER = key(LAYERS + "ILayerResourceLoader")
DATA_STREAM = key("tellurix.psd.DataStreamSupporter")
RASTER_CACHED = key("tellurix.psd.RasterCachedImage")
RECTANGLE = key("tellurix.psd.Rectangle")
INT16_TEXT = "value '%d' is out of the INT16 range"
UINT8_TEXT = "value '%d' is out of the UINT8 range"
FLAGS = hasattr(enum, "IntFlag")


class LayerCase(DispatchCase):

    def made(self, name):
        return self.object_of(getattr(self.psd.fileformats.psd.layers, name), key(LAYERS + name))


class LayerConstructorTest(LayerCase):

    def test_the_overload_each_call_takes(self):
        L = self.psd.fileformats.psd.layers
        image, i = self.object_of(self.psd.RasterImage, RASTER)
        rect, r = self.value_of(self.psd.Rectangle, RECTANGLE)
        ctor = lambda n: "ctor_%03d_Layer" % n  # noqa: E731
        with tempfile.TemporaryFile() as stream:
            cases = [
                (case("()", lambda: L.Layer()), (LAYER, ctor(0), [])),
                (case("image=, dispose_image=", lambda: L.Layer(image=image, dispose_image=True)),
                 (LAYER, ctor(1), [handle(i), 1])),
                (case("stream=", lambda: L.Layer(stream=stream)), (LAYER, ctor(2), [record(2, id(stream))])),
                (case("five", lambda: L.Layer(rect, b"r", b"gg", bytearray(b"bbb"), "n")),
                 (LAYER, ctor(3), [record(1, r), {"bytes": 1}, {"bytes": 2}, {"bytes": 3}, "n"])),
                (case("(5)", lambda: L.Layer(5)), Refused(TypeError, [None] * 4)),
                (case("image=, dispose_image=1", lambda: L.Layer(image=image, dispose_image=1)),
                 Refused(TypeError, [None, "can't build bool from 'int'", None, None])),
            ]
            self.run_cases(cases)

    def test_a_failed_five_argument_attempt_releases_its_views(self):
        L = self.psd.fileformats.psd.layers
        rect, _ = self.value_of(self.psd.Rectangle, RECTANGLE)
        red = bytearray(b"red")
        with self.assertRaises(TypeError) as caught:
            L.Layer(rect, red, 5, b"blue", "n")
        texts = caught.exception.args[0]
        self.assertEqual(len(texts), 4)
        self.assertEqual(texts[3], "can't build byte[] from 'int'")
        red.extend(b"!")  # no view of it is held any more
        self.assertEqual(self.member_calls(), [])


class LayerMethodTest(LayerCase):

    def test_save_goes_on_with_the_base_attempts(self):
        layer, lh = self.made("Layer")
        options, o = self.object_of(self.psd.ImageOptionsBase, IMAGE_OPTIONS)
        rect, r = self.value_of(self.psd.Rectangle, RECTANGLE)
        h = handle(lh)
        save = lambda n, *a: (LAYER, "call_%03d_Save" % n, [h] + list(a))  # noqa: E731
        with tempfile.TemporaryFile() as f:
            s = record(2, id(f))
            cases = [
                (case("save()", lambda: layer.save()), (IMAGE, "call_000_Save", [h])),
                (case("save(path)", lambda: layer.save("a.png")), (DATA_STREAM, "call_002_Save", [h, "a.png"])),
                (case("save(f)", lambda: layer.save(f)), save(0, s)),
                (case("save(p, opts)", lambda: layer.save("p", options)), save(1, "p", handle(o))),
                (case("save(p, True)", lambda: layer.save("p", True)), save(2, "p", 1)),
                (case("save(f, opts, r)", lambda: layer.save(f, options, rect)), save(3, s, handle(o), record(1, r))),
                (case("save(p, opts, r)", lambda: layer.save("p", options, rect)),
                 save(4, "p", handle(o), record(1, r))),
                (case("save(f, opts)", lambda: layer.save(f, options)), (IMAGE, "call_003_Save", [h, s, handle(o)])),
                (case("save(1, 2, 3, 4)", lambda: layer.save(1, 2, 3, 4)), Refused(TypeError, [None] * 8)),
            ]
            self.run_cases(cases)

    def test_the_layer_methods(self):
        layer, lh = self.made("Layer")
        other, oh = self.made("Layer")
        mask, m = self.made("LayerMaskDataFull")
        image, i = self.object_of(self.psd.RasterImage, RASTER)
        point, p = self.value_of(self.psd.Point, POINT)
        h = handle(lh)
        cases = [
            (case("add_layer_mask(full)", lambda: layer.add_layer_mask(mask)),
             (LAYER, "call_000_AddLayerMask", [h, handle(m)])),
            (case("add_layer_mask(layer)", lambda: layer.add_layer_mask(other)),
             Refused(TypeError, "can't build LayerMaskData value from '%sLayer'" % LAYERS)),
            (case("merge_layer_to(other)", lambda: layer.merge_layer_to(other)),
             (LAYER, "call_000_MergeLayerTo", [h, handle(oh)])),
            (case("merge_layer_to(image)", lambda: layer.merge_layer_to(image)),
             Refused(TypeError, "can't build Layer value from 'tellurix.psd.RasterImage'")),
            (case("draw_image(p, image)", lambda: layer.draw_image(point, image)),
             (LAYER, "call_000_DrawImage", [h, record(1, p), handle(i)])),
            (case("apply_layer_mask(1)", lambda: layer.apply_layer_mask(1)), Refused(TypeError, None)),
        ]
        self.run_cases(cases)

    def test_a_shallow_copy_is_exactly_a_layer(self):
        text, _ = self.made("TextLayer")
        self.answer(LAYER, "call_000_ShallowCopy", Handle(self.new_object(TEXT_LAYER)))
        self.assertIs(type(text.shallow_copy()), self.psd.fileformats.psd.layers.Layer)
        self.answer(LAYER, "call_000_ShallowCopy", Handle(None))
        self.assertIsNone(text.shallow_copy())

    def test_the_layer_kinds(self):
        psd = self.psd
        text, t = self.made("TextLayer")
        group, g = self.made("LayerGroup")
        hashes, hh = self.made("LayerHashCalculator")
        links, k = self.made("LinkedLayersManager")
        color, c = self.value_of(psd.Color, COLOR)
        point, p = self.value_of(psd.Point, POINT)
        settings, s = self.object_of(psd.ImageResizeSettings, key("tellurix.psd.ImageResizeSettings"))
        L = psd.fileformats.psd.layers
        th = handle(t)
        update = lambda n, *a: (TEXT_LAYER, "call_%03d_UpdateText" % n, [th] + list(a))  # noqa: E731
        empty = []
        cases = [
            (case("update_text(t)", lambda: text.update_text("t")), update(0, "t")),
            (case("update_text(t, 12)", lambda: text.update_text("t", 12)), update(1, "t", 12.0)),
            (case("update_text(t, color)", lambda: text.update_text("t", color)), update(2, "t", record(1, c))),
            (case("update_text(t, point, 12)", lambda: text.update_text("t", point, 12)),
             update(4, "t", record(1, p), 12.0)),
            (case("update_text(four keywords)", lambda: text.update_text(
                text="t", left_top_coordinate=point, font_size=12.5, color=color)),
             update(7, "t", record(1, p), 12.5, record(1, c))),
            (case("update_text()", lambda: text.update_text()), Refused(TypeError, [None] * 8)),
            (case("resize(10, 20)", lambda: text.resize(10, 20)), (IMAGE, "call_000_Resize", [th, 10, 20])),
            (case("resize(10, 20, BELL)", lambda: text.resize(10, 20, psd.ResizeType.BELL)),
             (TEXT_LAYER, "call_000_Resize", [th, 10, 20, 16])),
            (case("resize(10, 20, settings)", lambda: text.resize(10, 20, settings)),
             (RASTER_CACHED, "call_001_Resize", [th, 10, 20, handle(s)])),
            (case("resize(10)", lambda: text.resize(10)), Refused(TypeError, [None] * 3)),
            (case("add_layer_group(g, 1.5)", lambda: group.add_layer_group("g", 1.5)),
             Refused(TypeError, "integer argument expected, got 'float'")),
            (case("add_layer_group(g, 2)", lambda: group.add_layer_group("g", 2)),
             (GROUP, "call_000_AddLayerGroup", [handle(g), "g", 2])),
            (case("add_layer(None)", lambda: group.add_layer(None)),
             (GROUP, "call_000_AddLayer", [handle(g), handle(0)])),
            (case("add_layer(text)", lambda: group.add_layer(text)), (GROUP, "call_000_AddLayer", [handle(g), th])),
            (case("add_layer(5)", lambda: group.add_layer(5)), Refused(TypeError, "can't build Layer value from 'int'")),
            (case("LayerHashCalculator(None)", lambda: L.LayerHashCalculator(None)),
             (HASHES, "ctor_000_LayerHashCalculator", [handle(0)])),
            (case("LayerHashCalculator()", lambda: L.LayerHashCalculator()), Refused(TypeError, None)),
            (case("get_content_hash()", lambda: hashes.get_content_hash()),
             (HASHES, "call_000_GetContentHash", [handle(hh)])),
            (case("link_layers([])", lambda: links.link_layers(empty)),
             (LINKS, "call_000_LinkLayers", [handle(k), record(2, id(empty))])),
            (case("get_layers_by_link_group_id(-32768)", lambda: links.get_layers_by_link_group_id(-32768)),
             (LINKS, "call_000_GetLayersByLinkGroupId", [handle(k), -32768])),
            (case("get_layers_by_link_group_id(40000)", lambda: links.get_layers_by_link_group_id(40000)),
             Refused(OverflowError, INT16_TEXT % 40000)),
        ]
        self.run_cases(cases)

    def test_results_of_the_layer_kinds(self):
        L = self.psd.fileformats.psd.layers
        divider, _ = self.made("SectionDividerLayer")
        group, _ = self.made("LayerGroup")
        links, _ = self.made("LinkedLayersManager")
        self.answer(key(LAYERS + "SectionDividerLayer"), "call_000_GetRelatedLayerGroup", Handle(None))
        self.assertIsNone(divider.get_related_layer_group())
        self.answer(GROUP, "call_000_AddLayerGroup", Handle(self.new_object(ARTBOARD)))
        self.assertIs(type(group.add_layer_group("g", 0)), L.LayerGroup)
        self.answer(LINKS, "call_000_GetLinkGroupId", 0xFFFF)
        self.assertEqual(links.get_link_group_id(None), -1)  # sign-extended
        self.answer(HASHES, "call_000_GetBlendingHash", -5)
        hashes, _ = self.made("LayerHashCalculator")
        self.assertEqual(hashes.get_blending_hash(), -5)
        for cls in (L.LayerGroup, L.SectionDividerLayer, L.ArtboardLayer, L.TextLayer, L.LinkedLayersManager,
                    L.LayerMaskData, L.LayerResource, L.LayerResourcesRegistry):
            with self.subTest(type=cls.__name__):
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(str(caught.exception), "type has no available constructor")
        self.assertEqual([n for n in vars(L.TextLayer) if n in ("__enter__", "__exit__")], ["__enter__", "__exit__"])
        self.assertNotIn("__enter__", vars(L.LayerHashCalculator))

    def test_defaults_name_their_binding(self):
        layer, _ = self.made("Layer")
        with self.assertRaises(RuntimeError) as caught:
            layer.apply_layer_mask()
        self.assertEqual(str(caught.exception), NOT_IMPLEMENTED + "Layer.ApplyLayerMask (call_000_ApplyLayerMask)")


class WidthTest(LayerCase):

    def test_each_setter_at_its_width(self):
        L = self.psd.fileformats.psd.layers
        R = L.layerresources
        P = self.psd.fileformats.psd
        table = SetterTable(self.made, lambda name: key(LAYERS + name))
        obj, assign, passed = table.obj, table.assign, table.passed

        naive = datetime.datetime(2000, 1, 2, 3, 4, 5)
        aware = naive.replace(tzinfo=datetime.timezone(datetime.timedelta(hours=1)))
        blend_range, b = self.made("BlendRange")
        full, f = self.made("LayerMaskDataFull")
        cases = [
            (assign("Layer", "opacity", 255), passed("Layer", "set_Opacity", 255)),
            (assign("Layer", "opacity", 256), Refused(OverflowError, UINT8_TEXT % 256)),
            (assign("Layer", "filler", -1), Refused(OverflowError, "can't convert negative value to unsigned int")),
            (assign("Layer", "fill_opacity", 2 ** 31), Refused(OverflowError, "Python int too large to convert to C long")),
            (assign("Layer", "flags", 6), Refused(TypeError, "can't build LayerFlags value from 'int'")),
            (assign("Layer", "flags", L.LayerFlags.VISIBLE | L.LayerFlags.OBSOLETE), passed("Layer", "set_Flags", 6)),
            (assign("Layer", "sheet_color_highlight", R.SheetColorHighlightEnum.GRAY),
             passed("Layer", "set_SheetColorHighlight", 7)),
            (assign("Layer", "sheet_color_highlight", 7),
             Refused(TypeError, "can't build SheetColorHighlightEnum value from 'int'")),
            (assign("Layer", "layer_lock", R.LayerLockType.LOCK_TRANSPARENT_PIXELS | R.LayerLockType.LOCK_POSITION),
             passed("Layer", "set_LayerLock", 5)),
            (assign("Layer", "layer_lock", L.LayerFlags.VISIBLE),
             Refused(TypeError, "can't build LayerLockType value from 'LayerFlags'")),
            (assign("Layer", "blend_mode_key", self.psd.fileformats.core.blending.BlendMode.NORMAL),
             passed("Layer", "set_BlendModeKey", 0x6E6F726D)),
            (assign("Layer", "layer_creation_date_time", naive, "naive date"),
             passed("Layer", "set_LayerCreationDateTime", ticks_of(naive))),
            (assign("Layer", "layer_creation_date_time", aware, "aware date"),
             passed("Layer", "set_LayerCreationDateTime", ticks_of(naive - datetime.timedelta(hours=1)) | UTC)),
            (assign("Layer", "layer_creation_date_time", "2000"), Refused(TypeError, "can't build DateTime from 'str'")),
            (assign("Layer", "layer_mask_data", full), passed("Layer", "set_LayerMaskData", handle(f))),
            (assign("Layer", "layer_mask_data", None), passed("Layer", "set_LayerMaskData", handle(0))),
            (assign("Layer", "layer_blending_ranges_data", 5),
             Refused(TypeError, "can't build LayerBlendingRangesData value from 'int'")),
            (assign("Layer", "is_visible", 1), Refused(TypeError, "can't build bool from 'int'")),
            (assign("LayerMaskDataShort", "padding", -32768),
             passed("LayerMaskDataShort", "set_Padding", -32768, "LayerMaskDataShort")),
            (assign("LayerMaskDataShort", "padding", 32768), Refused(OverflowError, INT16_TEXT % 32768)),
            (assign("LayerMaskDataShort", "default_color", 255),
             passed("LayerMaskDataShort", "set_DefaultColor", 255, "LayerMaskData")),
            (assign("LayerMaskDataShort", "default_color", 256), Refused(OverflowError, UINT8_TEXT % 256)),
            (assign("LayerMaskDataShort", "flags", 6), Refused(TypeError, "can't build LayerMaskFlags value from 'int'")),
            (assign("LayerMaskDataShort", "flags", L.LayerMaskFlags.DISABLED | L.LayerMaskFlags.INVERTED_WHEN_BLENDING),
             passed("LayerMaskDataShort", "set_Flags", 6, "LayerMaskData")),
            (assign("LayerMaskDataShort", "image_data", b"ab"),
             passed("LayerMaskDataShort", "set_ImageData", {"bytes": 2}, "LayerMaskData")),
            (assign("LayerMaskDataShort", "mask_rectangle", None),
             Refused(TypeError, "can't build Rectangle value from 'NoneType'")),
            (assign("LayerMaskDataFull", "real_flags", L.LayerMaskFlags.NONE),
             passed("LayerMaskDataFull", "set_RealFlags", 0)),
            (assign("LayerMaskDataFull", "user_mask_data", "ab"), Refused(TypeError, "can't build byte[] from 'str'")),
            (assign("GlobalLayerMaskInfo", "opacity", 100), passed("GlobalLayerMaskInfo", "set_Opacity", 100)),
            (assign("GlobalLayerMaskInfo", "opacity", 40000), Refused(OverflowError, INT16_TEXT % 40000)),
            (assign("GlobalLayerMaskInfo", "kind", -1),
             Refused(OverflowError, "can't convert negative value to unsigned int")),
            (assign("GlobalLayerMaskInfo", "kind", 255), passed("GlobalLayerMaskInfo", "set_Kind", 255)),
            (assign("GlobalLayerMaskInfo", "red_mask", 1.0),
             Refused(TypeError, "integer argument expected, got 'float'")),
            (assign("GlobalLayerMaskInfo", "red_mask", True), Refused(TypeError, "integer argument expected, got 'bool'")),
            (assign("ChannelInformation", "channel_id", 40000), Refused(OverflowError, INT16_TEXT % 40000)),
            (assign("ChannelInformation", "channel_id", -1), passed("ChannelInformation", "set_ChannelID", -1)),
            (assign("ChannelInformation", "compression_method", P.CompressionMethod.RLE),
             passed("ChannelInformation", "set_CompressionMethod", 1)),
            (assign("ChannelInformation", "compression_method", 1),
             Refused(TypeError, "can't build CompressionMethod value from 'int'")),
            (assign("LayerBlendingRangesData", "composite_blend_range", None),
             passed("LayerBlendingRangesData", "set_CompositeBlendRange", handle(0))),
            (assign("LayerBlendingRangesData", "composite_blend_range", blend_range),
             passed("LayerBlendingRangesData", "set_CompositeBlendRange", handle(b))),
            (assign("LayerBlendingRangesData", "composite_blend_range", 5),
             Refused(TypeError, "can't build BlendRange value from 'int'")),
            (assign("ArtboardLayer", "background_color", None),
             Refused(TypeError, "can't build Color value from 'NoneType'")),
            (assign("ArtboardLayer", "left", -1), passed("ArtboardLayer", "set_Left", -1)),
            (assign("LayerGroup", "blend_mode_key", 0x6E6F726D), Refused(TypeError, "can't build BlendMode value from 'int'")),
        ]
        self.run_cases(cases, stored=True)

    @unittest.skipUnless(FLAGS, "no flag sets")
    def test_a_flag_value_beyond_its_width_is_refused(self):
        # Its high bits would be lost: the converter's own range error instead.
        L = self.psd.fileformats.psd.layers
        layer, _ = self.made("Layer")
        mask, _ = self.made("LayerMaskDataShort")
        for target, prop, value in ((layer, "flags", L.LayerFlags(256)), (mask, "flags", L.LayerMaskFlags(0x1FF))):
            with self.subTest(value=int(value)):
                with self.assertRaises(OverflowError) as caught:
                    setattr(target, prop, value)
                self.assertEqual(str(caught.exception), UINT8_TEXT % int(value))
                self.assertEqual(self.member_calls(), [])
        convert = self.c.module.tlx_psd_test_enum_argument
        self.assertEqual(convert(L.LayerFlags, L.LayerFlags(255)), 255)

    def test_getters_at_their_width(self):
        L = self.psd.fileformats.psd.layers
        R = L.layerresources
        layer, _ = self.made("Layer")
        info, _ = self.made("GlobalLayerMaskInfo")
        channel, _ = self.made("ChannelInformation")
        rows = [
            (layer, LAYER, "get_Opacity", "opacity", 0x1FF, 255),
            (layer, LAYER, "get_ChannelsCount", "channels_count", 0xFFFF, 65535),
            (layer, LAYER, "get_Length", "length", -2 ** 40, -2 ** 40),
            (layer, LAYER, "get_Flags", "flags", 0x102, L.LayerFlags.VISIBLE),
            (layer, LAYER, "get_SheetColorHighlight", "sheet_color_highlight", 0x10007, R.SheetColorHighlightEnum.GRAY),
            (layer, LAYER, "get_IsVisible", "is_visible", 2, True),
            (info, GLOBAL_MASK, "get_Kind", "kind", 0x1FF, 255),
            (info, GLOBAL_MASK, "get_RedMask", "red_mask", 0xFFFF, -1),
            (channel, CHANNEL, "get_CompressionMethod", "compression_method", 0x10002,
             self.psd.fileformats.psd.CompressionMethod.ZIP_WITHOUT_PREDICTION),
        ]
        for obj, owner, getter, prop, answer, expected in rows:
            with self.subTest(prop=prop):
                self.answer(owner, getter, answer)
                got = getattr(obj, prop)
                self.assertEqual(got, expected)
                self.assertIs(type(got), type(expected))
        self.answer(LAYER, "get_SheetColorHighlight", 0xFFFF)  # reaches the class as -1
        with self.assertRaises(ValueError) as caught:
            layer.sheet_color_highlight
        self.assertIn("-1 is not a valid SheetColorHighlightEnum", str(caught.exception))

    def test_like_named_properties_reach_their_own_entries(self):
        artboard, a = self.made("ArtboardLayer")
        divider, d = self.made("SectionDividerLayer")
        full, f = self.made("LayerMaskDataFull")
        reads = [(artboard, "width", ARTBOARD, "get_Width"), (artboard, "left", ARTBOARD, "get_Left"),
                 (artboard, "is_open", GROUP, "get_IsOpen"), (artboard, "layers", GROUP, "get_Layers"),
                 (artboard, "blend_mode_key", GROUP, "get_BlendModeKey"), (artboard, "name", LAYER, "get_Name"),
                 (divider, "is_visible_in_group", key(LAYERS + "SectionDividerLayer"), "get_IsVisibleInGroup"),
                 (full, "top", MASK, "get_Top"), (full, "real_flags", MASK_FULL, "get_RealFlags")]
        self.answer(GROUP, "get_BlendModeKey", 0x6E6F726D)
        for obj, prop, owner, getter in reads:
            with self.subTest(prop=prop):
                self.entry_calls()
                getattr(obj, prop)
                calls = [(k, e) for k, e, _ in self.entry_calls() if not e.startswith("btp_")]
                self.assertEqual(calls, [(owner, getter)])

    def test_the_array_properties(self):
        rows = [("Layer", "resources", LAYER, "set_Resources"),
                ("Layer", "channel_information", LAYER, "set_ChannelInformation"),
                ("LayerBlendingRangesData", "channel_blend_ranges", RANGES, "set_ChannelBlendRanges"),
                ("TextLayer", "transform_matrix", TEXT_LAYER, "set_TransformMatrix")]
        for name, prop, owner, setter in rows:
            obj, h = self.made(name)
            items, sequence = [object()], (1,)  # passed as themselves: no item is read
            for value, passed in ((items, record(2, id(items))), (sequence, record(3, id(sequence))),
                                  (None, record(0, 0))):
                with self.subTest(prop=prop, value=type(value).__name__):
                    self.entry_calls()
                    setattr(obj, prop, value)
                    self.assertEqual([(k, e, a) for k, e, a in self.entry_calls() if not e.startswith("btp_")],
                                     [(owner, setter, [handle(h), passed])])
            with self.subTest(prop=prop, value=5):
                with self.assertRaises(TypeError) as caught:
                    setattr(obj, prop, 5)
                self.assertEqual(str(caught.exception), "can't build Array value from 'int'")
        layer, _ = self.made("Layer")
        self.answer(LAYER, "get_Resources", Handle(self.new_object()))
        self.assertEqual(type(layer.resources).__name__, "_ArrayWrapper_F99DA6D9")

    def test_channel_constructor(self):
        L = self.psd.fileformats.psd.layers
        P = self.psd.fileformats.psd
        cases = [
            (case("(RLE, 8, 1)", lambda: L.ChannelInformation(P.CompressionMethod.RLE, 8, 1)),
             (CHANNEL, "ctor_000_ChannelInformation", [1, 8, 1])),
            (case("(1, 8, 1)", lambda: L.ChannelInformation(1, 8, 1)),
             Refused(TypeError, "can't build CompressionMethod value from 'int'")),
            (case("()", lambda: L.ChannelInformation()), Refused(TypeError, None)),
            (case("BlendRange(1)", lambda: L.BlendRange(1)), Refused(TypeError, None)),
            (case("LayerMaskDataFull()", lambda: L.LayerMaskDataFull()), (MASK_FULL, "ctor_000_LayerMaskDataFull", [])),
            (case("LayerMaskDataShort(1)", lambda: L.LayerMaskDataShort(1)), Refused(TypeError, None)),
            (case("GlobalLayerMaskInfo()", lambda: L.GlobalLayerMaskInfo()),
             (GLOBAL_MASK, "ctor_000_GlobalLayerMaskInfo", [])),
        ]
        self.run_cases(cases)


class ElementReaderTest(LayerCase):

    def test_channels_and_layers(self):
        L = self.psd.fileformats.psd.layers
        kinds = [("ChannelInformation", "ChannelInformation", (11, 62)), ("Layer", "TextLayer", (14, 65))]
        for kind, made, cells in kinds:
            item, h = self.made(made)
            self.assertEqual([element_reader(kind, s)[1] for s in (False, True)], list(cells))
            for value, expected in ((item, h), (None, 0)):
                for sequence in (False, True):
                    with self.subTest(kind=kind, item=type(value).__name__, sequence=sequence):
                        container = (value,) if sequence else [value]
                        count = sys.getrefcount(value)
                        outcome = table_call(element_reader(kind, sequence), container, ints=(0,))
                        self.assertEqual((outcome.code, outcome.error), (0, None))
                        self.assertEqual(struct.unpack_from("<Q", outcome.out)[0], expected)
                        del outcome
                        self.assertEqual(sys.getrefcount(value), count)
            for sequence in (False, True):
                with self.subTest(kind=kind, refused=sequence):
                    bad = object()
                    count = sys.getrefcount(bad)
                    outcome = table_call(element_reader(kind, sequence), (bad,) if sequence else [bad], ints=(0,))
                    self.assertEqual((outcome.code, str(outcome.error)),
                                     (-1, "can't build %s value from 'object'" % kind))
                    del outcome
                    self.assertEqual(sys.getrefcount(bad), count)
                    outcome = table_call(element_reader(kind, sequence), (item,) if sequence else [item], ints=(1,))
                    self.assertEqual(outcome.code, -2)
                    self.assertIsInstance(outcome.error, IndexError)
        self.assertIsNotNone(L)


class RegistryTest(LayerCase):

    def test_python_loaders_pass_as_themselves(self):
        L = self.psd.fileformats.psd.layers
        Loader = type("Loader", (L.ILayerResourceLoader,), {})
        loader = Loader()
        count = sys.getrefcount(loader)
        for call in (L.LayerResourcesRegistry.register_opener, L.LayerResourcesRegistry.unregister_opener):
            with self.subTest(call=call.__name__):
                try:
                    call(loader)
                except RuntimeError:
                    pass
                self.assertEqual(self.member_calls()[0][1], [record(2, id(loader))])
        self.assertEqual(sys.getrefcount(loader), count)
        self.answer(REGISTRY, "call_000_GetFirstSupportedDescriptorByTypeName", loader)
        self.assertIs(L.LayerResourcesRegistry.get_first_supported_descriptor_by_type_name("x"), loader)
        self.assertEqual(self.member_calls(), [("call_000_GetFirstSupportedDescriptorByTypeName", ["x"])])
        self.answer(REGISTRY, "call_000_GetFirstSupportedDescriptor", Handle(self.new_object(LOADER)))
        found = L.LayerResourcesRegistry.get_first_supported_descriptor(None, 1)
        self.assertIs(type(found), L.ILayerResourceLoader)
        self.answer(REGISTRY, "call_000_LoadResourceByFirstSupportedDescriptor",
                    Handle(self.new_object(key(LAYERS + "layerresources.LyidResource"))))
        self.assertIs(type(L.LayerResourcesRegistry.load_resource_by_first_supported_descriptor(None, 1)),
                      L.LayerResource)
        self.answer(REGISTRY, "getsa_RegisteredDescriptors", Handle(self.new_object()))
        self.assertEqual(type(L.LayerResourcesRegistry.registered_descriptors).__name__, "_ArrayWrapper_892C5AE3")
        self.c.engine.tlx_engine_test_clear_entry_controls()
        del found
        self.assertEqual(sys.getrefcount(loader), count)

    def test_refusals(self):
        L = self.psd.fileformats.psd.layers
        registry = L.LayerResourcesRegistry
        name = LAYERS + "ILayerResourceLoader"
        cases = [
            (case("register_opener(None)", lambda: registry.register_opener(None)),
             (REGISTRY, "call_000_RegisterOpener", [record(0, 0)])),
            (case("register_opener(5)", lambda: registry.register_opener(5)),
             Refused(TypeError, "can't build ILayerResourceLoader value from 'int'")),
            (case("get_first_supported_descriptor(1, 1)", lambda: registry.get_first_supported_descriptor(1, 1)),
             Refused(TypeError, "can't build Stream from 'int'")),
            (case("_reinterpret_obj(1)", lambda: registry._reinterpret_obj(1)),
             Refused(TypeError, "cannot convert from  'int' to '%sLayerResourcesRegistry'" % LAYERS)),
            (case("ILayerResourceLoader()", lambda: L.ILayerResourceLoader()),
             Refused(TypeError, "Can't directly instantiate the '%s' abstract class. '%s' must be subclassed."
                     % (name, name))),
            (case("can_load undefined", lambda: type("L", (L.ILayerResourceLoader,), {})().can_load(None, 1)),
             Refused(NotImplementedError, "'can_load' abstract method should be implemented in subclasses")),
            (case("save(1, 1)", lambda: self.made("LayerResource")[0].save(1, 1)),
             Refused(TypeError, "can't build StreamContainer value from 'int'")),
        ]
        self.run_cases(cases)
        self.assertIs(registry._cast_to(None), registry._cast_as(None))
        self.assertIs(registry._is_assignable(None), False)
        self.assertIs(L.ILayerResourceLoader._tlxsc2p_asserttp(), True)
        self.assertIs(type("L", (L.ILayerResourceLoader,), {})._tlxsc2p_asserttp(), False)

    def test_resource_members_and_constants(self):
        L = self.psd.fileformats.psd.layers
        resource, r = self.made("LayerResource")
        self.answer(RESOURCE, "getsa_ResourceSignature", 0x3842494D)
        self.answer(RESOURCE, "get_Key", -1)
        self.entry_calls()
        self.assertEqual((L.LayerResource.RESOURCE_SIGNATURE, resource.RESOURCE_SIGNATURE), (0x3842494D,) * 2)
        self.assertEqual(resource.key, -1)
        self.assertEqual(self.member_calls(), [("getsa_ResourceSignature", [])] * 2 + [("get_Key", [handle(r)])])
        for prop in ("signature", "key", "length", "psd_version"):
            with self.subTest(read_only=prop):
                with self.assertRaises(AttributeError):
                    setattr(resource, prop, 1)
        self.answer(LAYER, "getsa_LayerHeaderSize", 40)
        self.assertEqual(L.Layer.LAYER_HEADER_SIZE, 40)


class LoaderCalloutTest(CalloutCase):

    def entries(self):
        entries = [callouts.ENTRIES[n] for n in (87, 88)]
        self.assertEqual([(e["interface"], e["name"]) for e in entries],
                         [("ILayerResourceLoader", "can_load"), ("ILayerResourceLoader", "load")])
        return entries

    def test_the_loader_is_called_with_a_container_and_the_version(self):
        L = self.psd.fileformats.psd.layers
        can_load, load = self.entries()
        received = []
        resource, r = self.made_resource()
        loader = self.implementation(can_load, can_load=lambda self, *a: received.append(a) or True,
                                     load=lambda self, *a: received.append(a) or resource)
        container = self.b.new_object(key("tellurix.psd.StreamContainer"))
        outcome = callouts.call(can_load, loader, container, 2)
        self.assertEqual((outcome.status, outcome.value), (1, 1), outcome.text)
        outcome = callouts.call(load, loader, 0, -1)
        self.assertEqual((outcome.status, outcome.value), (1, r), outcome.text)
        self.assertIs(type(received[0][0]), self.psd.StreamContainer)
        self.assertEqual([a[1:] for a in received], [(2,), (-1,)])
        self.assertIsNone(received[1][0])
        del received[:], outcome, loader
        self.assertIsNotNone(L)

    def made_resource(self):
        handle_ = self.b.new_object(RESOURCE)
        return self.wrap(handle_, self.psd.fileformats.psd.layers.LayerResource), handle_

    def test_results_convert_strictly(self):
        can_load, load = self.entries()
        cases = [(can_load, 1, "TypeError: can't build bool from 'int'"),
                 (load, 5, "TypeError: can't build LayerResource value from 'int'"),
                 (load, self.psd.fileformats.psd.layers.Layer.__new__(self.psd.fileformats.psd.layers.Layer),
                  "TypeError: can't build LayerResource value from '%sLayer'" % LAYERS)]
        for entry, returned, text in cases:
            with self.subTest(name=entry["name"], returned=type(returned).__name__):
                loader = self.implementation(entry, **{entry["name"]: lambda self, *a: returned})
                outcome = callouts.call(entry, loader, 0, 1)
                self.assert_failure(outcome, text)
                del outcome, loader
                self.assert_live_back()

    def test_a_raising_loader_fails_the_entry(self):
        _, load = self.entries()

        def raising(self, *arguments):
            raise KeyError("no block")
        outcome = callouts.call(load, self.implementation(load, load=raising), 0, 1)
        self.assert_failure(outcome, "KeyError")
        gc.collect()


CHAIN = r'''
import ctypes, json, os, sys
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
runtime.tlxrt_test_fail_bind(%(key)r.encode(), %(member)r.encode(), %(code)d)
import tellurix.psd as psd
L = psd.fileformats.psd.layers
engine = ctypes.PyDLL(%(engine)r)
engine.tlx_engine_test_new_object.restype = ctypes.c_void_p

%(new_holder)s
def bound_loader():
    """A Python loader bound to a new engine loader through a holder: the interface's
    own new slot makes no exact object while its state has failed."""
    loader = type("Loader", (L.ILayerResourceLoader,), {})()
    loader._tlxsc2p_handle = new_holder(engine.tlx_engine_test_new_object(%(loader)r.encode()))
    return loader

%(outcome)s
calls = [%(calls)s]
print(json.dumps([outcome(call) for call in calls]))
'''


class InitChainTest(unittest.TestCase):

    def outcomes(self, failed, member, calls):
        code = CHAIN % {"outcome": SCENARIO_OUTCOME, "runtime_dir": support.RUNTIME_DIR, "key": key(failed),
                        "member": member, "code": MISSING_METHOD, "engine": engine_path(), "loader": LOADER,
                        "new_holder": NEW_HOLDER,
                        "calls": ", ".join("lambda: " + call for call in calls)}
        result = support.run_python(code, support.default_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout.splitlines()[-1]), binding_error(key(failed), member, MISSING_METHOD)

    def test_a_failed_image_refuses_the_layer(self):
        outcomes, text = self.outcomes("tellurix.psd.Image", "btp_IsAssignable",
                                       ["L.Layer()", "L.LayerGroup._type_of()", "L.ChannelInformation._type_of()"])
        self.assertEqual(outcomes[:2], [[REFERENCED_FAILED, text, True]] * 2)
        self.assertEqual(outcomes[2], "ok")  # a type of its own binding only

    def test_a_failed_layer_refuses_its_kinds(self):
        calls = ["L.LayerGroup._type_of()", "L.SectionDividerLayer._type_of()", "L.ArtboardLayer._cast_as(None)",
                 "L.TextLayer._type_of()", "L.Layer.LAYER_HEADER_SIZE", "L.Layer()"]
        outcomes, text = self.outcomes(LAYERS + "Layer", "btp_IsAssignable", calls)
        self.assertEqual(outcomes, [[REFERENCED_FAILED, text, True]] * 4 + [[text, None, True]] * 2)

    def test_a_loader_whose_entry_did_not_bind(self):
        calls = ["bound_loader().load(None, 1)", "bound_loader().can_load(None, 1)",
                 "L.LayerResourcesRegistry.register_opener(type('P', (L.ILayerResourceLoader,), {})())",
                 "L.LayerResourcesRegistry.register_opener(bound_loader())", "L.ILayerResourceLoader()"]
        outcomes, text = self.outcomes(LAYERS + "ILayerResourceLoader", "call_000_Load", calls)
        # No entry is called ("ok" would be the engine's default reached); a loader
        # instance passes without the state's test, bound or not.
        self.assertEqual(outcomes, [[text, None, True], [text, None, True], "ok", "ok", [text, None, True]])


if __name__ == "__main__":
    unittest.main()
