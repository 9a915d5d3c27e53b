"""The XMP values and the remaining schemas over the wrapper frame: the basic, derived
and complex value types, the colorants, the dynamic-media, Photoshop, media-management
and rights-management packages. The overload each call takes and what its entry
receives, values at their widths, class constants and static instances read at every
access, the enumerations' conversions, and the init chains in fresh processes."""
import datetime
import json
import unittest
import uuid

import support
from described_types import key
from frame_hooks import (REFERENCED_FAILED, SCENARIO_OUTCOME, DispatchCase, Handle, Refused, case, handle, record,
                         setUpModule, tearDownModule)  # noqa: F401
from test_dates_decimals import ticks_of
from test_runtime_services import MISSING_METHOD, binding_error

TYPES = "tellurix.psd.xmp.types."
SCHEMAS = "tellurix.psd.xmp.schemas."
BASIC = TYPES + "basic."
DERIVED = TYPES + "derived."
COMPLEX = TYPES + "complex."
COLORANT = COMPLEX + "colorant."
DM = SCHEMAS + "xmpdm."
# The parser's refusal of an argument for a parameterless overload (worded per version).
NO_ARGUMENTS = ("takes at most 0 arguments (1 given)",)
UINT8_300 = "value '300' is out of the UINT8 range"


def guid(value):
    """A UUID argument as the call log writes it."""
    return {"guid": value.bytes_le.hex()}


class ValueCase(DispatchCase):

    def setUp(self):
        super(ValueCase, self).setUp()
        x = self.psd.xmp
        self.basic, self.derived, self.complex = x.types.basic, x.types.derived, x.types.complex
        self.colorant, self.dm = x.types.complex.colorant, x.schemas.xmpdm
        self.photoshop, self.mm, self.rm = x.schemas.photoshop, x.schemas.xmpmm, x.schemas.xmprm

    def made(self, cls):
        """A wrapper of cls over a fresh engine object of its class, and its handle."""
        return self.object_of(cls, key("%s.%s" % (cls.__module__, cls.__name__)))


