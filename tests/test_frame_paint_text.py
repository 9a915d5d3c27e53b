"""Fonts, string formats, colour matrices and maps, image attributes and the conversions
to the drawing package over the wrapper frame: the overload each call takes and what
its entry receives, the enumeration values, the class constants read at every access,
the colour-map and float-array element readers, the drawing-package results and the
failures of their lookup, and the init chains."""
import struct
import sys
import types
import unittest

import described_types
from described_types import key
from frame_hooks import (REFERENCED_FAILED, Handle, Refused, case, check_element_readers, handle,
                         outcomes_with_failed_binding, record, setUpModule, tearDownModule)  # noqa: F401
from table_calls import call as table_call, element_reader
from test_frame_paint import ROOT, PaintCase, ctor
from test_runtime_services import MISSING_METHOD, binding_error

EXT = ROOT + "extensions."
FONT = key(ROOT + "Font")
FORMAT = key(ROOT + "StringFormat")
MATRIX = key(ROOT + "ColorMatrix")
MAP = key(ROOT + "ColorMap")
ATTRIBUTES = key(ROOT + "ImageAttributes")
GENERIC = ROOT + "_rezado._generic."
MATRIX_ARRAY = GENERIC + "_ArrayWrapper_2A2B9FCC"
FLOATS = GENERIC + "_ArrayWrapper_A4A4219C"
MAPS = GENERIC + "_ArrayWrapper_B1BE59AE"

BINDING_LENGTHS = {
    ROOT + "Font": 21, ROOT + "StringFormat": 30, ROOT + "ColorMatrix": 61, ROOT + "ColorMap": 10,
    ROOT + "ImageAttributes": 47, EXT + "BrushExtensions": 2, EXT + "ColorBlendExtensions": 2,
    EXT + "ColorMatrixExtensions": 2, EXT + "ImageAttributesExtensions": 2, EXT + "PenExtensions": 2,
    EXT + "StringFormatExtensions": 2, EXT + "ColorMapExtensions": 3, EXT + "FontExtensions": 3,
}


def pycanvas():
    import tellurix.pycanvas
    return tellurix.pycanvas


class BindingTest(PaintCase):

    def test_every_type_binds_its_members(self):
        for type_id, length in BINDING_LENGTHS.items():
            with self.subTest(type=type_id):
                self.assertEqual(len(described_types.by_id(type_id)["binding"]), length)

    def test_the_font_is_not_the_xmp_font(self):
        self.assertIsNot(self.psd.Font, self.psd.xmp.types.complex.font.Font)
        with self.assertRaises(TypeError) as caught:
            self.psd.Font(1, 2)
        self.assertEqual(caught.exception.args[0][:2], ["can't build Font value from 'int'",
                                                       "can't build String from 'int'"])


