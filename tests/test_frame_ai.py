"""The AI document over the wrapper frame: the overload each call of AiImage takes (Image's
(width, height) form with the AI image's handle), what it inherits through the declaring
classes' entries, the sections' getters, converters and context managers, the format
version enumeration, and the init chains in fresh processes; each checked against the
calls the engine's entries received."""
import json
import unittest

import support
from described_types import key
from frame_hooks import (DATA_STREAM, DISPOSABLE, IMAGE, REFERENCED_FAILED, SCENARIO_OUTCOME, Handle, Refused, case,
                         handle, record, setUpModule, tearDownModule)  # noqa: F401
from test_frame_formats import FormatCase
from test_runtime_services import MISSING_METHOD, binding_error

AI = "tellurix.psd.fileformats.ai."
AI_IMAGE = key(AI + "AiImage")
SECTION = key(AI + "AiSection")
DATA_SECTION = key(AI + "AiDataSection")
LAYER = key(AI + "AiLayerSection")
RASTER_SECTION = key(AI + "AiRasterImageSection")
HEADER = key(AI + "AiHeader")
SECTION_TYPES = ("AiSection", "AiSetupSection", "AiFinalizeSection", "AiDataSection", "AiLayerSection",
                 "AiRasterImageSection", "AiHeader")


class AiCase(FormatCase):

    def made(self, name):
        return self.object_of(getattr(self.psd.fileformats.ai, name), key(AI + name))