class BasicAndDerivedTest(ValueCase):

    def test_the_overload_each_call_takes(self):
        B, D = self.basic, self.derived
        u = uuid.UUID("00112233-4455-6677-8899-aabbccddeeff")
        text, t = self.made(B.XmpText)
        ctor = lambda cls, n: (key(cls), "ctor_%03d_%s" % (n, cls.rpartition(".")[2]))  # noqa: E731

        def took(cls, n, args):
            return ctor(cls, n) + (args,)
        cases = [
            (case("XmpBoolean(True)", lambda: B.XmpBoolean(True)), took(BASIC + "XmpBoolean", 0, [1])),
            (case("XmpBoolean()", lambda: B.XmpBoolean()), took(BASIC + "XmpBoolean", 1, [])),
            (case("XmpBoolean(value=None)", lambda: B.XmpBoolean(value=None)), took(BASIC + "XmpBoolean", 2, [None])),
            (case("XmpBoolean(1)", lambda: B.XmpBoolean(1)),
             Refused(TypeError, ["can't build bool from 'int'", NO_ARGUMENTS, "can't build String from 'int'"])),
            (case("XmpInteger(2**40)", lambda: B.XmpInteger(2 ** 40)), took(BASIC + "XmpInteger", 0, [2 ** 40])),
            (case("XmpInteger(-2**63)", lambda: B.XmpInteger(-2 ** 63)), took(BASIC + "XmpInteger", 0, [-2 ** 63])),
            (case("XmpInteger('7')", lambda: B.XmpInteger("7")), took(BASIC + "XmpInteger", 2, ["7"])),
            (case("XmpInteger(True)", lambda: B.XmpInteger(True)),
             Refused(TypeError, ["integer argument expected, got 'bool'"] * 2 + ["can't build String from 'bool'"])),
            (case("XmpInteger(2**63)", lambda: B.XmpInteger(2 ** 63)),
             Refused(TypeError, [("to convert",), ("to convert",), "can't build String from 'int'"])),  # overflows
            (case("XmpReal(3)", lambda: B.XmpReal(3)), took(BASIC + "XmpReal", 0, [3.0])),
            (case("XmpReal(0.1)", lambda: B.XmpReal(0.1)), took(BASIC + "XmpReal", 0, [0.100000001])),
            (case("XmpReal(None)", lambda: B.XmpReal(None)), took(BASIC + "XmpReal", 1, [None])),
            (case("XmpDate(date)", lambda: B.XmpDate(datetime.date(2020, 5, 6))),
             took(BASIC + "XmpDate", 0, [ticks_of(datetime.datetime(2020, 5, 6))])),
            (case("XmpDate(date_string=)", lambda: B.XmpDate(date_string="2020")), took(BASIC + "XmpDate", 1, ["2020"])),
            (case("XmpDate(1)", lambda: B.XmpDate(1)),
             Refused(TypeError, ["can't build DateTime from 'int'", "can't build String from 'int'"])),
            (case("XmpText()", lambda: B.XmpText()),
             Refused(TypeError, ("'value' (pos 1)",))),
            (case("XmpText(None)", lambda: B.XmpText(None)), took(BASIC + "XmpText", 0, [None])),
            (case("Rational(denominator=3, numerator=1)", lambda: D.Rational(denominator=3, numerator=1)),
             took(DERIVED + "Rational", 0, [1, 3])),
            (case("Rational(1)", lambda: D.Rational(1)), Refused(TypeError, ("denominator",))),
            (case("Rational(1, 2**31)", lambda: D.Rational(1, 2 ** 31)),
             Refused(OverflowError, "Python int too large to convert to C long")),
            (case("RenditionClass()", lambda: D.RenditionClass()), took(DERIVED + "RenditionClass", 0, [])),
            (case("RenditionClass(None, None)", lambda: D.RenditionClass(token=None, value=None)),
             took(DERIVED + "RenditionClass", 1, [None, None])),
            (case("RenditionClass('x')", lambda: D.RenditionClass("x")), Refused(TypeError, [NO_ARGUMENTS, None])),
            (case("XmpGuid(u)", lambda: D.XmpGuid(u)), took(DERIVED + "XmpGuid", 1, [guid(u)])),
            (case("XmpGuid('g')", lambda: D.XmpGuid("g")), took(DERIVED + "XmpGuid", 0, ["g"])),
            (case("XmpGuid(5)", lambda: D.XmpGuid(5)),
             Refused(TypeError, ["can't build String from 'int'", "can't build Guid from 'int'"])),
            (case("XmpMimeType('t')", lambda: D.XmpMimeType("t")), took(DERIVED + "XmpMimeType", 0, ["t"])),
            (case("text.get_xmp_representation", lambda: text.get_xmp_representation()),
             (key(BASIC + "XmpText"), "call_000_GetXmpRepresentation", [handle(t)])),
        ]
        self.run_cases(cases)
        locale, lh = self.made(D.XmpLocale)
        agent, ah = self.made(D.XmpAgentName)
        self.assertIsInstance(locale, B.XmpText)
        self.run_cases([
            (case("locale.value", lambda: locale.value), (key(BASIC + "XmpText"), "get_Value", [handle(lh)])),
            (case("agent.get_xmp_representation", lambda: agent.get_xmp_representation()),
             (key(BASIC + "XmpText"), "call_000_GetXmpRepresentation", [handle(ah)])),
        ])

    def test_values_and_properties(self):
        B, D, dm = self.basic, self.derived, self.dm
        boolean, b = self.made(B.XmpBoolean)
        real, r = self.made(B.XmpReal)
        rational, q = self.made(D.Rational)
        xmp_guid, g = self.made(D.XmpGuid)
        date, dh = self.made(B.XmpDate)
        time, th = self.made(dm.Time)
        integer, _ = self.made(B.XmpInteger)
        u = uuid.UUID(int=5)
        cases = [
            (case("boolean.value = 1", lambda: setattr(boolean, "value", 1)),
             Refused(TypeError, "can't build bool from 'int'")),
            (case("boolean.value = False", lambda: setattr(boolean, "value", False)),
             (key(BASIC + "XmpBoolean"), "set_Value", [handle(b), 0])),
            (case("real.value = 0.1", lambda: setattr(real, "value", 0.1)),
             (key(BASIC + "XmpReal"), "set_Value", [handle(r), 0.100000001])),
            (case("rational.denominator = 4", lambda: setattr(rational, "denominator", 4)),
             (key(DERIVED + "Rational"), "set_Denominator", [handle(q), 4])),
            (case("rational.numerator = 4", lambda: setattr(rational, "numerator", 4)), Refused(AttributeError, None)),
            (case("date.format = 'x'", lambda: setattr(date, "format", "x")), Refused(AttributeError, None)),
            (case("date.value = date", lambda: setattr(date, "value", datetime.date(2000, 1, 1))),
             (key(BASIC + "XmpDate"), "set_Value", [handle(dh), ticks_of(datetime.datetime(2000, 1, 1))])),
            (case("guid.value = u", lambda: setattr(xmp_guid, "value", u)),
             (key(DERIVED + "XmpGuid"), "set_Value", [handle(g), guid(u)])),
            (case("guid.value = 'x'", lambda: setattr(xmp_guid, "value", "x")),
             Refused(TypeError, "can't build Guid from 'str'")),
            (case("time.scale = rational", lambda: setattr(time, "scale", rational)),
             (key(DM + "Time"), "set_Scale", [handle(th), handle(q)])),
            (case("time.scale = None", lambda: setattr(time, "scale", None)),
             (key(DM + "Time"), "set_Scale", [handle(th), handle(0)])),
        ]
        self.run_cases(cases, stored=True)
        # An XMP integer is no rational: the managed assignability test refuses its handle.
        with self.assertRaises(TypeError) as caught:
            time.scale = integer
        self.assertEqual(str(caught.exception), "can't build Rational value from '%sXmpInteger'" % BASIC)
        self.assertEqual([(k, e) for k, e, _ in self.entry_calls()], [(key(DERIVED + "Rational"), "btp_IsAssignable")])
        boolean.value = True
        self.assertIs(boolean.value, True)
        real.value = 0.1
        self.assertEqual(real.value, 0.10000000149011612)
        self.answer(key(DERIVED + "XmpGuid"), "get_Value", u)
        self.assertIs(xmp_guid.value, u)

    def test_class_constants_and_static_arrays(self):
        B, D = self.basic, self.derived
        date, _ = self.made(B.XmpDate)
        self.answer(key(BASIC + "XmpDate"), "getsa_Iso8601Format", "yyyy")
        self.assertEqual((B.XmpDate.ISO_8601_FORMAT, date.ISO_8601_FORMAT), ("yyyy", "yyyy"))
        self.answer(key(DERIVED + "RenditionClass"), "getsa_DefinedValues", Handle(self.new_object("System.Object")))
        first, second = D.RenditionClass.defined_values, D.RenditionClass.defined_values
        self.assertIs(type(first), self.psd._rezado._generic._ArrayWrapper_B3A70401)
        self.assertIsNot(first, second)
        self.assertEqual(self.member_calls(), [("getsa_Iso8601Format", [])] * 2 + [("getsa_DefinedValues", [])] * 2)