class FontTest(PaintCase):

    def test_the_constructor_each_call_takes(self):
        F = self.psd.Font
        S = self.psd.FontStyle
        U = self.psd.GraphicsUnit
        font, fh = self.made(ROOT + "Font")
        name = "Arial"
        cases = [
            (case("name, 12", lambda: F(name, 12)), (FONT, ctor(1, "Font"), [name, 12.0])),
            (case("keywords", lambda: F(font_name=name, em_size=12)), (FONT, ctor(1, "Font"), [name, 12.0])),
            (case("name, 12, BOLD", lambda: F(name, 12, S.BOLD)), (FONT, ctor(2, "Font"), [name, 12.0, 1])),
            (case("name, 12, PIXEL", lambda: F(name, 12, U.PIXEL)), (FONT, ctor(3, "Font"), [name, 12.0, 2])),
            (case("four", lambda: F(name, 1.5, S.ITALIC, U.POINT)), (FONT, ctor(5, "Font"), [name, 1.5, 2, 3])),
            (case("five", lambda: F(name, 1.5, S.ITALIC, U.POINT, self.psd.CharacterSet.HANGEUL)),
             (FONT, ctor(4, "Font"), [name, 1.5, 2, 3, 129])),
            (case("font, BOLD | ITALIC", lambda: F(font, S.BOLD | S.ITALIC)),
             (FONT, ctor(0, "Font"), [handle(fh), 3])),
            (case("None, REGULAR", lambda: F(None, S.REGULAR)), (FONT, ctor(0, "Font"), [handle(0), 0])),
            (case("None, 10.0", lambda: F(None, 10.0)), (FONT, ctor(1, "Font"), [None, 10.0])),
            (case("name, 12, 1", lambda: F(name, 12, 1)), Refused(TypeError, [None] * 6)),
            (case("no argument", lambda: F()), Refused(TypeError, [None] * 6)),
            (case("name, 12, a unit as style", lambda: F(name, 12, U.PIXEL, U.PIXEL)),
             Refused(TypeError, [None] * 5 + ["can't build FontStyle value from 'GraphicsUnit'"])),
        ]
        self.run_cases(cases)

    def test_the_read_only_properties(self):
        font, fh = self.made(ROOT + "Font")
        rows = [("get_Style", 3, "style", self.psd.FontStyle.BOLD | self.psd.FontStyle.ITALIC),
                ("get_CharacterSet", 129, "character_set", self.psd.CharacterSet.HANGEUL),
                ("get_Unit", 2, "unit", self.psd.GraphicsUnit.PIXEL), ("get_Bold", 7, "bold", True),
                ("get_Size", 10.1, "size", 10.100000381469727), ("get_Name", "Arial", "name", "Arial")]
        for entry, answer, name, expected in rows:
            with self.subTest(property=name):
                self.answer(FONT, entry, answer)
                value = getattr(font, name)
                self.assertEqual((type(value), value), (type(expected), expected))
                with self.assertRaises(AttributeError):
                    setattr(font, name, value)
        self.assertIs(self.psd.CharacterSet.HANGUL, self.psd.CharacterSet.HANGEUL)
        self.answer(FONT, "call_000_DeepClone", Handle(fh))
        clone = font.deep_clone()
        self.assertIs(type(clone), self.psd.Font)
        self.assertNotEqual(self.handle_of(clone)[2], fh)


