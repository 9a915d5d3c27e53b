"""The image resources over the wrapper frame: one row per resource type (construction,
deletion texts, read-only refusals, the properties it declares again), each property at
its width, the array properties from a list, a tuple, None and a refused int, the
working path's block bytes, the guide's element readers, the resource enumerations
through the call log, and the init chains in fresh processes."""
import json
import unittest

import described_types
import support
from described_types import key
from frame_hooks import (NO_CONSTRUCTOR, REFERENCED_FAILED, Refused, case, check_element_readers, handle,  # noqa: F401
                         record, setUpModule, tearDownModule)
from test_frame_psd import PsdCase
from test_runtime_services import MISSING_METHOD, binding_error

RES = "tellurix.psd.fileformats.psd.resources."
UNITS = RES + "resolutionenums."


def resource_types():
    """The resource blocks and the guide (the fixed-point number has its own tests)."""
    return [t for t in described_types.types() if t["module"] == RES[:-1] and t["kind"] == "class"
            and t["name"] != "FixedPointDecimal"]


class ResourceCase(PsdCase):

    def made(self, name):
        return self.object_of(getattr(self.psd.fileformats.psd.resources, name), key(RES + name))


class RowTest(ResourceCase):

    def test_one_row_per_resource_type(self):
        R = self.psd.fileformats.psd.resources
        rows = resource_types()
        self.assertEqual(len(rows), 32)  # 31 resource blocks and the guide
        for described in rows:
            name = described["name"]
            cls = getattr(R, name)
            with self.subTest(type=name):
                if not described["constructors"]:
                    with self.assertRaises(TypeError) as caught:
                        cls()
                    self.assertEqual(str(caught.exception), NO_CONSTRUCTOR)
                elif not described["constructors"][0]["parameters"]:
                    with self.assertRaises(TypeError):
                        cls(1)  # refused by the parser
                obj, _ = self.made(name)
                for prop in described["properties"]:
                    if prop["setter"]:
                        with self.assertRaises(AttributeError) as caught:
                            delattr(obj, prop["name"])
                        self.assertEqual(str(caught.exception), "'%s%s' object does not support deletion of '%s' "
                                         "property" % (RES, name, prop["name"]))
                    else:
                        with self.assertRaises(AttributeError):
                            setattr(obj, prop["name"], None)
                self.assertEqual(self.member_calls(), [])

    def test_data_size_and_minimal_version_through_the_declaring_entry(self):
        R = self.psd.fileformats.psd.resources
        for described in resource_types():
            if described["base"] != "tellurix.psd.fileformats.psd.ResourceBlock":
                continue
            name = described["name"]
            with self.subTest(type=name):
                obj, h = self.made(name)
                self.answer(key(RES + name), "get_DataSize", 12)
                self.answer(key(RES + name), "get_MinimalVersion", 7)
                self.entry_calls()
                self.assertEqual((obj.data_size, obj.minimal_version), (12, 7))
                self.assertEqual([(k, e) for k, e, _ in self.entry_calls() if not e.startswith("btp_")],
                                 [(key(RES + name), "get_DataSize"), (key(RES + name), "get_MinimalVersion")])
        thumbnail4, _ = self.made("Thumbnail4Resource")
        self.answer(key(RES + "ThumbnailResource"), "get_DataSize", 40)
        self.answer(key(RES + "Thumbnail4Resource"), "get_MinimalVersion", 4)
        self.entry_calls()
        self.assertEqual((thumbnail4.data_size, thumbnail4.minimal_version), (40, 4))
        self.assertEqual([(k, e) for k, e, _ in self.entry_calls() if not e.startswith("btp_")],
                         [(key(RES + "ThumbnailResource"), "get_DataSize"),
                          (key(RES + "Thumbnail4Resource"), "get_MinimalVersion")])
        enabled, _ = self.made("LayerGroupsEnabledResource")
        self.assertIn("ds", dir(R.LayerGroupsEnabledResource))
        self.assertFalse(hasattr(enabled, "ids"))


