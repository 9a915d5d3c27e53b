"""The save, load and filter option types over the wrapper frame: the refusals and width
edges of every property (a table over the description; the sweep does the rest), the
overload each constructor call takes, byte-array views, the element readers of the
rasterization options and integer ranges, the class constant, re-declared and
interface-valued properties, disposal, and the init chains in fresh processes."""
import gc
import json
import struct
import sys
import unittest

import described_types
import support
from described_types import key
from frame_hooks import (IMAGE_OPTIONS, LOAD_OPTIONS, NOT_IMPLEMENTED, NO_CONSTRUCTOR, PSD_IMAGE, RECTANGLE,
                         REFERENCED_FAILED, SCENARIO_OUTCOME, FrameCase, handle, record, setUpModule,
                         tearDownModule)  # noqa: F401
from table_calls import call as table_call, element_reader
from test_converters import LONG, NEGATIVE, ULONG
from test_runtime_services import MISSING_METHOD, binding_error

OPTIONS = "tellurix.psd.imageoptions."
LOADING = "tellurix.psd.imageloadoptions."
FILTERS = "tellurix.psd.imagefilters.filteroptions."
# The binding of each type, entry for entry, is checked against the description by the
# generator; these are its lengths, the checksum of the options' lists.
BINDING_LENGTHS = {
    OPTIONS + "PsdOptions": 32, OPTIONS + "PngOptions": 20, OPTIONS + "BmpOptions": 11,
    OPTIONS + "JpegOptions": 48, OPTIONS + "RdOptimizerSettings": 17, OPTIONS + "GifOptions": 25,
    OPTIONS + "Jpeg2000Options": 17, OPTIONS + "PdfOptions": 12, OPTIONS + "TiffOptions": 144,
    OPTIONS + "TiffOptionsUtils": 7, OPTIONS + "MultiPageOptions": 31, OPTIONS + "VectorRasterizationOptions": 26,
    OPTIONS + "CmxRasterizationOptions": 8, OPTIONS + "GraphicsOptions": 12, OPTIONS + "RenderResult": 10,
    LOADING + "PsdLoadOptions": 22, LOADING + "PngLoadOptions": 8, LOADING + "Jpeg2000LoadOptions": 8,
    FILTERS + "FilterOptionsBase": 5, FILTERS + "BigRectangularFilterOptions": 6,
    FILTERS + "BilateralSmoothingFilterOptions": 17, FILTERS + "ConvolutionFilterOptions": 9,
    FILTERS + "DeconvolutionFilterOptions": 12, FILTERS + "GaussianBlurFilterOptions": 11,
    FILTERS + "SharpenFilterOptions": 11, FILTERS + "GaussWienerFilterOptions": 11,
    FILTERS + "MotionWienerFilterOptions": 12, FILTERS + "MedianFilterOptions": 8,
    FILTERS + "SmallRectangularFilterOptions": 6,
}
TYPES = sorted(BINDING_LENGTHS)
PSD_OPTIONS, TIFF_OPTIONS, TIFF_UTILS = key(OPTIONS + "PsdOptions"), key(OPTIONS + "TiffOptions"), \
    key(OPTIONS + "TiffOptionsUtils")
MULTI_PAGE, GAUSSIAN = key(OPTIONS + "MultiPageOptions"), key(FILTERS + "GaussianBlurFilterOptions")
PNG_OPTIONS, BMP_OPTIONS = key(OPTIONS + "PngOptions"), key(OPTIONS + "BmpOptions")
JPEG_OPTIONS, VECTOR = key(OPTIONS + "JpegOptions"), key(OPTIONS + "VectorRasterizationOptions")
ENUM_METHODS = ("_type_of", "_cast_to", "_cast_from", "_reinterpret_obj", "_as_uni_enum", "_cast_as", "_is_assignable",
                "get_type", "_tlxsc2p_asserttp")

# Integer edges by width: (value, error, text) refused, then values read back as written.
REFUSED_INTEGERS = {
    "int16": [(32768, OverflowError, "value '32768' is out of the INT16 range"),
              (-32769, OverflowError, "value '-32769' is out of the INT16 range")],
    "uint8": [(256, OverflowError, "value '256' is out of the UINT8 range"), (-1, OverflowError, NEGATIVE)],
    "uint16": [(65536, OverflowError, "value '65536' is out of the UINT16 range"), (-1, OverflowError, NEGATIVE)],
    "int32": [(2 ** 31, OverflowError, LONG)],
    "uint32": [(2 ** 32, OverflowError, ULONG), (-1, OverflowError, NEGATIVE)],
    "uint64": [(2 ** 64, OverflowError, None), (-1, OverflowError, None)],
}
KEPT_INTEGERS = {"int16": (-32768, 32767), "uint8": (0, 255), "uint16": (65535,), "int32": (-2 ** 31, 2 ** 31 - 1),
                 "uint32": (2 ** 32 - 1,), "uint64": (2 ** 64 - 1,)}