class StringFormatTest(PaintCase):

    def test_the_constructor_and_the_members(self):
        SF = self.psd.StringFormat
        flags = self.psd.StringFormatFlags
        other, oh = self.made(ROOT + "StringFormat")
        point, p = self.value_of(self.psd.PointF, key(ROOT + "PointF"))
        stops = [10.0, 20.0]
        cases = [
            (case("()", lambda: SF()), (FORMAT, ctor(0, "StringFormat"), [])),
            (case("NO_WRAP | NO_CLIP", lambda: SF(flags.NO_WRAP | flags.NO_CLIP)),
             (FORMAT, ctor(1, "StringFormat"), [20480])),
            (case("another format", lambda: SF(other)), (FORMAT, ctor(2, "StringFormat"), [handle(oh)])),
            (case("None", lambda: SF(None)), (FORMAT, ctor(2, "StringFormat"), [handle(0)])),
            (case("4096", lambda: SF(4096)),
             Refused(TypeError, [None, "can't build StringFormatFlags value from 'int'",
                                 "can't build StringFormat value from 'int'"])),
            (case("set_tab_stops", lambda: other.set_tab_stops(0, stops)),
             (FORMAT, "call_000_SetTabStops", [handle(oh), 0.0, record(2, id(stops))])),
            (case("set_tab_stops(0, 5)", lambda: other.set_tab_stops(0, 5)),
             Refused(TypeError, "can't build Array value from 'int'")),
            (case("language 1033", lambda: setattr(other, "digit_substitution_language", 1033)),
             (FORMAT, "set_DigitSubstitutionLanguage", [handle(oh), 1033])),
            (case("language True", lambda: setattr(other, "digit_substitution_language", True)),
             Refused(TypeError, "integer argument expected, got 'bool'")),
            (case("language 2**40", lambda: setattr(other, "digit_substitution_language", 2 ** 40)),
             Refused(OverflowError, None)),
            (case("line_alignment CENTER", lambda: setattr(other, "line_alignment", self.psd.StringAlignment.CENTER)),
             (FORMAT, "set_LineAlignment", [handle(oh), 1])),
            (case("custom_char_ident", lambda: setattr(other, "custom_char_ident", point)),
             (FORMAT, "set_CustomCharIdent", [handle(oh), record(1, p)])),
            (case("custom_char_ident None", lambda: setattr(other, "custom_char_ident", None)),
             Refused(TypeError, "can't build PointF value from 'NoneType'")),
            (case("del trimming", lambda: delattr(other, "trimming")),
             Refused(AttributeError, "'tellurix.psd.StringFormat' object does not support deletion of 'trimming' "
                                     "property")),
        ]
        self.run_cases(cases)
        for name, enumeration in (("format_flags", "StringFormatFlags"), ("alignment", "StringAlignment"),
                                  ("hotkey_prefix", "HotkeyPrefix"), ("trimming", "StringTrimming"),
                                  ("digit_substitution_method", "StringDigitSubstitute")):
            with self.subTest(property=name), self.assertRaises(TypeError) as caught:
                setattr(other, name, 1)
            self.assertEqual(str(caught.exception), "can't build %s value from 'int'" % enumeration)
        for name in ("tab_stops", "first_tab_offset"):
            with self.subTest(read_only=name), self.assertRaises(AttributeError):
                setattr(other, name, None)

    def test_the_generic_formats_are_read_at_every_access(self):
        made, mh = self.made(ROOT + "StringFormat")
        self.answer(FORMAT, "getsa_GenericDefault", Handle(mh))
        self.entry_calls()
        first, second = self.psd.StringFormat.generic_default, self.psd.StringFormat.generic_default
        self.assertIsNot(first, second)
        self.assertIs(type(first), self.psd.StringFormat)
        self.assertEqual(self.member_calls(), [("getsa_GenericDefault", [])] * 2)
        self.assertIsNone(self.psd.StringFormat.generic_typographic)

    def test_with_disposes(self):
        live = self.live()
        made, h = self.made(ROOT + "StringFormat")
        with made as entered:
            self.assertIs(entered, made)
        self.assertEqual(self.calls(), [("Dispose", h)])
        self.assertIs(made.disposed, True)
        del made, entered
        self.assertEqual(self.live(), live)


