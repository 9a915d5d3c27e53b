"""The image types over the wrapper frame: the overload each call of the raster,
cached raster and pixel-format members takes (the base types' attempts running with
the derived object's handle), the conversions of their arguments and properties, the
results made as objects of the drawing package, the class constants of
PixelDataFormat and the static extension classes, all checked against the calls the
engine's entries received; and which failed binding the raster types report."""
import io
import json
import sys
import types
import unittest

import support
from described_types import by_id, key
from frame_hooks import (COLOR, DATA_STREAM, IMAGE, IMAGE_OPTIONS, PIXEL_FORMAT, RASTER, RECTANGLE, REFERENCED_FAILED,
                         DispatchCase, Handle, Refused, case, handle, record, setUpModule, tearDownModule)  # noqa: F401
from test_runtime_services import MISSING_METHOD, binding_error

CACHED = key("tellurix.psd.RasterCachedImage")
TRANSPARENCY = key("tellurix.psd.TransparencySupporter")
RESIZE_SETTINGS = key("tellurix.psd.ImageResizeSettings")
IMAGE_EXTENSIONS = key("tellurix.psd.extensions.ImageExtensions")
ROTATE_FLIP_EXTENSIONS = key("tellurix.psd.extensions.RotateFlipExtensions")
PIXELS_DATA = key("tellurix.psd.PixelsData")
RESOLUTION = key("tellurix.psd.ResolutionSetting")
RAW_DATA_SETTINGS = key("tellurix.psd.RawDataSettings")


class ImageCase(DispatchCase):

    def images(self):
        psd = self.psd
        raster, raster_handle = self.object_of(psd.RasterImage, RASTER)
        cached, cached_handle = self.object_of(psd.RasterCachedImage, CACHED)
        return raster, raster_handle, cached, cached_handle