def python_type(type_id):
    found = sys.modules["tellurix.psd"]
    for part in type_id.split(".")[2:]:
        found = getattr(found, part)
    return found


def option_properties():
    for type_id in TYPES:
        for prop in described_types.by_id(type_id)["properties"]:
            yield type_id, prop


class Other(object):
    """No converter of the frame takes it."""


class OptionsCase(FrameCase):

    def made(self, type_id):
        return self.object_of(python_type(type_id), key(type_id))

    def refused(self, call, error, text):
        with self.assertRaises(error) as caught:
            call()
        if isinstance(text, list):
            self.assertIsInstance(caught.exception.args[0], list)
            texts = caught.exception.args[0]
            self.assertEqual(len(texts), len(text), texts)
            for got, expected in zip(texts, text):
                if expected is not None:
                    self.assertEqual(got, expected)
        elif text is not None:
            self.assertEqual(str(caught.exception), text)
        return caught.exception


class PropertyTest(OptionsCase):
    """Every property of the option types, by its kind: what its setter refuses, with the
    converter's text and no entry called, and the width edges it keeps."""

    def wrong_values(self, use):
        """(value, error, text) that the setter of a property of this type refuses."""
        kind, name = use["kind"], use["type"]
        psd = self.psd
        if name == "bool":
            return [(1, TypeError, "can't build bool from 'int'"),
                    (None, TypeError, "can't build bool from 'NoneType'")]
        if name in REFUSED_INTEGERS:
            return REFUSED_INTEGERS[name] + [(1.5, TypeError, "integer argument expected, got 'float'"),
                                             (True, TypeError, "integer argument expected, got 'bool'")]
        if name in ("float32", "float64"):
            return [("1", TypeError, "numeric argument expected, got 'str'"),
                    (True, TypeError, "numeric argument expected, got 'bool'")]
        if name == "str":
            return [(b"x", TypeError, "can't build String from 'bytes'")]
        if name == "bytes":
            return [("x", TypeError, "can't build byte[] from 'str'")]
        short = use["target"].rpartition(".")[2] if use["target"] else None
        if kind == "enum":
            enum = python_type(use["target"])
            member = next(iter(enum))
            other = psd.SmoothingMode.DEFAULT if enum is not psd.SmoothingMode else psd.InterpolationMode.DEFAULT
            if use["target"] == "tellurix.psd.ResolutionUnit":
                other = psd.fileformats.psd.resources.resolutionenums.ResolutionUnit.PX_PER_INCH
            return [(int(member), TypeError, "can't build %s value from 'int'" % short),
                    (other, TypeError, "can't build %s value from '%s'" % (short, type(other).__name__))]
        if kind == "class":
            return [(5, TypeError, "can't build %s value from 'int'" % short),
                    (Other(), TypeError, "can't build %s value from 'Other'" % short)]
        if kind == "value":
            return [(None, TypeError, "can't build %s value from 'NoneType'" % short),
                    ((1.0, 2.0), TypeError, "can't build %s value from 'tuple'" % short)]
        if kind == "interface":
            return [(5, TypeError, "can't build %s value from 'int'" % short)]
        if kind == "array":
            return [(5, TypeError, "can't build Array value from 'int'")]
        self.fail("no refusals for %s" % name)

    def test_every_property_refuses_what_its_converter_refuses(self):
        seen = set()
        for type_id, prop in option_properties():
            obj, _ = self.made(type_id)
            use = prop["type"]
            seen.add(use["kind"] if use["kind"] not in ("scalar", "record") else use["type"])
            for value, error, text in ([] if prop["setter"] is None else self.wrong_values(use)):
                with self.subTest(type=type_id, name=prop["name"], value=value):
                    self.entry_calls()
                    self.refused(lambda: setattr(obj, prop["name"], value), error, text)
                    self.assertEqual(self.member_calls(), [])
            if prop["setter"] is None:
                with self.subTest(type=type_id, name=prop["name"], read_only=True):
                    with self.assertRaises(AttributeError):
                        setattr(obj, prop["name"], None)
        self.assertEqual(seen, {"bool", "int16", "uint8", "uint16", "int32", "uint32", "float32", "float64", "str",
                                "bytes", "enum", "class", "value", "interface", "array"})

    def test_width_edges_are_kept(self):
        for type_id, prop in option_properties():
            width = prop["type"]["type"]
            if prop["setter"] is None or width not in KEPT_INTEGERS:
                continue
            obj, h = self.made(type_id)
            for value in KEPT_INTEGERS[width]:
                with self.subTest(type=type_id, name=prop["name"], value=value):
                    setattr(obj, prop["name"], value)
                    self.assertEqual(getattr(obj, prop["name"]), value)
                    self.assertEqual(self.member_calls()[0], (prop["setter"], [handle(h), value]))

    def test_managed_values_made_at_their_width(self):
        # A managed value is cut to the property's width, then sign- or zero-extended.
        cases = [(OPTIONS + "PsdOptions", "channel_bits_count", 0xFFFF, -1),
                 (OPTIONS + "TiffOptions", "samples_per_pixel", -1, 65535),
                 (OPTIONS + "TiffOptions", "total_pages", 0x18000, 0x8000),
                 (OPTIONS + "JpegOptions", "bits_per_channel", -1, 255),
                 (OPTIONS + "TiffOptions", "image_width", -1, 2 ** 32 - 1)]
        for type_id, name, answered, read in cases:
            with self.subTest(name=name):
                obj, _ = self.made(type_id)
                getter = next(p["getter"] for p in described_types.by_id(type_id)["properties"] if p["name"] == name)
                self.answer(key(type_id), getter, answered)
                self.assertEqual(getattr(obj, name), read)

    def test_single_precision_and_doubles(self):
        vector, _ = self.made(OPTIONS + "VectorRasterizationOptions")
        for name, value, read in (("border_x", 0.1, 0.10000000149011612), ("page_width", 3, 3.0)):
            with self.subTest(name=name):
                setattr(vector, name, value)
                self.assertEqual(repr(getattr(vector, name)), repr(read))
        settings, h = self.made(OPTIONS + "RdOptimizerSettings")
        self.entry_calls()
        settings.bpp_max = 3  # an int is a valid double
        self.assertEqual(repr(settings.bpp_max), "3.0")
        self.assertEqual(self.member_calls()[0], ("set_BppMax", [handle(h), 3.0]))

    def test_enumeration_values_cross_at_their_width(self):
        psd = self.psd
        tiff, t = self.made(OPTIONS + "TiffOptions")
        psd_options, p = self.made(OPTIONS + "PsdOptions")
        enums = psd.fileformats.tiff.enums
        flags = enums.Group3Options.ENCODING_2D | enums.Group3Options.FILL_BITS
        cases = [(tiff, t, "compression", enums.TiffCompressions.JP2000, "set_Compression", 34712),
                 (tiff, t, "fax_t4_options", flags, "set_FaxT4Options", 5),
                 (psd_options, p, "color_mode", psd.fileformats.psd.ColorModes.LAB, "set_ColorMode", 9),
                 (psd_options, p, "psd_version", psd.fileformats.psd.PsdVersion.PSB, "set_PsdVersion", 2)]
        for obj, h, name, value, setter, passed in cases:
            with self.subTest(name=name):
                setattr(obj, name, value)
                read = getattr(obj, name)
                self.assertIs(type(read), type(value))
                self.assertEqual(read, value)
                self.assertEqual(self.member_calls()[0], (setter, [handle(h), passed]))

    def test_an_object_property_refused_calls_nothing(self):
        jpeg, _ = self.made(OPTIONS + "JpegOptions")
        settings, s = self.made(OPTIONS + "RdOptimizerSettings")
        self.entry_calls()
        self.refused(lambda: setattr(jpeg, "rd_opt_settings", 5), TypeError,
                     "can't build RdOptimizerSettings value from 'int'")
        self.assertEqual(self.entry_calls(), [])  # not even the assignability test
        jpeg.rd_opt_settings = settings
        self.assertEqual(jpeg.rd_opt_settings, settings)
        self.assertIs(type(jpeg.rd_opt_settings), type(settings))