class ColourMatrixTest(PaintCase):

    def test_constructors_members_and_constants(self):
        CM = self.psd.ColorMatrix
        matrix, mh = self.made(ROOT + "ColorMatrix")
        rows = [[1.0] * 5 for _ in range(5)]
        cases = [
            (case("()", lambda: CM()), (MATRIX, ctor(0, "ColorMatrix"), [])),
            (case("rows", lambda: CM(rows)), (MATRIX, ctor(1, "ColorMatrix"), [record(2, id(rows))])),
            (case("new_color_matrix=rows", lambda: CM(new_color_matrix=rows)),
             (MATRIX, ctor(1, "ColorMatrix"), [record(2, id(rows))])),
            (case("1", lambda: CM(1)), Refused(TypeError, [None, "can't build Array value from 'int'"])),
            (case("matrix23 = 1", lambda: setattr(matrix, "matrix23", 1)),
             (MATRIX, "set_Matrix23", [handle(mh), 1.0])),
            (case("matrix23 = '1'", lambda: setattr(matrix, "matrix23", "1")),
             Refused(TypeError, "numeric argument expected, got 'str'")),
            (case("del matrix44", lambda: delattr(matrix, "matrix44")),
             Refused(AttributeError, "'tellurix.psd.ColorMatrix' object does not support deletion of 'matrix44' "
                                     "property")),
            (case("ColorMap(1)", lambda: self.psd.ColorMap(1)), Refused(TypeError, ("argument",))),
            (case("ColorMap()", lambda: self.psd.ColorMap()), (MAP, ctor(0, "ColorMap"), [])),
        ]
        self.run_cases(cases)
        matrix.matrix23 = 0.1
        self.assertEqual(repr(matrix.matrix23), repr(0.10000000149011612))
        self.answer(MATRIX, "getsa_MatrixTotalElementsCount", 25)
        self.entry_calls()
        self.assertEqual([CM.MATRIX_TOTAL_ELEMENTS_COUNT, CM.MATRIX_TOTAL_ELEMENTS_COUNT], [25, 25])
        self.assertEqual(self.member_calls(), [("getsa_MatrixTotalElementsCount", [])] * 2)
        self.assertEqual([name for name in vars(CM) if name.startswith("MATRIX_")],
                         ["MATRIX_DIMENSION_ELEMENTS_COUNT", "MATRIX_DIMENSIONS_COUNT", "MATRIX_TOTAL_ELEMENTS_COUNT"])
        array, ah = self.made(MATRIX_ARRAY)
        self.answer(MATRIX, "call_000_GetMatrix", Handle(ah))
        self.assertIs(type(matrix.get_matrix()), type(array))

    def test_the_colours_of_a_map(self):
        colour_map, h = self.made(ROOT + "ColorMap")
        color, c = self.color()
        colour_map.old_color = color
        self.assertEqual(self.member_calls(), [("set_OldColor", [handle(h), record(1, c)])])
        for name in ("old_color", "new_color"):
            with self.subTest(name=name), self.assertRaises(TypeError) as caught:
                setattr(colour_map, name, None)
            self.assertEqual(str(caught.exception), "can't build Color value from 'NoneType'")
        self.answer(MAP, "get_NewColor", Handle(None))
        self.assertIsNone(colour_map.new_color)

    def test_the_element_readers(self):
        colour_map, h = self.made(ROOT + "ColorMap")
        check_element_readers(self, "ColorMap", colour_map, h, (2, 53))
        floats, fh = self.made(FLOATS)
        self.assertEqual([element_reader("float32_array", s)[1] for s in (False, True)], [47, 98])
        inner = [1.0, 2.0]
        count = sys.getrefcount(inner)
        for item, written in ((inner, (2, id(inner))), (floats, (0, fh))):  # the record a row passes as
            for sequence in (False, True):
                with self.subTest(item=type(item).__name__, sequence=sequence):
                    container = (item,) if sequence else [item]
                    outcome = table_call(element_reader("float32_array", sequence), container, ints=(0,))
                    self.assertEqual((outcome.code, outcome.error), (0, None))
                    self.assertEqual(struct.unpack_from("<i4xQ", outcome.out), written)
                    del outcome
        for sequence in (False, True):
            with self.subTest(refused=sequence):
                reader = element_reader("float32_array", sequence)
                outcome = table_call(reader, (7,) if sequence else [7], ints=(0,))
                self.assertEqual((outcome.code, str(outcome.error)), (-1, "can't build Array value from 'int'"))
                outcome = table_call(reader, (inner,) if sequence else [inner], ints=(1,))
                self.assertEqual(outcome.code, -2)
                del outcome
        self.assertEqual(sys.getrefcount(inner), count)


