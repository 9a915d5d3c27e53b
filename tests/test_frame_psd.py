"""The PSD document over the wrapper frame: the overload each constructor and method call
of PsdImage takes (the base types' attempts running with the document's handle), its
properties by kind, ResourceBlock's members and constants, the document enumerations
at their widths, and the init chains in fresh processes, all checked against the calls
the engine's entries received."""
import ctypes
import json
import struct
import tempfile
import unittest

import described_types
import support
from described_types import key
from frame_hooks import (COLOR, IMAGE, NOT_IMPLEMENTED, PSD_IMAGE, RASTER, RECTANGLE, REFERENCED_FAILED,
                         SCENARIO_OUTCOME, DispatchCase, Handle, Refused, case, handle, record, setUpModule,
                         tearDownModule)  # noqa: F401
from table_calls import call as table_call, element_reader
from test_runtime_services import MISSING_METHOD, _set, binding_error

PSD = "tellurix.psd.fileformats.psd."
LAYERS = PSD + "layers."
ADJUSTMENT = LAYERS + "adjustmentlayers."
RESOURCE_BLOCK = key(PSD + "ResourceBlock")
PALETTE = key(PSD + "PsdColorPalette")
LAYER = key(LAYERS + "Layer")
PSD_OPTIONS = key("tellurix.psd.imageoptions.PsdOptions")
INT16_TEXT = "value '40000' is out of the INT16 range"
NULL_HANDLE = "Proxy error(System.ArgumentException): The handle is null"


class PsdCase(DispatchCase):

    def document(self):
        return self.object_of(self.psd.fileformats.psd.PsdImage, PSD_IMAGE)


class ConstructorTest(PsdCase):

    def test_the_overload_each_call_takes(self):
        P = self.psd.fileformats.psd
        raster, r = self.object_of(self.psd.RasterImage, RASTER)
        palette, p = self.object_of(P.PsdColorPalette, PALETTE)
        rgb, rle, raw = P.ColorModes.RGB, P.CompressionMethod.RLE, P.CompressionMethod.RAW
        ctor = lambda n: "ctor_%03d_PsdImage" % n  # noqa: E731
        with tempfile.TemporaryFile() as stream:
            cases = [
                (case("path", lambda: P.PsdImage("a.psd")), (PSD_IMAGE, ctor(0), ["a.psd"])),
                (case("None", lambda: P.PsdImage(None)), (PSD_IMAGE, ctor(0), [None])),
                (case("file", lambda: P.PsdImage(stream)), (PSD_IMAGE, ctor(2), [record(2, id(stream))])),
                (case("stream=file", lambda: P.PsdImage(stream=stream)),
                 (PSD_IMAGE, ctor(2), [record(2, id(stream))])),
                (case("raster image", lambda: P.PsdImage(raster)), (PSD_IMAGE, ctor(4), [handle(r)])),
                (case("300, 200", lambda: P.PsdImage(300, 200)), (PSD_IMAGE, ctor(6), [300, 200])),
                (case("eight, no palette", lambda: P.PsdImage(300, 200, None, rgb, 8, 3, 2, rle)),
                 (PSD_IMAGE, ctor(7), [300, 200, record(0, 0), 3, 8, 3, 2, 1])),
                (case("eight, a palette", lambda: P.PsdImage(300, 200, palette, rgb, 8, 3, 2, rle)),
                 (PSD_IMAGE, ctor(7), [300, 200, record(0, p), 3, 8, 3, 2, 1])),
                (case("path and header", lambda: P.PsdImage("p", rgb, 8, 3, 2, raw)),
                 (PSD_IMAGE, ctor(1), ["p", 3, 8, 3, 2, 0])),
                (case("raster and header", lambda: P.PsdImage(raster, rgb, -1, 3, 2, raw)),
                 (PSD_IMAGE, ctor(5), [handle(r), 3, -1, 3, 2, 0])),
                (case("int colour mode", lambda: P.PsdImage("p", 3, 8, 3, 2, raw)),
                 Refused(TypeError, [None, "can't build ColorModes value from 'int'", None,
                                     "can't build Stream from 'str'", None,
                                     "can't build RasterImage value from 'str'", None, None])),
                (case("40000 channels", lambda: P.PsdImage("p", rgb, 8, 40000, 2, raw)),
                 Refused(TypeError, [None, INT16_TEXT] + [None] * 6)),
                (case("300.5, 200", lambda: P.PsdImage(300.5, 200)),
                 Refused(TypeError, [None] * 6 + ["integer argument expected, got 'float'", None])),
                (case("no arguments", lambda: P.PsdImage()), Refused(TypeError, [None] * 8)),
            ]
            self.run_cases(cases)

    def test_a_version_member_is_taken_as_its_number(self):
        # The integer converters take an enumeration member as its value, so the
        # version's member reaches the int32 parameter as the number 1.
        P = self.psd.fileformats.psd
        self.run_cases([(case("PsdVersion.PSD", lambda: P.PsdImage("p", P.ColorModes.RGB, 8, 3, P.PsdVersion.PSD,
                                                                 P.CompressionMethod.RAW)),
                         (PSD_IMAGE, "ctor_001_PsdImage", ["p", 3, 8, 3, 1, 0]))])


