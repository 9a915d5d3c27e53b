"""The graphics surface over the wrapper frame: the signature each drawing call takes
(single-precision forms before integer ones, the first array form for a list), what its
entry receives, the thirteen properties, the graphics converter, and the failed
bindings of the type and of the two argument-only rectangle arrays."""
import sys
import unittest

from described_types import key
from frame_hooks import (IMAGE, PSD_IMAGE, Handle, Refused, case, handle, outcomes_with_failed_binding, record,
                         setUpModule, tearDownModule)  # noqa: F401
from test_frame_geometry import GeometryCase
from test_runtime_services import MISSING_METHOD, binding_error

ROOT = "tellurix.psd."
GRAPHICS = key(ROOT + "Graphics")
PEN = key(ROOT + "Pen")
BRUSH = key(ROOT + "Brush")
FONT = key(ROOT + "Font")
STRING_FORMAT = key(ROOT + "StringFormat")
ATTRIBUTES = key(ROOT + "ImageAttributes")
MATRIX = key(ROOT + "Matrix")
REGION = key(ROOT + "Region")
PATH = key(ROOT + "GraphicsPath")
OPTIONS = key(ROOT + "ImageOptionsBase")
POINT_F_ARRAY = key(ROOT + "_rezado._generic._ArrayWrapper_CD889AE3")
POINT_ARRAY = key(ROOT + "_rezado._generic._ArrayWrapper_03C2AEB1")
RECTANGLES = "Tellurix.RezAdo.Generic.SiApiArray_2034517F"
RECTANGLES_F = "Tellurix.RezAdo.Generic.SiApiArray_9614A2E0"
NULL = handle(0)
ARRAY_TEXT = "can't build Array value from '%s'"


class GraphicsCase(GeometryCase):

    def surface(self):
        return self.object_of(self.psd.Graphics, GRAPHICS)