class ComplexTest(ValueCase):

    def test_the_overload_each_call_takes(self):
        C = self.complex
        ref, rh = self.made(C.resourceref.ResourceRef)
        took = lambda name, entry, args: (key(COMPLEX + name), entry, args)  # noqa: E731
        cases = [
            (case("Dimensions()", lambda: C.dimensions.Dimensions()),
             took("dimensions.Dimensions", "ctor_000_Dimensions", [])),
            (case("Dimensions(width=2.5, height=3)", lambda: C.dimensions.Dimensions(width=2.5, height=3)),
             took("dimensions.Dimensions", "ctor_001_Dimensions", [2.5, 3.0])),
            (case("Dimensions(2.5)", lambda: C.dimensions.Dimensions(2.5)),
             Refused(TypeError, [NO_ARGUMENTS, None])),
            (case("Font(font_family=None)", lambda: C.font.Font(font_family=None)),
             took("font.Font", "ctor_001_Font", [None])),
            (case("Thumbnail(64, 48)", lambda: C.thumbnail.Thumbnail(64, 48)),
             took("thumbnail.Thumbnail", "ctor_001_Thumbnail", [64, 48])),
            (case("Thumbnail(1.5, 2)", lambda: C.thumbnail.Thumbnail(1.5, 2)),
             Refused(TypeError, [None, "integer argument expected, got 'float'"])),
            (case("ComplexTypeBase('p', 'u')", lambda: C.ComplexTypeBase("p", "u")),
             took("ComplexTypeBase", "ctor_000_ComplexTypeBase", ["p", "u"])),
            (case("ComplexTypeBase()", lambda: C.ComplexTypeBase()), Refused(TypeError, ("'prefix'",))),
            (case("ref.get_xmp_representation", lambda: ref.get_xmp_representation()),
             took("ComplexTypeBase", "call_000_GetXmpRepresentation", [handle(rh)])),
        ]
        self.run_cases(cases)

    def test_properties(self):
        C = self.complex
        event, e = self.made(C.resourceevent.ResourceEvent)
        ref, rh = self.made(C.resourceref.ResourceRef)
        version, v = self.made(C.version.Version)
        thumbnail, _ = self.made(C.thumbnail.Thumbnail)
        font, f = self.made(C.font.Font)
        u = uuid.UUID(int=9)
        files, paths = ["a.ttf"], ("p",)
        took = lambda name, entry, args: (key(COMPLEX + name), entry, args)  # noqa: E731
        cases = [
            (case("event.instance_id = 'x'", lambda: setattr(event, "instance_id", "x")),
             Refused(TypeError, "can't build Guid from 'str'")),
            (case("event.instance_id = u", lambda: setattr(event, "instance_id", u)),
             took("resourceevent.ResourceEvent", "set_InstanceId", [handle(e), guid(u)])),
            (case("event.sofware_agent_name", lambda: setattr(event, "sofware_agent_name", None)),
             took("resourceevent.ResourceEvent", "set_SofwareAgentName", [handle(e), None])),
            (case("ref.instance_id = 'x'", lambda: setattr(ref, "instance_id", "x")),
             took("resourceref.ResourceRef", "set_InstanceId", [handle(rh), "x"])),
            (case("ref.alternate_paths = tuple", lambda: setattr(ref, "alternate_paths", paths)),
             took("resourceref.ResourceRef", "set_AlternatePaths", [handle(rh), record(3, id(paths))])),
            (case("version.version_event = None", lambda: setattr(version, "version_event", None)),
             took("version.Version", "set_VersionEvent", [handle(v), handle(0)])),
            (case("version.version_event = event", lambda: setattr(version, "version_event", event)),
             took("version.Version", "set_VersionEvent", [handle(v), handle(e)])),
            (case("version.version_event = thumbnail", lambda: setattr(version, "version_event", thumbnail)),
             Refused(TypeError, "can't build ResourceEvent value from '%sthumbnail.Thumbnail'" % COMPLEX)),
            (case("font.child_font_files = list", lambda: setattr(font, "child_font_files", files)),
             took("font.Font", "set_ChildFontFiles", [handle(f), record(2, id(files))])),
            (case("font.child_font_files = 1", lambda: setattr(font, "child_font_files", 1)),
             Refused(TypeError, "can't build Array value from 'int'")),
            (case("font.is_composite = 1", lambda: setattr(font, "is_composite", 1)),
             Refused(TypeError, "can't build bool from 'int'")),
            (case("ref.prefix = 'x'", lambda: setattr(ref, "prefix", "x")), Refused(AttributeError, None)),
        ]
        self.run_cases(cases, stored=True)
        self.answer(key(COMPLEX + "font.Font"), "get_ChildFontFiles", Handle(self.new_object("System.Object")))
        self.assertIs(type(font.child_font_files), self.psd._rezado._generic._ArrayWrapper_B3A70401)
        self.answer(key(COMPLEX + "version.Version"), "get_VersionEvent", Handle(self.new_object(
            key(COMPLEX + "resourceevent.ResourceEvent"))))
        first, second = version.version_event, version.version_event
        self.assertIs(type(first), C.resourceevent.ResourceEvent)
        self.assertIsNot(first, second)


