"""Matrices, shape segments, shapes, figures, graphics paths and regions over the wrapper
frame: the overload each call takes and what its entry receives (single-precision
numbers, records, bare handles), the members a subclass declares again, results of
their declared types, the figure and shape element readers, the drawing-package
results of the extension classes, and the init chains of the geometry tree."""
import struct
import sys
import types
import unittest

import callouts
from callouts import call as callout
from described_types import key
from frame_hooks import (REFERENCED_FAILED, DispatchCase, Handle, Refused, case, check_element_readers, handle,
                         outcomes_with_failed_binding, record, setUpModule, tearDownModule)  # noqa: F401
from table_calls import call as table_call, element_reader
from test_callouts import Failure
from test_callouts_subsystems import SubsystemCase
from test_runtime_services import MISSING_METHOD, binding_error

ROOT = "tellurix.psd."
SHAPES = ROOT + "shapes."
MATRIX = key(ROOT + "Matrix")
PATH = key(ROOT + "GraphicsPath")
FIGURE = key(ROOT + "Figure")
REGION = key(ROOT + "Region")
BOUNDED = key(ROOT + "ObjectWithBounds")
SHAPE = key(ROOT + "Shape")
SEGMENT = key(ROOT + "ShapeSegment")
LINE = key(ROOT + "shapesegments.LineSegment")
BEZIER_SEGMENT = key(ROOT + "shapesegments.BezierSegment")
PROJECTED = key(SHAPES + "RectangleProjectedShape")
RECTANGLE_SHAPE = key(SHAPES + "RectangleShape")
PIE = key(SHAPES + "PieShape")
ARC = key(SHAPES + "ArcShape")
TEXT = key(SHAPES + "TextShape")
POLYGON = key(SHAPES + "PolygonShape")
BEZIER = key(SHAPES + "BezierShape")
CURVE = key(SHAPES + "CurveShape")
GRAPHICS = key(ROOT + "Graphics")
PEN = key(ROOT + "Pen")
FONT = key(ROOT + "Font")
STRING_FORMAT = key(ROOT + "StringFormat")
POINT_F = key(ROOT + "PointF")
POINT = key(ROOT + "Point")
RECTANGLE_F = key(ROOT + "RectangleF")
RECTANGLE = key(ROOT + "Rectangle")
SEGMENT_ARRAY = key(ROOT + "_rezado._generic._ArrayWrapper_1B90DEB8")
POINT_F_ARRAY = key(ROOT + "_rezado._generic._ArrayWrapper_CD889AE3")
FLOAT_ARRAY = key(ROOT + "_rezado._generic._ArrayWrapper_A4A4219C")
FIGURE_ARRAY = key(ROOT + "_rezado._generic._ArrayWrapper_1D88E9CF")
SHAPE_ARRAY = key(ROOT + "_rezado._generic._ArrayWrapper_E0272730")
NULL = handle(0)