class DrawingTest(GraphicsCase):

    def test_the_signature_each_call_takes(self):
        psd = self.psd
        G = psd.Graphics
        g, gh = self.surface()
        me = handle(gh)
        pen, pe = self.object_of(psd.Pen, PEN)
        brush, b = self.object_of(psd.Brush, BRUSH)
        font, f = self.object_of(psd.Font, FONT)
        image, i = self.object_of(psd.Image, IMAGE)
        matrix, m = self.object_of(psd.Matrix, MATRIX)
        (pf, pfh), (p, ph), (rf, rfh), (r, rh) = self.values()
        typed_f, tf = self.object_of(psd._rezado._generic._ArrayWrapper_CD889AE3, POINT_F_ARRAY)
        typed, t = self.object_of(psd._rezado._generic._ArrayWrapper_03C2AEB1, POINT_ARRAY)
        points, three, empty, nothing, word = [pf, pf], [p, p, p], [], (), "ab"
        lists = (points, three, empty)
        counts = [sys.getrefcount(x) for x in lists]
        generator = (x for x in ())
        unit, mode = psd.GraphicsUnit.PIXEL, psd.FillMode.WINDING
        draw = lambda n: "call_%03d_DrawImage" % n  # noqa: E731
        cases = [
            (case("Graphics()", lambda: G()), Refused(TypeError, ("source_image",))),
            (case("Graphics(None)", lambda: G(None)), (GRAPHICS, "ctor_000_Graphics", [NULL])),
            (case("Graphics(image)", lambda: G(source_image=image)), (GRAPHICS, "ctor_000_Graphics", [handle(i)])),
            (case("Graphics(matrix)", lambda: G(matrix)), Refused(TypeError, "can't build Image value from "
                                                                             "'tellurix.psd.Matrix'")),
            (case("translate(1, 2)", lambda: g.translate_transform(1, 2)),
             (GRAPHICS, "call_000_TranslateTransform", [me, 1.0, 2.0])),
            (case("translate(1, 2, 3)", lambda: g.translate_transform(1, 2, 3)),
             Refused(TypeError, [None, "can't build MatrixOrder value from 'int'"])),
            (case("multiply(m, APPEND)", lambda: g.multiply_transform(matrix, psd.MatrixOrder.APPEND)),
             (GRAPHICS, "call_001_MultiplyTransform", [me, handle(m), 1])),
            (case("rotate(None)", lambda: g.rotate_transform(None)),
             Refused(TypeError, ["numeric argument expected, got 'NoneType'", None])),
            (case("draw_ellipse ints", lambda: g.draw_ellipse(pen, 1, 2, 3, 4)),
             (GRAPHICS, "call_001_DrawEllipse", [me, handle(pe), 1.0, 2.0, 3.0, 4.0])),
            (case("draw_ellipse keywords", lambda: g.draw_ellipse(pen=pen, x=1, y=2, width=3, height=4)),
             (GRAPHICS, "call_001_DrawEllipse", [me, handle(pe), 1.0, 2.0, 3.0, 4.0])),
            (case("draw_ellipse Rectangle", lambda: g.draw_ellipse(None, r)),
             (GRAPHICS, "call_002_DrawEllipse", [me, NULL, record(1, rh)])),
            (case("draw_line ints", lambda: g.draw_line(pen, 1, 2, 3, 4)),
             (GRAPHICS, "call_002_DrawLine", [me, handle(pe), 1, 2, 3, 4])),
            (case("draw_line 1.0", lambda: g.draw_line(pen, 1.0, 2, 3, 4)),
             (GRAPHICS, "call_003_DrawLine", [me, handle(pe), 1.0, 2.0, 3.0, 4.0])),
            (case("draw_line 2**40", lambda: g.draw_line(pen, 0, 0, 2 ** 40, 0)),
             (GRAPHICS, "call_003_DrawLine", [me, handle(pe), 0, 0, 1099511630000.0, 0])),
            (case("draw_line points", lambda: g.draw_line(pen, pf, pf)),
             (GRAPHICS, "call_001_DrawLine", [me, handle(pe), record(1, pfh), record(1, pfh)])),
            (case("draw_arc numbers", lambda: g.draw_arc(pen, 0, 0, 10, 10, 0, 90)),
             (GRAPHICS, "call_000_DrawArc", [me, handle(pe), 0, 0, 10.0, 10.0, 0, 90.0])),
            (case("draw_arc RectangleF", lambda: g.draw_arc(pen, rf, 0, 90)),
             (GRAPHICS, "call_001_DrawArc", [me, handle(pe), record(1, rfh), 0, 90.0])),
            (case("draw_lines list", lambda: g.draw_lines(pen, points)),
             (GRAPHICS, "call_000_DrawLines", [me, handle(pe), record(2, id(points))])),
            (case("draw_lines typed PointF", lambda: g.draw_lines(pen, typed_f)),
             (GRAPHICS, "call_001_DrawLines", [me, handle(pe), record(0, tf)])),
            (case("fill_rectangles []", lambda: g.fill_rectangles(brush, empty)),
             (GRAPHICS, "call_000_FillRectangles", [me, handle(b), record(2, id(empty))])),
            (case("draw_rectangles ()", lambda: g.draw_rectangles(pen, nothing)),
             (GRAPHICS, "call_000_DrawRectangles", [me, handle(pe), record(3, id(nothing))])),
            (case("draw_rectangles str", lambda: g.draw_rectangles(pen, word)),
             (GRAPHICS, "call_000_DrawRectangles", [me, handle(pe), record(3, id(word))])),
            (case("draw_rectangles generator", lambda: g.draw_rectangles(pen, generator)),
             Refused(TypeError, [ARRAY_TEXT % "generator"] * 2)),
            # a handle-carrying sequence is never read as a sequence
            (case("draw_rectangles typed points", lambda: g.draw_rectangles(pen, typed)),
             Refused(TypeError, [ARRAY_TEXT % "tellurix.psd._rezado._generic._ArrayWrapper_03C2AEB1"] * 2)),
            (case("fill_polygon fill_mode=", lambda: g.fill_polygon(brush, points, fill_mode=mode)),
             (GRAPHICS, "call_001_FillPolygon", [me, handle(b), record(2, id(points)), 1])),
            (case("fill_closed_curve fill_mode=", lambda: g.fill_closed_curve(brush, points, fill_mode=mode)),
             Refused(TypeError, [None] * 6)),
            (case("fill_closed_curve fillmode=", lambda: g.fill_closed_curve(brush, points, fillmode=mode)),
             (GRAPHICS, "call_001_FillClosedCurve", [me, handle(b), record(2, id(points)), 1])),
            (case("draw_curve offset", lambda: g.draw_curve(pen, points, 1, 2)),
             (GRAPHICS, "call_002_DrawCurve", [me, handle(pe), record(2, id(points)), 1, 2])),
            (case("draw_bezier pt1..pt4", lambda: g.draw_bezier(pen, pt1=p, pt2=p, pt3=p, pt4=p)),
             (GRAPHICS, "call_002_DrawBezier", [me, handle(pe)] + [record(1, ph)] * 4)),
            (case("draw_bezier numbers", lambda: g.draw_bezier(pen, 1, 2, 3, 4, 5, 6, 7, 8)),
             (GRAPHICS, "call_000_DrawBezier", [me, handle(pe), 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0])),
            (case("draw_string None", lambda: g.draw_string(None, font, brush, 0, 0)),
             (GRAPHICS, "call_000_DrawString", [me, None, handle(f), handle(b), 0, 0])),
            (case("draw_string PointF", lambda: g.draw_string("hi", font, brush, pf)),
             (GRAPHICS, "call_001_DrawString", [me, "hi", handle(f), handle(b), record(1, pfh)])),
            (case("draw_string 5", lambda: g.draw_string(5, font, brush, pf)),
             Refused(TypeError, [None, "can't build String from 'int'", None, None, None, None])),
            (case("draw_path(pen, 3)", lambda: g.draw_path(pen, 3)),
             Refused(TypeError, "can't build GraphicsPath value from 'int'")),
            (case("fill_region(b, None)", lambda: g.fill_region(brush, None)),
             (GRAPHICS, "call_000_FillRegion", [me, handle(b), NULL])),
            (case("draw_image 10, 20", lambda: g.draw_image(image, 10, 20)),
             (GRAPHICS, draw(1), [me, handle(i), 10.0, 20.0])),
            (case("draw_image None, 0, 0", lambda: g.draw_image(None, 0, 0)), (GRAPHICS, draw(1), [me, NULL, 0, 0])),
            (case("draw_image 0, 0, 50, 50", lambda: g.draw_image(image, 0, 0, 50, 50)),
             (GRAPHICS, draw(19), [me, handle(i), 0, 0, 50.0, 50.0])),
            (case("draw_image PointF", lambda: g.draw_image(image, pf)),
             (GRAPHICS, draw(0), [me, handle(i), record(1, pfh)])),
            (case("draw_image Point", lambda: g.draw_image(image, p)),
             (GRAPHICS, draw(20), [me, handle(i), record(1, ph)])),
            (case("draw_image Rectangle", lambda: g.draw_image(image, r)),
             (GRAPHICS, draw(22), [me, handle(i), record(1, rh)])),
            (case("image=, dest_points=", lambda: g.draw_image(image=image, dest_points=three)),
             (GRAPHICS, draw(11), [me, handle(i), record(2, id(three))])),
            (case("source_image=, dest_points=", lambda: g.draw_image(source_image=image, dest_points=three)),
             Refused(TypeError, [None] * 24)),
            (case("dest_points typed PointF", lambda: g.draw_image(image, typed_f, rf)),
             (GRAPHICS, draw(16), [me, handle(i), record(0, tf), record(1, rfh)])),
            (case("Rectangle, unit", lambda: g.draw_image(image, r, unit)),
             (GRAPHICS, draw(3), [me, handle(i), record(1, rh), 2])),
            (case("RectangleF, unit", lambda: g.draw_image(image, rf, unit)),
             (GRAPHICS, draw(4), [me, handle(i), record(1, rfh), 2])),
            (case("Rectangle, 2", lambda: g.draw_image(image, r, 2)),
             Refused(TypeError, [None] * 3 + ["can't build GraphicsUnit value from 'int'"] + [None] * 20)),
            (case("Rectangle, unit, None", lambda: g.draw_image(image, r, unit, None)),
             (GRAPHICS, draw(5), [me, handle(i), record(1, rh), 2, NULL])),
            (case("RectangleF, unit, None", lambda: g.draw_image(image, rf, unit, None)),
             (GRAPHICS, draw(6), [me, handle(i), record(1, rfh), 2, NULL])),
            (case("unscaled 1.5, 2", lambda: g.draw_image_unscaled(image, 1.5, 2)),
             Refused(TypeError, [None, "integer argument expected, got 'float'", None, None])),
            (case("unscaled 1, 2", lambda: g.draw_image_unscaled(image, 1, 2)),
             (GRAPHICS, "call_001_DrawImageUnscaled", [me, handle(i), 1, 2])),
            (case("unscaled and clipped RectangleF", lambda: g.draw_image_unscaled_and_clipped(image, rf)),
             Refused(TypeError, "can't build Rectangle value from 'tellurix.psd.RectangleF'")),
            (case("begin_update(1)", lambda: g.begin_update(1)), Refused(TypeError, None)),
            (case("end_update()", lambda: g.end_update()), (GRAPHICS, "call_000_EndUpdate", [me])),
            (case("clear(None)", lambda: g.clear(None)), Refused(TypeError, "can't build Color value from 'NoneType'")),
        ]
        self.run_cases(cases)
        del cases
        self.assertEqual([sys.getrefcount(x) for x in lists], counts)

    def test_a_managed_failure_ends_the_dispatch(self):
        g, gh = self.surface()
        pen, pe = self.object_of(self.psd.Pen, PEN)
        self.fail_entry(GRAPHICS, "call_001_DrawEllipse", "no ellipse")
        with self.assertRaises(RuntimeError) as caught:
            g.draw_ellipse(pen, 1, 2, 3, 4)
        self.assertEqual(str(caught.exception), "Proxy error(System.InvalidOperationException): no ellipse")
        self.assertEqual(self.member_calls(), [("call_001_DrawEllipse", [handle(gh), handle(pe), 1.0, 2.0, 3.0, 4.0])])


