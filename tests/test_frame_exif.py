"""The EXIF data types over the wrapper frame: their bindings and property kinds, the
constructors and remove_tag with the overload each call takes, the enumeration and
number properties at their widths, JPEG EXIF data through its own binding and its
base's, its converter as the JPEG options use it, and failed bindings in fresh
processes. Each call is checked against the entry it reaches and what it received."""
import collections
import unittest

import described_types
from described_types import key
from frame_hooks import (PSD_IMAGE, REFERENCED_FAILED, Handle, Refused, case, handle, record,
                         setUpModule, tearDownModule)  # noqa: F401
from test_converters import NEGATIVE, ULONG
from test_frame_tiff import TiffCase, run_scenario
from test_runtime_services import MISSING_METHOD, binding_error

EXIF = "tellurix.psd.exif."
CONTROLLER, EXIF_DATA, JPEG_EXIF = EXIF + "TiffDataTypeController", EXIF + "ExifData", EXIF + "JpegExifData"
JPEG_OPTIONS = "tellurix.psd.imageoptions.JpegOptions"
TYPES = (CONTROLLER, EXIF_DATA, JPEG_EXIF)
UINT16_TEXT = "value '%d' is out of the UINT16 range"


def kind_of(use):
    """A property's kind as the tables of the EXIF types name it."""
    if use["kind"] == "enum":
        return "enumeration"
    if use["kind"] == "array":
        return "array of " + use["type"]
    return use["type"]


class DescriptionTest(TiffCase):

    def test_bindings_and_kinds(self):
        # the lengths of the bindings, and the properties counted by kind: the
        # checksums of the property tables
        lengths = {CONTROLLER: 6, EXIF_DATA: 223, JPEG_EXIF: 60}
        kinds = {
            EXIF_DATA: {"str": 29, "bytes": 11, "TiffRational": 19, "TiffSRational": 3, "array of array[1B6ABED3]": 7,
                        "array of array[4FC011C9]": 2, "array of array[61F2E343]": 5, "uint32": 8, "uint16": 4,
                        "uint8": 1, "bool": 1, "enumeration": 17},
            JPEG_EXIF: {"str": 7, "array of array[4FC011C9]": 3, "uint16": 4, "uint32": 2, "enumeration": 3,
                        "array of array[1B6ABED3]": 3, "RasterImage": 1, "TiffRational": 2},
        }
        for type_id in TYPES:
            described = described_types.by_id(type_id)
            with self.subTest(type=type_id):
                self.assertEqual(len(described["binding"]), lengths[type_id])
                counted = collections.Counter(kind_of(p["type"]) for p in described["properties"])
                self.assertEqual(dict(counted), kinds.get(type_id, {}))
        exif = described_types.by_id(EXIF_DATA)
        read_only = [p["name"] for p in exif["properties"] if p["setter"] is None]
        self.assertEqual(read_only, ["maker_note_data"])
        names = [p["name"] for p in exif["properties"]]
        self.assertIn("gpsdop", names)
        self.assertFalse(hasattr(self.psd.exif.ExifData, "gps_dop"))
        # each property's getter, then its setter, in the table's order
        self.assertEqual(exif["binding"][5:7], ["get_IsBigEndian", "set_IsBigEndian"])
        self.assertEqual(exif["binding"][-11:-5], ["get_CommonTags", "set_CommonTags", "get_ExifTags", "set_ExifTags",
                                                   "get_GPSTags", "set_GPSTags"])