class MethodTest(PsdCase):

    def test_the_overload_each_call_takes(self):
        psd = self.psd
        doc, d = self.document()
        color, c = self.value_of(psd.Color, COLOR)
        rect, rh = self.value_of(psd.Rectangle, RECTANGLE)
        bottom, b = self.object_of(psd.fileformats.psd.layers.Layer, LAYER)
        top, t = self.object_of(psd.fileformats.psd.layers.Layer, LAYER)
        floyd = psd.DitheringMethod.FLOYD_STEINBERG_DITHERING
        h = handle(d)
        cases = [
            (case("rotate(45.1)", lambda: doc.rotate(45.1)), (PSD_IMAGE, "call_000_Rotate", [h, 45.0999985])),
            (case("rotate(45.1, True, c)", lambda: doc.rotate(45.1, True, color)),
             (PSD_IMAGE, "call_001_Rotate", [h, 45.0999985, 1, record(1, c)])),
            (case("rotate(45.1, 1, c)", lambda: doc.rotate(45.1, 1, color)),
             Refused(TypeError, [None, "can't build bool from 'int'"])),
            (case("crop(rect)", lambda: doc.crop(rect)), (PSD_IMAGE, "call_000_Crop", [h, record(1, rh)])),
            (case("crop(1, 2, 3, 4)", lambda: doc.crop(1, 2, 3, 4)), (RASTER, "call_001_Crop", [h, 1, 2, 3, 4])),
            (case("crop(1, 2, 3)", lambda: doc.crop(1, 2, 3)), Refused(TypeError, [None, None])),
            (case("resize_height_proportionally(10)", lambda: doc.resize_height_proportionally(10)),
             (IMAGE, "call_000_ResizeHeightProportionally", [h, 10])),
            (case("resize_height_proportionally(10, BELL)",
                  lambda: doc.resize_height_proportionally(10, psd.ResizeType.BELL)),
             (PSD_IMAGE, "call_001_ResizeHeightProportionally", [h, 10, 16])),
            (case("resize_height_proportionally(10, None)", lambda: doc.resize_height_proportionally(10, None)),
             (PSD_IMAGE, "call_000_ResizeHeightProportionally", [h, 10, handle(0)])),
            (case("resize_width_proportionally(10)", lambda: doc.resize_width_proportionally(10)),
             (IMAGE, "call_000_ResizeWidthProportionally", [h, 10])),
            (case("resize_width_proportionally('x')", lambda: doc.resize_width_proportionally("x")),
             Refused(TypeError, [None, None, "integer argument expected, got 'str'"])),
            (case("dither(m, 8, None)", lambda: doc.dither(floyd, 8, None)),
             (PSD_IMAGE, "call_000_Dither", [h, 1, 8, record(0, 0)])),
            (case("dither(m, 8)", lambda: doc.dither(floyd, 8)), (RASTER, "call_000_Dither", [h, 1, 8])),
            (case("binarize_bradley(0.5)", lambda: doc.binarize_bradley(0.5)),
             (PSD_IMAGE, "call_001_BinarizeBradley", [h, 0.5])),
            (case("binarize_bradley(1, 3)", lambda: doc.binarize_bradley(1, 3)),
             (PSD_IMAGE, "call_000_BinarizeBradley", [h, 1.0, 3])),
            (case("adjust_gamma(1, 2, 3)", lambda: doc.adjust_gamma(1, 2, 3)),
             (PSD_IMAGE, "call_001_AdjustGamma", [h, 1.0, 2.0, 3.0])),
            (case("replace_color(1, 256, 2)", lambda: doc.replace_color(1, 256, 2)),
             Refused(TypeError, ["value '256' is out of the UINT8 range", None])),
            (case("replace_color(1, 5, 2)", lambda: doc.replace_color(1, 5, 2)),
             (PSD_IMAGE, "call_000_ReplaceColor", [h, 1, 5, 2])),
            (case("replace_color(c, 5, c)", lambda: doc.replace_color(color, 5, color)),
             (RASTER, "call_000_ReplaceColor", [h, record(1, c), 5, record(1, c)])),
            (case("replace_non_transparent_colors(c)", lambda: doc.replace_non_transparent_colors(color)),
             (RASTER, "call_000_ReplaceNonTransparentColors", [h, record(1, c)])),
            (case("add_curves_adjustment_layer(1)", lambda: doc.add_curves_adjustment_layer(1)),
             Refused(TypeError, ("add_curves_adjustment_layer() takes no arguments (1 given)",))),
            (case("add_layer_group('g', 0, 0)", lambda: doc.add_layer_group("g", 0, 0)),
             Refused(TypeError, "can't build bool from 'int'")),
            (case("add_brightness_contrast_adjustment_layer(1.0, 2)",
                  lambda: doc.add_brightness_contrast_adjustment_layer(1.0, 2)),
             Refused(TypeError, "integer argument expected, got 'float'")),
            (case("add_exposure_adjustment_layer(1, 2, 0.1)", lambda: doc.add_exposure_adjustment_layer(1, 2, 0.1)),
             (PSD_IMAGE, "call_000_AddExposureAdjustmentLayer", [h, 1.0, 2.0, 0.100000001])),
            (case("add_text_layer('t', rect)", lambda: doc.add_text_layer("t", rect)),
             (PSD_IMAGE, "call_000_AddTextLayer", [h, "t", record(1, rh)])),
            (case("add_layer(None)", lambda: doc.add_layer(None)), (PSD_IMAGE, "call_000_AddLayer", [h, handle(0)])),
            (case("add_layer(doc)", lambda: doc.add_layer(doc)),
             Refused(TypeError, "can't build Layer value from 'tellurix.psd.fileformats.psd.PsdImage'")),
            (case("convert(None)", lambda: doc.convert(None)), (PSD_IMAGE, "call_000_Convert", [h, handle(0)])),
            (case("merge_layers(bottom, top)", lambda: doc.merge_layers(bottom, top)),
             (PSD_IMAGE, "call_000_MergeLayers", [h, handle(b), handle(t)])),
            (case("binarize_fixed(256)", lambda: doc.binarize_fixed(256)),
             Refused(OverflowError, "value '256' is out of the UINT8 range")),
            (case("set_resolution(72, 96.5)", lambda: doc.set_resolution(72, 96.5)),
             (PSD_IMAGE, "call_000_SetResolution", [h, 72.0, 96.5])),
            (case("filter(rect, None)", lambda: doc.filter(rect, None)),
             (PSD_IMAGE, "call_000_Filter", [h, record(1, rh), handle(0)])),
        ]
        self.run_cases(cases)

    def test_factories_wrap_exactly_their_declared_type(self):
        psd = self.psd
        doc, d = self.document()
        bottom, b = self.object_of(psd.fileformats.psd.layers.Layer, LAYER)
        factories = [(m["name"], m["overloads"][0]) for m in described_types.by_id(PSD + "PsdImage")["methods"]
                     if m["overloads"][0]["result"] is not None]
        self.assertEqual(len(factories), 20)
        arguments = {"add_text_layer": ("t", self.value_of(psd.Rectangle, RECTANGLE)[0]),
                     "add_exposure_adjustment_layer": (1, 2, 3), "add_photo_filter_layer":
                     (self.value_of(psd.Color, COLOR)[0],), "add_brightness_contrast_adjustment_layer": (1, 2),
                     "add_layer_group": ("g", 0, False), "merge_layers": (bottom, bottom)}
        for name, overload in factories:
            with self.subTest(method=name):
                declared = described_types.python_type(overload["result"]["target"], psd)
                # The answer is an object of another class: the wrapper is the declared type.
                self.answer(PSD_IMAGE, overload["entry"], Handle(self.new_object(PSD_IMAGE)))
                live = self.live()
                made = getattr(doc, name)(*arguments.get(name, ()))
                self.assertIs(type(made), declared)
                self.assertEqual(self.live(), live + 1)
                del made
                self.assertEqual(self.live(), live)
                self.answer(PSD_IMAGE, overload["entry"], Handle(None))
                self.assertIsNone(getattr(doc, name)(*arguments.get(name, ())))
        self.assertEqual({o["result"]["target"].rpartition(".")[0] for _, o in factories},
                         {LAYERS[:-1], ADJUSTMENT[:-1]})
        self.assertIsNotNone(b)