class BindingTest(OptionsCase):

    def test_every_type_binds_its_members(self):
        for type_id, length in BINDING_LENGTHS.items():
            with self.subTest(type=type_id):
                self.assertEqual(len(described_types.by_id(type_id)["binding"]), length)


class DispatchTest(OptionsCase):
    """The overload each call takes, from the entry it calls and what the entry receives."""

    def run_cases(self, cases):
        for label, call, expected in cases:
            live = self.live()
            with self.subTest(call=label):
                self.entry_calls()
                if isinstance(expected, tuple) and isinstance(expected[0], type):
                    self.refused(call, *expected)
                    self.assertEqual(self.member_calls(), [])
                else:
                    try:
                        call()
                    except RuntimeError as error:
                        self.assertTrue(str(error).startswith(NOT_IMPLEMENTED), str(error))
                    calls = [(k, e, a) for k, e, a in self.entry_calls() if not e.startswith("btp_")]
                    self.assertEqual(calls, [expected])
            self.assertEqual(self.live(), live)  # nothing made is kept

    def test_constructors_and_static_methods(self):
        psd = self.psd
        options = psd.imageoptions
        filters = psd.imagefilters.filteroptions
        enums = psd.fileformats.tiff.enums
        document, d = self.object_of(psd.fileformats.psd.PsdImage, PSD_IMAGE)
        other, o = self.made(OPTIONS + "PsdOptions")
        tag, _ = self.made("tellurix.psd.fileformats.tiff.TiffDataType")
        int_range, r = self.made("tellurix.psd.IntRange")
        area, a = self.value_of(psd.Rectangle, RECTANGLE)
        fmt, order = enums.TiffExpectedFormat.TIFF_JPEG_RGB, enums.TiffByteOrder.LITTLE_ENDIAN
        tags, titles, text = [tag], ["one", "two"], "ab"
        jpeg_2000, j = self.made(OPTIONS + "Jpeg2000Options")
        settings, _ = self.made(OPTIONS + "RdOptimizerSettings")
        tiff, _ = self.made(OPTIONS + "TiffOptions")
        cases = [
            ("PsdOptions()", options.PsdOptions, (PSD_OPTIONS, "ctor_000_PsdOptions", [])),
            ("PsdOptions(other)", lambda: options.PsdOptions(other), (PSD_OPTIONS, "ctor_001_PsdOptions", [handle(o)])),
            ("PsdOptions(image)", lambda: options.PsdOptions(document),
             (PSD_OPTIONS, "ctor_002_PsdOptions", [handle(d)])),
            ("PsdOptions(image=doc)", lambda: options.PsdOptions(image=document),
             (PSD_OPTIONS, "ctor_002_PsdOptions", [handle(d)])),
            ("PsdOptions(options=doc)", lambda: options.PsdOptions(options=document),
             (TypeError, [None, "can't build PsdOptions value from 'tellurix.psd.fileformats.psd.PsdImage'", None])),
            ("PsdOptions(1, 2)", lambda: options.PsdOptions(1, 2), (TypeError, [None] * 3)),
            ("TiffOptions(fmt)", lambda: options.TiffOptions(fmt), (TIFF_OPTIONS, "ctor_001_TiffOptions", [11])),
            ("TiffOptions(fmt, order)", lambda: options.TiffOptions(fmt, order),
             (TIFF_OPTIONS, "ctor_000_TiffOptions", [11, 18761])),
            ("TiffOptions(None)", lambda: options.TiffOptions(None),
             (TIFF_OPTIONS, "ctor_002_TiffOptions", [handle(0)])),
            ("TiffOptions([tag])", lambda: options.TiffOptions(tags),
             (TIFF_OPTIONS, "ctor_003_TiffOptions", [record(2, id(tags))])),
            ("TiffOptions(tags=[tag])", lambda: options.TiffOptions(tags=tags),
             (TIFF_OPTIONS, "ctor_003_TiffOptions", [record(2, id(tags))])),
            ("TiffOptions()", options.TiffOptions, (TypeError, [None] * 4)),
            ("TiffOptions(11)", lambda: options.TiffOptions(11),
             (TypeError, ["can't build TiffExpectedFormat value from 'int'"] * 2 + [None, None])),
            ("MultiPageOptions(3)", lambda: options.MultiPageOptions(3),
             (MULTI_PAGE, "ctor_009_MultiPageOptions", [3])),
            ("MultiPageOptions([titles])", lambda: options.MultiPageOptions(titles),
             (MULTI_PAGE, "ctor_001_MultiPageOptions", [record(2, id(titles))])),
            ("MultiPageOptions(page_titles=[titles])", lambda: options.MultiPageOptions(page_titles=titles),
             (MULTI_PAGE, "ctor_003_MultiPageOptions", [record(2, id(titles))])),
            ("MultiPageOptions(None)", lambda: options.MultiPageOptions(None),
             (MULTI_PAGE, "ctor_001_MultiPageOptions", [record(0, 0)])),
            ("MultiPageOptions(range)", lambda: options.MultiPageOptions(int_range),
             (MULTI_PAGE, "ctor_007_MultiPageOptions", [handle(r)])),
            ("MultiPageOptions(3, area)", lambda: options.MultiPageOptions(3, area),
             (MULTI_PAGE, "ctor_010_MultiPageOptions", [3, record(1, a)])),
            ("MultiPageOptions(3, None)", lambda: options.MultiPageOptions(3, None), (TypeError, [None] * 11)),
            ("GaussianBlurFilterOptions(3, 1.5)", lambda: filters.GaussianBlurFilterOptions(3, 1.5),
             (GAUSSIAN, "ctor_000_GaussianBlurFilterOptions", [3, 1.5])),
            ("GaussianBlurFilterOptions()", filters.GaussianBlurFilterOptions,
             (GAUSSIAN, "ctor_001_GaussianBlurFilterOptions", [])),
            ("GaussianBlurFilterOptions(3)", lambda: filters.GaussianBlurFilterOptions(3), (TypeError, [None] * 2)),
            ("GaussianBlurFilterOptions(3.0, 1.5)", lambda: filters.GaussianBlurFilterOptions(3.0, 1.5),
             (TypeError, ["integer argument expected, got 'float'", None])),
            ("GaussianBlurFilterOptions(radius=3, sigma=2)",
             lambda: filters.GaussianBlurFilterOptions(radius=3, sigma=2),
             (GAUSSIAN, "ctor_000_GaussianBlurFilterOptions", [3, 2.0])),
            ("TiffOptions.get_valid_tags_count([t])", lambda: options.TiffOptions.get_valid_tags_count(tags),
             (TIFF_OPTIONS, "call_000_GetValidTagsCount", [record(2, id(tags))])),
            ("TiffOptionsUtils.get_valid_tags_count([t])", lambda: options.TiffOptionsUtils.get_valid_tags_count(tags),
             (TIFF_UTILS, "call_000_GetValidTagsCount", [record(2, id(tags))])),
            ("RdOptimizerSettings.create()", options.RdOptimizerSettings.create,
             (key(OPTIONS + "RdOptimizerSettings"), "call_000_Create", [])),
            # Static methods reached through an instance pass no handle.
            ("settings.create()", settings.create, (key(OPTIONS + "RdOptimizerSettings"), "call_000_Create", [])),
            ("tiff.get_valid_tags_count([t])", lambda: tiff.get_valid_tags_count(tags),
             (TIFF_OPTIONS, "call_000_GetValidTagsCount", [record(2, id(tags))])),
            # A str is a sized sequence: an array of strings takes it as its characters.
            ("comments = 'ab'", lambda: setattr(jpeg_2000, "comments", text),
             (key(OPTIONS + "Jpeg2000Options"), "set_Comments", [handle(j), record(3, id(text))])),
            ("MultiPageOptions(page_titles='ab')", lambda: options.MultiPageOptions(page_titles=text),
             (MULTI_PAGE, "ctor_003_MultiPageOptions", [record(3, id(text))])),
        ]
        self.run_cases(cases)
        made = (int_range,)  # ranges reach their overload by keyword only
        self.entry_calls()
        try:
            options.MultiPageOptions(ranges=made, export_area=area)
        except RuntimeError:
            pass
        self.assertEqual(self.member_calls(), [("ctor_006_MultiPageOptions", [record(3, id(made)), record(1, a)])])

    def test_single_overloads_raise_the_parsers_own_error(self):
        psd = self.psd
        for call in (lambda: psd.imageoptions.PdfOptions(1), lambda: psd.imageoptions.RdOptimizerSettings(1),
                     psd.imagefilters.filteroptions.MedianFilterOptions,
                     lambda: psd.imageoptions.CmxRasterizationOptions(1),
                     lambda: psd.imageloadoptions.PngLoadOptions(strict_mode=True)):
            with self.subTest(call=call):
                error = self.refused(call, TypeError, None)
                self.assertIsInstance(error.args[0], str)
                self.assertEqual(self.member_calls(), [])

    def test_types_without_a_constructor(self):
        psd = self.psd
        filters = psd.imagefilters.filteroptions
        for cls in (filters.FilterOptionsBase, filters.ConvolutionFilterOptions, filters.DeconvolutionFilterOptions,
                    psd.imageoptions.VectorRasterizationOptions):
            with self.subTest(type=cls.__name__):
                self.refused(cls, TypeError, NO_CONSTRUCTOR)
                self.assertEqual(self.member_calls(), [])