class ColorantTest(ValueCase):

    def test_construction_and_properties(self):
        K = self.colorant
        rgb, r = self.made(K.ColorantRgb)
        took = lambda name, entry, args: (key(COLORANT + name), entry, args)  # noqa: E731
        cases = [
            (case("ColorantRgb(10, 20, 30)", lambda: K.ColorantRgb(10, 20, 30)),
             took("ColorantRgb", "ctor_001_ColorantRgb", [10, 20, 30])),
            (case("ColorantRgb()", lambda: K.ColorantRgb()), took("ColorantRgb", "ctor_000_ColorantRgb", [])),
            (case("ColorantRgb(10, 20, 300)", lambda: K.ColorantRgb(10, 20, 300)),
             Refused(TypeError, [None, UINT8_300])),
            # Read at 64 bits and range-checked: never cut to 8 bits.
            (case("ColorantRgb(10, 20, 2**40)", lambda: K.ColorantRgb(10, 20, 2 ** 40)),
             Refused(TypeError, [None, "Python int too large to convert to C unsigned long"])),
            (case("ColorantLab(1, 2, 3)", lambda: K.ColorantLab(1, 2, 3)),
             took("ColorantLab", "ctor_001_ColorantLab", [1, 2, 3.0])),
            (case("ColorantLab(1.5, 2, 3.0)", lambda: K.ColorantLab(1.5, 2, 3.0)),
             Refused(TypeError, [None, "integer argument expected, got 'float'"])),
            (case("ColorantCmyk(keywords)", lambda: K.ColorantCmyk(yellow=4, magenta=3, black=1, cyan=2)),
             took("ColorantCmyk", "ctor_001_ColorantCmyk", [1.0, 2.0, 3.0, 4.0])),
            (case("ColorantBase()", lambda: K.ColorantBase()), Refused(TypeError, "type has no available constructor")),
            (case("rgb.color_type = 2", lambda: setattr(rgb, "color_type", 2)),
             Refused(TypeError, "can't build ColorType value from 'int'")),
            (case("rgb.color_type = SPOT", lambda: setattr(rgb, "color_type", K.ColorType.SPOT)),
             took("ColorantBase", "set_ColorType", [handle(r), 2])),
            (case("rgb.mode = RGB", lambda: setattr(rgb, "mode", K.ColorMode.RGB)), Refused(AttributeError, None)),
            (case("rgb.swatch_name = None", lambda: setattr(rgb, "swatch_name", None)),
             took("ColorantBase", "set_SwatchName", [handle(r), None])),
            (case("rgb.red = 256", lambda: setattr(rgb, "red", 256)),
             Refused(OverflowError, "value '256' is out of the UINT8 range")),
            (case("rgb.get_xmp_representation", lambda: rgb.get_xmp_representation()),
             took("ColorantRgb", "call_000_GetXmpRepresentation", [handle(r)])),
        ]
        self.run_cases(cases)
        for answer, member in ((2, K.ColorMode.RGB), (3, K.ColorMode.LAB)):
            self.answer(key(COLORANT + "ColorantBase"), "get_Mode", answer)
            self.assertIs(rgb.mode, member)
        self.answer(key(COLORANT + "ColorantBase"), "get_ColorType", 9)
        with self.assertRaises(ValueError):
            rgb.color_type

    def test_class_constants_by_width(self):
        K = self.colorant
        lab, _ = self.made(K.ColorantLab)
        self.answer(key(COLORANT + "ColorantLab"), "getsa_MinL", 0.1)
        self.answer(key(COLORANT + "ColorantLab"), "getsa_MinA", -128)
        self.answer(key(COLORANT + "ColorantCmyk"), "getsa_ColorValueMax", 100.0)
        for owner in (K.ColorantLab, lab):
            with self.subTest(owner=owner):
                self.assertEqual(owner.MIN_L, 0.10000000149011612)
                self.assertIs(type(owner.MIN_L), float)
                self.assertEqual(owner.MIN_A, -128)
                self.assertIs(type(owner.MIN_A), int)
        self.assertEqual(K.ColorantCmyk.COLOR_VALUE_MAX, 100.0)
        self.assertEqual([name for name in vars(K.ColorantLab) if name.isupper()],
                         ["MIN_A", "MAX_A", "MIN_B", "MAX_B", "MIN_L", "MAX_L"])
        self.assertEqual([name for name in vars(K.ColorantCmyk) if name.isupper()],
                         ["COLOR_VALUE_MAX", "COLOR_VALUE_MIN"])