class WidthTest(ResourceCase):

    def test_each_property_at_its_width(self):
        R = self.psd.fileformats.psd.resources
        U = R.resolutionenums
        obj, assign = self.assignments(self.made)

        def passed(name, setter, value):
            return (key(RES + name), setter, [handle(obj(name)[1]), value])

        cases = [
            (assign("PrintFlagsResource", "center_crop_mark", 255), passed("PrintFlagsResource", "set_CenterCropMark", 255)),
            (assign("PrintFlagsResource", "center_crop_mark", 0), passed("PrintFlagsResource", "set_CenterCropMark", 0)),
            (assign("PrintFlagsResource", "center_crop_mark", 256),
             Refused(OverflowError, "value '256' is out of the UINT8 range")),
            (assign("PrintFlagsResource", "bleed_scale", -32768), passed("PrintFlagsResource", "set_BleedScale", -32768)),
            (assign("PrintFlagsResource", "bleed_scale", 32768),
             Refused(OverflowError, "value '32768' is out of the INT16 range")),
            (assign("PrintFlagsResource", "version", 32767), passed("PrintFlagsResource", "set_Version", 32767)),
            (assign("LayerSelectionIdsResource", "count", -32768),
             passed("LayerSelectionIdsResource", "set_Count", -32768)),
            (assign("LayerSelectionIdsResource", "count", 32768),
             Refused(OverflowError, "value '32768' is out of the INT16 range")),
            (assign("UrlListResource", "count", 32768), passed("UrlListResource", "set_Count", 32768)),
            (assign("VersionInfoResource", "version", 4294967295),
             passed("VersionInfoResource", "set_Version", 4294967295)),
            (assign("VersionInfoResource", "file_version", -1),
             Refused(OverflowError, "can't convert negative value to unsigned int")),
            (assign("VersionInfoResource", "version", 2 ** 32),
             Refused(OverflowError, "Python int too large to convert to C unsigned long")),
            (assign("GlobalAngleResource", "global_angle", 2 ** 31),
             Refused(OverflowError, "Python int too large to convert to C long")),
            (assign("GlobalAngleResource", "global_angle", -2 ** 31),
             passed("GlobalAngleResource", "set_GlobalAngle", -2 ** 31)),
            (assign("IccUntaggedResource", "profile", 256),
             Refused(OverflowError, "value '256' is out of the UINT8 range")),
            (assign("QuickMaskInformationResource", "is_mask_empty", 1),
             Refused(TypeError, "can't build bool from 'int'")),
            (assign("QuickMaskInformationResource", "is_mask_empty", True),
             passed("QuickMaskInformationResource", "set_IsMaskEmpty", 1)),
            (assign("ResolutionInfoResource", "width_display_unit", U.PhysicalUnit.PICAS),
             passed("ResolutionInfoResource", "set_WidthDisplayUnit", 4)),
            (assign("ResolutionInfoResource", "width_display_unit", 4),
             Refused(TypeError, "can't build PhysicalUnit value from 'int'")),
            (assign("ResolutionInfoResource", "h_res_display_unit", self.psd.ResolutionUnit.INCH),
             Refused(TypeError, "can't build ResolutionUnit value from 'ResolutionUnit'")),
            (assign("ResolutionInfoResource", "h_res_display_unit", U.ResolutionUnit.PX_PER_CM),
             passed("ResolutionInfoResource", "set_HResDisplayUnit", 2)),
            (assign("ResolutionInfoResource", "h_dpi", None), passed("ResolutionInfoResource", "set_HDpi", handle(0))),
            (assign("ResolutionInfoResource", "h_dpi", 1),
             Refused(TypeError, "can't build FixedPointDecimal value from 'int'")),
            (assign("BorderInformationResource", "unit", U.PhysicalUnit.COLUMNS),
             passed("BorderInformationResource", "set_Unit", 5)),
            (assign("BorderInformationResource", "width", True),
             Refused(TypeError, "numeric argument expected, got 'bool'")),
            (assign("ThumbnailResource", "format", R.ThumbnailFormat.K_JPEG_RGB),
             passed("ThumbnailResource", "set_Format", 1)),
            (assign("ThumbnailResource", "jpeg_options", 1),
             Refused(TypeError, "can't build JpegOptions value from 'int'")),
            (assign("GuideResource", "direction", R.GuideDirection.HORIZONTAL),
             passed("GuideResource", "set_Direction", 1)),
            (assign("GuideResource", "direction", 1), Refused(TypeError, "can't build GuideDirection value from 'int'")),
            (assign("BackgroundColorResource", "color", None),
             Refused(TypeError, "can't build Color value from 'NoneType'")),
            (assign("XmpResource", "xmp_data", 1), Refused(TypeError, "can't build XmpPacketWrapper value from 'int'")),
            (assign("CaptionDigestResource", "digest", "ab"), Refused(TypeError, "can't build byte[] from 'str'")),
            (assign("LayerGroupsEnabledResource", "ds", None), passed("LayerGroupsEnabledResource", "set_IDs", None)),
            (assign("ColorHalftoneInformationResource", "halftone_data", b"ab"),
             passed("ColorHalftoneInformationResource", "set_HalftoneData", {"bytes": 2})),
        ]
        self.run_cases(cases, stored=True)

    def test_values_read_back_at_their_width(self):
        R = self.psd.fileformats.psd.resources
        rows = [("PrintScaleResource", "scale", 0.1, 0.10000000149011612),
                ("PrintFlagsResource", "center_crop_mark", 255, 255),
                ("PrintFlagsResource", "bleed_scale", -32768, -32768),
                ("VersionInfoResource", "version", 4294967295, 4294967295),
                ("GlobalAngleResource", "global_angle", -2 ** 31, -2 ** 31),
                ("PixelAspectRatioResource", "aspect_ratio", 0.1, 0.1),
                ("GuideResource", "direction", R.GuideDirection.HORIZONTAL, R.GuideDirection.HORIZONTAL),
                ("IccUntaggedResource", "profile", 255, 255)]
        for name, prop, value, read in rows:
            with self.subTest(type=name, prop=prop):
                obj, _ = self.made(name)
                setattr(obj, prop, value)
                got = getattr(obj, prop)
                self.assertEqual(got, read)
                self.assertIs(type(got), type(read))

    def test_the_array_properties(self):
        arrays = [(t["name"], p) for t in resource_types() for p in t["properties"] if p["type"]["kind"] == "array"]
        self.assertEqual(sorted((n, p["name"]) for n, p in arrays), [
            ("GridAndGuidesResouce", "guides"), ("LayerGroupInformationResource", "groups"),
            ("LayerSelectionIdsResource", "layer_ids"), ("ThumbnailResource", "thumbnail_argb_32_data"),
            ("ThumbnailResource", "thumbnail_data"), ("UrlListResource", "ids"), ("UrlListResource", "longs"),
            ("UrlListResource", "texts"), ("WorkingPathResource", "paths")])
        for name, prop in arrays:
            obj, h = self.made(name)
            items, sequence = [object()], (1,)  # passed as themselves: no item is read
            for value, passed in ((items, record(2, id(items))), (sequence, record(3, id(sequence))),
                                  (None, record(0, 0))):
                with self.subTest(type=name, prop=prop["name"], value=type(value).__name__):
                    self.entry_calls()
                    setattr(obj, prop["name"], value)
                    self.assertEqual(self.member_calls(), [(prop["setter"], [handle(h), passed])])
            if prop["name"] == "texts":
                text = "ab"  # a str is a sized sequence: passed as itself
                self.entry_calls()
                setattr(obj, "texts", text)
                self.assertEqual(self.member_calls(), [(prop["setter"], [handle(h), record(3, id(text))])])
            with self.subTest(type=name, prop=prop["name"], value=5):
                with self.assertRaises(TypeError) as caught:
                    setattr(obj, prop["name"], 5)
                self.assertEqual(str(caught.exception), "can't build Array value from 'int'")
                self.assertEqual(self.member_calls(), [])