class DispatchTest(ImageCase):

    def test_the_overload_taken_and_its_arguments(self):
        psd = self.psd
        raster, r, cached, c = self.images()
        options, options_handle = self.object_of(psd.ImageOptionsBase, IMAGE_OPTIONS)
        settings, settings_handle = self.object_of(psd.ImageResizeSettings, RESIZE_SETTINGS)
        bounds, bounds_handle = self.value_of(psd.Rectangle, RECTANGLE)
        stream = io.BytesIO()
        s = record(2, id(stream))
        pixels = [1, 2]
        floyd = psd.DitheringMethod.FLOYD_STEINBERG_DITHERING
        cases = [
            (case("save()", lambda: raster.save()), (IMAGE, "call_000_Save", [handle(r)])),
            (case("save(p)", lambda: raster.save("p")), (DATA_STREAM, "call_002_Save", [handle(r), "p"])),
            (case("save(p, True)", lambda: raster.save("p", True)),
             (DATA_STREAM, "call_003_Save", [handle(r), "p", 1])),
            (case("save(stream)", lambda: raster.save(stream)), (DATA_STREAM, "call_001_Save", [handle(r), s])),
            (case("save(p, options)", lambda: raster.save("p", options)),
             (IMAGE, "call_001_Save", [handle(r), "p", handle(options_handle)])),
            (case("save(stream, options)", lambda: raster.save(stream, options)),
             (IMAGE, "call_003_Save", [handle(r), s, handle(options_handle)])),
            (case("save(stream, options, bounds)", lambda: raster.save(stream, options, bounds)),
             (RASTER, "call_000_Save", [handle(r), s, handle(options_handle), record(1, bounds_handle)])),
            (case("save(1)", lambda: raster.save(1)), Refused(TypeError, [None] * 8)),
            (case("resize(10, 20)", lambda: raster.resize(10, 20)),
             (IMAGE, "call_000_Resize", [handle(r), 10, 20])),
            (case("resize(10, 20, BELL)", lambda: raster.resize(10, 20, psd.ResizeType.BELL)),
             (RASTER, "call_000_Resize", [handle(r), 10, 20, 16])),
            (case("resize(10, 20, settings)", lambda: raster.resize(10, 20, settings)),
             (RASTER, "call_001_Resize", [handle(r), 10, 20, handle(settings_handle)])),
            (case("resize(10, 20, 3)", lambda: raster.resize(10, 20, 3)),
             Refused(TypeError, ["can't build ResizeType value from 'int'",
                                 "can't build ImageResizeSettings value from 'int'", None])),
            (case("crop(1, 2, 3, 4)", lambda: raster.crop(1, 2, 3, 4)),
             (RASTER, "call_001_Crop", [handle(r), 1, 2, 3, 4])),
            (case("crop(right_shift=2, ...)", lambda: raster.crop(bottom_shift=4, top_shift=3, right_shift=2,
                                                                   left_shift=1)),
             (RASTER, "call_001_Crop", [handle(r), 1, 2, 3, 4])),
            (case("rotate(90)", lambda: raster.rotate(90)), (RASTER, "call_001_Rotate", [handle(r), 90])),
            (case("rotate(9.5, True, None)", lambda: raster.rotate(9.5, True, None)),
             Refused(TypeError, ["can't build Color value from 'NoneType'", None])),
            (case("normalize_angle()", lambda: raster.normalize_angle()),
             (RASTER, "call_000_NormalizeAngle", [handle(r)])),
            (case("dither(m, 4)", lambda: raster.dither(floyd, 4)),
             (RASTER, "call_000_Dither", [handle(r), 1, 4])),
            # The cached image tries its own forms first, then the raster image's, with its own handle.
            (case("cached dither(m, 4)", lambda: cached.dither(floyd, 4)),
             (RASTER, "call_000_Dither", [handle(c), 1, 4])),
            (case("cached dither(m, 4, None)", lambda: cached.dither(floyd, 4, None)),
             (CACHED, "call_000_Dither", [handle(c), 1, 4, record(0, 0)])),
            (case("cached dither(1, 4)", lambda: cached.dither(1, 4)),
             Refused(TypeError, [None, "can't build DitheringMethod value from 'int'"])),
            (case("cached binarize_bradley(0.1)", lambda: cached.binarize_bradley(0.1)),
             (CACHED, "call_001_BinarizeBradley", [handle(c), 0.1])),
            (case("cached binarize_bradley(0.1, 5)", lambda: cached.binarize_bradley(0.1, 5)),
             (CACHED, "call_000_BinarizeBradley", [handle(c), 0.1, 5])),
            (case("cached crop(1, 2, 3, 4)", lambda: cached.crop(1, 2, 3, 4)),
             (RASTER, "call_001_Crop", [handle(c), 1, 2, 3, 4])),
            (case("cached resize(10, 20)", lambda: cached.resize(10, 20)),
             (IMAGE, "call_000_Resize", [handle(c), 10, 20])),
            (case("cached save(p)", lambda: cached.save("p")), (DATA_STREAM, "call_002_Save", [handle(c), "p"])),
            (case("cached rotate_flip(member)", lambda: cached.rotate_flip(psd.RotateFlipType.ROTATE_90_FLIP_X)),
             (CACHED, "call_000_RotateFlip", [handle(c), 5])),
            (case("PixelsData(list, bounds)", lambda: psd.PixelsData(pixels, bounds)),
             (PIXELS_DATA, "ctor_001_PixelsData", [record(2, id(pixels)), record(1, bounds_handle)])),
            (case("PixelsData(list, None)", lambda: psd.PixelsData(pixels, None)),
             Refused(TypeError, [None, "can't build Rectangle value from 'NoneType'"])),
            (case("ResolutionSetting(vertical_resolution=96, horizontal_resolution=72)",
                  lambda: psd.ResolutionSetting(vertical_resolution=96, horizontal_resolution=72)),
             (RESOLUTION, "ctor_001_ResolutionSetting", [72.0, 96.0])),
            (case("get_rgb(8)", lambda: psd.PixelDataFormat.get_rgb(8)), (PIXEL_FORMAT, "call_000_GetRgb", [8])),
            (case("get_rgb(5, 6, 5)", lambda: psd.PixelDataFormat.get_rgb(5, 6, 5)),
             (PIXEL_FORMAT, "call_001_GetRgb", [5, 6, 5])),
            (case("get_cmyk(8, 8)", lambda: psd.PixelDataFormat.get_cmyk(8, 8)), Refused(TypeError, [None, None])),
            (case("get_cie_lab(b, a, l)",
                  lambda: psd.PixelDataFormat.get_cie_lab(bits_per_b=1, bits_per_a=2, bits_per_l=3)),
             (PIXEL_FORMAT, "call_000_GetCieLab", [3, 2, 1])),
        ]
        self.run_cases(cases)