class ByteArrayTest(OptionsCase):

    def test_views_are_released_on_every_path(self):
        jpeg, j = self.made(OPTIONS + "JpegOptions")
        data = bytearray(b"\x01\x02\x01\x01")
        accepted = [(lambda: b"\x02\x02", 2), (lambda: data, 4), (lambda: memoryview(data), 4),
                    (lambda: memoryview(data)[1:3], 2), (lambda: None, None)]
        for make, length in accepted:
            value = make()
            with self.subTest(value=value):
                jpeg.horizontal_sampling = value
                self.assertEqual(self.member_calls(),
                                 [("set_HorizontalSampling", [handle(j), None if length is None else
                                                              {"bytes": length}])])
                if isinstance(value, memoryview):
                    value.release()
                data.append(0)  # no view of it is held
                data.pop()
        refusals = [(lambda: memoryview(data)[::2], BufferError, "can't get internal buffer"),
                    (lambda: "ab", TypeError, "can't build byte[] from 'str'")]
        for make, error, text in refusals:
            value = make()
            with self.subTest(value=value):
                self.refused(lambda: setattr(jpeg, "vertical_sampling", value), error, text)
                self.assertEqual(self.member_calls(), [])
                if isinstance(value, memoryview):
                    value.release()
                data.append(0)
                data.pop()
        jpeg.horizontal_sampling = b"\x05"
        self.assertEqual(jpeg.horizontal_sampling, bytearray(b"\x05"))  # built by the managed side

    def test_a_later_argument_that_fails_releases_the_view(self):
        # A byte-array parameter before one whose conversion fails, in a described method.
        for type_id, name, overload in self.bytes_then_more():
            with self.subTest(type=type_id, method=name):
                obj, _ = self.made(type_id)
                data = bytearray(b"raw")
                arguments = [data] + [Other() for _ in overload["parameters"][1:]]
                with self.assertRaises(TypeError):
                    getattr(obj, name)(*arguments)
                data.extend(b"more")  # no view of it is held
                self.assertEqual(self.member_calls(), [])

    def bytes_then_more(self):
        found = []
        for described in described_types.types():
            if described["kind"] != "class":
                continue
            for method in described.get("methods", []):
                for overload in method["overloads"]:
                    parameters = overload["parameters"]
                    if not overload["static"] and len(parameters) > 1 and parameters[0]["type"] == "bytes" and \
                            overload["owner"] == described["id"]:
                        found.append((described["id"], method["name"], overload))
        self.assertTrue(found)
        return found[:3]