class PropertyTest(PsdCase):

    def test_getters_make_their_declared_kind(self):
        psd = self.psd
        P = psd.fileformats.psd
        doc, _ = self.document()
        made = lambda prop: described_types.python_type(prop["type"]["target"], psd)  # noqa: E731
        for prop in described_types.by_id(PSD + "PsdImage")["properties"]:
            use = prop["type"]
            with self.subTest(name=prop["name"]):
                if use["kind"] in ("class", "array"):
                    self.answer(PSD_IMAGE, prop["getter"], Handle(self.new_object()))
                    first, second = getattr(doc, prop["name"]), getattr(doc, prop["name"])
                    self.assertIs(type(first), made(prop))
                    self.assertIsNot(first, second)  # a new wrapper on each read
                    self.answer(PSD_IMAGE, prop["getter"], Handle(None))
                    self.assertIsNone(getattr(doc, prop["name"]))
                elif use["kind"] == "enum":
                    enum = made(prop)
                    member = list(enum)[-1]
                    self.answer(PSD_IMAGE, prop["getter"], int(member))
                    self.assertIs(getattr(doc, prop["name"]), member)
                elif use["type"] == "bool":
                    self.answer(PSD_IMAGE, prop["getter"], 2)
                    self.assertIs(getattr(doc, prop["name"]), True)
                elif use["type"] == "float64":
                    self.answer(PSD_IMAGE, prop["getter"], 0.1)
                    self.assertEqual(repr(getattr(doc, prop["name"])), "0.1")
                else:
                    self.assertEqual(use["type"], "int32")
                    self.answer(PSD_IMAGE, prop["getter"], -2 ** 31)
                    value = getattr(doc, prop["name"])
                    self.assertIs(type(value), int)
                    self.assertEqual(value, -2 ** 31)
        self.answer(PSD_IMAGE, "get_ColorMode", 7)
        self.assertIs(doc.color_mode, P.ColorModes.MULTICHANNEL)
        self.answer(PSD_IMAGE, "get_ColorMode", 5)
        with self.assertRaises(ValueError):
            doc.color_mode
        self.answer(PSD_IMAGE, "get_Compression", 0x10003)  # cut to 16 bits
        self.assertIs(doc.compression, P.CompressionMethod.ZIP_WITH_PREDICTION)
        self.answer(PSD_IMAGE, "getsa_DefaultVersion", 2)
        self.assertIs(type(P.PsdImage.DEFAULT_VERSION), int)
        self.assertEqual((P.PsdImage.DEFAULT_VERSION, doc.DEFAULT_VERSION), (2, 2))

    def test_writable_and_read_only(self):
        P = self.psd.fileformats.psd
        doc, _ = self.document()
        props = described_types.by_id(PSD + "PsdImage")["properties"]
        writable = [p["name"] for p in props if p["setter"]]
        self.assertEqual(writable, ["xmp_data", "vertical_resolution", "horizontal_resolution", "rgb_color_profile",
                                    "cmyk_color_profile", "gray_color_profile", "color_mode", "image_resources",
                                    "version", "layers", "global_layer_resources", "has_transparency_data",
                                    "active_layer", "global_angle"])
        shadowed = ["xmp_data", "has_alpha", "vertical_resolution", "horizontal_resolution", "raw_data_format",
                    "file_format", "width", "height", "bits_per_pixel"]
        for prop in props:
            with self.subTest(name=prop["name"]):
                if prop["setter"]:
                    with self.assertRaises(AttributeError) as caught:
                        delattr(doc, prop["name"])
                    self.assertEqual(str(caught.exception), "'%sPsdImage' object does not support deletion of '%s' "
                                     "property" % (PSD, prop["name"]))
                else:
                    with self.assertRaises(AttributeError):
                        setattr(doc, prop["name"], None)
                if prop["name"] in shadowed:
                    self.assertIn(prop["name"], vars(P.PsdImage))
        self.assertEqual(self.member_calls(), [])

    def test_what_the_setters_pass(self):
        P = self.psd.fileformats.psd
        doc, d = self.document()
        layer, lh = self.object_of(self.psd.fileformats.psd.layers.Layer, LAYER)
        h = handle(d)
        items, sequence = [layer], (layer,)
        assign = lambda name, value: case(name, lambda: setattr(doc, name, value))  # noqa: E731
        cases = []
        for name, setter in (("image_resources", "set_ImageResources"), ("layers", "set_Layers"),
                             ("global_layer_resources", "set_GlobalLayerResources")):
            cases += [(assign(name, items), [h, record(2, id(items))]), (assign(name, sequence),
                                                                       [h, record(3, id(sequence))]),
                      (assign(name, None), [h, record(0, 0)])]
            cases = [(c, (PSD_IMAGE, setter, a)) if isinstance(a, list) else (c, a) for c, a in cases]
        cases += [
            (assign("active_layer", None), (PSD_IMAGE, "set_ActiveLayer", [h, handle(0)])),
            (assign("active_layer", layer), (PSD_IMAGE, "set_ActiveLayer", [h, handle(lh)])),
            (assign("color_mode", P.ColorModes.LAB), (PSD_IMAGE, "set_ColorMode", [h, 9])),
            (assign("color_mode", 3), Refused(TypeError, "can't build ColorModes value from 'int'")),
            (assign("color_mode", P.CompressionMethod.RLE),
             Refused(TypeError, "can't build ColorModes value from 'CompressionMethod'")),
            (assign("layers", 5), Refused(TypeError, "can't build Array value from 'int'")),
            (assign("has_transparency_data", 1), Refused(TypeError, "can't build bool from 'int'")),
            (assign("version", 1.5), Refused(TypeError, "integer argument expected, got 'float'")),
            (assign("vertical_resolution", "1"), Refused(TypeError, "numeric argument expected, got 'str'")),
            (assign("rgb_color_profile", 1), Refused(TypeError, "can't build StreamSource value from 'int'")),
            (assign("xmp_data", 1), Refused(TypeError, "can't build XmpPacketWrapper value from 'int'")),
        ]
        self.run_cases(cases, stored=True)  # the setters are stored by the engine

    def test_with_disposes_and_lets_the_error_through(self):
        doc, d = self.document()
        self.calls()
        with self.assertRaises(KeyError):
            with doc as entered:
                self.assertIs(entered, doc)
                raise KeyError("inside")
        self.assertEqual(self.calls(), [("Dispose", d)])
        names = [n for n in vars(self.psd.fileformats.psd.PsdImage) if not n.startswith("_") or n.endswith("__")]
        self.assertEqual([n for n in names if n in ("__enter__", "__exit__", "rotate")],
                         ["__enter__", "__exit__", "rotate"])