class ExifDataTest(TiffCase):

    def test_the_overload_each_call_takes(self):
        X = self.psd.exif
        exif, h = self.made(EXIF_DATA)
        tags, empty = [], []
        tag_array, a = self.made("tellurix.psd._rezado._generic._ArrayWrapper_61F2E343")
        ctor = "ctor_%03d_ExifData"
        cases = [
            (case("ExifData()", lambda: X.ExifData()), (key(EXIF_DATA), ctor % 0, [])),
            (case("ExifData([])", lambda: X.ExifData(tags)), (key(EXIF_DATA), ctor % 1, [record(2, id(tags))])),
            (case("ExifData(exifdata=[])", lambda: X.ExifData(exifdata=empty)),
             (key(EXIF_DATA), ctor % 1, [record(2, id(empty))])),
            (case("ExifData(array)", lambda: X.ExifData(tag_array)), (key(EXIF_DATA), ctor % 1, [record(0, a)])),
            (case("ExifData(None, None, None)", lambda: X.ExifData(None, None, None)),
             (key(EXIF_DATA), ctor % 2, [record(0, 0)] * 3)),
            (case("ExifData(common_tags=, exif_tags=, gps_tags=)",
                  lambda: X.ExifData(gps_tags=tags, common_tags=None, exif_tags=tag_array)),
             (key(EXIF_DATA), ctor % 2, [record(0, 0), record(0, a), record(2, id(tags))])),
            (case("ExifData(1, 2)", lambda: X.ExifData(1, 2)), Refused(TypeError, [None, None, None])),
            (case("ExifData(5)", lambda: X.ExifData(5)),
             Refused(TypeError, [None, "can't build Array value from 'int'", None])),
            (case("TiffDataTypeController(1)", lambda: X.TiffDataTypeController(1)),
             Refused(TypeError, ("0 arguments (1 given)",))),
            (case("remove_tag(FLASH)", lambda: exif.remove_tag(X.ExifProperties.FLASH)),
             (key(EXIF_DATA), "call_000_RemoveTag", [handle(h), 37385])),
            (case("remove_tag(tag=GPS_VERSION_ID)", lambda: exif.remove_tag(tag=X.ExifProperties.GPS_VERSION_ID)),
             (key(EXIF_DATA), "call_000_RemoveTag", [handle(h), 0])),
            (case("remove_tag(37385)", lambda: exif.remove_tag(37385)),
             (key(EXIF_DATA), "call_001_RemoveTag", [handle(h), 37385])),
            (case("remove_tag(0x8769)", lambda: exif.remove_tag(0x8769)),
             (key(EXIF_DATA), "call_001_RemoveTag", [handle(h), 34665])),
            (case("remove_tag(tag_id=37385)", lambda: exif.remove_tag(tag_id=37385)),
             (key(EXIF_DATA), "call_001_RemoveTag", [handle(h), 37385])),
            (case("remove_tag(70000)", lambda: exif.remove_tag(70000)),
             Refused(TypeError, ["can't build ExifProperties value from 'int'", UINT16_TEXT % 70000])),
            # a member of another enumeration is an int to the second overload
            (case("remove_tag(TiffTags.MAKE)", lambda: exif.remove_tag(self.psd.fileformats.tiff.enums.TiffTags.MAKE)),
             (key(EXIF_DATA), "call_001_RemoveTag", [handle(h), 271])),
        ]
        self.run_cases(cases)

    def test_a_bound_controller(self):
        controller, h = self.wrap_new(self.psd.Matrix)
        self.answer(key(CONTROLLER), "ctor_000_TiffDataTypeController", Handle(h))
        made = self.psd.exif.TiffDataTypeController()
        self.assertIs(type(made), self.psd.exif.TiffDataTypeController)
        self.assertEqual(made, controller)  # the managed object the constructor gave
        self.assertEqual(self.member_calls(), [("ctor_000_TiffDataTypeController", [])])

    def test_properties_at_their_widths(self):
        X = self.psd.exif
        enums = X.enums
        exif, h = self.made(EXIF_DATA)
        jpeg, j = self.made(JPEG_EXIF)
        # (object, handle, property, value set, entry, value received)
        rows = [
            (exif, h, "color_space", enums.ExifColorSpace.S_RGB, "set_ColorSpace", 1),
            (exif, h, "color_space", enums.ExifColorSpace.UNCALIBRATED, "set_ColorSpace", 65535),
            (exif, h, "file_source", enums.ExifFileSource.DIGITAL_STILL_CAMERA, "set_FileSource", 3),
            (exif, h, "gps_altitude_ref", enums.ExifGPSAltitudeRef.BELOW_SEA_LEVEL, "set_GPSAltitudeRef", 1),
            (exif, h, "flash", enums.ExifFlash.NO_FLASH_FUNCTION, "set_Flash", 32),
            (exif, h, "scene_type", 255, "set_SceneType", 255),
            (exif, h, "sharpness", 65535, "set_Sharpness", 65535),
            (exif, h, "iso_speed", 2 ** 32 - 1, "set_ISOSpeed", 2 ** 32 - 1),
            (exif, h, "is_big_endian", True, "set_IsBigEndian", 1),
            (jpeg, j, "image_width", 4294967295, "set_ImageWidth", 4294967295),
            (jpeg, j, "compression", 7, "set_Compression", 7),
            (jpeg, j, "orientation", enums.ExifOrientation.LEFT_BOTTOM, "set_Orientation", 8),
            (jpeg, j, "resolution_unit", enums.ExifUnit.CM, "set_ResolutionUnit", 3),
        ]
        for obj, h_, name, value, entry, received in rows:
            owner = key(JPEG_EXIF if obj is jpeg else EXIF_DATA)
            with self.subTest(name=name, value=value):
                self.entry_calls()
                setattr(obj, name, value)
                got = getattr(obj, name)
                self.assertEqual((type(got), got), (type(value), value))  # a member reads back as a member
                self.assertEqual(self.entry_calls(), [(owner, entry, [handle(h_), received]),
                                                      (owner, "g" + entry[1:], [handle(h_)])])
        # Only the width crosses: the bits above it are not read back.
        for name, entry, answer, expected in (("file_source", "get_FileSource", 0x103,
                                               enums.ExifFileSource.DIGITAL_STILL_CAMERA),
                                              ("gps_altitude_ref", "get_GPSAltitudeRef", 0x100,
                                               enums.ExifGPSAltitudeRef.ABOVE_SEA_LEVEL),
                                              ("scene_type", "get_SceneType", -1, 255),
                                              ("focal_length_in_35_mm_film", "get_FocalLengthIn35MmFilm", -1, 65535),
                                              ("pixel_x_dimension", "get_PixelXDimension", -1, 2 ** 32 - 1)):
            with self.subTest(answered=name):
                self.answer(key(EXIF_DATA), entry, answer)
                self.assertEqual(getattr(exif, name), expected)
        self.answer(key(EXIF_DATA), "get_Flash", 2)
        with self.assertRaises(ValueError):  # no member for 2: the class's own error
            exif.flash

    def test_refusals(self):
        X = self.psd.exif
        enums = X.enums
        exif, h = self.made(EXIF_DATA)
        jpeg, j = self.made(JPEG_EXIF)
        cases = [
            (case("color_space = 1", lambda: setattr(exif, "color_space", 1)),
             Refused(TypeError, "can't build ExifColorSpace value from 'int'")),
            (case("color_space = ExifContrast.LOW", lambda: setattr(exif, "color_space", enums.ExifContrast.LOW)),
             Refused(TypeError, "can't build ExifColorSpace value from 'ExifContrast'")),
            (case("file_source = None", lambda: setattr(exif, "file_source", None)),
             Refused(TypeError, "can't build ExifFileSource value from 'NoneType'")),
            (case("orientation = 1", lambda: setattr(jpeg, "orientation", 1)),
             Refused(TypeError, "can't build ExifOrientation value from 'int'")),
            (case("orientation = TiffOrientations.TOP_LEFT",
                  lambda: setattr(jpeg, "orientation", self.psd.fileformats.tiff.enums.TiffOrientations.TOP_LEFT)),
             Refused(TypeError, "can't build ExifOrientation value from 'TiffOrientations'")),
            (case("sharpness = 65536", lambda: setattr(exif, "sharpness", 65536)),
             Refused(OverflowError, UINT16_TEXT % 65536)),
            (case("compression = 65536", lambda: setattr(jpeg, "compression", 65536)),
             Refused(OverflowError, UINT16_TEXT % 65536)),
            (case("scene_type = 256", lambda: setattr(exif, "scene_type", 256)),
             Refused(OverflowError, "value '256' is out of the UINT8 range")),
            (case("is_big_endian = 1", lambda: setattr(exif, "is_big_endian", 1)),
             Refused(TypeError, "can't build bool from 'int'")),
            (case("user_comment = b'x'", lambda: setattr(exif, "user_comment", b"x")),
             Refused(TypeError, "can't build String from 'bytes'")),
            (case("exif_version = 'x'", lambda: setattr(exif, "exif_version", "x")),
             Refused(TypeError, "can't build byte[] from 'str'")),
            (case("aperture_value = 1", lambda: setattr(exif, "aperture_value", 1)),
             Refused(TypeError, "can't build TiffRational value from 'int'")),
            (case("brightness_value = rational", lambda: setattr(exif, "brightness_value", self.rational)),
             Refused(TypeError, "can't build TiffSRational value from 'tellurix.psd.fileformats.tiff.TiffRational'")),
            (case("gps_latitude = 1", lambda: setattr(exif, "gps_latitude", 1)),
             Refused(TypeError, "can't build Array value from 'int'")),
            (case("thumbnail = 1", lambda: setattr(jpeg, "thumbnail", 1)),
             Refused(TypeError, "can't build RasterImage value from 'int'")),
            (case("maker_note_data = None", lambda: setattr(exif, "maker_note_data", None)),
             Refused(AttributeError, None)),
            (case("del gps_tags", lambda: delattr(exif, "gps_tags")),
             Refused(AttributeError, "'%s' object does not support deletion of 'gps_tags' property" % EXIF_DATA)),
            (case("del thumbnail", lambda: delattr(jpeg, "thumbnail")),
             Refused(AttributeError, "'%s' object does not support deletion of 'thumbnail' property" % JPEG_EXIF)),
        ]
        self.rational, _ = self.made("tellurix.psd.fileformats.tiff.TiffRational")
        self.run_cases(cases)

    def test_every_unsigned_32_bit_property(self):
        # read at 64 bits: what a 32-bit unsigned long cannot hold is refused as there
        for type_id in (EXIF_DATA, JPEG_EXIF):
            obj, h = self.made(type_id)
            for prop in described_types.by_id(type_id)["properties"]:
                if prop["type"]["type"] != "uint32":
                    continue
                with self.subTest(name=prop["name"]):
                    self.entry_calls()
                    for value, text in ((2 ** 32, ULONG), (-1, NEGATIVE)):
                        with self.assertRaises(OverflowError) as caught:
                            setattr(obj, prop["name"], value)
                        self.assertEqual(str(caught.exception), text)
                    self.assertEqual(self.member_calls(), [])
                    setattr(obj, prop["name"], 2 ** 32 - 1)
                    self.assertEqual(getattr(obj, prop["name"]), 2 ** 32 - 1)

    def test_null_values_and_views(self):
        exif, h = self.made(EXIF_DATA)
        data = bytearray(b"0230")
        rows = [("user_comment", None, "set_UserComment", None), ("exif_version", None, "set_ExifVersion", None),
                ("exif_version", data, "set_ExifVersion", {"bytes": 4}),
                ("aperture_value", None, "set_ApertureValue", handle(0)),
                ("gps_latitude", None, "set_GPSLatitude", record(0, 0)),
                ("subject_area", (1, 2), "set_SubjectArea", None), ("properties", [], "set_Properties", None)]
        for name, value, entry, received in rows:
            with self.subTest(name=name, value=value):
                self.entry_calls()
                setattr(exif, name, value)
                if received is None and value is not None:
                    received = record(3 if isinstance(value, tuple) else 2, id(value))
                self.assertEqual(self.member_calls(), [(entry, [handle(h), received])])
        data.extend(b"1")  # the view lasted the call only
        rows = [("gps_latitude", "get_GPSLatitude", "_ArrayWrapper_1B6ABED3"),
                ("subject_area", "get_SubjectArea", "_ArrayWrapper_4FC011C9"),
                ("maker_note_data", "get_MakerNoteData", "_ArrayWrapper_61F2E343")]
        thing, t = self.wrap_new(self.psd.Matrix)
        for name, entry, array in rows:
            with self.subTest(read=name):
                self.answer(key(EXIF_DATA), entry, Handle(t))
                self.assertIs(type(getattr(exif, name)), getattr(self.psd._rezado._generic, array))
                self.answer(key(EXIF_DATA), entry, Handle(0))
                self.assertIsNone(getattr(exif, name))
        built = bytearray(b"raw")
        self.answer(key(EXIF_DATA), "get_MakerNoteRawData", built)
        self.assertIs(exif.maker_note_raw_data, built)