class PropertyTest(GraphicsCase):

    def test_setters(self):
        psd = self.psd
        g, gh = self.surface()
        me = handle(gh)
        region, rg = self.object_of(psd.Region, REGION)
        deletion = "'tellurix.psd.Graphics' object does not support deletion of '%s' property"
        cases = [
            (case("page_unit = 2", lambda: setattr(g, "page_unit", 2)),
             Refused(TypeError, "can't build GraphicsUnit value from 'int'")),
            (case("page_unit = INCH", lambda: setattr(g, "page_unit", psd.GraphicsUnit.INCH)),
             (GRAPHICS, "set_PageUnit", [me, 4])),
            (case("page_scale = 2", lambda: setattr(g, "page_scale", 2)), (GRAPHICS, "set_PageScale", [me, 2.0])),
            (case("clip = region", lambda: setattr(g, "clip", region)), (GRAPHICS, "set_Clip", [me, handle(rg)])),
            (case("clip = None", lambda: setattr(g, "clip", None)), (GRAPHICS, "set_Clip", [me, NULL])),
            (case("transform = None", lambda: setattr(g, "transform", None)), (GRAPHICS, "set_Transform", [me, NULL])),
            (case("transform = region", lambda: setattr(g, "transform", region)),
             Refused(TypeError, "can't build Matrix value from 'tellurix.psd.Region'")),
            (case("paintable_image_options = None", lambda: setattr(g, "paintable_image_options", None)),
             (GRAPHICS, "set_PaintableImageOptions", [me, NULL])),
            (case("compositing_quality = INVALID", lambda: setattr(g, "compositing_quality",
                                                                   psd.CompositingQuality.INVALID)),
             (GRAPHICS, "set_CompositingQuality", [me, -1])),
            (case("compositing_quality = SmoothingMode", lambda: setattr(g, "compositing_quality",
                                                                         psd.SmoothingMode.DEFAULT)),
             Refused(TypeError, "can't build CompositingQuality value from 'SmoothingMode'")),
            (case("interpolation_mode = 3", lambda: setattr(g, "interpolation_mode", 3)),
             Refused(TypeError, "can't build InterpolationMode value from 'int'")),
            (case("smoothing_mode", lambda: setattr(g, "smoothing_mode", psd.SmoothingMode.ANTI_ALIAS)),
             (GRAPHICS, "set_SmoothingMode", [me, 4])),
            (case("text_rendering_hint = None", lambda: setattr(g, "text_rendering_hint", None)),
             Refused(TypeError, "can't build TextRenderingHint value from 'NoneType'")),
            (case("del page_unit", lambda: delattr(g, "page_unit")), Refused(AttributeError, deletion % "page_unit")),
            (case("del paintable_image_options", lambda: delattr(g, "paintable_image_options")),
             Refused(AttributeError, deletion % "paintable_image_options")),
            (case("del dpi_x", lambda: delattr(g, "dpi_x")), Refused(AttributeError, None)),
            (case("image = None", lambda: setattr(g, "image", None)), Refused(AttributeError, None)),
        ]
        self.run_cases(cases, stored=True)

    def test_getters(self):
        psd = self.psd
        g, _ = self.surface()
        document, d = self.object_of(psd.fileformats.psd.PsdImage, PSD_IMAGE)
        for entry, name in (("get_Clip", "clip"), ("get_Transform", "transform"),
                            ("get_PaintableImageOptions", "paintable_image_options"), ("get_Image", "image")):
            with self.subTest(name=name):
                self.answer(GRAPHICS, entry, Handle(None))
                self.assertIsNone(getattr(g, name))
        self.answer(GRAPHICS, "get_Image", Handle(d))
        first, second = g.image, g.image
        self.assertIs(type(first), psd.Image)  # the declared type, not the document's
        self.assertNotEqual(self.handle_of(first), self.handle_of(second))
        self.answer(GRAPHICS, "get_DpiX", 0.1)
        self.assertAlmostEqual(g.dpi_x, 0.1, places=6)
        self.assertNotEqual(g.dpi_x, 0.1)  # single precision, widened
        self.answer(GRAPHICS, "get_CompositingQuality", -1)
        self.assertIs(g.compositing_quality, psd.CompositingQuality.INVALID)
        self.answer(GRAPHICS, "get_TextRenderingHint", -1)
        with self.assertRaises(ValueError):
            g.text_rendering_hint
        self.answer(GRAPHICS, "get_IsInBeginUpdateCall", 2)
        self.assertIs(g.is_in_begin_update_call, True)

    def test_the_graphics_converter(self):
        psd = self.psd
        path, ph = self.object_of(psd.GraphicsPath, PATH)
        g, gh = self.surface()
        matrix, _ = self.object_of(psd.Matrix, MATRIX)
        declared, dh = self.object_of(psd.Matrix, GRAPHICS)  # a managed graphics object behind another wrapper
        visible = "call_004_IsVisible"
        self.run_cases([
            (case("None", lambda: path.is_visible(0, 0, None)), (PATH, visible, [handle(ph), 0, 0, NULL])),
            (case("graphics", lambda: path.is_visible(0, 0, g)), (PATH, visible, [handle(ph), 0, 0, handle(gh)])),
            (case("assignable", lambda: path.is_visible(0, 0, declared)),
             (PATH, visible, [handle(ph), 0, 0, handle(dh)])),
            (case("matrix", lambda: path.is_visible(0.5, 0, matrix)),
             Refused(TypeError, [None] * 4 + ["can't build Graphics value from 'tellurix.psd.Matrix'"] + [None] * 3)),
        ])


