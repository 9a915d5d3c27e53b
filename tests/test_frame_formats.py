"""The data records of the other formats over the wrapper frame: the vector-path records,
their factory and element readers, the vector-shape settings, the JPEG, JPEG 2000 and PDF
records, the format enumerations at their widths, the vector-path data interface (bound,
subclassed and called back), and the record types' init chain in a fresh process; each
checked against the calls the engine's entries received."""
import gc
import json
import struct
import sys
import unittest

import callouts
import described_types
import support
from described_types import key
from frame_hooks import (NO_CONSTRUCTOR, REFERENCED_FAILED, SCENARIO_OUTCOME, DispatchCase, Handle, Refused, case,
                         handle, record, setUpModule, tearDownModule)  # noqa: F401
from table_calls import call as table_call, element_reader
from test_callouts import PY_OBJECT, REFERENCE, SEQUENCE, CalloutCase, Failure
from test_runtime_services import MISSING_METHOD, binding_error

FORMATS = "tellurix.psd.fileformats."
PATHS = FORMATS + "core.vectorpaths."
RECORD_TYPES = ("VectorPathRecord", "BezierKnotRecord", "ClipboardRecord", "InitialFillRuleRecord", "LengthRecord",
                "PathFillRuleRecord")
DELETION = "'%s' object does not support deletion of '%s' property"


class FormatCase(DispatchCase):

    def assert_single_signature_errors(self, calls):
        """Each call fails with its parser's or converter's own TypeError (no list of
        overload texts) and reaches no entry."""
        for index, call in enumerate(calls):
            with self.subTest(call=index):
                with self.assertRaises(TypeError) as caught:
                    call()
                self.assertIsInstance(caught.exception.args[0], str)
                self.assertEqual(self.member_calls(), [])

    def made(self, path):
        """An engine object of the type at `path` below fileformats, wrapped; its handle."""
        cls = self.psd.fileformats
        for part in path.split("."):
            cls = getattr(cls, part)
        return self.object_of(cls, key(FORMATS + path))


class ConstructorTest(FormatCase):

    def test_the_overload_each_call_takes(self):
        V = self.psd.fileformats.core.vectorpaths
        J = self.psd.fileformats.jpeg
        entry = lambda name, number: (key(PATHS + name), "ctor_%03d_%s" % (number, name))  # noqa: E731
        bool_text, bytes_text = "can't build bool from 'int'", "can't build byte[] from 'int'"
        data = bytearray(b"knot")
        cases = [
            (case("LengthRecord(b'x')", lambda: V.LengthRecord(b"x")), entry("LengthRecord", 0) + ([{"bytes": 1}],)),
            (case("LengthRecord()", lambda: V.LengthRecord()), entry("LengthRecord", 1) + ([],)),
            (case("BezierKnotRecord()", lambda: V.BezierKnotRecord()), entry("BezierKnotRecord", 0) + ([],)),
            (case("BezierKnotRecord(None)", lambda: V.BezierKnotRecord(None)),
             entry("BezierKnotRecord", 1) + ([None],)),  # a null array of length 0
            (case("BezierKnotRecord(data=bytearray)", lambda: V.BezierKnotRecord(data=data)),
             entry("BezierKnotRecord", 1) + ([{"bytes": 4}],)),
            (case("PathFillRuleRecord(memoryview)", lambda: V.PathFillRuleRecord(memoryview(data))),
             entry("PathFillRuleRecord", 1) + ([{"bytes": 4}],)),
            (case("InitialFillRuleRecord(True)", lambda: V.InitialFillRuleRecord(True)),
             entry("InitialFillRuleRecord", 1) + ([1],)),
            (case("InitialFillRuleRecord(b'')", lambda: V.InitialFillRuleRecord(b"")),
             entry("InitialFillRuleRecord", 2) + ([{"bytes": 0}],)),
            (case("InitialFillRuleRecord(1)", lambda: V.InitialFillRuleRecord(1)),
             Refused(TypeError, [None, bool_text, bytes_text])),
            (case("ClipboardRecord(1, 2)", lambda: V.ClipboardRecord(1, 2)), Refused(TypeError, [None, None])),
            (case("ClipboardRecord(strided)", lambda: V.ClipboardRecord(memoryview(data)[::2])),
             Refused(TypeError, [None, "can't get internal buffer"])),
            (case("VectorShapeOriginSettings(True, 3)", lambda: V.VectorShapeOriginSettings(True, 3)),
             entry("VectorShapeOriginSettings", 0) + ([1, 3],)),
            (case("VectorShapeOriginSettings(keywords)",
                  lambda: V.VectorShapeOriginSettings(origin_index=3, is_shape_invalidated=False)),
             entry("VectorShapeOriginSettings", 0) + ([0, 3],)),
            (case("VectorShapeOriginSettings()", lambda: V.VectorShapeOriginSettings()),
             entry("VectorShapeOriginSettings", 1) + ([],)),
            (case("VectorShapeOriginSettings(1, 3)", lambda: V.VectorShapeOriginSettings(1, 3)),
             Refused(TypeError, [bool_text, None])),
            (case("VectorShapeTransform()", lambda: V.VectorShapeTransform()),
             entry("VectorShapeTransform", 0) + ([],)),
            (case("JFIFData()", lambda: J.JFIFData()), (key(FORMATS + "jpeg.JFIFData"), "ctor_000_JFIFData", [])),
        ]
        self.run_cases(cases)
        data.extend(b"!")  # the views lent to the calls are released

    def test_one_signature_raises_the_parsers_own_error(self):
        F = self.psd.fileformats
        calls = [lambda: F.jpeg.JFIFData(1), lambda: F.jpeg.JpegLsPresetCodingParameters(x=1),
                 lambda: F.core.vectorpaths.VectorShapeTransform(1),
                 lambda: F.core.vectorpaths.VectorShapeTransform(xx=1),
                 lambda: F.pdf.PdfDocumentInfo("title"),
                 lambda: F.core.vectorpaths.VectorPathRecordFactory.produce_path_record()]
        self.assert_single_signature_errors(calls)

    def test_types_without_a_constructor(self):
        F = self.psd.fileformats
        for cls in (F.core.vectorpaths.VectorPathRecord, F.core.vectorpaths.VectorPathRecordFactory,
                    F.jpeg2000.Jpeg2000CustomException):
            with self.subTest(type=cls.__name__):
                for arguments in ((), (1,)):
                    with self.assertRaises(TypeError) as caught:
                        cls(*arguments)
                    self.assertEqual(str(caught.exception), NO_CONSTRUCTOR)
        self.assertEqual(self.member_calls(), [])