def single(value):
    """The single-precision value nearest to value, widened again."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def logged(value):
    """A single-precision argument as the call log writes it (nine digits)."""
    return float("%.9g" % single(value))


class GeometryCase(DispatchCase):

    def values(self):
        """A PointF, a Point, a RectangleF and a Rectangle over engine values, with their handles."""
        psd = self.psd
        return [self.value_of(cls, key(ROOT + cls.__name__))
                for cls in (psd.PointF, psd.Point, psd.RectangleF, psd.Rectangle)]


class MatrixTest(GeometryCase):

    def test_the_overload_each_call_takes(self):
        psd = self.psd
        M, order = psd.Matrix, psd.MatrixOrder
        matrix, m = self.object_of(M, MATRIX)
        other, o = self.object_of(M, MATRIX)
        (pf, pfh), (p, _), (rf, rfh), (r, rh) = self.values()
        points, ints = [pf], [p]
        pts = tuple(points)
        largest = struct.unpack("<f", b"\xff\xff\x7f\x7f")[0]
        halfway = 2.0 ** 128 - 2.0 ** 103
        ctor = lambda n: "ctor_%03d_Matrix" % n  # noqa: E731
        inf = float("inf")
        cases = [
            (case("Matrix()", lambda: M()), (MATRIX, ctor(0), [])),
            (case("six ints", lambda: M(1, 2, 3, 4, 5, 6)), (MATRIX, ctor(1), [1.0, 2.0, 3.0, 4.0, 5.0, 6.0])),
            (case("0.1 narrowed", lambda: M(0.1, 0, 0, 1, 0, 0)), (MATRIX, ctor(1), [logged(0.1), 0, 0, 1, 0, 0])),
            # beyond the single range: what rounding to nearest gives, never undefined
            (case("1e39", lambda: M(1e39, -1e39, 0, 1, 0, 0)), (MATRIX, ctor(1), [inf, -inf, 0.0, 1.0, 0.0, 0.0])),
            (case("halfway", lambda: M(halfway, -halfway, 0, 0, 0, 0)),
             (MATRIX, ctor(1), [inf, -inf, 0.0, 0.0, 0.0, 0.0])),
            (case("below halfway", lambda: M(halfway - 2.0 ** 80, 0, 0, 0, 0, 0)),
             (MATRIX, ctor(1), [logged(largest), 0, 0, 0, 0, 0])),
            (case("inf", lambda: M(inf, 0, 0, 0, 0, 0)), (MATRIX, ctor(1), [inf, 0.0, 0.0, 0.0, 0.0, 0.0])),
            (case("rect, points", lambda: M(rf, points)), (MATRIX, ctor(2), [record(1, rfh), record(2, id(points))])),
            (case("Rectangle, points", lambda: M(r, ints)), (MATRIX, ctor(3), [record(1, rh), record(2, id(ints))])),
            (case("origin", lambda: M(other)), (MATRIX, ctor(4), [handle(o)])),
            (case("origin=", lambda: M(origin=other)), (MATRIX, ctor(4), [handle(o)])),
            (case("Matrix(None)", lambda: M(None)), (MATRIX, ctor(4), [NULL])),
            (case("Matrix(1.5)", lambda: M(1.5)),
             Refused(TypeError, [None] * 4 + ["can't build Matrix value from 'float'"])),
            (case("scale(2, 3)", lambda: matrix.scale(2, 3)), (MATRIX, "call_001_Scale", [handle(m), 2.0, 3.0])),
            (case("scale APPEND", lambda: matrix.scale(2, 3, order.APPEND)),
             (MATRIX, "call_000_Scale", [handle(m), 2.0, 3.0, 1])),
            (case("scale(2, 3, 1)", lambda: matrix.scale(2, 3, 1)),
             Refused(TypeError, ["can't build MatrixOrder value from 'int'", None])),
            (case("scale_x, scale_y", lambda: matrix.scale(scale_x=2, scale_y=3)), Refused(TypeError, [None, None])),
            (case("sx, sy", lambda: matrix.scale(sx=2, sy=3)), (MATRIX, "call_001_Scale", [handle(m), 2.0, 3.0])),
            (case("translate offsets", lambda: matrix.translate(offset_x=1, offset_y=2, order=order.PREPEND)),
             (MATRIX, "call_000_Translate", [handle(m), 1.0, 2.0, 0])),
            (case("translate tx, ty", lambda: matrix.translate(tx=1, ty=2)),
             (MATRIX, "call_001_Translate", [handle(m), 1.0, 2.0])),
            (case("multiply", lambda: matrix.multiply(other)), (MATRIX, "call_001_Multiply", [handle(m), handle(o)])),
            (case("multiply PREPEND", lambda: matrix.multiply(other, order.PREPEND)),
             (MATRIX, "call_000_Multiply", [handle(m), handle(o), 0])),
            (case("multiply(None)", lambda: matrix.multiply(None)), (MATRIX, "call_001_Multiply", [handle(m), NULL])),
            (case("rotate", lambda: matrix.rotate(90)), (MATRIX, "call_001_Rotate", [handle(m), 90.0])),
            (case("rotate_at PointF", lambda: matrix.rotate_at(30, pf)),
             (MATRIX, "call_001_RotateAt", [handle(m), 30.0, record(1, pfh)])),
            (case("rotate_at Point", lambda: matrix.rotate_at(30, p)),
             Refused(TypeError, [None, "can't build PointF value from 'tellurix.psd.Point'"])),
            (case("transform_points tuple", lambda: matrix.transform_points(pts)),
             (MATRIX, "call_000_TransformPoints", [handle(m), record(3, id(pts))])),
            (case("transform_points(5)", lambda: matrix.transform_points(5)),
             Refused(TypeError, "can't build Array value from 'int'")),
            (case("reset", lambda: matrix.reset()), (MATRIX, "call_000_Reset", [handle(m)])),
            (case("equals on the class", lambda: M.equals(matrix, None)),
             (MATRIX, "call_000_Equals", [handle(m), NULL])),
            (case("equals on an instance", lambda: matrix.equals(other, matrix)),
             (MATRIX, "call_000_Equals", [handle(o), handle(m)])),
            (case("equals(matrix)", lambda: M.equals(matrix)), Refused(TypeError, ("'b' (pos 2)",))),
        ]
        self.run_cases(cases)

    def test_results_and_constants(self):
        psd = self.psd
        matrix, _ = self.object_of(psd.Matrix, MATRIX)
        self.answer(MATRIX, "get_M11", 0.1)
        self.assertEqual(matrix.m11, single(0.1))
        array, a = self.object_of(psd._rezado._generic._ArrayWrapper_A4A4219C, FLOAT_ARRAY)
        for read in (lambda: matrix.get_elements(), lambda: matrix.elements):
            self.answer(MATRIX, "call_000_GetElements", Handle(a))
            self.answer(MATRIX, "get_Elements", Handle(a))
            first, second = read(), read()
            self.assertIs(type(first), type(array))
            self.assertIsNot(first, second)
            self.answer(MATRIX, "call_000_GetElements", Handle(None))
            self.answer(MATRIX, "get_Elements", Handle(None))
            self.assertIsNone(read())
        for name in ("m11", "elements"):
            with self.subTest(name=name), self.assertRaises(AttributeError):
                setattr(matrix, name, 1.0)
        self.entry_calls()
        self.answer(MATRIX, "getsa_TypeFlip", 8)
        self.assertEqual((psd.Matrix.TYPE_FLIP, matrix.TYPE_FLIP), (8, 8))
        self.assertEqual(self.member_calls(), [("getsa_TypeFlip", [])] * 2)
        with self.assertRaises((AttributeError, TypeError)):
            psd.Matrix.TYPE_FLIP = 1


class PathTest(GeometryCase):

    def test_the_overload_each_call_takes(self):
        psd = self.psd
        GP, mode = psd.GraphicsPath, psd.FillMode
        path, ph = self.object_of(GP, PATH)
        other, oh = self.object_of(GP, PATH)
        figure, fh = self.object_of(psd.Figure, FIGURE)
        pen, pe = self.object_of(psd.Pen, PEN)
        graphics, g = self.object_of(psd.Graphics, GRAPHICS)
        matrix, m = self.object_of(psd.Matrix, MATRIX)
        (pf, pfh), (p, phd), (rf, rfh), _ = self.values()
        figures, points, single_figure = [figure, figure], [pf], (figure,)
        ctor = lambda n: "ctor_%03d_GraphicsPath" % n  # noqa: E731
        visible = lambda n: "call_%03d_IsVisible" % n  # noqa: E731
        outline = lambda n: "call_%03d_IsOutlineVisible" % n  # noqa: E731
        cases = [
            (case("GraphicsPath()", lambda: GP()), (PATH, ctor(0), [])),
            (case("GraphicsPath(None)", lambda: GP(None)), (PATH, ctor(1), [record(0, 0)])),
            (case("WINDING", lambda: GP(mode.WINDING)), (PATH, ctor(3), [1])),
            (case("list, ALTERNATE", lambda: GP(figures, mode.ALTERNATE)),
             (PATH, ctor(2), [record(2, id(figures)), 0])),
            (case("GraphicsPath(1)", lambda: GP(1)),
             Refused(TypeError, [None, "can't build Array value from 'int'", None,
                                 "can't build FillMode value from 'int'"])),
            (case("is_visible(3, 4)", lambda: path.is_visible(3, 4)), (PATH, visible(0), [handle(ph), 3.0, 4.0])),
            (case("is_visible(PointF)", lambda: path.is_visible(pf)), (PATH, visible(1), [handle(ph), record(1, pfh)])),
            (case("is_visible(Point)", lambda: path.is_visible(p)), (PATH, visible(3), [handle(ph), record(1, phd)])),
            (case("is_visible(1, 2, g)", lambda: path.is_visible(1, 2, graphics)),
             (PATH, visible(4), [handle(ph), 1.0, 2.0, handle(g)])),
            (case("is_visible(pt=Point, graphics=None)", lambda: path.is_visible(pt=p, graphics=None)),
             (PATH, visible(7), [handle(ph), record(1, phd), NULL])),
            (case("is_visible(pt=)", lambda: path.is_visible(pt=pf)), Refused(TypeError, [None] * 8)),
            (case("is_outline_visible", lambda: path.is_outline_visible(1.5, 2.5, pen, None)),
             (PATH, outline(2), [handle(ph), 1.5, 2.5, handle(pe), NULL])),
            (case("is_outline_visible(Point, pen)", lambda: path.is_outline_visible(p, pen)),
             (PATH, outline(5), [handle(ph), record(1, phd), handle(pe)])),
            (case("flatten()", lambda: path.flatten()), (PATH, "call_000_Flatten", [handle(ph)])),
            (case("flatten(m, 0.25)", lambda: path.flatten(matrix, 0.25)),
             (PATH, "call_002_Flatten", [handle(ph), handle(m), 0.25])),
            (case("widen(pen, None)", lambda: path.widen(pen, None)),
             (PATH, "call_001_Widen", [handle(ph), handle(pe), NULL])),
            (case("warp", lambda: path.warp(points, rf, None, psd.WarpMode.BILINEAR)),
             (PATH, "call_002_Warp", [handle(ph), record(2, id(points)), record(1, rfh), NULL, 1])),
            (case("warp InterpolationMode", lambda: path.warp(points, rf, None, psd.InterpolationMode.BILINEAR)),
             Refused(TypeError, [None, None, "can't build WarpMode value from 'InterpolationMode'", None])),
            (case("add_path", lambda: path.add_path(other)), (PATH, "call_000_AddPath", [handle(ph), handle(oh)])),
            (case("add_path(p, 1)", lambda: path.add_path(other, 1)),
             Refused(TypeError, [None, "can't build bool from 'int'"])),
            (case("add_path(3)", lambda: path.add_path(3)),
             Refused(TypeError, ["can't build GraphicsPath value from 'int'", None])),
            (case("get_bounds(None, pen)", lambda: path.get_bounds(None, pen)),
             (PATH, "call_001_GetBounds", [handle(ph), NULL, handle(pe)])),
            (case("add_figure(None)", lambda: path.add_figure(None)), (PATH, "call_000_AddFigure", [handle(ph), NULL])),
            (case("add_figure(path)", lambda: path.add_figure(other)),
             Refused(TypeError, "can't build Figure value from 'tellurix.psd.GraphicsPath'")),
            (case("remove_figures tuple", lambda: path.remove_figures(single_figure)),
             (PATH, "call_000_RemoveFigures", [handle(ph), record(3, id(single_figure))])),
            (case("transform", lambda: path.transform(matrix)), (PATH, "call_000_Transform", [handle(ph), handle(m)])),
            (case("reverse(1)", lambda: path.reverse(1)), Refused(TypeError, None)),
        ]
        self.run_cases(cases)

    def test_the_fill_mode(self):
        psd = self.psd
        path, ph = self.object_of(psd.GraphicsPath, PATH)
        self.run_cases([
            (case("WINDING", lambda: setattr(path, "fill_mode", psd.FillMode.WINDING)),
             (PATH, "set_FillMode", [handle(ph), 1])),
            (case("1", lambda: setattr(path, "fill_mode", 1)),
             Refused(TypeError, "can't build FillMode value from 'int'")),
            (case("del", lambda: delattr(path, "fill_mode")),
             Refused(AttributeError, "'tellurix.psd.GraphicsPath' object does not support deletion of 'fill_mode' "
                                     "property")),
        ], stored=True)
        self.answer(PATH, "get_FillMode", 1)
        self.assertIs(path.fill_mode, psd.FillMode.WINDING)
        self.answer(PATH, "get_FillMode", 2)
        with self.assertRaises(ValueError):
            path.fill_mode

    def test_results_are_of_the_declared_type(self):
        psd = self.psd
        path, ph = self.object_of(psd.GraphicsPath, PATH)
        clone, ch = self.object_of(psd.GraphicsPath, PATH)
        array, ah = self.object_of(psd._rezado._generic._ArrayWrapper_1D88E9CF, FIGURE_ARRAY)
        rect, rh = self.value_of(psd.RectangleF, RECTANGLE_F)
        for entry, answer, read, expected in (("call_000_DeepClone", ch, path.deep_clone, psd.GraphicsPath),
                                              ("get_Figures", ah, lambda: path.figures, type(array)),
                                              ("get_Bounds", rh, lambda: path.bounds, psd.RectangleF),
                                              ("call_000_GetBounds", rh, lambda: path.get_bounds(None),
                                               psd.RectangleF)):
            with self.subTest(entry=entry):
                self.answer(PATH, entry, Handle(answer))
                first, second = read(), read()
                self.assertIs(type(first), expected)
                self.assertIsNot(first, second)
                self.answer(PATH, entry, Handle(None))
                self.assertIsNone(read())


class RegionTest(GeometryCase):

    def test_the_overload_each_call_takes(self):
        psd = self.psd
        R = psd.Region
        region, rg = self.object_of(R, REGION)
        other, og = self.object_of(R, REGION)
        path, ph = self.object_of(psd.GraphicsPath, PATH)
        graphics, g = self.object_of(psd.Graphics, GRAPHICS)
        matrix, m = self.object_of(psd.Matrix, MATRIX)
        (pf, pfh), (p, phd), (rf, rfh), (r, rh) = self.values()
        visible = lambda n: "call_%03d_IsVisible" % n  # noqa: E731
        me = handle(rg)
        cases = [
            (case("Region()", lambda: R()), (REGION, "ctor_000_Region", [])),
            (case("Region(RectangleF)", lambda: R(rf)), (REGION, "ctor_001_Region", [record(1, rfh)])),
            (case("Region(Rectangle)", lambda: R(r)), (REGION, "ctor_002_Region", [record(1, rh)])),
            (case("Region(path)", lambda: R(path)), (REGION, "ctor_003_Region", [handle(ph)])),
            (case("Region(None)", lambda: R(None)), (REGION, "ctor_003_Region", [NULL])),
            (case("Region(1)", lambda: R(1)),
             Refused(TypeError, [None] * 3 + ["can't build GraphicsPath value from 'int'"])),
            (case("intersect(None)", lambda: region.intersect(None)), (REGION, "call_002_Intersect", [me, NULL])),
            (case("union(rect)", lambda: region.union(rect=r)), (REGION, "call_001_Union", [me, record(1, rh)])),
            (case("xor(region)", lambda: region.xor(other)), (REGION, "call_003_Xor", [me, handle(og)])),
            (case("exclude(region=None)", lambda: region.exclude(region=None)),
             (REGION, "call_003_Exclude", [me, NULL])),
            (case("complement(RectangleF)", lambda: region.complement(rf)),
             (REGION, "call_000_Complement", [me, record(1, rfh)])),
            (case("complement(1)", lambda: region.complement(1)), Refused(TypeError, [None] * 4)),
            (case("translate(1, 2)", lambda: region.translate(1, 2)), (REGION, "call_000_Translate", [me, 1.0, 2.0])),
            (case("translate('a', 1)", lambda: region.translate("a", 1)),
             Refused(TypeError, ["numeric argument expected, got 'str'", "integer argument expected, got 'str'"])),
            (case("is_visible(1, 2)", lambda: region.is_visible(1, 2)), (REGION, visible(0), [me, 1.0, 2.0])),
            (case("is_visible(1, 2, g)", lambda: region.is_visible(1, 2, graphics)),
             (REGION, visible(2), [me, 1.0, 2.0, handle(g)])),
            (case("is_visible x y w h g=None", lambda: region.is_visible(x=1, y=2, width=3, height=4, g=None)),
             (REGION, visible(6), [me, 1.0, 2.0, 3.0, 4.0, NULL])),
            (case("is_visible(rect=RectangleF, g)", lambda: region.is_visible(rect=rf, g=graphics)),
             (REGION, visible(7), [me, record(1, rfh), handle(g)])),
            (case("is_visible(rect=Rectangle, g)", lambda: region.is_visible(rect=r, g=graphics)),
             (REGION, visible(14), [me, record(1, rh), handle(g)])),
            (case("is_visible(Point)", lambda: region.is_visible(p)), (REGION, visible(9), [me, record(1, phd)])),
            (case("is_visible(2**40, 0, g)", lambda: region.is_visible(2 ** 40, 0, None)),
             (REGION, visible(2), [me, logged(2 ** 40), 0, NULL])),
            (case("is_visible(g=)", lambda: region.is_visible(g=graphics)), Refused(TypeError, [None] * 15)),
            (case("is_visible(matrix)", lambda: region.is_visible(point=pf, g=matrix)),
             Refused(TypeError, [None] * 3 + ["can't build Graphics value from 'tellurix.psd.Matrix'"] + [None] * 11)),
            (case("deep_clone", lambda: region.deep_clone()), (REGION, "call_000_DeepClone", [me])),
            (case("transform(matrix=)", lambda: region.transform(matrix=matrix)),
             (REGION, "call_000_Transform", [me, handle(m)])),
            (case("transform(transform=)", lambda: region.transform(transform=matrix)), Refused(TypeError, None)),
            (case("is_empty(None)", lambda: region.is_empty(None)), (REGION, "call_000_IsEmpty", [me, NULL])),
            (case("is_infinite(g)", lambda: region.is_infinite(graphics)),
             (REGION, "call_000_IsInfinite", [me, handle(g)])),
            (case("equals(region, g)", lambda: region.equals(other, graphics)),
             (REGION, "call_000_Equals", [me, handle(og), handle(g)])),
            (case("equals(region)", lambda: region.equals(other)), Refused(TypeError, ("'g' (pos 2)",))),
        ]
        self.run_cases(cases)


class SegmentTest(GeometryCase):

    def test_constructors_and_readers(self):
        psd = self.psd
        S = psd.shapesegments
        (pf, pfh), (p, _), _, _ = self.values()
        segment, sh = self.object_of(S.BezierSegment, BEZIER_SEGMENT)
        cases = [
            (case("LineSegment", lambda: S.LineSegment(pf, end_point=pf)),
             (LINE, "ctor_000_LineSegment", [record(1, pfh), record(1, pfh)])),
            (case("LineSegment(None, p)", lambda: S.LineSegment(None, pf)),
             Refused(TypeError, "can't build PointF value from 'NoneType'")),
            (case("LineSegment(Point, p)", lambda: S.LineSegment(p, pf)),
             Refused(TypeError, "can't build PointF value from 'tellurix.psd.Point'")),
            (case("three points", lambda: S.LineSegment(pf, pf, pf)), Refused(TypeError, (" at most 2 ",))),
            (case("BezierSegment", lambda: S.BezierSegment(pf, pf, pf, pf)),
             (BEZIER_SEGMENT, "ctor_000_BezierSegment", [record(1, pfh)] * 4)),
            (case("ShapeSegment()", lambda: psd.ShapeSegment()),
             Refused(TypeError, "type has no available constructor")),
            # the inherited points are the line's, with the Bezier segment's handle
            (case("start_point", lambda: segment.start_point), (LINE, "get_StartPoint", [handle(sh)])),
            (case("second_control_point", lambda: segment.second_control_point),
             (BEZIER_SEGMENT, "get_SecondControlPoint", [handle(sh)])),
            (case("start_point = p", lambda: setattr(segment, "start_point", pf)), Refused(AttributeError, None)),
        ]
        self.run_cases(cases)
        self.assertIsInstance(segment, (S.LineSegment, psd.ShapeSegment))

    def test_an_element_is_a_plain_segment_until_cast(self):
        import tellurix.pyheap
        psd = self.psd
        S = psd.shapesegments
        array, ah = self.object_of(psd._rezado._generic._ArrayWrapper_1B90DEB8, SEGMENT_ARRAY)
        shape, _ = self.object_of(psd.shapes.ArcShape, ARC)
        self.answer(ARC, "get_Segments", Handle(ah))
        segments = shape.segments
        self.assertIs(type(segments), type(array))
        self.assertIsNot(shape.segments, segments)
        bezier = self.wrap(self.new_object(BEZIER_SEGMENT), psd.ShapeSegment)
        self.assertIs(type(bezier), psd.ShapeSegment)
        self.assertFalse(hasattr(bezier, "first_control_point"))
        view = S.BezierSegment._cast_as(bezier)
        self.assertIs(type(view), S.BezierSegment)
        self.assertEqual(view, bezier)  # the same managed object
        line = self.wrap(self.new_object(LINE), psd.ShapeSegment)
        self.assertIs(S.BezierSegment._cast_as(line), tellurix.pyheap.CAST_FAILED)


class ShapeTest(GeometryCase):

    def test_the_overload_each_call_takes(self):
        psd = self.psd
        sh = psd.shapes
        _, _, (rf, rfh), (r, _) = self.values()
        pf, pfh = self.value_of(psd.PointF, POINT_F)
        arc, a = self.object_of(sh.ArcShape, ARC)
        curve, c = self.object_of(sh.CurveShape, CURVE)
        bezier, b = self.object_of(sh.BezierShape, BEZIER)
        text, t = self.object_of(sh.TextShape, TEXT)
        pen, pe = self.object_of(psd.Pen, PEN)
        font, f = self.object_of(psd.Font, FONT)
        fmt, fm = self.object_of(psd.StringFormat, STRING_FORMAT)
        points, word = [pf, pf], "ab"
        pts = tuple(points)
        cases = [
            (case("RectangleShape()", lambda: sh.RectangleShape()), (RECTANGLE_SHAPE, "ctor_000_RectangleShape", [])),
            (case("RectangleShape(rectangle=)", lambda: sh.RectangleShape(rectangle=rf)),
             (RECTANGLE_SHAPE, "ctor_001_RectangleShape", [record(1, rfh)])),
            (case("RectangleShape(None)", lambda: sh.RectangleShape(None)),
             Refused(TypeError, [None, "can't build RectangleF value from 'NoneType'"])),
            (case("RectangleShape(Rectangle)", lambda: sh.RectangleShape(r)),
             Refused(TypeError, [None, "can't build RectangleF value from 'tellurix.psd.Rectangle'"])),
            (case("PieShape(r, 30, 60)", lambda: sh.PieShape(rf, 30, 60)),
             (PIE, "ctor_001_PieShape", [record(1, rfh), 30.0, 60.0])),
            (case("PieShape(1)", lambda: sh.PieShape(1)), Refused(TypeError, [None, None])),
            (case("ArcShape(r, 0.0, 90.0)", lambda: sh.ArcShape(rf, 0.0, 90.0)),
             (ARC, "ctor_001_ArcShape", [record(1, rfh), 0.0, 90.0])),
            (case("ArcShape(r, 0, 90, True)", lambda: sh.ArcShape(rf, 0, 90, True)),
             (ARC, "ctor_002_ArcShape", [record(1, rfh), 0.0, 90.0, 1])),
            (case("ArcShape(r, 0, 90, 1)", lambda: sh.ArcShape(rf, 0, 90, 1)),
             Refused(TypeError, [None, None, "can't build bool from 'int'"])),
            (case("TextShape", lambda: sh.TextShape("abc", rf, font, fmt)),
             (TEXT, "ctor_001_TextShape", ["abc", record(1, rfh), handle(f), handle(fm)])),
            (case("TextShape(None...)", lambda: sh.TextShape(text=None, rectangle=rf, font=None, string_format=None)),
             (TEXT, "ctor_001_TextShape", [None, record(1, rfh), NULL, NULL])),
            (case("TextShape(text_format=)", lambda: sh.TextShape(text="a", rectangle=rf, font=None, text_format=None)),
             Refused(TypeError, [None, None])),
            (case("TextShape(5, ...)", lambda: sh.TextShape(5, rf, None, None)),
             Refused(TypeError, [None, "can't build String from 'int'"])),
            (case("PolygonShape()", lambda: sh.PolygonShape()), (POLYGON, "ctor_000_PolygonShape", [])),
            (case("PolygonShape(list)", lambda: sh.PolygonShape(points)),
             (POLYGON, "ctor_001_PolygonShape", [record(2, id(points))])),
            (case("PolygonShape(tuple)", lambda: sh.PolygonShape(pts)),
             (POLYGON, "ctor_001_PolygonShape", [record(3, id(pts))])),
            (case("PolygonShape(None)", lambda: sh.PolygonShape(None)),
             (POLYGON, "ctor_001_PolygonShape", [record(0, 0)])),
            # a str is a sized sequence: its items meet the point reader only when read
            (case("PolygonShape(str)", lambda: sh.PolygonShape(word)),
             (POLYGON, "ctor_001_PolygonShape", [record(3, id(word))])),
            (case("PolygonShape(points, 1)", lambda: sh.PolygonShape(points, 1)),
             Refused(TypeError, [None, None, "can't build bool from 'int'"])),
            (case("CurveShape(points, True)", lambda: sh.CurveShape(points, True)),
             (CURVE, "ctor_002_CurveShape", [record(2, id(points)), 1])),
            (case("CurveShape(points, 1)", lambda: sh.CurveShape(points, 1)),
             (CURVE, "ctor_003_CurveShape", [record(2, id(points)), 1.0])),
            (case("CurveShape(points, 0.5, True)", lambda: sh.CurveShape(points, 0.5, True)),
             (CURVE, "ctor_004_CurveShape", [record(2, id(points)), 0.5, 1])),
            (case("CurveShape(points=, tension=)", lambda: sh.CurveShape(points=pts, tension=0.5)),
             (CURVE, "ctor_003_CurveShape", [record(3, id(pts)), 0.5])),
            (case("CurveShape(5)", lambda: sh.CurveShape(5)), Refused(TypeError, [None] * 5)),
            (case("BezierShape(points, False)", lambda: sh.BezierShape(points, False)),
             (BEZIER, "ctor_002_BezierShape", [record(2, id(points)), 0])),
            (case("Shape()", lambda: psd.Shape()), Refused(TypeError, "type has no available constructor")),
            (case("ObjectWithBounds()", lambda: psd.ObjectWithBounds()),
             Refused(TypeError, "type has no available constructor")),
            (case("RectangleProjectedShape()", lambda: sh.RectangleProjectedShape()),
             Refused(TypeError, "type has no available constructor")),
            (case("arc.get_bounds(None)", lambda: arc.get_bounds(None)),
             (ARC, "call_000_GetBounds", [handle(a), NULL])),
            (case("arc.get_bounds(matrix=, pen=)", lambda: arc.get_bounds(matrix=None, pen=pen)),
             (ARC, "call_001_GetBounds", [handle(a), NULL, handle(pe)])),
            (case("arc.get_bounds()", lambda: arc.get_bounds()), Refused(TypeError, [None, None])),
            (case("arc.reverse()", lambda: arc.reverse()), (ARC, "call_000_Reverse", [handle(a)])),
            (case("arc.reverse(1)", lambda: arc.reverse(1)), Refused(TypeError, None)),
            # each member declared again calls its own class's entry, the others the base's
            (case("arc.transform", lambda: arc.transform(None)), (PROJECTED, "call_000_Transform", [handle(a), NULL])),
            (case("arc.segments", lambda: arc.segments), (ARC, "get_Segments", [handle(a)])),
            (case("arc.left_top", lambda: arc.left_top), (PROJECTED, "get_LeftTop", [handle(a)])),
            (case("arc.sweep_angle", lambda: arc.sweep_angle), (PIE, "get_SweepAngle", [handle(a)])),
            (case("bezier.start_point", lambda: bezier.start_point), (POLYGON, "get_StartPoint", [handle(b)])),
            (case("bezier.end_point", lambda: bezier.end_point), (BEZIER, "get_EndPoint", [handle(b)])),
            (case("curve.has_segments", lambda: curve.has_segments), (POLYGON, "get_HasSegments", [handle(c)])),
            (case("curve.center", lambda: curve.center), (CURVE, "get_Center", [handle(c)])),
            (case("text.left_top", lambda: text.left_top), (PROJECTED, "get_LeftTop", [handle(t)])),
            (case("text.bounds", lambda: text.bounds), (TEXT, "get_Bounds", [handle(t)])),
        ]
        self.run_cases(cases)

    def test_the_settable_properties(self):
        psd = self.psd
        sh = psd.shapes
        pie, p = self.object_of(sh.PieShape, PIE)
        arc, a = self.object_of(sh.ArcShape, ARC)
        polygon, g = self.object_of(sh.PolygonShape, POLYGON)
        curve, c = self.object_of(sh.CurveShape, CURVE)
        text, t = self.object_of(sh.TextShape, TEXT)
        font, f = self.object_of(psd.Font, FONT)
        points = [self.value_of(psd.PointF, POINT_F)[0]]
        deletion = "'tellurix.psd.shapes.%s' object does not support deletion of '%s' property"
        cases = [
            (case("start_angle = 0.1", lambda: setattr(pie, "start_angle", 0.1)),
             (PIE, "set_StartAngle", [handle(p), logged(0.1)])),
            (case("start_angle = 'x'", lambda: setattr(pie, "start_angle", "x")),
             Refused(TypeError, "numeric argument expected, got 'str'")),
            (case("del sweep_angle", lambda: delattr(pie, "sweep_angle")),
             Refused(AttributeError, deletion % ("PieShape", "sweep_angle"))),
            (case("arc.is_closed = True", lambda: setattr(arc, "is_closed", True)),
             (ARC, "set_IsClosed", [handle(a), 1])),
            (case("arc.is_closed = 1", lambda: setattr(arc, "is_closed", 1)),
             Refused(TypeError, "can't build bool from 'int'")),
            (case("points = list", lambda: setattr(polygon, "points", points)),
             (POLYGON, "set_Points", [handle(g), record(2, id(points))])),
            (case("points = None", lambda: setattr(polygon, "points", None)),
             (POLYGON, "set_Points", [handle(g), record(0, 0)])),
            (case("curve.points = 5", lambda: setattr(curve, "points", 5)),
             Refused(TypeError, "can't build Array value from 'int'")),
            (case("del curve.points", lambda: delattr(curve, "points")),
             Refused(AttributeError, deletion % ("CurveShape", "points"))),
            (case("tension = 1", lambda: setattr(curve, "tension", 1)), (CURVE, "set_Tension", [handle(c), 1.0])),
            (case("text = None", lambda: setattr(text, "text", None)), (TEXT, "set_Text", [handle(t), None])),
            (case("font", lambda: setattr(text, "font", font)), (TEXT, "set_Font", [handle(t), handle(f)])),
            (case("text_format = None", lambda: setattr(text, "text_format", None)),
             (TEXT, "set_TextFormat", [handle(t), NULL])),
            (case("text_format = font", lambda: setattr(text, "text_format", font)),
             Refused(TypeError, "can't build StringFormat value from 'tellurix.psd.Font'")),
            (case("del text", lambda: delattr(text, "text")),
             Refused(AttributeError, deletion % ("TextShape", "text"))),
            (case("center = None", lambda: setattr(text, "center", None)), Refused(AttributeError, None)),
        ]
        self.run_cases(cases, stored=True)

    def test_results(self):
        psd = self.psd
        sh = psd.shapes
        arc, _ = self.object_of(sh.ArcShape, ARC)
        text, _ = self.object_of(sh.TextShape, TEXT)
        fmt, fm = self.object_of(psd.StringFormat, STRING_FORMAT)
        for answer, expected in ((2, True), (-1, True), (0, False)):
            self.answer(PROJECTED, "get_HasSegments", answer)
            self.assertIs(arc.has_segments, expected)
        self.answer(PROJECTED, "get_RectangleWidth", 0.1)
        self.assertEqual(arc.rectangle_width, 0.1)  # a double, not narrowed
        self.answer(PIE, "get_StartAngle", 0.1)
        self.assertEqual(arc.start_angle, single(0.1))
        self.answer(TEXT, "get_TextFormat", Handle(fm))
        self.assertIs(type(text.text_format), psd.StringFormat)
        self.answer(TEXT, "get_TextFormat", Handle(None))
        self.assertIsNone(text.text_format)
        self.answer(PROJECTED, "get_Center", Handle(None))
        self.assertIsNone(arc.center)


class FigureTest(GeometryCase):

    def test_the_overload_each_call_takes(self):
        psd = self.psd
        figure, f = self.object_of(psd.Figure, FIGURE)
        arc, a = self.object_of(psd.shapes.ArcShape, ARC)
        bounded, b = self.object_of(psd.ObjectWithBounds, BOUNDED)
        shapes = (arc, arc)
        me = handle(f)
        cases = [
            (case("Figure()", lambda: psd.Figure()), (FIGURE, "ctor_000_Figure", [])),
            (case("Figure(1)", lambda: psd.Figure(1)), Refused(TypeError, ("at most 0 arguments",))),
            (case("add_shape(arc)", lambda: figure.add_shape(arc)), (FIGURE, "call_000_AddShape", [me, handle(a)])),
            (case("add_shape(None)", lambda: figure.add_shape(None)), (FIGURE, "call_000_AddShape", [me, NULL])),
            (case("add_shape(1)", lambda: figure.add_shape(1)),
             Refused(TypeError, "can't build Shape value from 'int'")),
            (case("add_shapes(None)", lambda: figure.add_shapes(None)),
             (FIGURE, "call_000_AddShapes", [me, record(0, 0)])),
            (case("add_shapes(tuple)", lambda: figure.remove_shapes(shapes)),
             (FIGURE, "call_000_RemoveShapes", [me, record(3, id(shapes))])),
            (case("get_bounds(None, None)", lambda: figure.get_bounds(None, None)),
             (FIGURE, "call_001_GetBounds", [me, NULL, NULL])),
            (case("is_closed = True", lambda: setattr(figure, "is_closed", True)),
             (FIGURE, "set_IsClosed", [me, 1])),
            (case("is_closed = 1", lambda: setattr(figure, "is_closed", 1)),
             Refused(TypeError, "can't build bool from 'int'")),
            (case("del is_closed", lambda: delattr(figure, "is_closed")),
             Refused(AttributeError, "'tellurix.psd.Figure' object does not support deletion of 'is_closed' property")),
        ]
        self.run_cases(cases)
        # a wrapper of another class is asked about; the engine refuses it
        with self.assertRaises(TypeError) as caught:
            figure.add_shape(bounded)
        self.assertEqual(str(caught.exception), "can't build Shape value from 'tellurix.psd.ObjectWithBounds'")
        asked = self.entry_calls()
        self.assertTrue(asked)  # by each pass of the dispatch
        self.assertEqual(set(map(repr, asked)), {repr((SHAPE, "btp_IsAssignable", [handle(b)]))})

    def test_the_readers(self):
        psd = self.psd
        figure, f = self.object_of(psd.Figure, FIGURE)
        arc, a = self.object_of(psd.shapes.ArcShape, ARC)
        counts = sys.getrefcount(figure), sys.getrefcount(arc)
        check_element_readers(self, "Figure", figure, f, (3, 54))
        check_element_readers(self, "Shape", arc, a, (39, 90))
        for kind, item in (("Figure", figure), ("Shape", arc)):
            with self.subTest(kind=kind):
                reader = element_reader(kind, True)
                count = sys.getrefcount(item)
                outcome = table_call(reader, (None, item), ints=(1,))
                self.assertIs(outcome.out_object, item)  # a new reference, handed out
                self.assertEqual(sys.getrefcount(item), count + 1)
                del outcome
                self.assertEqual(sys.getrefcount(item), count)
                outcome = table_call(element_reader(kind), [item, -1], ints=(1,))
                self.assertEqual((outcome.code, str(outcome.error)), (-1, "can't build %s value from 'int'" % kind))
                del outcome
                stranger = object()
                refs = sys.getrefcount(stranger)
                outcome = table_call(reader, (stranger,), ints=(0,))
                self.assertEqual((outcome.code, str(outcome.error)), (-1, "can't build %s value from 'object'" % kind))
                del outcome
                self.assertEqual(sys.getrefcount(stranger), refs)  # a rejected item is not held
                outcome = table_call(reader, (item, item), ints=(2,))
                self.assertEqual(outcome.code, -2)
                self.assertIsInstance(outcome.error, IndexError)  # at the length
                del outcome
        del item
        self.assertEqual((sys.getrefcount(figure), sys.getrefcount(arc)), counts)


class ExtensionTest(GeometryCase):
    """The drawing package's path, matrix and region, looked up at each call."""

    def calls(self):
        psd = self.psd
        E = psd.extensions
        path, _ = self.object_of(psd.GraphicsPath, PATH)
        matrix, _ = self.object_of(psd.Matrix, MATRIX)
        region, _ = self.object_of(psd.Region, REGION)
        return [("tellurix.pycanvas.drawing2d", "GraphicsPath", key(ROOT + "extensions.GraphicsPathExtensions"),
                 "call_000_ToGdiGraphicsPath", lambda: E.GraphicsPathExtensions.to_gdi_graphics_path(path)),
                ("tellurix.pycanvas.drawing2d", "Matrix", key(ROOT + "extensions.MatrixExtensions"),
                 "call_000_ToGdiMatrix", lambda: E.MatrixExtensions.to_gdi_matrix(matrix)),
                ("tellurix.pycanvas", "Region", key(ROOT + "extensions.RegionExtensions"),
                 "call_000_ToGdiRegion", lambda: E.RegionExtensions.to_gdi_region(region))]

    def replace(self, module, name, value):
        saved = getattr(sys.modules[module], name)
        setattr(sys.modules[module], name, value)
        self.addCleanup(setattr, sys.modules[module], name, saved)

    def test_the_drawing_types_own_the_handles(self):
        import tellurix.pycanvas  # noqa: F401
        for module, name, owner, entry, call in self.calls():
            with self.subTest(name=name):
                drawing = getattr(sys.modules[module], name)
                self.answer(owner, entry, Handle(self.new_object()))
                live = self.live()
                made = call()
                self.assertIs(type(made), drawing)
                self.assertEqual(self.live(), live + 1)
                del made
                self.assertEqual(self.live(), live)
                self.answer(owner, entry, Handle(None))
                self.assertIsNone(call())
                self.replace(module, name, type("Plain", (), {}))
                self.answer(owner, entry, Handle(self.new_object()))
                live = self.live()
                with self.assertRaises(TypeError) as caught:
                    call()
                self.assertEqual(str(caught.exception), "%s.%s must be a handle type of the sibling packages, not "
                                 "'Plain'" % (module, name))
                self.assertEqual(self.live(), live)

    def test_an_unimportable_module_releases_the_handle(self):
        import tellurix.pycanvas  # noqa: F401
        for module, name, owner, entry, call in self.calls():
            saved = sys.modules[module]
            self.addCleanup(sys.modules.__setitem__, module, saved)
            for replacement in (None, types.ModuleType(module)):
                with self.subTest(name=name, replacement=replacement):
                    sys.modules[module] = replacement
                    self.answer(owner, entry, Handle(self.new_object()))
                    live = self.live()
                    with self.assertRaises(ImportError):
                        call()
                    self.assertEqual(self.live(), live)
                    sys.modules[module] = saved

    def test_the_static_classes(self):
        import tellurix.pyheap
        E = self.psd.extensions
        path, _ = self.object_of(self.psd.GraphicsPath, PATH)
        for cls in (E.GraphicsPathExtensions, E.MatrixExtensions, E.RegionExtensions):
            name = "tellurix.psd.extensions." + cls.__name__
            with self.subTest(type=name):
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(str(caught.exception), "type has no available constructor")
                with self.assertRaises(TypeError) as caught:
                    cls._reinterpret_obj(path)
                self.assertEqual(str(caught.exception), "cannot convert from  'tellurix.psd.GraphicsPath' to '%s'"
                                 % name)
                self.assertIs(cls._is_assignable(path), False)
                self.assertIs(cls._cast_to(path), tellurix.pyheap.CAST_FAILED)
        with self.assertRaises(TypeError) as caught:
            E.MatrixExtensions.to_gdi_matrix(path)
        self.assertEqual(str(caught.exception), "can't build Matrix value from 'tellurix.psd.GraphicsPath'")