class ConversionTest(ImageCase):

    def test_arguments_and_property_values(self):
        psd = self.psd
        raster, r, _, _ = self.images()
        color, color_handle = self.value_of(psd.Color, COLOR)
        bounds, bounds_handle = self.value_of(psd.Rectangle, RECTANGLE)
        supporter, t = self.object_of(psd.TransparencySupporter, TRANSPARENCY)
        settings, rs = self.object_of(psd.RawDataSettings, RAW_DATA_SETTINGS)
        pixels_data, pd = self.object_of(psd.PixelsData, PIXELS_DATA)
        options, o = self.object_of(psd.ImageOptionsBase, IMAGE_OPTIONS)
        pixel_tuple = (1, 2)
        unread = [object()]  # a list passes as itself: no item is looked at
        data = bytearray(b"pixels")
        rect = record(1, bounds_handle)

        def assign(obj, name, value):
            return lambda: setattr(obj, name, value)

        cases = [
            (case("replace_color(c, 300, c)", lambda: raster.replace_color(color, 300, color)),
             Refused(TypeError, ["value '300' is out of the UINT8 range",
                                 "integer argument expected, got 'tellurix.psd.Color'"])),
            (case("replace_color(c, 255, c)", lambda: raster.replace_color(color, 255, color)),
             (RASTER, "call_000_ReplaceColor", [handle(r), record(1, color_handle), 255, record(1, color_handle)])),
            (case("signed argb", lambda: raster.set_argb_32_pixel(1, 2, -16777216)),
             (RASTER, "call_000_SetArgb32Pixel", [handle(r), 1, 2, -16777216])),
            (case("unsigned argb", lambda: raster.set_argb_32_pixel(1, 2, 2 ** 31)),
             Refused(OverflowError, "Python int too large to convert to C long")),
            (case("save_raw_data(bytes)", lambda: raster.save_raw_data(b"raw", 0, bounds, None)),
             (RASTER, "call_000_SaveRawData", [handle(r), {"bytes": 3}, 0, rect, handle(0)])),
            (case("save_raw_data(bytearray)", lambda: raster.save_raw_data(data, 2, bounds, None)),
             (RASTER, "call_000_SaveRawData", [handle(r), {"bytes": 6}, 2, rect, handle(0)])),
            (case("save_raw_data(memoryview)", lambda: raster.save_raw_data(memoryview(data)[1:], 0, bounds, None)),
             (RASTER, "call_000_SaveRawData", [handle(r), {"bytes": 5}, 0, rect, handle(0)])),
            (case("save_raw_data(None)", lambda: raster.save_raw_data(None, 0, bounds, None)),
             (RASTER, "call_000_SaveRawData", [handle(r), None, 0, rect, handle(0)])),
            (case("save_raw_data(strided)", lambda: raster.save_raw_data(memoryview(data)[::2], 0, bounds, None)),
             Refused(BufferError, "can't get internal buffer")),
            (case("save_raw_data(str)", lambda: raster.save_raw_data("raw", 0, bounds, None)),
             Refused(TypeError, "can't build byte[] from 'str'")),
            (case("set_pixel(0, 0, 1)", lambda: raster.set_pixel(0, 0, 1)),
             Refused(TypeError, "can't build Color value from 'int'")),
            (case("write_scan_line(list)", lambda: raster.write_scan_line(0, unread)),
             (RASTER, "call_000_WriteScanLine", [handle(r), 0, record(2, id(unread))])),
            (case("write_scan_line(tuple)", lambda: raster.write_scan_line(1, pixel_tuple)),
             (RASTER, "call_000_WriteScanLine", [handle(r), 1, record(3, id(pixel_tuple))])),
            (case("write_scan_line(None)", lambda: raster.write_scan_line(2, None)),
             (RASTER, "call_000_WriteScanLine", [handle(r), 2, record(0, 0)])),
            (case("write_scan_line(1)", lambda: raster.write_scan_line(3, 1)),
             Refused(TypeError, "can't build Array value from 'int'")),
            (case("source = None", assign(options, "source", None)),
             (IMAGE_OPTIONS, "set_Source", [handle(o), handle(0)])),
            (case("palette = None", assign(raster, "palette", None)),
             (IMAGE, "set_Palette", [handle(r), record(0, 0)])),
            (case("use_raw_data = True", assign(raster, "use_raw_data", True)),
             (RASTER, "set_UseRawData", [handle(r), 1])),
            (case("use_raw_data = 1", assign(raster, "use_raw_data", 1)),
             Refused(TypeError, "can't build bool from 'int'")),
            (case("xmp_data = None", assign(raster, "xmp_data", None)),
             (RASTER, "set_XmpData", [handle(r), handle(0)])),
            (case("transparent_color = None", assign(raster, "transparent_color", None)),
             Refused(TypeError, "can't build Color value from 'NoneType'")),
            (case("opacity = 1", assign(supporter, "opacity", 1)), (TRANSPARENCY, "set_Opacity", [handle(t), 1])),
            (case("dithering_method = a DitheringMethod", assign(settings, "dithering_method",
                                                                psd.DitheringMethod.THRESHOLD_DITHERING)),
             Refused(TypeError, "can't build DitheringMethods value from 'DitheringMethod'")),
            (case("dithering_method = a DitheringMethods", assign(settings, "dithering_method",
                                                                 psd.DitheringMethods.CUSTOM_CONVERTER)),
             (RAW_DATA_SETTINGS, "set_DitheringMethod", [handle(rs), 2])),
            (case("pixels of PixelsData", assign(pixels_data, "pixels", pixel_tuple)),
             (PIXELS_DATA, "set_Pixels", [handle(pd), record(3, id(pixel_tuple))])),
            (case("opacity = True", assign(supporter, "opacity", True)),
             Refused(TypeError, "numeric argument expected, got 'bool'")),
        ]
        self.run_cases(cases)
        data.extend(b"!")  # no view of it is left held, the refused strided one neither
        for value, read in ((1, 1.0), (0.1, 0.10000000149011612)):
            with self.subTest(opacity=value):
                supporter.opacity = value  # the engine keeps what was written, in single precision
                self.assertEqual(repr(supporter.opacity), repr(read))
        self.answer(RASTER, "get_ImageOpacity", 0.1)
        self.assertEqual(repr(raster.image_opacity), repr(0.10000000149011612))

    def test_deleting_a_writable_property(self):
        psd = self.psd
        owners = [(psd.RasterImage, "transparent_color"), (psd.RasterImage, "raw_custom_color_converter"),
                  (psd.TransparencySupporter, "opacity"), (psd.ImageOptionsBase, "source"),
                  (psd.LoadOptions, "data_background_color"), (psd.ImageResizeSettings, "mode"),
                  (psd.ResolutionSetting, "horizontal_resolution"), (psd.RawDataSettings, "indexed_color_converter"),
                  (psd.PixelsData, "bounds"), (psd.dithering.DitheringMode, "method")]
        for cls, name in owners:
            with self.subTest(type=cls.__name__, name=name):
                obj, _ = self.object_of(cls, key(cls.__module__ + "." + cls.__name__))
                with self.assertRaises(AttributeError) as caught:
                    delattr(obj, name)
                self.assertEqual(str(caught.exception), "'%s.%s' object does not support deletion of '%s' property"
                                 % (cls.__module__, cls.__name__, name))
        self.assertEqual(self.member_calls(), [])