class PropertyTest(FormatCase):

    def test_writes_at_each_width_and_kind(self):
        psd = self.psd
        units = psd.fileformats.psd.layers.layerresources.typetoolinfostructures.UnitTypes
        objects = {}

        def obj(path):
            if path not in objects:
                objects[path] = self.made(path)
            return objects[path]

        def assign(path, prop, value):
            o, _ = obj(path)
            return case("%s.%s = %r" % (path, prop, value), lambda: setattr(o, prop, value))

        def passed(path, setter, value):
            return (key(FORMATS + path), setter, [handle(obj(path)[1]), value])

        length, knot, clip = "core.vectorpaths.LengthRecord", "core.vectorpaths.BezierKnotRecord", \
            "core.vectorpaths.ClipboardRecord"
        jfif, core, info = "jpeg.JFIFData", "pdf.PdfCoreOptions", "pdf.PdfDocumentInfo"
        box, settings = "core.vectorpaths.VectorShapeBoundingBox", "core.vectorpaths.VectorShapeOriginSettings"
        raster, r = self.object_of(psd.RasterImage, key("tellurix.psd.RasterImage"))
        rectangle, rh = self.value_of(psd.Rectangle, key("tellurix.psd.Rectangle"))
        corners, points = [0.0, 0.0, 10.0, 0.0], (1.0, 2.0)
        cases = [
            (assign(length, "record_count", 65535), passed(length, "set_RecordCount", 65535)),
            (assign(length, "record_count", 70000), Refused(OverflowError, "value '70000' is out of the UINT16 range")),
            (assign(length, "shape_index", -1), Refused(OverflowError, None)),
            (assign(length, "bezier_knot_records_count", -1), passed(length, "set_BezierKnotRecordsCount", -1)),
            (assign(length, "path_operations", psd.fileformats.core.vectorpaths.PathOperations.COMBINE_SHAPES),
             passed(length, "set_PathOperations", 1)),
            (assign(length, "path_operations", 1), Refused(TypeError, "can't build PathOperations value from 'int'")),
            (assign(knot, "is_linked", 1), Refused(TypeError, "can't build bool from 'int'")),
            (assign(knot, "is_linked", True), passed(knot, "set_IsLinked", 1)),
            (assign(knot, "points", None), passed(knot, "set_Points", record(0, 0))),
            (assign(knot, "path_points", points), passed(knot, "set_PathPoints", record(3, id(points)))),
            (assign(knot, "points", 5), Refused(TypeError, "can't build Array value from 'int'")),
            (assign(clip, "bounding_rect", None), Refused(TypeError, "can't build RectangleF value from 'NoneType'")),
            (assign(clip, "resolution", 2), passed(clip, "set_Resolution", 2.0)),
            (assign(clip, "resolution", "2"), Refused(TypeError, "numeric argument expected, got 'str'")),
            (assign(jfif, "version", 40000), Refused(OverflowError, "value '40000' is out of the INT16 range")),
            (assign(jfif, "version", -1), passed(jfif, "set_Version", -1)),
            (assign(jfif, "y_density", -32768), passed(jfif, "set_YDensity", -32768)),
            (assign(jfif, "density_units", 1), Refused(TypeError, "can't build JfifDensityUnits value from 'int'")),
            (assign(jfif, "density_units", psd.fileformats.jpeg.JfifDensityUnits.PIXELS_PER_CM),
             passed(jfif, "set_DensityUnits", 2)),
            (assign(jfif, "thumbnail", None), passed(jfif, "set_Thumbnail", handle(0))),
            (assign(jfif, "thumbnail", raster), passed(jfif, "set_Thumbnail", handle(r))),
            (assign(jfif, "thumbnail", 1), Refused(TypeError, "can't build RasterImage value from 'int'")),
            (assign(core, "jpeg_quality", 101), passed(core, "set_JpegQuality", 101)),  # no range of its own
            (assign(core, "jpeg_quality", 2 ** 31), Refused(OverflowError, None)),
            (assign(core, "pdf_compliance", 1),
             Refused(TypeError, "can't build PdfComplianceVersion value from 'int'")),
            (assign(core, "pdf_compliance", psd.PdfComplianceVersion.PDF_A1B), passed(core, "set_PdfCompliance", 2)),
            (assign(info, "title", None), passed(info, "set_Title", None)),  # length -1
            (assign(info, "author", type("Name", (str,), {})("ab")), passed(info, "set_Author", "ab")),
            (assign(info, "subject", 5), Refused(TypeError, "can't build String from 'int'")),
            (assign(box, "left", 2), passed(box, "set_Left", 2.0)),
            (assign(box, "quad_version", 2.0), Refused(TypeError, "integer argument expected, got 'float'")),
            (assign(box, "points_unit_type", 0), Refused(TypeError, "can't build UnitTypes value from 'int'")),
            (assign(box, "points_unit_type", units.PIXELS), passed(box, "set_PointsUnitType", int(units.PIXELS))),
            (assign(box, "bounds", None), Refused(TypeError, "can't build Rectangle value from 'NoneType'")),
            (assign(box, "bounds", rectangle), passed(box, "set_Bounds", record(1, rh))),
            (assign(settings, "is_shape_invalidated", 1), Refused(TypeError, "can't build bool from 'int'")),
            (assign(settings, "origin_box_corners", corners),
             passed(settings, "set_OriginBoxCorners", record(2, id(corners)))),
            (assign(settings, "origin_box_corners", None), passed(settings, "set_OriginBoxCorners", record(0, 0))),
        ]
        self.run_cases(cases, stored=True)

    def test_reads_at_each_width_and_kind(self):
        psd = self.psd
        V = psd.fileformats.core.vectorpaths
        rows = [
            # (type, property, the getter's answer, what reads back)
            ("jpeg.JFIFData", "version", 0xFFFF, -1),  # a 16-bit result, sign-extended
            ("jpeg.JFIFData", "x_density", 0x18000, -32768),
            ("jpeg.JFIFData", "density_units", 0x102, psd.fileformats.jpeg.JfifDensityUnits.PIXELS_PER_CM),
            ("core.vectorpaths.LengthRecord", "record_count", 0x1FFFF, 65535),
            ("core.vectorpaths.LengthRecord", "type", 0x10008, V.VectorPathType.INITIAL_FILL_RULE_RECORD),
            ("core.vectorpaths.LengthRecord", "path_operations", 3, V.PathOperations.INTERSECT_SHAPE_AREAS),
            ("core.vectorpaths.ClipboardRecord", "resolution", 0.1, 0.10000000149011612),  # float32 widened
            ("core.vectorpaths.BezierKnotRecord", "is_open", 2, True),
            ("core.vectorpaths.VectorShapeTransform", "tx", 0.1, 0.1),  # float64 unnarrowed
            ("pdf.PdfCoreOptions", "pdf_compliance", 1, psd.PdfComplianceVersion.PDF_A1A),
            ("pdf.PdfDocumentInfo", "keywords", "a, b", "a, b"),
        ]
        for path, prop, answer, expected in rows:
            with self.subTest(type=path, prop=prop):
                obj, _ = self.made(path)
                getter = described_types.by_id(FORMATS + path)
                self.answer(key(FORMATS + path), [p for p in getter["properties"] if p["name"] == prop][0]["getter"],
                            answer)
                got = getattr(obj, prop)
                self.assertEqual(got, expected)
                self.assertIs(type(got), type(expected))
        for path, prop, answer in (("core.vectorpaths.PathFillRuleRecord", "type", 9),
                                   ("pdf.PdfCoreOptions", "pdf_compliance", 3),
                                   ("core.vectorpaths.VectorShapeBoundingBox", "points_unit_type", 1)):
            with self.subTest(no_member=path):
                obj, _ = self.made(path)
                getter = [p for p in described_types.by_id(FORMATS + path)["properties"] if p["name"] == prop][0]
                self.answer(key(FORMATS + path), getter["getter"], answer)
                with self.assertRaises(ValueError):
                    getattr(obj, prop)

    def test_each_record_reads_its_type_through_its_own_entry(self):
        V = self.psd.fileformats.core.vectorpaths
        for name in RECORD_TYPES:
            with self.subTest(type=name):
                obj, h = self.made("core.vectorpaths." + name)
                self.answer(key(PATHS + name), "get_Type", 7)
                self.entry_calls()
                self.assertIs(obj.type, V.VectorPathType.CLIPBOARD_RECORD)
                self.assertEqual([(k, e) for k, e, _ in self.entry_calls()], [(key(PATHS + name), "get_Type")])
                self.assertIn("type", vars(getattr(V, name)))
                with self.assertRaises(AttributeError):
                    obj.type = V.VectorPathType.CLIPBOARD_RECORD
                with self.assertRaises(AttributeError):
                    del obj.type

    def test_deletion_texts_name_the_type_and_property(self):
        modules = {FORMATS + name for name in ("core.vectorpaths", "jpeg", "jpeg2000", "pdf")}
        rows = [t for t in described_types.types() if t["module"] in modules and t["kind"] == "class"]
        self.assertEqual(len(rows), 15)
        for described in rows:
            cls = self.psd
            for part in described["id"].split(".")[2:]:
                cls = getattr(cls, part)
            obj, _ = self.object_of(cls, described["key"])
            for prop in described["properties"]:
                if prop["setter"]:
                    with self.subTest(type=described["name"], prop=prop["name"]):
                        with self.assertRaises(AttributeError) as caught:
                            delattr(obj, prop["name"])
                        self.assertEqual(str(caught.exception), DELETION % (described["id"], prop["name"]))
        self.assertEqual(self.member_calls(), [])

    def test_the_part_objects_of_the_origin_settings(self):
        V = self.psd.fileformats.core.vectorpaths
        settings, s = self.made("core.vectorpaths.VectorShapeOriginSettings")
        transform, t = self.made("core.vectorpaths.VectorShapeTransform")
        radii, r = self.made("core.vectorpaths.VectorShapeRadiiRectangle")
        box, b = self.made("core.vectorpaths.VectorShapeBoundingBox")
        transform_key = key(PATHS + "VectorShapeTransform")
        settings_key = key(PATHS + "VectorShapeOriginSettings")
        for prop, value, passed in (("transform", None, 0), ("transform", transform, t),
                                    ("origin_radii_rectangle", radii, r), ("origin_shape_box", box, b),
                                    ("origin_shape_box", None, 0)):
            with self.subTest(prop=prop, value=type(value).__name__):
                self.entry_calls()
                setattr(settings, prop, value)
                self.assertEqual([c for c in self.entry_calls() if c[0] == settings_key],
                                 [(settings_key, "set_" + {"transform": "Transform",
                                                           "origin_radii_rectangle": "OriginRadiiRectangle",
                                                           "origin_shape_box": "OriginShapeBox"}[prop],
                                   [handle(s), handle(passed)])])
        # Another wrapper: the property type's own assignability decides.
        self.entry_calls()
        with self.assertRaises(TypeError) as caught:
            settings.transform = radii
        self.assertEqual(str(caught.exception),
                         "can't build VectorShapeTransform value from '%sVectorShapeRadiiRectangle'" % PATHS)
        self.assertEqual(self.entry_calls(), [(transform_key, "btp_IsAssignable", [handle(r)])])
        with self.assertRaises(TypeError) as caught:
            settings.transform = object()
        self.assertEqual(str(caught.exception), "can't build VectorShapeTransform value from 'object'")
        self.assertEqual(self.entry_calls(), [])
        # Reads: a new object of exactly the property's type each time, None for null.
        self.answer(settings_key, "get_Transform", Handle(self.new_object(transform_key)))
        first, second = settings.transform, settings.transform
        self.assertIs(type(first), V.VectorShapeTransform)
        self.assertIsNot(first, second)
        self.answer(settings_key, "get_OriginShapeBox", Handle(None))
        self.assertIsNone(settings.origin_shape_box)
        with self.assertRaises(AttributeError):
            settings.is_origin_index_present = True

    def test_the_thumbnail_is_exactly_a_raster_image(self):
        jfif, _ = self.made("jpeg.JFIFData")
        self.answer(key(FORMATS + "jpeg.JFIFData"), "get_Thumbnail",
                    Handle(self.new_object(key(FORMATS + "psd.PsdImage"))))
        self.assertIs(type(jfif.thumbnail), self.psd.RasterImage)
        self.answer(key(FORMATS + "jpeg.JFIFData"), "get_Thumbnail", Handle(None))
        self.assertIsNone(jfif.thumbnail)

    def test_the_record_converters_of_the_pdf_options(self):
        options, o = self.object_of(self.psd.imageoptions.PdfOptions, key("tellurix.psd.imageoptions.PdfOptions"))
        info, i = self.made("pdf.PdfDocumentInfo")
        core, c = self.made("pdf.PdfCoreOptions")
        self.entry_calls()
        options.pdf_core_options = None
        options.pdf_core_options = core
        with self.assertRaises(TypeError) as caught:
            options.pdf_core_options = info
        self.assertEqual(str(caught.exception),
                         "can't build PdfCoreOptions value from '%spdf.PdfDocumentInfo'" % FORMATS)
        self.assertEqual([(e, a) for _, e, a in self.entry_calls()], [
            ("set_PdfCoreOptions", [handle(o), handle(0)]), ("set_PdfCoreOptions", [handle(o), handle(c)]),
            ("btp_IsAssignable", [handle(i)])])