class ImageDispatchTest(AiCase):

    def test_the_overload_each_call_takes(self):
        psd = self.psd
        A = psd.fileformats.ai
        image, i = self.made("AiImage")
        layer, l_handle = self.made("AiLayerSection")
        h = handle(i)
        three = [("can't build ResizeType value from 'int'",), ("can't build ImageResizeSettings value from 'int'",),
                 None]
        cases = [
            (case("AiImage()", lambda: A.AiImage()), (AI_IMAGE, "ctor_000_AiImage", [])),
            (case("resize(10, 20)", lambda: image.resize(10, 20)), (IMAGE, "call_000_Resize", [h, 10, 20])),
            (case("resize(10, 20, NONE)", lambda: image.resize(10, 20, psd.ResizeType.NONE)),
             (AI_IMAGE, "call_000_Resize", [h, 10, 20, 0])),
            (case("resize(10, 20, None)", lambda: image.resize(10, 20, None)),
             (AI_IMAGE, "call_001_Resize", [h, 10, 20, handle(0)])),
            (case("resize(settings=None)", lambda: image.resize(new_width=10, new_height=20, settings=None)),
             (AI_IMAGE, "call_001_Resize", [h, 10, 20, handle(0)])),
            (case("resize(10)", lambda: image.resize(10)), Refused(TypeError, [None, None, None])),
            (case("resize(10, 20, 3)", lambda: image.resize(10, 20, 3)), Refused(TypeError, three)),
            (case("cache_data()", lambda: image.cache_data()), (AI_IMAGE, "call_000_CacheData", [h])),
            (case("rotate_flip(ROTATE_90_FLIP_X)", lambda: image.rotate_flip(psd.RotateFlipType.ROTATE_90_FLIP_X)),
             (AI_IMAGE, "call_000_RotateFlip", [h, 5])),
            (case("rotate_flip(0)", lambda: image.rotate_flip(0)),
             Refused(TypeError, "can't build RotateFlipType value from 'int'")),
            (case("set_palette(None, True)", lambda: image.set_palette(None, True)),
             (AI_IMAGE, "call_000_SetPalette", [h, record(0, 0), 1])),
            (case("set_palette(p, 1)", lambda: image.set_palette(None, 1)),
             Refused(TypeError, "can't build bool from 'int'")),
            (case("add_layer(None)", lambda: image.add_layer(None)), (AI_IMAGE, "call_000_AddLayer", [h, handle(0)])),
            (case("add_layer(layer)", lambda: image.add_layer(layer)),
             (AI_IMAGE, "call_000_AddLayer", [h, handle(l_handle)])),
            (case("add_layer(object())", lambda: image.add_layer(object())),
             Refused(TypeError, "can't build AiLayerSection value from 'object'")),
            (case("resize_width_proportionally(10)", lambda: image.resize_width_proportionally(10)),
             (IMAGE, "call_000_ResizeWidthProportionally", [h, 10])),
            (case("AiImage.can_load('a.ai')", lambda: A.AiImage.can_load("a.ai")),
             (IMAGE, "call_000_CanLoad", ["a.ai"])),
        ]
        self.run_cases(cases)

    def test_one_signature_raises_the_parsers_own_error(self):
        A = self.psd.fileformats.ai
        layer, _ = self.made("AiLayerSection")
        self.assert_single_signature_errors([lambda: A.AiImage(1), lambda: A.AiImage(x=1),
                                             lambda: layer.add_raster_image(), lambda: layer.get_data(1)])

    def test_inherited_members_call_the_declaring_class(self):
        psd = self.psd
        image, i = self.made("AiImage")
        h = handle(i)
        reads = [("bounds", IMAGE, "get_Bounds"), ("disposed", DISPOSABLE, "get_Disposed"),
                 ("data_stream_container", DATA_STREAM, "get_DataStreamContainer"), ("palette", IMAGE, "get_Palette"),
                 ("width", AI_IMAGE, "get_Width"), ("height", AI_IMAGE, "get_Height"),
                 ("bits_per_pixel", AI_IMAGE, "get_BitsPerPixel"), ("file_format", AI_IMAGE, "get_FileFormat"),
                 ("is_cached", AI_IMAGE, "get_IsCached")]
        for name, owner, entry in reads:
            with self.subTest(prop=name):
                self.entry_calls()
                getattr(image, name)
                self.assertEqual([(k, e, a) for k, e, a in self.entry_calls() if not e.startswith("btp_")],
                                 [(owner, entry, [h])])
        image.buffer_size_hint = 4
        self.assertEqual(self.member_calls(), [("set_BufferSizeHint", [h, 4])])
        own = vars(psd.fileformats.ai.AiImage)
        self.assertEqual([n for n in ("resize", "rotate_flip", "set_palette", "cache_data", "add_layer", "file_format",
                                      "bits_per_pixel", "width", "height", "is_cached", "bounds", "save", "palette",
                                      "disposed") if n in own],
                         ["resize", "rotate_flip", "set_palette", "cache_data", "add_layer", "file_format",
                          "bits_per_pixel", "width", "height", "is_cached"])
        self.assertEqual([n for n in own if n in ("__enter__", "__exit__", "resize", "add_layer", "_type_of")],
                         ["__enter__", "__exit__", "resize", "add_layer", "_type_of"])