class ResourceBlockTest(PsdCase):

    def test_members_and_constants(self):
        P = self.psd.fileformats.psd
        block, bh = self.object_of(P.ResourceBlock, RESOURCE_BLOCK)
        with self.assertRaises(TypeError) as caught:
            P.ResourceBlock()
        self.assertEqual(str(caught.exception), "type has no available constructor")
        for name, entry, value in (("RESOUCE_BLOCK_SIGNATURE", "getsa_ResouceBlockSignature", 0x3842494D),
                                   ("RESOUCE_BLOCK_ME_SA_SIGNATURE", "getsa_ResouceBlockMeSaSignature", 0x4D655361)):
            with self.subTest(constant=name):
                self.answer(RESOURCE_BLOCK, entry, value)
                self.entry_calls()
                self.assertEqual((getattr(P.ResourceBlock, name), getattr(block, name)), (value, value))
                self.assertEqual(self.member_calls(), [(entry, [])] * 2)
        h = handle(bh)
        block.id = -1
        self.assertEqual(block.id, -1)
        block.name = None
        self.assertEqual(self.member_calls(), [("set_ID", [h, -1]), ("get_ID", [h]), ("set_Name", [h, None])])
        cases = [
            (case("id = 40000", lambda: setattr(block, "id", 40000)), Refused(OverflowError, INT16_TEXT)),
            (case("save(1)", lambda: block.save(1)),
             Refused(TypeError, "can't build StreamContainer value from 'int'")),
            (case("save()", lambda: block.save()), Refused(TypeError, None)),
            (case("save(None)", lambda: block.save(None)), (RESOURCE_BLOCK, "call_000_Save", [h, handle(0)])),
            (case("validate_values()", lambda: block.validate_values()),
             (RESOURCE_BLOCK, "call_000_ValidateValues", [h])),
        ]
        self.run_cases(cases)
        for name in ("id", "name"):
            with self.subTest(deleted=name):
                with self.assertRaises(AttributeError) as caught:
                    delattr(block, name)
                self.assertEqual(str(caught.exception),
                                 "'%sResourceBlock' object does not support deletion of '%s' property" % (PSD, name))
        for name in ("signature", "data_size", "size", "minimal_version"):
            with self.subTest(read_only=name):
                with self.assertRaises(AttributeError):
                    setattr(block, name, 1)
        self.assertEqual(P.ResourceBlock.ResourceBlockState.CACHED, 1)
        self.assertIs(type(P.ResourceBlock.ResourceBlockState.CACHED), P.ResourceBlock.ResourceBlockState)

    def test_an_object_without_a_handle_fails_in_the_engine(self):
        P = self.psd.fileformats.psd
        bare = P.ResourceBlock.__new__(P.ResourceBlock)
        for call in (bare.validate_values, lambda: bare.save(None), lambda: bare.id):
            with self.subTest(call=call):
                with self.assertRaises(RuntimeError) as caught:
                    call()
                self.assertEqual(str(caught.exception), NULL_HANDLE)

    def test_items_of_the_resources_are_resource_blocks(self):
        P = self.psd.fileformats.psd
        doc, _ = self.document()
        _set(self.e.tlx_engine_test_new_array, ctypes.c_void_p, ctypes.c_char_p, ctypes.py_object, ctypes.c_int,
             ctypes.c_int)
        twin = next(t for t in described_types.document()["array_twins"] if t["hash"] == "5DB2C8B8")
        # An item of another resource class still reads as a ResourceBlock.
        item, _ = self.object_of(self.psd.fileformats.psd.resources.XmpResource,
                                 key(PSD + "resources.XmpResource"))
        items = [item]
        array = self.e.tlx_engine_test_new_array(twin["key"].encode(), items, 1, twin["element_kind"])
        self.addCleanup(self._free_if_live, array)
        self.answer(PSD_IMAGE, "get_ImageResources", Handle(array))
        resources = doc.image_resources
        self.assertIs(type(resources), self.psd._rezado._generic._ArrayWrapper_5DB2C8B8)
        self.assertEqual(len(resources), 1)
        self.assertIs(type(resources[0]), P.ResourceBlock)


    def test_the_element_readers(self):
        P = self.psd.fileformats.psd
        block, bh = self.object_of(P.ResourceBlock, RESOURCE_BLOCK)
        derived, dh = self.object_of(P.resources.XmpResource, key(PSD + "resources.XmpResource"))
        self.assertEqual([element_reader("ResourceBlock", s)[1] for s in (False, True)], [27, 78])
        for item, h in ((block, bh), (derived, dh), (None, 0)):
            for sequence in (False, True):
                with self.subTest(item=type(item).__name__, sequence=sequence):
                    container = (item,) if sequence else [item]
                    outcome = table_call(element_reader("ResourceBlock", sequence), container, ints=(0,))
                    self.assertEqual((outcome.code, outcome.error), (0, None))
                    self.assertEqual(struct.unpack_from("<Q", outcome.out)[0], h)
                    del outcome
        for sequence in (False, True):
            with self.subTest(refused=sequence):
                outcome = table_call(element_reader("ResourceBlock", sequence), (7,) if sequence else [7], ints=(0,))
                self.assertEqual((outcome.code, str(outcome.error)), (-1, "can't build ResourceBlock value from 'int'"))