class ImageAttributesTest(PaintCase):

    def test_the_overload_each_call_takes(self):
        IA = self.psd.ImageAttributes
        T = self.psd.ColorAdjustType
        F = self.psd.ColorMatrixFlag
        attributes, h = self.made(ROOT + "ImageAttributes")
        matrix, mh = self.made(ROOT + "ColorMatrix")
        color, c = self.color()
        maps = [None, None]
        mapped = (None,)
        cases = [
            (case("()", lambda: IA()), (ATTRIBUTES, ctor(0, "ImageAttributes"), [])),
            (case("(1)", lambda: IA(1)), Refused(TypeError, ("argument",))),
            (case("threshold 0.5", lambda: attributes.set_threshold(0.5)),
             (ATTRIBUTES, "call_000_SetThreshold", [handle(h), 0.5])),
            (case("threshold 0.5 BITMAP", lambda: attributes.set_threshold(0.5, T.BITMAP)),
             (ATTRIBUTES, "call_001_SetThreshold", [handle(h), 0.5, 1])),
            (case("threshold 0.5 type=BITMAP", lambda: attributes.set_threshold(0.5, type=T.BITMAP)),
             (ATTRIBUTES, "call_001_SetThreshold", [handle(h), 0.5, 1])),
            (case("threshold 0.5, 1", lambda: attributes.set_threshold(0.5, 1)),
             Refused(TypeError, [None, "can't build ColorAdjustType value from 'int'"])),
            (case("matrix flags=", lambda: attributes.set_color_matrix(matrix, flags=F.SKIP_GRAYS)),
             (ATTRIBUTES, "call_001_SetColorMatrix", [handle(h), handle(mh), 1])),
            (case("matrix mode=", lambda: attributes.set_color_matrix(matrix, mode=F.SKIP_GRAYS)),
             Refused(TypeError, [None] * 3)),
            (case("matrix mode type", lambda: attributes.set_color_matrix(matrix, F.ALT_GRAYS, T.PEN)),
             (ATTRIBUTES, "call_002_SetColorMatrix", [handle(h), handle(mh), 2, 3])),
            (case("matrices, None", lambda: attributes.set_color_matrices(matrix, None)),
             (ATTRIBUTES, "call_000_SetColorMatrices", [handle(h), handle(mh), handle(0)])),
            (case("clear_gamma()", lambda: attributes.clear_gamma()), (ATTRIBUTES, "call_000_ClearGamma", [handle(h)])),
            (case("clear_gamma(PEN)", lambda: attributes.clear_gamma(T.PEN)),
             (ATTRIBUTES, "call_001_ClearGamma", [handle(h), 3])),
            (case("clear_gamma(None)", lambda: attributes.clear_gamma(None)),
             Refused(TypeError, [None, "can't build ColorAdjustType value from 'NoneType'"])),
            (case("profile None", lambda: attributes.set_output_channel_color_profile(None)),
             (ATTRIBUTES, "call_000_SetOutputChannelColorProfile", [handle(h), None])),
            (case("profile bytes", lambda: attributes.set_output_channel_color_profile(b"x")),
             Refused(TypeError, ["can't build String from 'bytes'", None])),
            (case("output channel", lambda: attributes.set_output_channel(self.psd.ColorChannelFlag.COLOR_CHANNEL_K)),
             (ATTRIBUTES, "call_000_SetOutputChannel", [handle(h), 3])),
            (case("color key", lambda: attributes.set_color_key(color, color, T.TEXT)),
             (ATTRIBUTES, "call_001_SetColorKey", [handle(h), record(1, c), record(1, c), 4])),
            (case("wrap mode, colour, 1", lambda: attributes.set_wrap_mode(self.psd.WrapMode.CLAMP, color, 1)),
             Refused(TypeError, [None, None, "can't build bool from 'int'"])),
            (case("wrap mode, colour, True", lambda: attributes.set_wrap_mode(self.psd.WrapMode.CLAMP, color, True)),
             (ATTRIBUTES, "call_002_SetWrapMode", [handle(h), 4, record(1, c), 1])),
            (case("wrap mode 4", lambda: attributes.set_wrap_mode(4)),
             Refused(TypeError, ["can't build WrapMode value from 'int'", None, None])),
            (case("remap list", lambda: attributes.set_remap_table(maps)),
             (ATTRIBUTES, "call_000_SetRemapTable", [handle(h), record(2, id(maps))])),
            (case("remap tuple", lambda: attributes.set_remap_table(mapped, T.BRUSH)),
             (ATTRIBUTES, "call_001_SetRemapTable", [handle(h), record(3, id(mapped)), 2])),
            (case("remap 5", lambda: attributes.set_remap_table(5)),
             Refused(TypeError, ["can't build Array value from 'int'"] * 2)),
            (case("brush remap 5", lambda: attributes.set_brush_remap_table(5)),
             Refused(TypeError, "can't build Array value from 'int'")),
            (case("clear brush remap", lambda: attributes.clear_brush_remap_table()),
             (ATTRIBUTES, "call_000_ClearBrushRemapTable", [handle(h)])),
            (case("clear brush remap(1)", lambda: attributes.clear_brush_remap_table(1)),
             Refused(TypeError, ("takes no arguments",))),
        ]
        self.run_cases(cases)

    def test_the_enumerations(self):
        import tellurix.pymirror
        T = self.psd.ColorAdjustType
        self.entry_calls()
        self.assertIs(type(T.PEN.get_type()), tellurix.pymirror.Type)
        self.assertEqual(self.entry_calls()[0][1:], ("btp_GetType", [3]))
        self.assertIs(self.psd.ColorMatrixFlag._tlxsc2p_asserttp(), Ellipsis)