class ImagePropertyTest(AiCase):

    def test_reads(self):
        psd = self.psd
        A = psd.fileformats.ai
        image, _ = self.made("AiImage")
        raster, _ = self.made("AiRasterImageSection")
        self.answer(AI_IMAGE, "get_IsCached", 1)
        self.assertIs(image.is_cached, True)
        self.answer(AI_IMAGE, "get_IsCached", 0)
        self.assertIs(image.is_cached, False)
        self.answer(AI_IMAGE, "get_Version", 6)
        self.assertIs(image.version, A.AiFormatVersion.PDF17)
        self.answer(AI_IMAGE, "get_Version", 7)
        with self.assertRaises(ValueError):
            image.version
        self.answer(AI_IMAGE, "get_FileFormat", 2 ** 63 | 1)
        self.assertEqual(int(image.file_format), 2 ** 63 | 1)
        self.assertIsInstance(image.file_format, psd.FileFormat)
        self.answer(RASTER_SECTION, "get_OffsetX", 0.1)
        self.assertEqual(raster.offset_x, 0.1)  # not narrowed to 32 bits
        for prop, entry, cls, made_of in (
                ("header", "get_Header", A.AiHeader, HEADER),
                ("setup_section", "get_SetupSection", A.AiSetupSection, key(AI + "AiSetupSection")),
                ("finalize_section", "get_FinalizeSection", A.AiFinalizeSection, key(AI + "AiFinalizeSection")),
                ("data_section", "get_DataSection", A.AiDataSection, LAYER),  # exactly the declared type
                ("layers", "get_Layers", psd._rezado._generic._ArrayWrapper_73AE5856,
                 key("tellurix.psd._rezado._generic._ArrayWrapper_73AE5856")),
                ("xmp_data", "get_XmpData", psd.xmp.XmpPacketWrapper, key("tellurix.psd.xmp.XmpPacketWrapper"))):
            with self.subTest(prop=prop):
                self.answer(AI_IMAGE, entry, Handle(self.new_object(made_of)))
                first, second = getattr(image, prop), getattr(image, prop)
                self.assertIs(type(first), cls)
                self.assertIsNot(first, second)
                self.answer(AI_IMAGE, entry, Handle(None))
                self.assertIsNone(getattr(image, prop))
        layer, _ = self.made("AiLayerSection")
        self.answer(LAYER, "get_RasterImages", Handle(self.new_object(key(
            "tellurix.psd._rezado._generic._ArrayWrapper_FCC53E8C"))))
        self.assertIs(type(layer.raster_images), psd._rezado._generic._ArrayWrapper_FCC53E8C)
        self.answer(RASTER_SECTION, "get_Pixels", Handle(self.new_object(key(
            "tellurix.psd._rezado._generic._ArrayWrapper_1C150A13"))))
        self.assertIs(type(raster.pixels), psd._rezado._generic._ArrayWrapper_1C150A13)

    def test_writes(self):
        image, i = self.made("AiImage")
        header, hh = self.made("AiHeader")
        layer, lh = self.made("AiLayerSection")
        rectangle, r = self.value_of(self.psd.Rectangle, key("tellurix.psd.Rectangle"))
        cases = [
            (case("active_page_index = 2", lambda: setattr(image, "active_page_index", 2)),
             (AI_IMAGE, "set_ActivePageIndex", [handle(i), 2])),
            (case("active_page_index = 'x'", lambda: setattr(image, "active_page_index", "x")),
             Refused(TypeError, "integer argument expected, got 'str'")),
            (case("header.creator = None", lambda: setattr(header, "creator", None)),
             (HEADER, "set_Creator", [handle(hh), None])),
            (case("header.title = 5", lambda: setattr(header, "title", 5)),
             Refused(TypeError, "can't build String from 'int'")),
            (case("header.bounding_box = None", lambda: setattr(header, "bounding_box", None)),
             Refused(TypeError, "can't build Rectangle value from 'NoneType'")),
            (case("header.bounding_box = rectangle", lambda: setattr(header, "bounding_box", rectangle)),
             (HEADER, "set_BoundingBox", [handle(hh), record(1, r)])),
            (case("header.tile_box = rectangle", lambda: setattr(header, "tile_box", rectangle)),
             Refused(TypeError, "can't build RectangleF value from 'tellurix.psd.Rectangle'")),
            (case("layer.red = 1.5", lambda: setattr(layer, "red", 1.5)),
             Refused(TypeError, "integer argument expected, got 'float'")),
            (case("layer.is_locked = 1", lambda: setattr(layer, "is_locked", 1)),
             Refused(TypeError, "can't build bool from 'int'")),
            (case("layer.is_locked = True", lambda: setattr(layer, "is_locked", True)),
             (LAYER, "set_IsLocked", [handle(lh), 1])),
        ]
        self.run_cases(cases, stored=True)

    def test_read_only_and_deletion(self):
        image, _ = self.made("AiImage")
        layer, _ = self.made("AiLayerSection")
        raster, _ = self.made("AiRasterImageSection")
        for obj, name in ((image, "page_count"), (image, "width"), (layer, "raster_images"), (raster, "width")):
            with self.subTest(prop=name):
                with self.assertRaises(AttributeError):
                    setattr(obj, name, 2)
        for obj, name in ((image, "active_page_index"), (layer, "name")):
            with self.subTest(deleted=name):
                with self.assertRaises(AttributeError) as caught:
                    delattr(obj, name)
                self.assertEqual(str(caught.exception), "'%s%s' object does not support deletion of '%s' property"
                                 % (AI, type(obj).__name__, name))
        self.assertEqual(self.member_calls(), [])