class EnumerationTest(PsdCase):

    def test_widths_keys_and_members(self):
        P = self.psd.fileformats.psd
        expected = [("ColorModes", P.ColorModes, "WrpCs_ColorMod_D86C00BB", "int16",
                     [("BITMAP", 0), ("GRAYSCALE", 1), ("INDEXED", 2), ("RGB", 3), ("CMYK", 4), ("MULTICHANNEL", 7),
                      ("DUOTONE", 8), ("LAB", 9)]),
                    ("CompressionMethod", P.CompressionMethod, "WrpCs_Compress_E44C4F8E", "int16",
                     [("RAW", 0), ("RLE", 1), ("ZIP_WITHOUT_PREDICTION", 2), ("ZIP_WITH_PREDICTION", 3)]),
                    ("PsdVersion", P.PsdVersion, "WrpCs_PsdVersi_887338D8", "uint8", [("PSD", 1), ("PSB", 2)]),
                    ("ResourceBlock+ResourceBlockState", P.ResourceBlock.ResourceBlockState,
                     "WrpCs_Resource_B9EE713D", "int32", [("NORMAL", 0), ("CACHED", 1)])]
        for name, enum, class_key, width, members in expected:
            with self.subTest(enum=name):
                described = described_types.by_id(PSD + name.replace("+", "."))
                self.assertTrue(described["key"].endswith(".WrpNs_Psd." + class_key))
                self.assertEqual(described.get("width", "int32"), width)
                self.assertEqual([(m.name, m.value) for m in enum], members)
        # Each user of the document enumerations takes them at their width.
        owners = (PSD + "PsdImage", "tellurix.psd.imageoptions.PsdOptions")
        users = {(t, p["name"]): p["type"].get("width") for t in owners
                 for p in described_types.by_id(t)["properties"] if p["type"]["kind"] == "enum"
                 and p["type"]["target"].startswith(PSD)}
        self.assertEqual(users, {(PSD + "PsdImage", "color_mode"): "int16", (PSD + "PsdImage", "compression"): "int16",
                                 ("tellurix.psd.imageoptions.PsdOptions", "compression_method"): "int16",
                                 ("tellurix.psd.imageoptions.PsdOptions", "psd_version"): "uint8",
                                 ("tellurix.psd.imageoptions.PsdOptions", "color_mode"): "int16"})

    def test_through_the_call_log(self):
        P = self.psd.fileformats.psd
        doc, d = self.document()
        options, o = self.object_of(self.psd.imageoptions.PsdOptions, PSD_OPTIONS)
        doc.color_mode = P.ColorModes.LAB
        options.psd_version = P.PsdVersion.PSB
        self.assertEqual(self.member_calls(), [("set_ColorMode", [handle(d), 9]),
                                               ("set_PsdVersion", [handle(o), 2])])
        self.assertIs(P.ColorModes._tlxsc2p_asserttp(), Ellipsis)
        self.assertIs(P.ColorModes.RGB._tlxsc2p_asserttp(), Ellipsis)
        self.assertIs(P.PsdVersion._is_assignable(P.PsdVersion.PSD), False)
        self.assertEqual(self.entry_calls(), [])