class DrawingResultTest(ImageCase):
    """Results of the drawing package, made by looking its type up at each call."""

    def replace(self, name, value):
        import tellurix.pycanvas
        saved = getattr(tellurix.pycanvas, name)
        setattr(tellurix.pycanvas, name, value)
        self.addCleanup(setattr, tellurix.pycanvas, name, saved)

    def released(self):
        """(live, freed) handles of the engine."""
        self.live()  # collects
        return self.b.counts()

    def calls(self):
        raster, _, _, _ = self.images()
        image, _ = self.object_of(self.psd.Image, IMAGE)
        extensions = self.psd.extensions.ImageExtensions
        return [("Bitmap", RASTER, "call_000_ToBitmap", raster.to_bitmap),
                ("Image", IMAGE_EXTENSIONS, "call_000_ToGdiImage", lambda: extensions.to_gdi_image(image))]

    def test_answered_with_an_engine_object(self):
        import tellurix.pycanvas
        for name, owner, entry, call in self.calls():
            with self.subTest(name=name):
                self.answer(owner, entry, Handle(self.new_object()))
                live = self.live()
                made = call()
                self.assertIs(type(made), getattr(tellurix.pycanvas, name))
                self.assertEqual(self.live(), live + 1)
                del made
                self.assertEqual(self.live(), live)
                self.answer(owner, entry, Handle(None))
                self.assertIsNone(call())
                # A type derived from the drawing type has its layout.
                Derived = type("Derived", (getattr(tellurix.pycanvas, name),), {})
                self.replace(name, Derived)
                self.answer(owner, entry, Handle(self.new_object()))
                live = self.live()
                self.assertIs(type(call()), Derived)
                self.assertEqual(self.live(), live)

    def test_a_type_that_cannot_take_the_handle_releases_it(self):
        cases = [(len, TypeError, "Attribute must be type object, not 'builtin_function_or_method'"),
                 (object, TypeError, "tellurix.pycanvas.%s must be a handle type of the sibling packages, not "
                                     "'object'"),
                 (int, TypeError, "tellurix.pycanvas.%s must be a handle type of the sibling packages, not 'int'"),
                 (type("Plain", (), {}), TypeError, "tellurix.pycanvas.%s must be a handle type of the sibling "
                                                    "packages, not 'Plain'")]
        for name, owner, entry, call in self.calls():
            for replacement, error, text in cases:
                with self.subTest(name=name, replacement=replacement):
                    self.replace(name, replacement)
                    self.answer(owner, entry, Handle(self.new_object()))
                    counts = self.released()
                    with self.assertRaises(error) as caught:
                        call()
                    self.assertEqual(str(caught.exception), text.replace("%s", name))
                    self.assertEqual(self.released(), (counts[0], counts[1] + 1))  # the handle handed out

    def test_an_unimportable_drawing_package_releases_the_handle(self):
        saved = sys.modules["tellurix.pycanvas"]
        self.addCleanup(sys.modules.__setitem__, "tellurix.pycanvas", saved)
        for name, owner, entry, call in self.calls():
            with self.subTest(name=name):
                sys.modules["tellurix.pycanvas"] = None
                self.answer(owner, entry, Handle(self.new_object()))
                live = self.live()
                with self.assertRaises(ImportError) as caught:
                    call()
                self.assertEqual(str(caught.exception),
                                 "Unable to import the specified module tellurix.pycanvas. The module not found or "
                                 "errors occurred while initializing it.")
                self.assertIsInstance(caught.exception.__cause__, ImportError)
                self.assertEqual(self.live(), live)
                sys.modules["tellurix.pycanvas"] = types.ModuleType("tellurix.pycanvas")  # without the type
                self.answer(owner, entry, Handle(self.new_object()))
                live = self.live()
                with self.assertRaises(ImportError) as caught:
                    call()
                self.assertIsInstance(caught.exception.__cause__, AttributeError)
                self.assertEqual(self.live(), live)
                sys.modules["tellurix.pycanvas"] = saved

    def test_rotate_flip_type_is_made_by_the_drawing_class(self):
        import tellurix.pycanvas
        psd = self.psd
        convert = psd.extensions.RotateFlipExtensions.to_gdi_rotate_flip_type
        self.answer(ROTATE_FLIP_EXTENSIONS, "call_000_ToGdiRotateFlipType", 3)
        self.assertIs(convert(psd.RotateFlipType.ROTATE_90_FLIP_X), tellurix.pycanvas.RotateFlipType(3))
        self.assertEqual(self.member_calls(), [("call_000_ToGdiRotateFlipType", [5])])
        with self.assertRaises(TypeError) as caught:
            convert(3)
        self.assertEqual(str(caught.exception), "can't build RotateFlipType value from 'int'")
        self.answer(ROTATE_FLIP_EXTENSIONS, "call_000_ToGdiRotateFlipType", 99)
        with self.assertRaises(ValueError):  # the drawing class's own refusal, passed on
            convert(psd.RotateFlipType.ROTATE_90_FLIP_X)
        self.replace("RotateFlipType", len)
        with self.assertRaises(TypeError) as caught:
            convert(psd.RotateFlipType.ROTATE_90_FLIP_X)
        self.assertEqual(str(caught.exception), "Attribute must be type object, not 'builtin_function_or_method'")