class ElementReaderTest(OptionsCase):
    """The readers of the cells of VectorRasterizationOptions and IntRange, called as the
    managed side calls them."""

    def test_items_of_lists_and_sequences(self):
        psd = self.psd
        vector, v = self.made(OPTIONS + "VectorRasterizationOptions")
        cmx, c = self.made(OPTIONS + "CmxRasterizationOptions")
        int_range, r = self.made("tellurix.psd.IntRange")
        cases = [("VectorRasterizationOptions", vector, v), ("VectorRasterizationOptions", cmx, c),
                 ("VectorRasterizationOptions", None, 0), ("IntRange", int_range, r), ("IntRange", None, 0)]
        self.assertEqual([element_reader(kind, s)[1] for kind in ("VectorRasterizationOptions", "IntRange")
                          for s in (False, True)], [33, 84, 34, 85])
        for kind, item, h in cases:
            for sequence in (False, True):
                with self.subTest(kind=kind, item=type(item).__name__, sequence=sequence):
                    container = (item, 1) if sequence else [item, 1]
                    before = sys.getrefcount(item)
                    outcome = table_call(element_reader(kind, sequence), container, ints=(0,))
                    self.assertEqual((outcome.code, outcome.error), (0, None))
                    self.assertEqual(struct.unpack_from("<Q", outcome.out)[0], h)
                    if sequence:
                        self.assertIs(outcome.out_object, item)  # handed over, released after use
                    del outcome
                    if item is not None:
                        self.assertEqual(sys.getrefcount(item), before)
        for kind, text in (("VectorRasterizationOptions", "can't build VectorRasterizationOptions value from 'int'"),
                           ("IntRange", "can't build IntRange value from 'int'")):
            for sequence in (False, True):
                with self.subTest(kind=kind, sequence=sequence, refused=True):
                    container = (None, 7) if sequence else [None, 7]
                    outcome = table_call(element_reader(kind, sequence), container, ints=(1,))
                    self.assertEqual((outcome.code, outcome.out_object), (-1, None))
                    self.assertEqual((type(outcome.error), str(outcome.error)), (TypeError, text))
                    outcome = table_call(element_reader(kind, sequence), container, ints=(2,))
                    self.assertEqual((outcome.code, outcome.out_object), (-2, None))
                    self.assertIsInstance(outcome.error, IndexError)
        self.assertIsNotNone(psd)