class DynamicMediaTest(ValueCase):

    def test_calls(self):
        dm = self.dm
        timecode_format = self.new_object(key(DM + "TimeFormat"))
        self.answer(key(DM + "TimeFormat"), "getsa_Timecode25", Handle(timecode_format))
        package, p = self.made(dm.XmpDynamicMediaPackage)
        link, lh = self.made(dm.ProjectLink)
        rational, q = self.made(self.derived.Rational)
        channel, ch = self.made(dm.AudioChannelType)
        sample, _ = self.made(dm.AudioSampleType)
        took = lambda name, entry, args: (key(DM + name), entry, args)  # noqa: E731
        own = lambda entry, *args: took("XmpDynamicMediaPackage", entry, [handle(p)] + list(args))  # noqa: E731
        cases = [
            (case("Timecode(None, None)", lambda: dm.Timecode(None, None)),
             took("Timecode", "ctor_000_Timecode", [handle(0), None])),
            (case("Timecode('a', 'b')", lambda: dm.Timecode("a", "b")),
             Refused(TypeError, "can't build TimeFormat value from 'str'")),
            (case("Time(rational, 30)", lambda: dm.Time(rational, value=30)),
             took("Time", "ctor_000_Time", [handle(q), 30])),
            (case("Time(rational, 2**31)", lambda: dm.Time(rational, 2 ** 31)), Refused(OverflowError, None)),
            (case("TimeFormat()", lambda: dm.TimeFormat()), Refused(TypeError, "type has no available constructor")),
            (case("link.type = 1", lambda: setattr(link, "type", 1)),
             Refused(TypeError, "can't build ProjectType value from 'int'")),
            (case("link.type = AUDIO", lambda: setattr(link, "type", dm.ProjectType.AUDIO)),
             took("ProjectLink", "set_Type", [handle(lh), 2])),
            (case("set_alblum(album=)", lambda: package.set_alblum(album="a")), own("call_000_SetAlblum", "a")),
            (case("set_alblum(alblum=)", lambda: package.set_alblum(alblum="a")), Refused(TypeError, None)),
            (case("set_comment", lambda: package.set_comment(comment="c")), own("call_000_SetComment", "c")),
            (case("set_log_comment", lambda: package.set_log_comment(comment="c")), own("call_000_SetLogComment", "c")),
            (case("add_value", lambda: package.add_value("k", "v")), own("call_000_AddValue", "k", "v")),
            (case("set_good(True)", lambda: package.set_good(True)), own("call_000_SetGood", 1)),
            (case("set_good(1)", lambda: package.set_good(1)), Refused(TypeError, "can't build bool from 'int'")),
            (case("set_file_data_rate", lambda: package.set_file_data_rate(rational)),
             own("call_000_SetFileDataRate", handle(q))),
            (case("set_audio_channel_type", lambda: package.set_audio_channel_type(channel)),
             own("call_000_SetAudioChannelType", handle(ch))),
            (case("set_audio_sample_type(channel)", lambda: package.set_audio_sample_type(channel)),
             Refused(TypeError, "can't build AudioSampleType value from '%sAudioChannelType'" % DM)),
            (case("set_duration(sample)", lambda: package.set_duration(sample)),
             Refused(TypeError, "can't build Time value from '%sAudioSampleType'" % DM)),
            (case("set_alt_time_code(1)", lambda: package.set_alt_time_code(1)),
             Refused(TypeError, "can't build Timecode value from 'int'")),
        ]
        self.run_cases(cases)
        with_format = dm.TimeFormat.timecode25
        self.entry_calls()
        with self.assertRaises(RuntimeError):
            dm.Timecode(with_format, "t")
        self.assertEqual(self.member_calls(), [("ctor_000_Timecode", [handle(self.handle_of(with_format)[2]), "t"])])
        self.answer(key(DM + "ProjectLink"), "get_Type", 9)
        with self.assertRaises(ValueError):
            link.type

    def test_static_instances_are_new_wrappers_at_each_read(self):
        dm = self.dm
        rows = [(dm.TimeFormat, ["timecode24", "timecode25", "drop_timecode2997", "non_drop_timecode2997", "timecode30",
                                 "timecode50", "drop_timecode5994", "non_drop_timecode5994", "timecode60",
                                 "timecode23976"]),
                (dm.AudioChannelType, ["mono", "stereo", "audio51", "audio71", "audio_16_channel", "other_channel"]),
                (dm.AudioSampleType, ["sample_8_int", "sample_16_int", "sample_24_int", "sample_32_int",
                                      "sample_32_float", "compressed", "packed"])]
        live = self.live()
        for cls, names in rows:
            class_key = key("%s.%s" % (cls.__module__, cls.__name__))
            self.assertEqual([n for n in vars(cls) if n in names], names)
            for name in names:
                with self.subTest(instance=name):
                    entry = "getsa_" + "".join(part.capitalize() for part in name.split("_"))
                    self.answer(class_key, entry, Handle(self.new_object(class_key)))
                    first, second = getattr(cls, name), getattr(cls, name)
                    self.assertIs(type(first), cls)
                    self.assertIsNot(first, second)
                    self.assertEqual(self.member_calls(), [(entry, [])] * 2)
                    del first, second
        self.c.engine.tlx_engine_test_clear_entry_controls()
        self.assertEqual(self.live(), live + 23)  # the answered objects, freed after the test