class FactoryTest(FormatCase):

    def test_produce_path_record(self):
        V = self.psd.fileformats.core.vectorpaths
        factory_key = key(PATHS + "VectorPathRecordFactory")
        knot = self.new_object(key(PATHS + "BezierKnotRecord"))
        self.answer(factory_key, "call_000_ProducePathRecord", Handle(knot))
        data = bytearray(b"\x00\x01knot")
        produced = V.VectorPathRecordFactory.produce_path_record(data)
        data.extend(b"!")  # its view is released
        self.assertIs(type(produced), V.VectorPathRecord)  # whatever the managed record class
        self.assertEqual(self.member_calls(), [("call_000_ProducePathRecord", [{"bytes": 6}])])
        view = V.BezierKnotRecord._cast_as(produced)
        self.assertIs(type(view), V.BezierKnotRecord)  # the subclass view of the same managed object
        self.assertEqual(self.entry_calls(), [(key(PATHS + "BezierKnotRecord"), "btp_CastAs",
                                               [handle(self.handle_of(produced)[2])])])
        self.assertEqual(engine_identity(self, view), engine_identity(self, produced))
        self.answer(factory_key, "call_000_ProducePathRecord", Handle(None))
        self.assertIsNone(V.VectorPathRecordFactory.produce_path_record(data=b""))
        with self.assertRaises(TypeError) as caught:
            V.VectorPathRecordFactory.produce_path_record("text")
        self.assertEqual(str(caught.exception), "can't build byte[] from 'str'")

    def test_the_static_generic_methods(self):
        import tellurix.pyheap
        factory = self.psd.fileformats.core.vectorpaths.VectorPathRecordFactory
        with self.assertRaises(TypeError) as caught:
            factory._reinterpret_obj(5)
        self.assertEqual(str(caught.exception), "cannot convert from  'int' to '%sVectorPathRecordFactory'" % PATHS)
        self.assertIs(factory._is_assignable(5), False)
        self.assertIs(factory._cast_to(5), tellurix.pyheap.CAST_FAILED)
        self.assertEqual(self.member_calls(), [])