class MembersTest(OptionsCase):

    def test_the_class_constant_reads_its_entry_each_time(self):
        options = self.psd.imageoptions
        png, _ = self.made(OPTIONS + "PngOptions")
        self.answer(PNG_OPTIONS, "getsa_DefaultCompressionLevel", 6)
        self.entry_calls()
        self.assertEqual((options.PngOptions.DEFAULT_COMPRESSION_LEVEL, png.DEFAULT_COMPRESSION_LEVEL), (6, 6))
        self.assertEqual(self.member_calls(), [("getsa_DefaultCompressionLevel", [])] * 2)
        for target in (options.PngOptions, png):
            with self.subTest(target=target):
                with self.assertRaises((AttributeError, TypeError)):
                    setattr(target, "DEFAULT_COMPRESSION_LEVEL", 7)
        self.assertFalse(hasattr(options.BmpOptions, "DEFAULT_COMPRESSION_LEVEL"))

    def test_redeclared_properties_call_their_own_types_entries(self):
        bmp, b = self.made(OPTIONS + "BmpOptions")
        png, p = self.made(OPTIONS + "PngOptions")
        pdf, f = self.made(OPTIONS + "PdfOptions")
        self.entry_calls()
        for obj in (bmp, png, pdf):
            obj.xmp_data
        self.assertEqual([(k, e, a) for k, e, a in self.entry_calls() if not e.startswith("btp_")],
                         [(IMAGE_OPTIONS, "get_XmpData", [handle(b)]), (PNG_OPTIONS, "get_XmpData", [handle(p)]),
                          (IMAGE_OPTIONS, "get_XmpData", [handle(f)])])
        self.assertIsNot(type(png).__dict__["xmp_data"], self.psd.ImageOptionsBase.__dict__["xmp_data"])

    def test_a_python_palette_reads_back_as_itself(self):
        psd = self.psd
        palette = type("Palette", (psd.IColorPalette,), {})()
        before = sys.getrefcount(palette)
        tiff, t = self.made(OPTIONS + "TiffOptions")
        tiff.palette = palette
        self.assertIs(tiff.palette, palette)
        self.assertEqual(self.member_calls()[0], ("set_Palette", [handle(t), record(2, id(palette))]))
        del tiff
        gc.collect()
        self.assertEqual(sys.getrefcount(palette), before)

    def test_inherited_members_use_the_bases_entries(self):
        gauss, g = self.made(FILTERS + "GaussianBlurFilterOptions")
        loading, lo = self.made(LOADING + "PsdLoadOptions")
        cmx, c = self.made(OPTIONS + "CmxRasterizationOptions")
        gauss.bias = 2
        loading.buffer_size_hint = 5
        with self.assertRaises(RuntimeError):  # the entry has no behaviour
            cmx.copy_to(None)
        self.assertEqual([(k, e, a) for k, e, a in self.entry_calls() if not e.startswith("btp_")],
                         [(key(FILTERS + "ConvolutionFilterOptions"), "set_Bias", [handle(g), 2]),
                          (LOAD_OPTIONS, "set_BufferSizeHint", [handle(lo), 5]),
                          (VECTOR, "call_000_CopyTo", [handle(c), handle(0)])])