INTERFACES = (("IObjectWithBounds", ROOT + "IObjectWithBounds", ("size", "bounds", "width", "height")),
              ("IOrderedShape", ROOT + "IOrderedShape", ("start_point", "end_point", "is_closed")),
              ("IObjectWithSizeF", ROOT + "interfaces.IObjectWithSizeF", ("size_f", "width_f", "height_f")))


class InterfaceTest(SubsystemCase, DispatchCase):
    """The three geometry interfaces: bound objects over engine objects, unbound ones and
    Python implementations, which the engine reaches through their call-outs."""

    def interface(self, name):
        return self.psd.interfaces.IObjectWithSizeF if name == "IObjectWithSizeF" else getattr(self.psd, name)

    def test_unbound_objects_and_instantiation(self):
        for name, full, members in INTERFACES:
            cls = self.interface(name)
            with self.subTest(interface=name):
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(str(caught.exception), "Can't directly instantiate the '%s' abstract class. '%s' "
                                 "must be subclassed." % (full, full))
                exact, empty = cls.__new__(cls), type("Empty", (cls,), {})()
                for member in members:
                    for obj, text in ((exact, "the property cannot be get/set on an object that is not bound to "
                                              "clr object"),
                                      (empty, "'%s' abstract property should be implemented in subclasses" % member)):
                        with self.assertRaises(NotImplementedError) as caught:
                            getattr(obj, member)
                        self.assertEqual(str(caught.exception), text)
                with self.assertRaises(TypeError) as caught:
                    cls._reinterpret_obj(5)
                self.assertEqual(str(caught.exception), "cannot convert from  'int' to '%s'" % full)
                self.assertIs(type(empty)._tlxsc2p_asserttp(), False)
                self.assertEqual(self.entry_calls(), [])
        shape = self.psd.IOrderedShape
        for obj, text in ((shape.__new__(shape), "the method cannot be invoked on an object that is not bound to clr "
                                                 "object"),
                          (type("Empty", (shape,), {})(), "'reverse' abstract method should be implemented in "
                                                          "subclasses")):
            with self.assertRaises(NotImplementedError) as caught:
                obj.reverse()
            self.assertEqual(str(caught.exception), text)
            with self.assertRaises(AttributeError) as caught:
                del obj.is_closed  # refused before the bound test
            self.assertIn("object does not support deletion of 'is_closed' property", str(caught.exception))

    def test_bound_objects(self):
        import tellurix.pyheap
        psd = self.psd
        shape = psd.IOrderedShape
        size_f = psd.interfaces.IObjectWithSizeF
        managed, h = self.object_of(psd.shapes.ArcShape, key(SHAPES + "ArcShape"))
        self.assertIsNone(shape._cast_to(None))
        self.assertEqual(self.entry_calls(), [(key(ROOT + "IOrderedShape"), "btp_CastTo", [record(0, 0)])])
        self.assertIs(shape._cast_as(None), tellurix.pyheap.CAST_FAILED)
        self.assertEqual(self.entry_calls(), [])
        bound = self.wrap_interface(self.new_object(key(ROOT + "IOrderedShape")), shape)
        owner = key(ROOT + "IOrderedShape")
        b = self.handle_of(bound, "bound")[2]
        self.run_cases([(case("reverse", lambda: bound.reverse()), (owner, "call_000_Reverse", [handle(b)]))])
        self.run_cases([
            (case("is_closed = True", lambda: setattr(bound, "is_closed", True)),
             (owner, "set_IsClosed", [handle(b), 1])),
            (case("is_closed = 1", lambda: setattr(bound, "is_closed", 1)),
             Refused(TypeError, "can't build bool from 'int'")),
            (case("start_point = None", lambda: setattr(bound, "start_point", None)), Refused(AttributeError, None)),
        ], stored=True)
        measured = self.wrap_interface(self.new_object(key(ROOT + "interfaces.IObjectWithSizeF")), size_f)
        self.answer(key(ROOT + "interfaces.IObjectWithSizeF"), "get_WidthF", 0.1)
        self.assertEqual(measured.width_f, single(0.1))
        del managed

    def test_python_implementations_through_the_call_outs(self):
        psd = self.psd
        size, sh = self.value_of(psd.Size, key(ROOT + "Size"))
        rect, rh = self.value_of(psd.Rectangle, key(ROOT + "Rectangle"))
        point, ph = self.value_of(psd.PointF, POINT_F)
        size_f, sfh = self.value_of(psd.SizeF, key(ROOT + "SizeF"))
        integer = [(7, 7), (-2 ** 31, -2 ** 31), (1.5, Failure("TypeError: integer argument expected, got 'float'")),
                   (2 ** 31, Failure("OverflowError"))]
        single_cases = [(1, 1.0), (0.1, single(0.1)), ("x", Failure("TypeError: numeric argument expected, got 'str'"))]
        rows = [
            (29, "IObjectWithBounds", "size", [(size, (1, sh)),
                                               (None, Failure("TypeError: can't build Size value from 'NoneType'"))]),
            (30, "IObjectWithBounds", "bounds", [(rect, (1, rh)),
                                                 (size, Failure("TypeError: can't build Rectangle value from "
                                                                "'tellurix.psd.Size'"))]),
            (31, "IObjectWithBounds", "width", integer),
            (32, "IObjectWithBounds", "height", integer),
            (34, "IOrderedShape", "start_point", [(point, (1, ph))]),
            (35, "IOrderedShape", "end_point", [(point, (1, ph)), (3, Failure("can't build PointF value from 'int'"))]),
            (36, "IOrderedShape", "is_closed", [(True, 1), (False, 0),
                                                (1, Failure("TypeError: can't build bool from 'int'"))]),
            (413, "IObjectWithSizeF", "size_f", [(size_f, (1, sfh))]),
            (414, "IObjectWithSizeF", "width_f", single_cases),
            (415, "IObjectWithSizeF", "height_f", single_cases),
        ]
        for number, interface, name, cases in rows:
            entry = self.at(number, interface, "get", name)
            for index, (returned, expected) in enumerate(cases):
                with self.subTest(entry=number, case=index):
                    refs = sys.getrefcount(returned)
                    outcome = callout(entry, self.answering(entry, returned))
                    if isinstance(expected, Failure):
                        self.assert_failure(outcome, expected.text)
                    else:
                        self.assertEqual(outcome.status, 1, outcome.text)
                        self.assertEqual(outcome.value, expected)
                    del outcome
                    self.assert_live_back(4)  # the four values made here
                    if not isinstance(returned, (type(None), bool, int, str)):
                        self.assertEqual(sys.getrefcount(returned), refs)
        reverse = self.at(33, "IOrderedShape", "method", "reverse")
        seen = []
        outcome = callout(reverse, self.implementation(reverse, reverse=lambda self: seen.append(1) or 5))
        self.assertEqual((outcome.status, seen), (1, [1]))  # its result is not used
        del outcome
        setter = self.at(37, "IOrderedShape", "set", "is_closed")
        obj, written = self.property_implementation(setter)
        for value in (1, 0):
            self.assertEqual(callout(setter, obj, value).status, 1)
        self.assertEqual(written, [True, False])
        self.assertIs(type(written[0]), bool)
        empty = self.implementation(setter)
        self.assert_failure(callout(callouts.ENTRIES[34], empty),
                            "NotImplementedError: 'start_point' abstract property should be implemented in subclasses")