def engine_identity(case, obj):
    """The engine's text of the object a wrapper holds (one per managed object)."""
    from wrapper_hooks import engine_text
    return engine_text(case, case.handle_of(obj)[2])


class ElementReaderTest(FormatCase):

    def test_the_record_readers(self):
        length, h = self.made("core.vectorpaths.LengthRecord")
        self.assertEqual([element_reader("VectorPathRecord", s)[1] for s in (False, True)], [5, 56])
        for item, expected in ((length, h), (None, 0)):
            for sequence in (False, True):
                with self.subTest(item=type(item).__name__, sequence=sequence):
                    container = (item, length) if sequence else [item, length]
                    count = sys.getrefcount(item)
                    outcome = table_call(element_reader("VectorPathRecord", sequence), container, ints=(0,))
                    self.assertEqual((outcome.code, outcome.error), (0, None))
                    self.assertEqual(struct.unpack_from("<Q", outcome.out)[0], expected)
                    del outcome
                    self.assertEqual(sys.getrefcount(item), count)
        for sequence in (False, True):
            with self.subTest(refused=sequence):
                container = (length, -1) if sequence else [length, -1]
                outcome = table_call(element_reader("VectorPathRecord", sequence), container, ints=(1,))
                self.assertEqual((outcome.code, str(outcome.error)),
                                 (-1, "can't build VectorPathRecord value from 'int'"))
                outcome = table_call(element_reader("VectorPathRecord", sequence), container, ints=(2,))
                self.assertEqual(outcome.code, -2)
                self.assertIsInstance(outcome.error, IndexError)
        self.assertEqual(self.member_calls(), [])