class EnumerationTest(OptionsCase):
    """The six option enumerations: registered with their members at the managed width
    int32, and the frame's converter of each at its width."""

    ENUMERATIONS = [
        (OPTIONS + "TiffOptionsError", "WrpCs_TiffOpti_385E1168", [
            "NO_ERROR", "NO_COLOR_MAP", "COLOR_MAP_LENGTH_INVALID", "COMPRESSION_SPP_MISMATCH",
            "PHOTOMETRIC_COMPRESSION_MISMATCH", "PHOTOMETRIC_SPP_MISMATCH", "NOT_SUPPORTED_ALPHA_STORAGE",
            "PHOTOMETRIC_BITS_PER_SAMPLE_MISMATCH", "BASELINE_6_OPTIONS_MISMATCH"]),
        (OPTIONS + "RenderErrorCode", "WrpCs_RenderEr_5245E003", [
            "MISSING_HEADER", "MISSING_LAYOUTS", "MISSING_BLOCKS", "MISSING_DIMENSION_STYLES", "MISSING_STYLES"]),
        (LOADING + "ReadOnlyMode", "WrpCs_ReadOnly_9062243A", ["NONE", "DEFAULT", "METADATA_EDIT"]),
        (OPTIONS + "TypeOfEntities", "WrpCs_TypeOfEn_919F1ED5", ["ENTITIES_2D", "ENTITIES_3D"]),
        (OPTIONS + "MultiPageMode", "WrpCs_MultiPag_A4BAF633", ["PAGES", "TITLES", "RANGE", "ALL_PAGES"]),
        (OPTIONS + "PositioningTypes", "WrpCs_Position_E7342A60",
         ["DEFINED_BY_DOCUMENT", "DEFINED_BY_OPTIONS", "RELATIVE"]),
    ]

    def test_the_option_enumerations(self):
        convert = self.c.module.tlx_psd_test_enum_argument
        for type_id, class_key, names in self.ENUMERATIONS:
            with self.subTest(type=type_id):
                enum = python_type(type_id)
                self.assertTrue(key(type_id).endswith("." + class_key))
                self.assertEqual([(m.name, m.value) for m in enum], [(n, v) for v, n in enumerate(names)])
                self.assertEqual(described_types.by_id(type_id).get("width", "int32"), "int32")
                self.assertEqual([name for name in vars(enum) if name in ENUM_METHODS], list(ENUM_METHODS))
                last = list(enum)[-1]
                self.assertEqual(convert(enum, last), last.value)
                self.refused(lambda: convert(enum, int(last)), TypeError,
                             "can't build %s value from 'int'" % enum.__name__)

    def test_the_narrow_widths_of_the_converters(self):
        psd = self.psd
        convert = self.c.module.tlx_psd_test_enum_argument
        enums = psd.fileformats.tiff.enums
        cases = [(psd.fileformats.psd.ColorModes.LAB, 9), (psd.fileformats.psd.PsdVersion.PSB, 2),
                 (enums.TiffCompressions.JP2000, 34712), (psd.ResolutionUnit.CM, 2),
                 (psd.fileformats.bmp.BitmapCompression.DXT1, 0x31545844)]
        for member, value in cases:
            with self.subTest(member=member):
                self.assertEqual(convert(type(member), member), value)