SURFACE_NAMES = """
pen, brush = psd.Pen.__new__(psd.Pen), psd.Brush.__new__(psd.Brush)
path = psd.GraphicsPath.__new__(psd.GraphicsPath)
try:
    g = psd.Graphics.__new__(psd.Graphics)
except TypeError:
    g = None
"""
SURFACE_CALLS = """dict([('Graphics(None)', lambda: psd.Graphics(None)), ('_type_of', psd.Graphics._type_of),
    ('is_visible pen', lambda: path.is_visible(0, 0, pen)), ('is_visible None', lambda: path.is_visible(0, 0, None))]
    + ([('rects pen', lambda: g.draw_rectangles(pen, pen)), ('rects None', lambda: g.draw_rectangles(pen, None)),
        ('rects []', lambda: g.draw_rectangles(pen, [])), ('rects ()', lambda: g.draw_rectangles(pen, ())),
        ('fill path', lambda: g.fill_rectangles(brush, path))] if g is not None else []))"""


class FailedBindingTest(unittest.TestCase):

    def run_failed(self, failed_key, member):
        outcomes = outcomes_with_failed_binding(self, failed_key, member, SURFACE_NAMES, SURFACE_CALLS)
        return outcomes, binding_error(failed_key, member, MISSING_METHOD)

    def test_a_failed_graphics_type(self):
        outcomes, text = self.run_failed(GRAPHICS, "get_DpiX")
        more = "function takes at most %d argument%s (3 given)"
        two, one = more % (2, "s"), more % (1, "")
        own = [text, None, True]
        # the converter refuses a handle-carrying object that is no Graphics with the binding text
        self.assertEqual(outcomes, {"Graphics(None)": own, "_type_of": own, "is_visible None": "ok",
                                    "is_visible pen": [str([two, one, two, one, text, two, text, two]), None, True]})

    def test_a_failed_rectangle_array(self):
        outcomes, text = self.run_failed(RECTANGLES, "btp_IsAssignable")
        more = "function takes at most %d argument%s (3 given)"
        two, one, pen = more % (2, "s"), more % (1, ""), "can't build Graphics value from 'tellurix.psd.Pen'"
        self.assertEqual(outcomes, {
            "Graphics(None)": "ok", "_type_of": "ok", "is_visible None": "ok",
            "is_visible pen": [str([two, one, two, one, pen, two, pen, two]), None, True],
            # the failed twin is first in draw_rectangles, last in fill_rectangles
            "rects pen": [str([text, ARRAY_TEXT % "tellurix.psd.Pen"]), None, True],
            "rects None": "ok", "rects []": "ok", "rects ()": "ok",  # these still convert
            "fill path": [str([ARRAY_TEXT % "tellurix.psd.GraphicsPath", text]), None, True]})


if __name__ == "__main__":
    unittest.main()