class WorkingPathTest(ResourceCase):

    def test_the_block_bytes(self):
        W = self.psd.fileformats.psd.resources.WorkingPathResource
        entry = (key(RES + "WorkingPathResource"), "ctor_000_WorkingPathResource")
        data = bytearray(b"path")
        cases = [
            (case("bytes", lambda: W(b"abc")), [{"bytes": 3}]),
            (case("bytearray", lambda: W(data)), [{"bytes": 4}]),
            (case("data_bytes=", lambda: W(data_bytes=b"ab")), [{"bytes": 2}]),
            (case("None", lambda: W(None)), [None]),
            (case("str", lambda: W("abc")), Refused(TypeError, "can't build byte[] from 'str'")),
            (case("strided", lambda: W(memoryview(data)[::2])), Refused(BufferError, "can't get internal buffer")),
            (case("nothing", lambda: W()), Refused(TypeError, None)),
        ]
        for call, expected in cases:
            live = self.live()
            with self.subTest(call=call.__doc__):
                self.entry_calls()
                if isinstance(expected, Refused):
                    with self.assertRaises(expected.error) as caught:
                        call()
                    self.check_text(str(caught.exception), expected.text)
                    self.assertEqual(self.member_calls(), [])
                else:
                    try:
                        call()
                    except RuntimeError:
                        pass  # the entry has no behaviour of its own
                    calls = [(k, e, a) for k, e, a in self.entry_calls() if not e.startswith("btp_")]
                    self.assertEqual(calls, [entry + (expected,)])
                data.extend(b"!")  # no view of it is held
                del data[-1:]
            self.assertEqual(self.live(), live)