class DefaultTest(PsdCase):

    def test_members_left_at_the_default_name_their_binding(self):
        P = self.psd.fileformats.psd
        doc, _ = self.document()
        block, _ = self.object_of(P.ResourceBlock, RESOURCE_BLOCK)
        cases = [(lambda: doc.flatten_image(), "PsdImage.FlattenImage (call_000_FlattenImage)"),
                 (lambda: doc.crop(1, 2, 3, 4), "RasterImage.Crop (call_001_Crop)"),
                 (lambda: doc.resize_width_proportionally(3), "Image.ResizeWidthProportionally "
                                                             "(call_000_ResizeWidthProportionally)"),
                 (lambda: P.PsdImage(1, 2), "PsdImage.PsdImage (ctor_006_PsdImage)"),
                 (lambda: block.validate_values(), "ResourceBlock.ValidateValues (call_000_ValidateValues)")]
        for call, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(RuntimeError) as caught:
                    call()
                self.assertEqual(str(caught.exception), NOT_IMPLEMENTED + text)


    def test_a_managed_exception_ends_the_call(self):
        P = self.psd.fileformats.psd
        doc, _ = self.document()
        failing = [("get_Timeline", lambda: doc.timeline), ("set_GlobalAngle", lambda: setattr(doc, "global_angle", 1)),
                   ("call_000_MergeLayers", lambda: doc.merge_layers(None, None)),
                   ("ctor_000_PsdImage", lambda: P.PsdImage("a.psd"))]
        for entry, call in failing:
            with self.subTest(entry=entry):
                self.fail_entry(PSD_IMAGE, entry)
                live = self.live()
                self.entry_calls()
                with self.assertRaises(RuntimeError) as caught:
                    call()
                self.assertEqual(str(caught.exception), "Proxy error(System.InvalidOperationException): it failed")
                self.assertEqual([e for e, _ in self.member_calls()], [entry])  # no later overload tried
                self.assertEqual(self.live(), live)