class SectionTest(AiCase):

    def test_no_section_type_has_a_constructor(self):
        A = self.psd.fileformats.ai
        for name in SECTION_TYPES:
            with self.subTest(type=name):
                with self.assertRaises(TypeError) as caught:
                    getattr(A, name)()
                self.assertEqual(str(caught.exception), "type has no available constructor")

    def test_get_data_through_the_declaring_class(self):
        data = object()
        for name, owner in (("AiSetupSection", SECTION), ("AiFinalizeSection", SECTION), ("AiSection", SECTION),
                            ("AiDataSection", DATA_SECTION), ("AiLayerSection", DATA_SECTION)):
            with self.subTest(type=name):
                section, h = self.made(name)
                self.answer(owner, "call_000_GetData", data)
                self.entry_calls()
                self.assertIs(section.get_data(), data)  # the entry's object, unchanged
                self.assertEqual([(k, e, a) for k, e, a in self.entry_calls() if not e.startswith("btp_")],
                                 [(owner, "call_000_GetData", [handle(h)])])

    def test_add_raster_image(self):
        A = self.psd.fileformats.ai
        layer, lh = self.made("AiLayerSection")
        raster, rh = self.made("AiRasterImageSection")
        # A layer wrapper over a managed raster section: the managed side declares it assignable.
        posing = self.wrap(self.new_object(RASTER_SECTION), A.AiLayerSection)
        ph = self.handle_of(posing)[2]
        cases = [
            (case("None", lambda: layer.add_raster_image(None)),
             (LAYER, "call_000_AddRasterImage", [handle(lh), handle(0)])),
            (case("raster", lambda: layer.add_raster_image(raster)),
             (LAYER, "call_000_AddRasterImage", [handle(lh), handle(rh)])),
            (case("a layer", lambda: layer.add_raster_image(layer)),
             Refused(TypeError, "can't build AiRasterImageSection value from '%sAiLayerSection'" % AI)),
            (case("a layer the managed side takes", lambda: layer.add_raster_image(posing)),
             (LAYER, "call_000_AddRasterImage", [handle(lh), handle(ph)])),
        ]
        self.run_cases(cases)

    def test_the_class_tree(self):
        psd = self.psd
        A = psd.fileformats.ai
        self.assertTrue(issubclass(A.AiLayerSection, A.AiDataSection))
        self.assertTrue(issubclass(A.AiLayerSection, psd.DisposableObject))
        self.assertFalse(issubclass(A.AiRasterImageSection, (A.AiDataSection, psd.DisposableObject, A.AiSection)))
        self.assertEqual(A.AiImage.__mro__[1:], (psd.Image, psd.DataStreamSupporter, psd.DisposableObject, object))
        generic = ["_type_of", "_cast_to", "_cast_from", "_reinterpret_obj", "_cast_as", "_is_assignable", "get_type",
                   "_tlxsc2p_asserttp"]  # eight: a class wrapper has no _as_uni_enum
        for cls, own in ((A.AiLayerSection, ["__enter__", "__exit__", "add_raster_image"]),
                         (A.AiDataSection, ["__enter__", "__exit__", "get_data"]), (A.AiHeader, []),
                         (A.AiImage, ["__enter__", "__exit__", "resize", "cache_data", "rotate_flip", "set_palette",
                                      "add_layer"])):
            with self.subTest(type=cls.__name__):
                methods = [n for n, v in vars(cls).items() if (callable(v) or isinstance(v, staticmethod))
                           and (not n.startswith("__") or n in ("__enter__", "__exit__"))]
                self.assertEqual(methods, own + generic)