SHAPE_CLASSES = ("RectangleShape", "EllipseShape", "PieShape", "ArcShape", "TextShape", "PolygonShape", "BezierShape",
                 "CurveShape")
TREE_CALLS = "dict([('Shape', psd.Shape._type_of), ('GraphicsPath', psd.GraphicsPath), ('Figure', psd.Figure), " \
    "('ObjectWithBounds', psd.ObjectWithBounds._type_of), " \
    "('RectangleProjectedShape', psd.shapes.RectangleProjectedShape._type_of), ('Matrix', psd.Matrix), " \
    "('Region', psd.Region), ('LineSegment', psd.shapesegments.LineSegment._type_of)] + " \
    "[(name, getattr(psd.shapes, name)) for name in %r])" % (SHAPE_CLASSES,)


class InitChainTest(unittest.TestCase):

    def chain(self, failed, member):
        outcomes = outcomes_with_failed_binding(self, key(failed), member, "", TREE_CALLS)
        return outcomes, binding_error(key(failed), member, MISSING_METHOD)

    def test_a_failed_root_fails_the_whole_tree(self):
        outcomes, text = self.chain(ROOT + "ObjectWithBounds", "get_Bounds")
        chained = [REFERENCED_FAILED, text, True]
        failed = ("Shape", "GraphicsPath", "Figure", "RectangleProjectedShape") + SHAPE_CLASSES
        expected = dict.fromkeys(failed, chained)
        expected.update(ObjectWithBounds=[text, None, True], Matrix="ok", Region="ok", LineSegment="ok")
        self.assertEqual(outcomes, expected)

    def test_a_failed_shape_leaves_its_base_and_siblings(self):
        outcomes, text = self.chain(ROOT + "Shape", "get_HasSegments")
        expected = dict.fromkeys(("RectangleProjectedShape",) + SHAPE_CLASSES, [REFERENCED_FAILED, text, True])
        expected.update(dict.fromkeys(("GraphicsPath", "Figure", "ObjectWithBounds", "Matrix", "Region", "LineSegment"),
                                      "ok"), Shape=[text, None, True])
        self.assertEqual(outcomes, expected)


if __name__ == "__main__":
    unittest.main()