class LifetimeTest(PsdCase):

    def test_every_handle_is_released_once(self):
        P = self.psd.fileformats.psd
        for cls, class_key in ((P.PsdImage, PSD_IMAGE), (P.ResourceBlock, RESOURCE_BLOCK)):
            with self.subTest(type=cls.__name__):
                self.live()
                live, freed = self.b.counts()
                obj, _ = self.object_of(cls, class_key)
                self.assertEqual(self.b.counts(), (live + 1, freed))
                with self.assertRaises((RuntimeError, TypeError)):
                    obj.__init__(1, 2)
                del obj
                self.live()
                self.assertEqual(self.b.counts(), (live, freed + 1))


CHAIN = r'''
import ctypes, json, os, sys
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
runtime.tlxrt_test_fail_bind(%(key)r.encode(), %(member)r.encode(), %(code)d)
import tellurix.psd as psd
P = psd.fileformats.psd

%(outcome)s
calls = [lambda: P.PsdImage(1, 1), lambda: P.PsdImage.DEFAULT_VERSION, lambda: P.PsdImage._cast_as(None)]
print(json.dumps([outcome(call) for call in calls]))
'''


class InitChainTest(unittest.TestCase):

    def chain(self, failed, member):
        code = CHAIN % {"outcome": SCENARIO_OUTCOME, "runtime_dir": support.RUNTIME_DIR, "key": key(failed),
                        "member": member, "code": MISSING_METHOD}
        result = support.run_python(code, support.default_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout.splitlines()[-1]), binding_error(key(failed), member, MISSING_METHOD)

    def test_a_failed_base_and_a_failed_own_entry(self):
        for failed in ("tellurix.psd.RasterImage", "tellurix.psd.RasterCachedImage", "tellurix.psd.Image"):
            with self.subTest(failed=failed):
                outcomes, text = self.chain(failed, "btp_IsAssignable")
                self.assertEqual(outcomes, [[REFERENCED_FAILED, text, True]] * 3)
        self.assertEqual(described_types.by_id(PSD + "PsdImage")["binding"][56], "get_VerticalResolution")
        outcomes, text = self.chain(PSD + "PsdImage", "get_VerticalResolution")
        self.assertIn("'get_VerticalResolution'", text)
        self.assertEqual(outcomes, [[text, None, True]] * 3)


if __name__ == "__main__":
    unittest.main()