class ContextManagerTest(AiCase):

    def test_with_disposes_once_and_lets_the_error_through(self):
        A = self.psd.fileformats.ai
        self.answer(AI_IMAGE, "ctor_000_AiImage", Handle(self.new_object(AI_IMAGE)))
        live = self.live()
        image = A.AiImage()
        h = self.handle_of(image)[2]
        self.calls()
        with self.assertRaises(KeyError):
            with image as entered:
                self.assertIs(entered, image)
                raise KeyError("inside")
        self.assertEqual(self.calls(), [("Dispose", h)])
        self.assertEqual(self.handle_of(image)[2], h)  # kept until deallocation
        layer, lh = self.made("AiLayerSection")
        with layer as entered:
            self.assertIs(entered, layer)
        self.assertEqual(self.calls(), [("Dispose", lh)])
        raster, _ = self.made("AiRasterImageSection")
        with self.assertRaises((AttributeError, TypeError)):  # Python's own: not a context manager
            with raster:
                pass
        del image, entered, layer, raster
        self.assertEqual(self.live(), live)


class FormatVersionTest(AiCase):

    def test_members_and_methods(self):
        version = self.psd.fileformats.ai.AiFormatVersion
        self.assertEqual([(m.name, m.value) for m in version],
                         [("PS_ADOBE_EPSF", 0), ("PS_ADOBE20", 1), ("PS_ADOBE30", 2), ("PDF14", 3), ("PDF15", 4),
                          ("PDF16", 5), ("PDF17", 6)])
        self.assertIs(version(6), version.PDF17)
        with self.assertRaises(ValueError):
            version(7)
        self.assertIs(version._tlxsc2p_asserttp(), Ellipsis)
        self.assertIs(version.PDF17._tlxsc2p_asserttp(), Ellipsis)
        version.PDF17.get_type()
        self.assertEqual([(k, e, a) for k, e, a in self.entry_calls() if e == "btp_GetType"],
                         [(key(AI + "AiFormatVersion"), "btp_GetType", [6])])


CHAIN = r'''
import ctypes, json, os
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
runtime.tlxrt_test_fail_bind(%(failed)r.encode(), b"btp_IsAssignable", %(code)d)
import tellurix.psd as psd
A = psd.fileformats.ai
''' + SCENARIO_OUTCOME + r'''
print(json.dumps([outcome(lambda: A.AiImage())] +
                 [outcome(lambda: getattr(A, name)._type_of()) for name in %(types)r]))
'''


class InitChainTest(unittest.TestCase):

    def test_the_failure_each_type_reports(self):
        service = "Tellurix.RezAdo.Interop.SiApiDisposable"
        types = ["AiSection", "AiSetupSection", "AiFinalizeSection", "AiDataSection", "AiLayerSection",
                 "AiRasterImageSection", "AiHeader", "AiImage"]
        section = key(AI + "AiSection")
        cases = [  # the failed binding, the types that report it (the first in the list: AiImage())
            (IMAGE, {"AiImage"}),
            (service, {"AiDataSection", "AiLayerSection", "AiImage"}),
            (section, {"AiSection", "AiSetupSection", "AiFinalizeSection"}),
        ]
        for failed, reporting in cases:
            with self.subTest(failed=failed):
                code = CHAIN % {"runtime_dir": support.RUNTIME_DIR, "failed": failed, "code": MISSING_METHOD,
                                "types": types}
                result = support.run_python(code, support.default_env())
                self.assertEqual(result.returncode, 0, result.stderr)
                text = binding_error(failed, "btp_IsAssignable", MISSING_METHOD)
                expected = []
                for name in ["AiImage"] + types:
                    if name not in reporting:
                        expected.append("ok")
                    elif failed == section and name == "AiSection":
                        expected.append([text, None, True])  # its own binding
                    else:
                        expected.append([REFERENCED_FAILED, text, True])
                self.assertEqual(json.loads(result.stdout.splitlines()[-1]), expected)


if __name__ == "__main__":
    unittest.main()