class JpegExifDataTest(TiffCase):

    def test_own_and_inherited_members(self):
        X = self.psd.exif
        jpeg, j = self.made(JPEG_EXIF)
        jpeg.artist = "me"
        jpeg.aperture_value = None
        for tag in (X.ExifProperties.MAKE, 271):
            with self.assertRaises(RuntimeError):  # reached: no engine behaviour
                jpeg.remove_tag(tag)
        self.assertEqual(self.entry_calls(), [
            (key(JPEG_EXIF), "set_Artist", [handle(j), "me"]),
            (key(EXIF_DATA), "set_ApertureValue", [handle(j), handle(0)]),  # the base's entry, this handle
            (key(EXIF_DATA), "call_000_RemoveTag", [handle(j), 271]),
            (key(EXIF_DATA), "call_001_RemoveTag", [handle(j), 271])])
        cases = [
            (case("JpegExifData()", lambda: X.JpegExifData()), (key(JPEG_EXIF), "ctor_000_JpegExifData", [])),
            (case("JpegExifData(exifdata=None)", lambda: X.JpegExifData(exifdata=None)),
             (key(JPEG_EXIF), "ctor_001_JpegExifData", [record(0, 0)])),
            (case("JpegExifData(None, None, None)", lambda: X.JpegExifData(None, None, None)),
             (key(JPEG_EXIF), "ctor_002_JpegExifData", [record(0, 0)] * 3)),
            (case("JpegExifData(1)", lambda: X.JpegExifData(1)), Refused(TypeError, [None, None, None])),
            (case("serialize_exif_data()", lambda: jpeg.serialize_exif_data()),
             (key(JPEG_EXIF), "call_000_SerializeExifData", [handle(j)])),
        ]
        self.run_cases(cases)

    def test_results(self):
        X = self.psd.exif
        jpeg, j = self.made(JPEG_EXIF)
        block = bytearray(b"Exif\x00\x00")
        self.answer(key(JPEG_EXIF), "call_000_SerializeExifData", block)
        self.assertIs(jpeg.serialize_exif_data(), block)  # as the managed side built it
        self.entry_calls()
        image, i = self.object_of(self.psd.fileformats.psd.PsdImage, PSD_IMAGE)
        self.answer(key(JPEG_EXIF), "get_Thumbnail", Handle(i))
        self.assertIs(type(jpeg.thumbnail), self.psd.RasterImage)  # never the managed object's class
        jpeg.thumbnail = image
        self.answer(key(JPEG_EXIF), "get_Thumbnail", Handle(0))
        self.assertIsNone(jpeg.thumbnail)
        self.assertEqual(self.member_calls(), [("get_Thumbnail", [handle(j)]),
                                               ("set_Thumbnail", [handle(j), handle(i)]),
                                               ("get_Thumbnail", [handle(j)])])
        self.answer(key(JPEG_EXIF), "getsa_MaxExifSegmentSize", 65533)
        self.assertEqual([X.JpegExifData.MAX_EXIF_SEGMENT_SIZE, jpeg.MAX_EXIF_SEGMENT_SIZE], [65533, 65533])
        self.assertEqual(self.member_calls(), [("getsa_MaxExifSegmentSize", [])] * 2)
        with self.assertRaises(AttributeError):
            jpeg.MAX_EXIF_SEGMENT_SIZE = 1
        with self.assertRaises(TypeError):
            X.JpegExifData.MAX_EXIF_SEGMENT_SIZE = 1

    def test_the_converter_of_the_jpeg_options(self):
        options, o = self.made(JPEG_OPTIONS)
        jpeg, j = self.made(JPEG_EXIF)
        exif, e = self.made(EXIF_DATA)
        entry = "set_ExifData"
        cases = [
            (case("None", lambda: setattr(options, "exif_data", None)),
             (key(JPEG_OPTIONS), entry, [handle(o), handle(0)])),
            (case("JpegExifData", lambda: setattr(options, "exif_data", jpeg)),
             (key(JPEG_OPTIONS), entry, [handle(o), handle(j)])),
            (case("ExifData, not assignable", lambda: setattr(options, "exif_data", exif)),
             Refused(TypeError, "can't build JpegExifData value from '%s'" % EXIF_DATA)),
            (case("5", lambda: setattr(options, "exif_data", 5)),
             Refused(TypeError, "can't build JpegExifData value from 'int'")),
        ]
        self.run_cases(cases, stored=True)
        self.answer(key(JPEG_EXIF), "btp_IsAssignable", 1)
        self.entry_calls()
        options.exif_data = exif
        self.assertEqual(self.entry_calls(), [(key(JPEG_EXIF), "btp_IsAssignable", [handle(e)]),
                                              (key(JPEG_OPTIONS), entry, [handle(o), handle(e)])])
        self.assertIs(type(options.exif_data), self.psd.exif.JpegExifData)