class ConversionTest(PaintCase):
    """The eight conversions: each answered result an object of exactly the drawing
    package's type that owns the handle."""

    def conversions(self):
        P = self.psd
        E = P.extensions
        canvas = pycanvas()
        made = {name: self.made(ROOT + name)[0] for name in ("Pen", "Font", "StringFormat", "ColorBlend", "ColorMap",
                                                            "ColorMatrix", "ImageAttributes")}
        brush, _ = self.brush("SolidBrush")
        self.keep = (made, brush)
        return [  # (managed class, entry, the conversion, its result's type)
            (EXT + "BrushExtensions", "call_000_ToGdiBrush", lambda: E.BrushExtensions.to_gdi_brush(brush),
             canvas.Brush),
            (EXT + "ColorBlendExtensions", "call_000_ToGdiColorBlend",
             lambda: E.ColorBlendExtensions.to_gdi_color_blend(made["ColorBlend"]), canvas.drawing2d.ColorBlend),
            (EXT + "ColorMapExtensions", "call_000_ToGdiColorMap",
             lambda: E.ColorMapExtensions.to_gdi_color_map(made["ColorMap"]), canvas.imaging.ColorMap),
            (EXT + "ColorMatrixExtensions", "call_000_ToGdiColorMatrix",
             lambda: E.ColorMatrixExtensions.to_gdi_color_matrix(made["ColorMatrix"]), canvas.imaging.ColorMatrix),
            (EXT + "FontExtensions", "call_000_ToGdiFont", lambda: E.FontExtensions.to_gdi_font(made["Font"]),
             canvas.Font),
            (EXT + "ImageAttributesExtensions", "call_000_ToGdiImageAttributes",
             lambda: E.ImageAttributesExtensions.to_gdi_image_attributes(made["ImageAttributes"]),
             canvas.imaging.ImageAttributes),
            (EXT + "PenExtensions", "call_000_ToGdiPen", lambda: E.PenExtensions.to_gdi_pen(made["Pen"]), canvas.Pen),
            (EXT + "StringFormatExtensions", "call_000_ToGdiStringFormat",
             lambda: E.StringFormatExtensions.to_gdi_string_format(made["StringFormat"]), canvas.StringFormat),
        ]

    def test_each_result_is_the_drawing_type_that_owns_the_handle(self):
        for owner, entry, convert, result_type in self.conversions():
            with self.subTest(entry=entry):
                answer = self.b.new_object("Tellurix.Test.Drawing")
                self.answer(key(owner), entry, Handle(answer))
                live, freed = self.live(), self.b.counts()[1]
                made = convert()
                self.assertIs(type(made), result_type)
                self.assertEqual(self.live(), live + 1)
                del made
                self.assertEqual((self.live(), self.b.counts()[1]), (live, freed + 1))
                self.answer(key(owner), entry, Handle(None))
                self.assertIsNone(convert())

    def test_the_arguments(self):
        E = self.psd.extensions
        font, fh = self.made(ROOT + "Font")
        solid, sh = self.brush("SolidBrush")
        maps, mapped = [None], (None,)
        font_ext, map_ext = key(EXT + "FontExtensions"), key(EXT + "ColorMapExtensions")
        cases = [
            (case("font", lambda: E.FontExtensions.to_gdi_font(font)), (font_ext, "call_000_ToGdiFont", [handle(fh)])),
            (case("font, PIXEL", lambda: E.FontExtensions.to_gdi_font(font, pycanvas().GraphicsUnit.PIXEL)),
             (font_ext, "call_001_ToGdiFont", [handle(fh), 2])),
            (case("font, this module's PIXEL", lambda: E.FontExtensions.to_gdi_font(font, self.psd.GraphicsUnit.PIXEL)),
             Refused(TypeError, [None, "can't build GraphicsUnit value from 'GraphicsUnit'"])),
            (case("maps list", lambda: E.ColorMapExtensions.to_gdi_color_maps(maps)),
             (map_ext, "call_000_ToGdiColorMaps", [record(2, id(maps))])),
            (case("maps tuple", lambda: E.ColorMapExtensions.to_gdi_color_maps(mapped)),
             (map_ext, "call_000_ToGdiColorMaps", [record(3, id(mapped))])),
            (case("maps 1", lambda: E.ColorMapExtensions.to_gdi_color_maps(1)),
             Refused(TypeError, "can't build Array value from 'int'")),
            (case("solid brush", lambda: E.BrushExtensions.to_gdi_brush(solid)),
             (key(EXT + "BrushExtensions"), "call_000_ToGdiBrush", [handle(sh)])),
            (case("str brush", lambda: E.BrushExtensions.to_gdi_brush("x")),
             Refused(TypeError, "can't build Brush value from 'str'")),
            (case("None pen", lambda: E.PenExtensions.to_gdi_pen(None)),
             (key(EXT + "PenExtensions"), "call_000_ToGdiPen", [handle(0)])),
            (case("reinterpret", lambda: E.PenExtensions._reinterpret_obj(1)),
             Refused(TypeError, "cannot convert from  'int' to 'tellurix.psd.extensions.PenExtensions'")),
            (case("construct", lambda: E.ColorMapExtensions()), Refused(TypeError, "type has no available constructor")),
        ]
        self.run_cases(cases)
        with self.assertRaises(RuntimeError):
            E.BrushExtensions.to_gdi_brush(solid)
        # a brush kind is a Brush: no assignability question before the conversion
        self.assertEqual([e for _, e, _ in self.entry_calls()], ["call_000_ToGdiBrush"])
        self.assertIs(E.PenExtensions._is_assignable(font), False)
        array, ah = self.made(MAPS)
        self.answer(map_ext, "call_000_ToGdiColorMaps", Handle(ah))
        self.assertIs(type(E.ColorMapExtensions.to_gdi_color_maps(maps)), type(array))

    def replace(self, module, name, value):
        saved = getattr(module, name)
        setattr(module, name, value)
        self.addCleanup(setattr, module, name, saved)

    def test_a_failed_lookup_or_allocation_releases_the_handle(self):
        canvas = pycanvas()
        owner, entry, convert, _ = self.conversions()[3]  # the colour matrix, of tellurix.pycanvas.imaging
        imaging = "tellurix.pycanvas.imaging"
        saved = sys.modules[imaging]
        self.addCleanup(sys.modules.__setitem__, imaging, saved)
        rows = [  # (what is done to the package, the error, its text, the cause's type)
            (lambda: sys.modules.__setitem__(imaging, None), ImportError,
             "Unable to import the specified module tellurix.pycanvas.imaging. The module not found or errors "
             "occurred while initializing it.", ImportError),
            (lambda: sys.modules.__setitem__(imaging, types.ModuleType(imaging)), ImportError,
             "Unable to import the specified type ColorMatrix from the module tellurix.pycanvas.imaging. The type "
             "not found or errors occurred while initializing it.", AttributeError),
            (lambda: self.replace(saved, "ColorMatrix", len), TypeError,
             "Attribute must be type object, not 'builtin_function_or_method'", None),
            (lambda: self.replace(saved, "ColorMatrix", type("ColorMatrix", (), {})), TypeError,
             "tellurix.pycanvas.imaging.ColorMatrix must be a handle type of the sibling packages, not 'ColorMatrix'",
             None),
            (lambda: self.replace(saved, "ColorMatrix", canvas.GraphicsUnit), TypeError,
             "tellurix.pycanvas.imaging.ColorMatrix must be a handle type of the sibling packages, not 'GraphicsUnit'",
             None),
        ]
        class Failing(saved.ColorMatrix):
            def __new__(cls, *arguments):
                raise MemoryError("no room")

        class Elsewhere(saved.ColorMatrix):
            def __new__(cls, *arguments):
                return [1]  # not an instance: its memory must not take the handle

        rows.append((lambda: self.replace(saved, "ColorMatrix", Failing), MemoryError, "no room", None))
        rows.append((lambda: self.replace(saved, "ColorMatrix", Elsewhere), TypeError,
                     "Elsewhere.__new__() gave 'list', not an instance of it", None))
        for change, error, text, cause in rows:
            with self.subTest(text=text):
                sys.modules[imaging] = saved
                change()
                self.answer(key(owner), entry, Handle(self.b.new_object("Tellurix.Test.Drawing")))
                live = self.live()
                with self.assertRaises(error) as caught:
                    convert()
                self.assertEqual(str(caught.exception), text)
                if cause is not None:
                    self.assertIsInstance(caught.exception.__cause__, cause)
                self.assertEqual(self.live(), live)

    def test_the_drawing_package_graphics_unit_is_imported_at_every_call(self):
        canvas = pycanvas()
        font, fh = self.made(ROOT + "Font")
        convert = self.psd.extensions.FontExtensions.to_gdi_font
        unit = canvas.GraphicsUnit.PIXEL
        self.replace(canvas, "GraphicsUnit", len)
        with self.assertRaises(TypeError) as caught:
            convert(font, unit)
        self.assertEqual(caught.exception.args[0][1],
                         "Attribute must be type object, not 'builtin_function_or_method'")
        self.assertEqual(self.member_calls(), [])
        count = sys.getrefcount(len)
        for _ in range(3):
            with self.assertRaises(TypeError):
                convert(font, unit)
        self.assertEqual(sys.getrefcount(len), count)