class LifetimeTest(OptionsCase):

    def test_with_disposes_once_and_lets_the_error_through(self):
        for type_id in TYPES:
            described = described_types.by_id(type_id)
            with self.subTest(type=type_id):
                obj, h = self.made(type_id)
                self.assertEqual(hasattr(obj, "__exit__"), described["disposable"])
                if not described["disposable"]:
                    continue
                self.calls()
                with self.assertRaises(KeyError):
                    with obj as entered:
                        self.assertIs(entered, obj)
                        raise KeyError("inside")
                self.assertEqual(self.calls(), [("Dispose", h)])

    def test_every_handle_is_released_once(self):
        for type_id in TYPES:
            with self.subTest(type=type_id):
                self.live()
                live, freed = self.b.counts()
                obj, _ = self.made(type_id)
                self.assertEqual(self.b.counts(), (live + 1, freed))
                with self.assertRaises((RuntimeError, TypeError)):  # an entry without behaviour, or none at all
                    obj.__init__()
                self.live()
                self.assertEqual(self.b.counts(), (live + 1, freed))  # the object keeps its handle
                del obj
                self.live()
                self.assertEqual(self.b.counts(), (live, freed + 1))


CHAIN = r'''
import ctypes, json, os, sys
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
runtime.tlxrt_test_fail_bind(%(key)r.encode(), b"btp_IsAssignable", %(code)d)
import tellurix.psd as psd

%(outcome)s
calls = [%(calls)s]
print(json.dumps([outcome(call) for call in calls]))
'''


class InitChainTest(unittest.TestCase):

    def chain(self, failed, calls):
        code = CHAIN % {"outcome": SCENARIO_OUTCOME, "runtime_dir": support.RUNTIME_DIR, "key": key(failed),
                        "code": MISSING_METHOD, "calls": ", ".join("lambda: " + c for c in calls)}
        result = support.run_python(code, support.default_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout.splitlines()[-1]), binding_error(key(failed), "btp_IsAssignable",
                                                                          MISSING_METHOD)

    def test_a_failed_base_reaches_every_derived_type(self):
        o, lo, f = "psd.imageoptions.", "psd.imageloadoptions.", "psd.imagefilters.filteroptions."
        filters = ["BigRectangularFilterOptions()", "BilateralSmoothingFilterOptions()", "MedianFilterOptions(3)",
                   "SmallRectangularFilterOptions()", "GaussianBlurFilterOptions()", "SharpenFilterOptions()",
                   "GaussWienerFilterOptions()", "MotionWienerFilterOptions(1, 1.0, 1.0)",
                   "ConvolutionFilterOptions._type_of()", "DeconvolutionFilterOptions._type_of()"]
        chains = [
            ("tellurix.psd.ImageOptionsBase", [o + c for c in ("PsdOptions()", "PngOptions()", "TiffOptions(None)",
                                                             "PngOptions.DEFAULT_COMPRESSION_LEVEL",
                                                             "CmxRasterizationOptions()",
                                                             "VectorRasterizationOptions._type_of()")]),
            (OPTIONS + "VectorRasterizationOptions", [o + "CmxRasterizationOptions()"]),
            (FILTERS + "FilterOptionsBase", [f + c for c in filters]),
            ("tellurix.psd.LoadOptions", [lo + c for c in ("PsdLoadOptions()", "PngLoadOptions()",
                                                           "Jpeg2000LoadOptions()")]),
        ]
        for failed, calls in chains:
            with self.subTest(failed=failed):
                outcomes, text = self.chain(failed, calls)
                self.assertEqual(outcomes, [[REFERENCED_FAILED, text, True]] * len(calls))

    def test_a_type_without_dependencies_raises_its_own_text(self):
        o = "psd.imageoptions."
        calls = [o + "RdOptimizerSettings()", o + "RdOptimizerSettings.create()",
                 o + "RdOptimizerSettings._type_of()", o + "JpegOptions()", o + "MultiPageOptions()"]
        outcomes, text = self.chain(OPTIONS + "RdOptimizerSettings", calls)
        self.assertEqual(outcomes, [[text, None, True]] * 3 + ["ok", "ok"])


if __name__ == "__main__":
    unittest.main()