class GuideReaderTest(ResourceCase):

    def test_the_element_readers(self):
        guide, gh = self.made("GuideResource")
        check_element_readers(self, "GuideResource", guide, gh, (28, 79))


class EnumerationTest(ResourceCase):

    def test_widths_keys_and_members(self):
        R = self.psd.fileformats.psd.resources
        P = self.psd.fileformats.psd
        expected = [
            (RES + "GuideDirection", R.GuideDirection, "GuideDir_F242F7F1", "uint8", [("VERTICAL", 0), ("HORIZONTAL", 1)]),
            (RES + "ThumbnailFormat", R.ThumbnailFormat, "Thumbnai_D27CC6E5", "int32",
             [("K_RAW_RGB", 0), ("K_JPEG_RGB", 1)]),
            (RES + "enums.ColorSpace", R.enums.ColorSpace, "ColorSpa_64A46C2C", "uint16",
             [("RGB", 0), ("HSB", 1), ("CMYK", 2), ("LAB", 7), ("GRAY_SCALE", 8)]),
            (UNITS + "PhysicalUnit", R.resolutionenums.PhysicalUnit, "Physical_86D91DF7", "int32",
             [("INCHES", 1), ("CENTIMETERS", 2), ("POINTS", 3), ("PICAS", 4), ("COLUMNS", 5)]),
            (UNITS + "ResolutionUnit", R.resolutionenums.ResolutionUnit, "Resoluti_EDDDA1271", "int32",
             [("PX_PER_INCH", 1), ("PX_PER_CM", 2)]),
            ("tellurix.psd.fileformats.psd.AutoKerning", P.AutoKerning, "AutoKern_103762E3", "int32",
             [("MANUAL", 0), ("METRIC", 1), ("OPTICAL", 2)]),
            ("tellurix.psd.fileformats.psd.FontBaseline", P.FontBaseline, "FontBase_B5BEB11B", "int32",
             [("NONE", 0), ("SUPERSCRIPT", 1), ("SUBSCRIPT", 2)]),
            ("tellurix.psd.fileformats.psd.FontCaps", P.FontCaps, "FontCaps_4F181769", "int32",
             [("NONE", 0), ("SMALL_CAPS", 1), ("ALL_CAPS", 2)]),
            ("tellurix.psd.fileformats.psd.JustificationMode", P.JustificationMode, "Justific_667DD6C7", "int32",
             [("LEFT", 0), ("RIGHT", 1), ("CENTER", 2)]),
            ("tellurix.psd.fileformats.psd.LeadingType", P.LeadingType, "LeadingT_A129786C", "int32",
             [("BOTTOM_TO_BOTTOM", 0), ("TOP_TO_TOP", 1)]),
            ("tellurix.psd.fileformats.psd.TextOrientation", P.TextOrientation, "TextOrie_6680E7C1", "int32",
             [("HORIZONTAL", 0), ("VERTICAL", 2)]),
        ]
        for type_id, enum, class_key, width, members in expected:
            with self.subTest(enum=type_id):
                described = described_types.by_id(type_id)
                self.assertTrue(described["key"].endswith(".WrpCs_" + class_key))
                self.assertEqual(described.get("width", "int32"), width)
                self.assertEqual([(m.name, m.value) for m in enum], members)
        self.assertIsNot(R.resolutionenums.ResolutionUnit, self.psd.ResolutionUnit)
        # Each resource property takes its enumeration at the enumeration's width.
        users = {(t["name"], p["name"]): (p["type"]["target"], p["type"].get("width")) for t in resource_types()
                 for p in t["properties"] if p["type"]["kind"] == "enum"}
        self.assertEqual(users, {
            ("GuideResource", "direction"): (RES + "GuideDirection", "uint8"),
            ("ThumbnailResource", "format"): (RES + "ThumbnailFormat", "int32"),
            ("BorderInformationResource", "unit"): (UNITS + "PhysicalUnit", "int32"),
            ("ResolutionInfoResource", "width_display_unit"): (UNITS + "PhysicalUnit", "int32"),
            ("ResolutionInfoResource", "height_display_unit"): (UNITS + "PhysicalUnit", "int32"),
            ("ResolutionInfoResource", "h_res_display_unit"): (UNITS + "ResolutionUnit", "int32"),
            ("ResolutionInfoResource", "v_res_display_unit"): (UNITS + "ResolutionUnit", "int32")})

    def test_answers_through_the_call_log(self):
        R = self.psd.fileformats.psd.resources
        info, _ = self.made("ResolutionInfoResource")
        self.answer(key(RES + "ResolutionInfoResource"), "get_WidthDisplayUnit", 0)
        with self.assertRaises(ValueError) as caught:
            info.width_display_unit
        self.assertEqual(str(caught.exception), "0 is not a valid PhysicalUnit")
        guide, _ = self.made("GuideResource")
        self.answer(key(RES + "GuideResource"), "get_Direction", 0x101)  # one byte crosses
        self.assertIs(guide.direction, R.GuideDirection.HORIZONTAL)
        P = self.psd.fileformats.psd
        boxed = lambda class_key, value: self.wrap(self.new_value([value], key(class_key)), self.psd.Matrix)  # noqa: E731
        self.assertIs(R.enums.ColorSpace._cast_to(boxed(RES + "enums.ColorSpace", 0x10008)),
                      R.enums.ColorSpace.GRAY_SCALE)  # 16 bits cross
        with self.assertRaises(ValueError):
            P.TextOrientation._cast_to(boxed("tellurix.psd.fileformats.psd.TextOrientation", 1))
        convert = self.c.module.tlx_psd_test_enum_argument
        self.assertEqual(convert(R.resolutionenums.PhysicalUnit, R.resolutionenums.PhysicalUnit.PICAS), 4)
        self.assertEqual(convert(R.GuideDirection, R.GuideDirection.HORIZONTAL), 1)
        with self.assertRaises(TypeError) as caught:
            convert(P.AutoKerning, P.FontCaps.NONE)
        self.assertEqual(str(caught.exception), "can't build AutoKerning value from 'FontCaps'")