# The format enumerations: (path below fileformats, class key suffix, width, members).
BLEND_KEYS = [("NORMAL", "norm"), ("DARKEN", "dark"), ("LIGHTEN", "lite"), ("HUE", "hue "), ("SATURATION", "sat "),
              ("COLOR", "colr"), ("LUMINOSITY", "lum "), ("MULTIPLY", "mul "), ("SCREEN", "scrn"),
              ("DISSOLVE", "diss"), ("OVERLAY", "over"), ("HARD_LIGHT", "hLit"), ("SOFT_LIGHT", "sLit"),
              ("DIFFERENCE", "diff"), ("EXCLUSION", "smud"), ("COLOR_DODGE", "div "), ("COLOR_BURN", "idiv"),
              ("LINEAR_BURN", "lbrn"), ("LINEAR_DODGE", "lddg"), ("VIVID_LIGHT", "vLit"), ("LINEAR_LIGHT", "lLit"),
              ("PIN_LIGHT", "pLit"), ("HARD_MIX", "hMix"), ("PASS_THROUGH", "pass"), ("DARKER_COLOR", "dkCl"),
              ("LIGHTER_COLOR", "lgCl"), ("SUBTRACT", "fsub"), ("DIVIDE", "fdiv")]
ENUMERATIONS = [
    ("core.vectorpaths.VectorPathType", "VectorPa_89E4180D", "int16",
     ["CLOSED_SUBPATH_LENGTH_RECORD", "CLOSED_SUBPATH_BEZIER_KNOT_LINKED", "CLOSED_SUBPATH_BEZIER_KNOT_UNLINKED",
      "OPEN_SUBPATH_LENGTH_RECORD", "OPEN_SUBPATH_BEZIER_KNOT_LINKED", "OPEN_SUBPATH_BEZIER_KNOT_UNLINKED",
      "PATH_FILL_RULE_RECORD", "CLIPBOARD_RECORD", "INITIAL_FILL_RULE_RECORD"]),
    ("core.vectorpaths.PathOperations", "PathOper_965A1426", "int32",
     ["EXCLUDE_OVERLAPPING_SHAPES", "COMBINE_SHAPES", "SUBTRACT_FRONT_SHAPE", "INTERSECT_SHAPE_AREAS"]),
    ("core.blending.BlendMode", "BlendMod_C72608C2", "uint32",
     [(name, int.from_bytes(code.encode("ascii"), "big")) for name, code in BLEND_KEYS] + [("ABSENT", 0)]),
    ("jpeg.JfifDensityUnits", "JfifDens_B35474BB", "uint8", ["NO_UNITS", "PIXELS_PER_INCH", "PIXELS_PER_CM"]),
    ("jpeg.JpegCompressionColorMode", "JpegComp_1D248508", "int32", ["GRAYSCALE", "Y_CB_CR", "CMYK", "YCCK", "RGB"]),
    ("jpeg.JpegCompressionMode", "JpegComp_6008BB5D", "int32", ["BASELINE", "PROGRESSIVE", "LOSSLESS", "JPEG_LS"]),
    ("jpeg.JpegLsInterleaveMode", "JpegLsIn_862B60C7", "int32", ["NONE", "LINE", "SAMPLE"]),
    ("jpeg.SampleRoundingMode", "SampleRo_BACD9CBD", "int32", ["EXTRAPOLATE", "TRUNCATE"]),
    ("jpeg2000.Jpeg2000Codec", "Jpeg2000_51E53A14", "int32", ["J2K", "JP2", "JPT"]),
    ("png.PngColorType", "PngColor_E1ECAA3A", "int32",
     [("GRAYSCALE", 0), ("TRUECOLOR", 2), ("INDEXED_COLOR", 3), ("GRAYSCALE_WITH_ALPHA", 4),
      ("TRUECOLOR_WITH_ALPHA", 6)]),
    ("png.PngFilterType", "PngFilte_8C17A934", "int32", ["NONE", "SUB", "UP", "AVG", "PAETH", "ADAPTIVE"]),
    ("bmp.BitmapCompression", "BitmapCo_88CF059D", "uint32",
     ["RGB", "RLE8", "RLE4", "BITFIELDS", "JPEG", "PNG", "ALPHA_BITFIELDS", ("DXT1", 827611204)]),
]