CHAIN_NAMES = 'E = psd.extensions'
CHAIN_CALLS = '''{"StringFormat": lambda: psd.StringFormat(), "generic_default": lambda: psd.StringFormat.generic_default,
 "Font": lambda: psd.Font("a", 1), "ColorMatrix": lambda: psd.ColorMatrix(),
 "MATRIX_DIMENSIONS_COUNT": lambda: psd.ColorMatrix.MATRIX_DIMENSIONS_COUNT,
 "ColorMap": lambda: psd.ColorMap(), "ImageAttributes": lambda: psd.ImageAttributes(),
 "to_gdi_pen": lambda: E.PenExtensions.to_gdi_pen(None),
 "to_gdi_color_maps": lambda: E.ColorMapExtensions.to_gdi_color_maps(None)}'''


class InitChainTest(unittest.TestCase):

    def test_a_failed_binding_fails_its_dependants(self):
        disposable = "Tellurix.RezAdo.Interop.SiApiDisposable"
        rows = [  # (the class key whose binding fails, its member, the calls failed chained, on their own)
            (key(ROOT + "DisposableObject"), "btp_IsAssignable", ("StringFormat", "generic_default"), ()),
            (disposable, "btp_IsAssignable", ("StringFormat", "generic_default"), ()),
            (FORMAT, "btp_IsAssignable", (), ("StringFormat", "generic_default")),
            (FONT, "btp_IsAssignable", (), ("Font",)),
            (MATRIX, "btp_IsAssignable", (), ("ColorMatrix", "MATRIX_DIMENSIONS_COUNT")),
            (MAP, "btp_IsAssignable", (), ("ColorMap",)),
            (ATTRIBUTES, "btp_IsAssignable", (), ("ImageAttributes",)),
            (key(EXT + "PenExtensions"), "btp_TypeOf", (), ("to_gdi_pen",)),
            (key(EXT + "ColorMapExtensions"), "btp_TypeOf", (), ("to_gdi_color_maps",)),
        ]
        for failed, member, chained, own in rows:
            with self.subTest(failed=failed):
                outcomes = outcomes_with_failed_binding(self, failed, member, CHAIN_NAMES, CHAIN_CALLS)
                text = binding_error(failed, member, MISSING_METHOD)
                for name, got in outcomes.items():
                    if name in chained:
                        self.assertEqual(got, [REFERENCED_FAILED, text, True], name)
                    elif name in own:
                        self.assertEqual(got, [text, None, True], name)
                    else:
                        self.assertEqual(got, "ok", name)


if __name__ == "__main__":
    unittest.main()