class PackageTest(ValueCase):

    def test_calls(self):
        ps, mm, rm = self.photoshop, self.mm, self.rm
        package, p = self.made(ps.PhotoshopPackage)
        media, m = self.made(mm.XmpMediaManagementPackage)
        rights, r = self.made(rm.XmpRightsManagementPackage)
        layer, lh = self.made(ps.Layer)
        ref, rh = self.made(self.complex.resourceref.ResourceRef)
        u = uuid.UUID("00112233-4455-6677-8899-aabbccddeeff")
        ancestors = ["a"]
        PHOTOSHOP, MEDIA, RIGHTS = (key(SCHEMAS + "photoshop.PhotoshopPackage"), key(SCHEMAS + "xmpmm.XmpMediaManagementPackage"),
                                    key(SCHEMAS + "xmprm.XmpRightsManagementPackage"))
        LAYER = key(SCHEMAS + "photoshop.Layer")
        cases = [
            (case("set_color_mode(LAB_COLOR)", lambda: package.set_color_mode(ps.ColorMode.LAB_COLOR)),
             (PHOTOSHOP, "call_000_SetColorMode", [handle(p), 9])),
            (case("set_color_mode(9)", lambda: package.set_color_mode(9)),
             Refused(TypeError, "can't build ColorMode value from 'int'")),
            (case("set_color_mode(colorant RGB)", lambda: package.set_color_mode(self.colorant.ColorMode.RGB)),
             Refused(TypeError, "can't build ColorMode value from 'ColorMode'")),
            (case("set_created_date('d')", lambda: package.set_created_date("d")),
             Refused(TypeError, "can't build DateTime from 'str'")),
            (case("set_document_ancestors(ancestors=)", lambda: package.set_document_ancestors(ancestors=ancestors)),
             (PHOTOSHOP, "call_000_SetDocumentAncestors", [handle(p), record(2, id(ancestors))])),
            (case("set_urgency(2.0)", lambda: package.set_urgency(2.0)),
             Refused(TypeError, "integer argument expected, got 'float'")),
            (case("photoshop add_value", lambda: package.add_value("k", "v")),
             (PHOTOSHOP, "call_000_AddValue", [handle(p), "k", "v"])),
            (case("set_document_id(u)", lambda: media.set_document_id(u)),
             (MEDIA, "call_000_SetDocumentId", [handle(m), guid(u)])),
            (case("set_document_id('d')", lambda: media.set_document_id("d")),
             (MEDIA, "call_001_SetDocumentId", [handle(m), "d"])),
            (case("set_document_id(None)", lambda: media.set_document_id(guid=None)),
             (MEDIA, "call_001_SetDocumentId", [handle(m), None])),
            (case("set_instance_id(1)", lambda: media.set_instance_id(1)),
             Refused(TypeError, ["can't build Guid from 'int'", "can't build String from 'int'"])),
            (case("set_derived_from(ref)", lambda: media.set_derived_from(ref)),
             (MEDIA, "call_000_SetDerivedFrom", [handle(m), handle(rh)])),
            (case("set_derived_from(layer)", lambda: media.set_derived_from(layer)),
             Refused(TypeError, "can't build ResourceRef value from '%sphotoshop.Layer'" % SCHEMAS)),
            (case("Layer()", lambda: ps.Layer()), (LAYER, "ctor_001_Layer", [])),
            (case("Layer(layer_text=, layer_name=)", lambda: ps.Layer(layer_text="t", layer_name="n")),
             (LAYER, "ctor_000_Layer", ["n", "t"])),
            (case("Layer('x')", lambda: ps.Layer("x")), Refused(TypeError, [("'layer_text'",), NO_ARGUMENTS])),
            (case("layer.equals(None)", lambda: layer.equals(None)), (LAYER, "call_000_Equals", [handle(lh), handle(0)])),
            (case("layer.equals('x')", lambda: layer.equals("x")), Refused(TypeError, "can't build Layer value from 'str'")),
            (case("set_usage_terms('x')", lambda: rights.set_usage_terms("x")),
             Refused(TypeError, "can't build LangAlt value from 'str'")),
            (case("set_owners(None)", lambda: rights.set_owners(None)),
             (RIGHTS, "call_000_SetOwners", [handle(r), record(0, 0)])),
            (case("set_marked_as_right_management(value=True)",
                  lambda: rights.set_marked_as_right_management(value=True)),
             (RIGHTS, "call_000_SetMarkedAsRightManagement", [handle(r), 1])),
            (case("set_marked_as_right_management(marked=)", lambda: rights.set_marked_as_right_management(marked=True)),
             Refused(TypeError, None)),
            (case("set_web_statement(web_statement_url=)", lambda: rights.set_web_statement(web_statement_url="w")),
             (RIGHTS, "call_000_SetWebStatement", [handle(r), "w"])),
        ]
        self.run_cases(cases)
        self.answer(PHOTOSHOP, "getsa_UrgencyMax", 8)
        self.answer(PHOTOSHOP, "getsa_UrgencyMin", 1)
        self.assertEqual((ps.PhotoshopPackage.URGENCY_MAX, package.URGENCY_MAX, ps.PhotoshopPackage.URGENCY_MIN),
                         (8, 8, 1))
        self.assertEqual([name for name in vars(ps.PhotoshopPackage) if name.isupper()], ["URGENCY_MAX", "URGENCY_MIN"])

    def test_the_enumerations_at_their_widths(self):
        ps, K, dm = self.photoshop, self.colorant, self.dm
        rows = [(ps.ColorMode, {"BITMAP": 0, "GRAY_SCALE": 1, "INDEXED_COLOR": 2, "RGB": 3, "CMYK": 4,
                                "MULTI_CHANNEL": 7, "DUOTONE": 8, "LAB_COLOR": 9}),
                (K.ColorMode, {"CMYK": 1, "RGB": 2, "LAB": 3}), (K.ColorType, {"PROCESS": 1, "SPOT": 2}),
                (dm.ProjectType, {"MOVIE": 0, "STILL": 1, "AUDIO": 2, "CUSTOM": 3})]
        for cls, members in rows:
            with self.subTest(enumeration=cls.__module__):
                self.assertEqual({m.name: int(m) for m in cls}, members)
        self.assertIsNot(ps.ColorMode, K.ColorMode)
        self.assertNotEqual(key(SCHEMAS + "photoshop.ColorMode"), key(COLORANT + "ColorMode"))