FLASH = """
def flash(obj):
    obj.flash = X.enums.ExifFlash.FIRED
    return obj.flash
"""


class FailedBindingTest(unittest.TestCase):

    def scenario(self, failed, member, calls, prelude=""):
        return (run_scenario(self, [(failed, member)], calls, prelude),
                binding_error(key(failed), member, MISSING_METHOD))

    def test_a_failed_base_refuses_the_derived_types(self):
        # the JPEG options' converter meets the state on its managed-object path only
        calls = ["X.ExifData()", "X.JpegExifData()", "X.JpegExifData.MAX_EXIF_SEGMENT_SIZE", "X.ExifData._type_of()",
                 "setattr(made(psd.imageoptions.JpegOptions), 'exif_data', made(psd.Matrix))",
                 "X.TiffDataTypeController()", "setattr(made(psd.imageoptions.JpegOptions), 'exif_data', None)"]
        outcomes, text = self.scenario(CONTROLLER, "btp_IsAssignable", calls)
        self.assertEqual(outcomes, [[REFERENCED_FAILED, text, True]] * 5 + [[text, None, True], "ok"])
        outcomes, text = self.scenario(EXIF_DATA, "set_GPSTags", calls)
        self.assertEqual(outcomes, [[text, None, True]] + [[REFERENCED_FAILED, text, True]] * 2 +
                         [[text, None, True], [REFERENCED_FAILED, text, True], "ok", "ok"])

    def test_a_failed_enumeration_leaves_the_properties_working(self):
        calls = ["flash(made(X.ExifData))", "flash(made(X.JpegExifData))", "X.ExifData()",
                 "X.enums.ExifFlash._type_of()"]
        outcomes, text = self.scenario(EXIF + "enums.ExifFlash", "btp_GetType", calls, FLASH)
        self.assertEqual(outcomes, ["ok", "ok", "ok", [text, None, True]])


if __name__ == "__main__":
    unittest.main()