class PixelDataFormatConstantsTest(ImageCase):

    def test_every_read_calls_its_entry(self):
        psd = self.psd
        statics = by_id("tellurix.psd.PixelDataFormat")["statics"]
        self.assertEqual(len(statics), 17)
        instance, _ = self.object_of(psd.PixelDataFormat, PIXEL_FORMAT)
        for static in statics:
            with self.subTest(name=static["name"]):
                self.assertEqual(static["kind"], "const")
                self.answer(PIXEL_FORMAT, static["getter"], Handle(self.new_object()))
                live = self.live()
                first = getattr(psd.PixelDataFormat, static["name"])
                second = getattr(instance, static["name"])
                self.assertIs(type(first), psd.PixelDataFormat)
                self.assertIsNot(first, second)  # nothing cached
                self.assertEqual(first, second)  # one engine object
                self.assertEqual(hash(first), hash(second))
                self.assertEqual(self.member_calls(), [(static["getter"], [])] * 2)
                del first, second
                self.assertEqual(self.live(), live)
                with self.assertRaises(AttributeError):
                    setattr(instance, static["name"], None)


class StaticClassTest(ImageCase):

    def test_generic_methods_and_construction(self):
        import tellurix.pyheap
        psd = self.psd
        raster, _, _, _ = self.images()
        extensions = psd.extensions
        for cls in (extensions.ImageExtensions, extensions.RotateFlipExtensions, extensions.FileFormatExtensions,
                    psd.ColorPaletteHelper):
            name = cls.__module__ + "." + cls.__name__
            with self.subTest(type=name):
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(str(caught.exception), "type has no available constructor")
                with self.assertRaises(TypeError) as caught:
                    cls._reinterpret_obj(1)
                self.assertEqual(str(caught.exception), "cannot convert from  'int' to '%s'" % name)
                for argument in (raster, None):
                    self.assertIs(cls._is_assignable(argument), False)
                    self.assertIs(cls._cast_to(argument), tellurix.pyheap.CAST_FAILED)
                    self.assertIs(cls._cast_as(argument), tellurix.pyheap.CAST_FAILED)
                self.assertEqual(self.entry_calls(), [])
                cls._type_of()
                self.assertEqual(self.entry_calls(), [(key(name), "btp_TypeOf", [])])

    def test_file_format_flags_pass_in_64_bits(self):
        psd = self.psd
        defined = psd.extensions.FileFormatExtensions.is_single_format_defined
        owner = key("tellurix.psd.extensions.FileFormatExtensions")
        self.answer(owner, "call_000_IsSingleFormatDefined", 1)
        for value in (2 ** 31 | 0x2, 2 ** 40, 2 ** 63 | psd.FileFormat.TGA):
            with self.subTest(value=hex(value)):
                self.assertIs(defined(psd.FileFormat(value)), True)
                self.assertEqual(self.member_calls(), [("call_000_IsSingleFormatDefined", [value])])
        with self.assertRaises(TypeError) as caught:
            defined(2 ** 40)
        self.assertEqual(str(caught.exception), "can't build FileFormat value from 'int'")