CHAIN = r'''
import ctypes, json, os, sys
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
runtime.tlxrt_test_fail_bind(%(key)r.encode(), %(member)r.encode(), %(code)d)
import tellurix.psd as psd
T = psd.xmp.types
S = psd.xmp.schemas
DIRECT = [T.basic.XmpBoolean, T.basic.XmpDate, T.basic.XmpInteger, T.basic.XmpReal, T.basic.XmpText,
          T.derived.Rational, T.derived.RenditionClass, T.derived.XmpGuid, T.complex.ComplexTypeBase,
          S.xmpdm.Time, S.xmpdm.Timecode, S.xmpdm.ProjectLink, S.photoshop.Layer]

%(outcome)s
calls = [cls._type_of for cls in DIRECT] + [
    lambda: T.derived.XmpMimeType("m"), lambda: T.complex.colorant.ColorantRgb(),
    lambda: S.xmpdm.XmpDynamicMediaPackage(), lambda: S.photoshop.PhotoshopPackage.URGENCY_MAX,
    lambda: T.complex.colorant.ColorantLab._type_of(), lambda: S.xmpdm.Timecode(None, "t"),
    lambda: T.complex.colorant.ColorType.SPOT._type_of()]
print(json.dumps([outcome(call) for call in calls]))
'''