class EnumerationTest(FormatCase):

    def enum(self, path):
        cls = self.psd.fileformats
        for part in path.split("."):
            cls = getattr(cls, part)
        return cls

    def test_keys_widths_and_members(self):
        for path, class_key, width, members in ENUMERATIONS:
            with self.subTest(enum=path):
                described = described_types.by_id(FORMATS + path)
                self.assertTrue(described["key"].endswith(".WrpCs_" + class_key), described["key"])
                self.assertEqual(described.get("width", "int32"), width)
                expected = [m if isinstance(m, tuple) else (m, i) for i, m in enumerate(members)]
                self.assertEqual([(m.name, m.value) for m in self.enum(path)], expected)

    def test_values_cross_at_their_width(self):
        F = self.psd.fileformats
        blend, vector_type = F.core.blending.BlendMode, F.core.vectorpaths.VectorPathType
        convert = self.c.module.tlx_psd_test_enum_argument
        self.assertEqual(convert(blend, blend.NORMAL), 1852797549)
        with self.assertRaises(TypeError) as caught:
            convert(blend, 1852797549)  # the equal plain int
        self.assertEqual(str(caught.exception), "can't build BlendMode value from 'int'")
        self.assertEqual(convert(F.bmp.BitmapCompression, F.bmp.BitmapCompression.DXT1), 827611204)
        for cls, value in ((blend, 1), (F.png.PngColorType, 1), (F.png.PngColorType, 5), (F.bmp.BitmapCompression, 7)):
            with self.subTest(cls=cls.__name__, value=value):
                with self.assertRaises(ValueError):
                    cls(value)
        vector_type.CLIPBOARD_RECORD.get_type()
        F.bmp.BitmapCompression.DXT1.get_type()
        blend.PASS_THROUGH._as_uni_enum()
        self.assertEqual([(k, e, a) for k, e, a in self.entry_calls() if e != "btp_TypeOf"], [
            (key(PATHS + "VectorPathType"), "btp_GetType", [7]),
            (key(FORMATS + "bmp.BitmapCompression"), "btp_GetType", [827611204]),
            (key(FORMATS + "core.blending.BlendMode"), "btp_AsUniEnum", [0x70617373])])
        boxed = lambda path, value: self.wrap(self.new_value([value], key(FORMATS + path)), self.psd.Matrix)  # noqa
        self.assertIs(vector_type._cast_to(boxed("core.vectorpaths.VectorPathType", 0x10006)),
                      vector_type.PATH_FILL_RULE_RECORD)  # 16 bits cross
        self.assertIs(blend._cast_as(boxed("core.blending.BlendMode", 0x6C4C6974)), blend.LINEAR_LIGHT)
        with self.assertRaises(ValueError):
            blend._cast_to(boxed("core.blending.BlendMode", 0xEE6F726D))  # top bit set: a positive int, no member
        self.assertIs(blend._tlxsc2p_asserttp(), Ellipsis)
        self.assertIs(blend.NORMAL._tlxsc2p_asserttp(), Ellipsis)