class LifetimeTest(ResourceCase):

    def test_every_handle_is_released_once(self):
        for described in resource_types():
            with self.subTest(type=described["name"]):
                self.live()
                live, freed = self.b.counts()
                obj, _ = self.made(described["name"])
                self.assertEqual(self.b.counts(), (live + 1, freed))
                with self.assertRaises((RuntimeError, TypeError)):
                    obj.__init__(1, 2)
                del obj
                self.live()
                self.assertEqual(self.b.counts(), (live, freed + 1))


INIT_CHAIN = r'''
import ctypes, json, os, sys
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
runtime.tlxrt_test_fail_bind(%(key)r.encode(), %(member)r.encode(), %(code)d)
import tellurix.psd as psd
R = psd.fileformats.psd.resources
try:
    R.%(type)s()
except TypeError as error:
    cause = error.__cause__
    print(json.dumps([str(error), str(cause) if cause else None]))
except RuntimeError:
    print(json.dumps("reached"))
else:
    print(json.dumps("ok"))
'''


class InitChainTest(unittest.TestCase):

    def test_a_failed_base_refuses_the_derived_type(self):
        for failed, made in (("tellurix.psd.fileformats.psd.ResourceBlock", "PixelAspectRatioResource"),
                             (RES + "ThumbnailResource", "Thumbnail4Resource")):
            with self.subTest(failed=failed):
                code = INIT_CHAIN % {"runtime_dir": support.RUNTIME_DIR, "key": key(failed),
                                     "member": "btp_IsAssignable", "code": MISSING_METHOD, "type": made}
                result = support.run_python(code, support.default_env())
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(json.loads(result.stdout.splitlines()[-1]),
                                 [REFERENCED_FAILED, binding_error(key(failed), "btp_IsAssignable", MISSING_METHOD)])


if __name__ == "__main__":
    unittest.main()