CHAIN = r'''
import ctypes, json, os
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
for failed in %(failed)r:
    runtime.tlxrt_test_fail_bind(failed.encode(), b"btp_IsAssignable", %(code)d)
import tellurix.psd as psd

def outcome(call):
    try:
        call()
    except TypeError as error:
        cause = error.__cause__
        return [str(error), str(cause) if cause else None, error.__context__ is cause]
    return "ok"

print(json.dumps([outcome(call) for call in (lambda: psd.RasterImage._type_of(),
                                              lambda: psd.RasterCachedImage._type_of())]))
'''


class InitChainTest(unittest.TestCase):
    """Which failed binding the raster types report: a type's own binding before its
    dependencies, and a dependency's text chained under the referenced-type error."""

    def test_the_failure_reported(self):
        service = "Tellurix.RezAdo.Interop.SiApiDisposable"
        cases = [  # failed bindings, the text RasterImage reports, RasterCachedImage's
            ([IMAGE], IMAGE, IMAGE),
            ([service], service, service),
            ([service, IMAGE], IMAGE, IMAGE),
            ([IMAGE, service, RASTER], RASTER, RASTER),
            ([RASTER, CACHED], RASTER, CACHED),
        ]
        for failed, raster_text, cached_text in cases:
            with self.subTest(failed=failed):
                code = CHAIN % {"runtime_dir": support.RUNTIME_DIR, "failed": failed, "code": MISSING_METHOD}
                result = support.run_python(code, support.default_env())
                self.assertEqual(result.returncode, 0, result.stderr)
                outcomes = json.loads(result.stdout.splitlines()[-1])
                expected = []
                for owner, reported in ((RASTER, raster_text), (CACHED, cached_text)):
                    text = binding_error(reported, "btp_IsAssignable", MISSING_METHOD)
                    expected.append([text, None, True] if reported == owner else [REFERENCED_FAILED, text, True])
                self.assertEqual(outcomes, expected)


if __name__ == "__main__":
    unittest.main()