class Jpeg2000ExceptionTest(FormatCase):

    def test_a_wrapper_not_an_exception(self):
        import tellurix.pyheap
        cls = self.psd.fileformats.jpeg2000.Jpeg2000CustomException
        class_key = key(FORMATS + "jpeg2000.Jpeg2000CustomException")
        self.assertFalse(issubclass(cls, BaseException))
        obj, h = self.object_of(cls, class_key)
        with self.assertRaises(TypeError) as caught:
            raise obj
        self.assertIn("exceptions must derive from BaseException", str(caught.exception))
        self.entry_calls()
        self.assertIsNone(cls._cast_to(None))
        self.assertEqual(self.entry_calls(), [(class_key, "btp_CastTo", [record(0, 0)])])
        cast = cls._cast_to(obj)
        self.assertIs(type(cast), cls)
        self.assertIs(cls._cast_to(5), tellurix.pyheap.CAST_FAILED)
        self.assertIs(cls._tlxsc2p_asserttp(), True)


class VectorPathDataTest(FormatCase):

    def test_unbound_objects(self):
        I = self.psd.fileformats.core.vectorpaths.IVectorPathData
        name = PATHS + "IVectorPathData"
        with self.assertRaises(TypeError) as caught:
            I()
        self.assertEqual(str(caught.exception),
                         "Can't directly instantiate the '%s' abstract class. '%s' must be subclassed." % (name, name))
        D = type("D", (I,), {})
        d = D()
        for prop, value in (("paths", []), ("version", 2), ("is_disabled", True), ("is_not_linked", True),
                            ("is_inverted", True)):
            text = "'%s' abstract property should be implemented in subclasses" % prop
            with self.subTest(prop=prop):
                with self.assertRaises(NotImplementedError) as caught:
                    getattr(d, prop)
                self.assertEqual(str(caught.exception), text)
                with self.assertRaises(NotImplementedError) as caught:
                    setattr(d, prop, value)
                self.assertEqual(str(caught.exception), text)
                with self.assertRaises(AttributeError) as caught:
                    delattr(d, prop)
                self.assertEqual(str(caught.exception), DELETION % ("D", prop))
        with self.assertRaises(NotImplementedError) as caught:
            d.get_type()
        self.assertEqual(str(caught.exception), "get_type method should be implemented in subclasses")
        self.assertEqual((D._tlxsc2p_asserttp(), I._tlxsc2p_asserttp()), (False, True))
        self.assertEqual(self.entry_calls(), [])

    def test_bound_objects_and_casts(self):
        import tellurix.pyheap
        V = self.psd.fileformats.core.vectorpaths
        I = V.IVectorPathData
        interface_key = key(PATHS + "IVectorPathData")
        bound = self.wrap_interface(self.new_object(interface_key), I)
        h = self.handle_of(bound, "bound")[2]
        items = []
        with self.assertRaises(TypeError) as caught:
            bound.is_disabled = 1
        self.assertEqual(str(caught.exception), "can't build bool from 'int'")
        bound.paths = items
        bound.paths = None
        bound.version = -5
        bound.is_inverted = True
        self.answer(interface_key, "get_Paths", Handle(self.new_object(key(
            "tellurix.psd._rezado._generic._ArrayWrapper_8294CCCD"))))
        self.assertIs(type(bound.paths), self.psd._rezado._generic._ArrayWrapper_8294CCCD)
        self.assertEqual(self.member_calls(), [
            ("set_Paths", [handle(h), record(2, id(items))]), ("set_Paths", [handle(h), record(0, 0)]),
            ("set_Version", [handle(h), -5]), ("set_IsInverted", [handle(h), 1]), ("get_Paths", [handle(h)])])
        self.assertIsNone(I._cast_to(None))
        self.assertEqual(self.entry_calls(), [(interface_key, "btp_CastTo", [record(0, 0)])])
        self.assertIs(I._cast_as(None), tellurix.pyheap.CAST_FAILED)
        self.assertIs(I._is_assignable(None), False)
        self.assertEqual(self.entry_calls(), [])
        with self.assertRaises(TypeError) as caught:
            I._reinterpret_obj(5)
        self.assertEqual(str(caught.exception), "cannot convert from  'int' to '%sIVectorPathData'" % PATHS)