class InitChainTest(unittest.TestCase):
    LATER = ["mime type", "colorant rgb", "dynamic media", "urgency max", "colorant lab", "timecode", "color type"]

    def chain(self, failed, member):
        code = CHAIN % {"outcome": SCENARIO_OUTCOME, "runtime_dir": support.RUNTIME_DIR, "key": failed,
                        "member": member, "code": MISSING_METHOD}
        result = support.run_python(code, support.default_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        outcomes = json.loads(result.stdout.splitlines()[-1])
        return outcomes[:13], dict(zip(self.LATER, outcomes[13:])), binding_error(failed, member, MISSING_METHOD)

    def test_a_failed_binding_fails_its_type_and_those_built_on_it(self):
        # (failed class, the later calls chained to its text; the others run)
        rows = [
            (key(TYPES + "XmpTypeBase"), True, ["mime type", "colorant rgb", "colorant lab", "timecode"]),
            (key(BASIC + "XmpText"), False, ["mime type"]),
            (key(COMPLEX + "ComplexTypeBase"), False, ["colorant rgb", "colorant lab"]),
            (key("tellurix.psd.xmp.XmpPackage"), False, ["dynamic media", "urgency max"]),
            (key(COLORANT + "ColorType"), False, []),
            (key(DM + "TimeFormat"), False, []),
        ]
        for failed, direct_chained, chained in rows:
            with self.subTest(failed=failed):
                direct, later, text = self.chain(failed, "btp_IsAssignable")
                if direct_chained:
                    self.assertEqual(direct, [[REFERENCED_FAILED, text, True]] * 13)
                for name, got in later.items():
                    if name in chained:
                        self.assertEqual(got, [REFERENCED_FAILED, text, True], name)
                    elif name == "color type" and failed == key(COLORANT + "ColorType"):
                        self.assertEqual(got, [text, None, True], name)  # the enumeration's own state
                    else:
                        self.assertEqual(got, "ok", name)


if __name__ == "__main__":
    unittest.main()