class VectorPathDataCalloutTest(CalloutCase):
    """A Python implementation of IVectorPathData used through call-outs 71 to 80."""

    def entries(self):
        found = [(e["kind"], e["name"]) for e in callouts.ENTRIES[71:81]]
        self.assertEqual(found, [(kind, name) for name in ("paths", "version", "is_disabled", "is_not_linked",
                                                            "is_inverted") for kind in ("get", "set")])
        self.assertEqual({e["interface"] for e in callouts.ENTRIES[71:81]}, {"IVectorPathData"})
        return callouts.ENTRIES

    def test_reads_convert_strictly(self):
        entries = self.entries()
        items, sequence = [], (1,)
        rows = [
            (71, None, (REFERENCE, 0)), (71, items, (PY_OBJECT, items)), (71, sequence, (SEQUENCE, sequence)),
            (71, 5, Failure("TypeError: can't build Array value from 'int'")),
            (73, -7, -7), (73, "x", Failure("TypeError: integer argument expected, got 'str'")),
            (73, 2 ** 31, Failure("OverflowError")),
            (75, True, 1), (77, False, 0), (79, True, 1),
            (79, 1, Failure("TypeError: can't build bool from 'int'")),
        ]
        for number, returned, expected in rows:
            entry = entries[number]
            with self.subTest(entry=number, returned=repr(returned)):
                refs = sys.getrefcount(returned)
                obj = self.implementation(entry, **{entry["name"]: property(lambda self, r=returned: r)})
                outcome = callouts.call(entry, obj)
                if isinstance(expected, Failure):
                    self.assert_failure(outcome, expected.text)
                else:
                    self.assertEqual(outcome.status, 1, outcome.text)
                    self.assertEqual(outcome.value, expected)
                del outcome, obj
                gc.collect()
                if not isinstance(returned, (type(None), bool, int, str)):
                    self.assertEqual(sys.getrefcount(returned), refs)
                self.assert_live_back()

    def test_a_class_attribute_hides_the_interface_property(self):
        entries = self.entries()
        obj = self.implementation(entries[73], version=3, is_inverted=False)
        for number, expected in ((73, 3), (79, 0)):
            with self.subTest(entry=number):
                outcome = callouts.call(entries[number], obj)
                self.assertEqual((outcome.status, outcome.value), (1, expected), outcome.text)
        self.assertEqual((obj.version, obj.is_inverted), (3, False))

    def test_writes_arrive_as_python_values(self):
        entries = self.entries()
        array_type = self.psd._rezado._generic._ArrayWrapper_8294CCCD
        array_handle = self.new_object(key("tellurix.psd._rezado._generic._ArrayWrapper_8294CCCD"))
        rows = [(72, 0, lambda got: got is None),
                (72, array_handle, lambda got: type(got) is array_type and self.handle_of(got)[2] == array_handle),
                (74, -3, lambda got: type(got) is int and got == -3),
                (76, 1, lambda got: got is True), (78, 0, lambda got: got is False), (80, 1, lambda got: got is True)]
        for number, sent, check in rows:
            entry = entries[number]
            with self.subTest(entry=number):
                obj, seen = self.property_implementation(entry)
                outcome = callouts.call(entry, obj, sent)
                self.assertEqual(outcome.status, 1, outcome.text)
                got, = seen
                self.assertTrue(check(got), repr(got))
                del outcome, obj, seen, got
        self.assert_live_back()  # the call-out took over the array handle it was given


INIT_CHAIN = r'''
import ctypes, json, os, sys
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
runtime.tlxrt_test_fail_bind(%(key)r.encode(), b"get_Type", %(code)d)
import tellurix.psd as psd
V = psd.fileformats.core.vectorpaths
''' + SCENARIO_OUTCOME + r'''
print(json.dumps([outcome(lambda: getattr(V, name)._type_of()) for name in %(types)r] +
                 [outcome(lambda: V.BezierKnotRecord()),
                  outcome(lambda: V.VectorPathRecordFactory.produce_path_record(b"")),
                  outcome(lambda: V.VectorShapeTransform())]))
'''


class InitChainTest(unittest.TestCase):

    def test_a_failed_record_base_refuses_every_record_type(self):
        record_key = key(PATHS + "VectorPathRecord")
        code = INIT_CHAIN % {"runtime_dir": support.RUNTIME_DIR, "key": record_key, "code": MISSING_METHOD,
                             "types": list(RECORD_TYPES)}
        result = support.run_python(code, support.default_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        text = binding_error(record_key, "get_Type", MISSING_METHOD)
        chained = [REFERENCED_FAILED, text, True]
        self.assertEqual(json.loads(result.stdout.splitlines()[-1]),
                         [[text, None, True]] + [chained] * 5 + [chained, "ok", "ok"])


if __name__ == "__main__":
    unittest.main()
