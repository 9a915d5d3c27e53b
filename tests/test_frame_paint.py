"""Pens, custom line caps, brushes, blends and colour blends over the wrapper frame: the
overload each call takes and what its entry receives, the converters of the brush,
blend and enumeration values, the out-parameter lists of get_stroke_caps, results made
as the declared type, disposal and the init chains, all checked against the calls the
engine's entries received."""
import ctypes
import unittest

import described_types
from described_types import key
from frame_hooks import (MATRIX, REFERENCED_FAILED, DispatchCase, Handle, Refused, case, handle,
                         outcomes_with_failed_binding, record, setUpModule, tearDownModule)  # noqa: F401
from test_runtime_services import MISSING_METHOD, _set, binding_error

ROOT = "tellurix.psd."
BRUSHES = ROOT + "brushes."
PEN = key(ROOT + "Pen")
CAP = key(ROOT + "CustomLineCap")
BRUSH = key(ROOT + "Brush")
BLEND = key(ROOT + "Blend")
COLOR_BLEND = key(ROOT + "ColorBlend")
TRANSFORM = key(BRUSHES + "TransformBrush")
TEXTURE = key(BRUSHES + "TextureBrush")
LINEAR = key(BRUSHES + "LinearGradientBrush")
MULTI = key(BRUSHES + "LinearMulticolorGradientBrush")
PATH = key(BRUSHES + "PathGradientBrush")
PATH_MULTI = key(BRUSHES + "PathMulticolorGradientBrush")
SOLID = key(BRUSHES + "SolidBrush")
HATCH = key(BRUSHES + "HatchBrush")
TRANSPARENCY = key(ROOT + "TransparencySupporter")
GENERIC = ROOT + "_rezado._generic."
FLOATS = GENERIC + "_ArrayWrapper_A4A4219C"
POINTS = GENERIC + "_ArrayWrapper_03C2AEB1"
LIST_TEXT = "argument should be empty list, not '%s'"

# The bindings of the fifteen types, with their base-type protocol.
BINDING_LENGTHS = {
    ROOT + "Pen": 52, ROOT + "CustomLineCap": 22, ROOT + "Brush": 8, BRUSHES + "SolidBrush": 9,
    BRUSHES + "HatchBrush": 12, BRUSHES + "TransformBrush": 19, BRUSHES + "TextureBrush": 16,
    BRUSHES + "LinearGradientBrushBase": 13, BRUSHES + "LinearGradientBrush": 26,
    BRUSHES + "LinearMulticolorGradientBrush": 14, BRUSHES + "PathGradientBrushBase": 11,
    BRUSHES + "PathGradientBrush": 22, BRUSHES + "PathMulticolorGradientBrush": 12, ROOT + "Blend": 11,
    ROOT + "ColorBlend": 11,
}
BRUSH_KINDS = ("SolidBrush", "HatchBrush", "TextureBrush", "LinearGradientBrush", "LinearMulticolorGradientBrush",
               "PathGradientBrush", "PathMulticolorGradientBrush")


def ctor(n, name):
    return "ctor_%03d_%s" % (n, name)


class PaintCase(DispatchCase):

    def made(self, type_id):
        """A wrapper over a fresh engine object of a described type, and its handle."""
        return self.object_of(described_types.python_type(type_id, self.psd), key(type_id))

    def brush(self, name):
        return self.made(BRUSHES + name)

    def color(self):
        return self.value_of(self.psd.Color, key(ROOT + "Color"))

    def engine_array(self, array_id, items):
        _set(self.e.tlx_engine_test_new_array, ctypes.c_void_p, ctypes.c_char_p, ctypes.py_object, ctypes.c_int,
             ctypes.c_int)
        twin = next(t for t in described_types.document()["array_twins"] if t["array_type"] == array_id)
        array = self.e.tlx_engine_test_new_array(twin["key"].encode(), items, 1, twin["element_kind"])
        self.addCleanup(self._free_if_live, array)
        return array

    def set_out_values(self, class_key, entry, values):
        _set(self.e.tlx_engine_test_answer_out_numbers, ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p,
             ctypes.POINTER(ctypes.c_int64), ctypes.c_int)
        cells = (ctypes.c_int64 * len(values))(*values)
        self.assertEqual(self.e.tlx_engine_test_answer_out_numbers(class_key.encode(), entry.encode(), cells,
                                                                  len(values)), 0)


class BindingTest(PaintCase):

    def test_every_type_binds_its_members(self):
        for type_id, length in BINDING_LENGTHS.items():
            with self.subTest(type=type_id):
                binding = described_types.by_id(type_id)["binding"]
                self.assertEqual(len(binding), length)
                self.assertEqual(binding[-5:], ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs",
                                                "btp_IsAssignable"])

    def test_the_types_without_a_constructor(self):
        B = self.psd.brushes
        for cls in (self.psd.Brush, B.TransformBrush, B.LinearGradientBrushBase, B.PathGradientBrushBase):
            with self.subTest(type=cls.__name__), self.assertRaises(TypeError) as caught:
                cls()
            self.assertEqual(str(caught.exception), "type has no available constructor")


class PenTest(PaintCase):

    def test_the_constructor_each_call_takes(self):
        Pen = self.psd.Pen
        color, c = self.color()
        hatch, hh = self.brush("HatchBrush")
        texture, th = self.brush("TextureBrush")
        cases = [
            (case("colour", lambda: Pen(color)), (PEN, ctor(0, "Pen"), [record(1, c)])),
            (case("colour, 2", lambda: Pen(color, 2)), (PEN, ctor(1, "Pen"), [record(1, c), 2.0])),
            (case("brush=hatch", lambda: Pen(brush=hatch)), (PEN, ctor(2, "Pen"), [handle(hh)])),
            (case("texture, 3", lambda: Pen(texture, 3)), (PEN, ctor(3, "Pen"), [handle(th), 3.0])),
            (case("brush=, width=", lambda: Pen(brush=hatch, width=1.5)), (PEN, ctor(3, "Pen"), [handle(hh), 1.5])),
            (case("None", lambda: Pen(None)), (PEN, ctor(2, "Pen"), [handle(0)])),
            (case("no argument", lambda: Pen()), Refused(TypeError, [None] * 4)),
            (case("colour, 'x'", lambda: Pen(color, "x")),
             Refused(TypeError, [None, "numeric argument expected, got 'str'", None,
                                 "can't build Brush value from 'tellurix.psd.Color'"])),
        ]
        self.run_cases(cases)

    def test_a_positional_brush_is_first_put_to_the_colour(self):
        hatch, hh = self.brush("HatchBrush")
        self.entry_calls()
        with self.assertRaises(RuntimeError):
            self.psd.Pen(hatch)
        color_key = key(ROOT + "Color")
        self.assertEqual([(k, e) for k, e, _ in self.entry_calls()],
                         [(color_key, "btp_IsAssignable"), (PEN, ctor(2, "Pen"))])
        self.entry_calls()
        with self.assertRaises(RuntimeError):
            self.psd.Pen(hatch, 2)
        # an overload whose argument count does not fit asks nothing
        self.assertEqual([(k, e) for k, e, _ in self.entry_calls()],
                         [(color_key, "btp_IsAssignable"), (PEN, ctor(3, "Pen"))])

    def test_the_transform_methods_of_a_pen_and_a_texture_brush(self):
        order = self.psd.MatrixOrder
        matrix, mh = self.object_of(self.psd.Matrix, MATRIX)
        for owner_id, owner in ((ROOT + "Pen", PEN), (BRUSHES + "TextureBrush", TRANSFORM)):
            obj, h = self.made(owner_id)
            cases = [
                (case("rotate(90)", lambda: obj.rotate_transform(90)),
                 (owner, "call_000_RotateTransform", [handle(h), 90.0])),
                (case("rotate(90, APPEND)", lambda: obj.rotate_transform(90, order.APPEND)),
                 (owner, "call_001_RotateTransform", [handle(h), 90.0, 1])),
                (case("rotate(angle=, order=)", lambda: obj.rotate_transform(angle=1, order=order.PREPEND)),
                 (owner, "call_001_RotateTransform", [handle(h), 1.0, 0])),
                (case("translate(1, 2)", lambda: obj.translate_transform(1, 2)),
                 (owner, "call_000_TranslateTransform", [handle(h), 1.0, 2.0])),
                (case("translate(1, 2, 0)", lambda: obj.translate_transform(1, 2, 0)),
                 Refused(TypeError, [None, "can't build MatrixOrder value from 'int'"])),
                (case("scale(2, 3, APPEND)", lambda: obj.scale_transform(2, 3, order.APPEND)),
                 (owner, "call_001_ScaleTransform", [handle(h), 2.0, 3.0, 1])),
                (case("multiply(matrix)", lambda: obj.multiply_transform(matrix)),
                 (owner, "call_000_MultiplyTransform", [handle(h), handle(mh)])),
                (case("multiply(None)", lambda: obj.multiply_transform(None)),
                 (owner, "call_000_MultiplyTransform", [handle(h), handle(0)])),
                (case("multiply(None, APPEND)", lambda: obj.multiply_transform(None, order.APPEND)),
                 (owner, "call_001_MultiplyTransform", [handle(h), handle(0), 1])),
                (case("multiply(1)", lambda: obj.multiply_transform(1)),
                 Refused(TypeError, ["can't build Matrix value from 'int'", None])),
                (case("reset()", lambda: obj.reset_transform()), (owner, "call_000_ResetTransform", [handle(h)])),
                (case("reset(1)", lambda: obj.reset_transform(1)), Refused(TypeError, None)),
            ]
            with self.subTest(owner=owner_id):
                self.run_cases(cases)

    def test_set_line_cap_and_the_pen_type(self):
        pen, h = self.made(ROOT + "Pen")
        P = self.psd
        cases = [
            (case("caps", lambda: pen.set_line_cap(P.LineCap.ROUND, P.LineCap.CUSTOM, P.DashCap.TRIANGLE)),
             (PEN, "call_000_SetLineCap", [handle(h), 2, 255, 3])),
            (case("a LineCap as dash cap", lambda: pen.set_line_cap(P.LineCap.ROUND, P.LineCap.ROUND,
                                                                     P.LineCap.ROUND)),
             Refused(TypeError, "can't build DashCap value from 'LineCap'")),
            (case("ints", lambda: pen.set_line_cap(1, 1, 0)), Refused(TypeError, "can't build LineCap value from 'int'")),
        ]
        self.run_cases(cases)
        with self.assertRaises(AttributeError):
            pen.pen_type = P.PenType.HATCH_FILL
        self.answer(PEN, "get_PenType", 4)
        self.assertIs(pen.pen_type, P.PenType.LINEAR_GRADIENT)


class PropertyTest(PaintCase):

    def test_enumeration_setters_refuse_plain_ints(self):
        P = self.psd
        rows = [  # (type id, property, enumeration)
            (ROOT + "Pen", "start_cap", "LineCap"), (ROOT + "Pen", "end_cap", "LineCap"),
            (ROOT + "Pen", "dash_cap", "DashCap"), (ROOT + "Pen", "line_join", "LineJoin"),
            (ROOT + "Pen", "alignment", "PenAlignment"), (ROOT + "Pen", "dash_style", "DashStyle"),
            (ROOT + "CustomLineCap", "stroke_join", "LineJoin"), (ROOT + "CustomLineCap", "base_cap", "LineCap"),
            (BRUSHES + "HatchBrush", "hatch_style", "HatchStyle"),
            (BRUSHES + "TextureBrush", "wrap_mode", "WrapMode"),
            (BRUSHES + "PathGradientBrush", "wrap_mode", "WrapMode"),
        ]
        for type_id, name, enumeration in rows:
            obj, _ = self.made(type_id)
            for value in (1, None):
                with self.subTest(type=type_id, property=name, value=value):
                    self.entry_calls()
                    with self.assertRaises(TypeError) as caught:
                        setattr(obj, name, value)
                    self.assertEqual(str(caught.exception), "can't build %s value from '%s'"
                                     % (enumeration, type(value).__name__))
                    self.assertEqual(self.entry_calls(), [])
        texture, th = self.brush("TextureBrush")
        texture.wrap_mode = P.WrapMode.CLAMP
        self.assertEqual(self.member_calls(), [("set_WrapMode", [handle(th), 4])])

    def test_hatch_style_max_is_cross(self):
        hatch, h = self.brush("HatchBrush")
        S = self.psd.HatchStyle
        self.assertIs(S.MIN, S.HORIZONTAL)
        self.assertIs(S.LARGE_GRID, S.CROSS)
        self.entry_calls()
        hatch.hatch_style = S.MAX
        self.assertIs(hatch.hatch_style, S.CROSS)
        self.assertEqual(self.member_calls(), [("set_HatchStyle", [handle(h), 4]), ("get_HatchStyle", [handle(h)])])
        self.assertEqual(len(S.__members__), 56)
        self.assertEqual(len(list(S)), 53)

    def test_none_is_a_null_reference_or_refused(self):
        pen, p = self.made(ROOT + "Pen")
        cap, ch = self.made(ROOT + "CustomLineCap")
        linear, lh = self.brush("LinearGradientBrush")
        path, ph = self.brush("PathGradientBrush")
        multi, mh = self.brush("LinearMulticolorGradientBrush")
        blend, bh = self.made(ROOT + "Blend")
        passed = [  # (object, its handle, property, what the setter receives for None)
            (pen, p, "brush", handle(0)), (pen, p, "transform", handle(0)), (pen, p, "custom_start_cap", handle(0)),
            (pen, p, "custom_end_cap", handle(0)), (pen, p, "dash_pattern", record(0, 0)),
            (pen, p, "compound_array", record(0, 0)), (cap, ch, "fill_path", handle(0)),
            (cap, ch, "stroke_path", handle(0)), (linear, lh, "blend", handle(0)),
            (linear, lh, "interpolation_colors", handle(0)), (linear, lh, "linear_colors", record(0, 0)),
            (multi, mh, "interpolation_colors", handle(0)), (path, ph, "surround_colors", record(0, 0)),
            (blend, bh, "factors", record(0, 0)),
        ]
        for obj, h, name, received in passed:
            with self.subTest(property=name, type=type(obj).__name__):
                self.entry_calls()
                setattr(obj, name, None)
                self.assertEqual(self.member_calls(), [("set_" + "".join(w.title() for w in name.split("_")),
                                                        [handle(h), received])])
        refused = [(pen, "color", "Color"), (linear, "start_color", "Color"), (linear, "rectangle", "RectangleF"),
                   (path, "center_point", "PointF"), (path, "focus_scales", "PointF"), (path, "center_color", "Color")]
        for obj, name, value_type in refused:
            with self.subTest(property=name), self.assertRaises(TypeError) as caught:
                setattr(obj, name, None)
            self.assertEqual(str(caught.exception), "can't build %s value from 'NoneType'" % value_type)

    def test_read_only_properties_and_deletion_texts(self):
        pen, _ = self.made(ROOT + "Pen")
        solid, _ = self.brush("SolidBrush")
        texture, _ = self.brush("TextureBrush")
        path, _ = self.brush("PathGradientBrush")
        for obj, name in ((pen, "pen_type"), (texture, "is_transform_changed"), (texture, "image"),
                          (texture, "image_attributes"), (texture, "image_rectangle"), (path, "path_points"),
                          (path, "graphics_path")):
            with self.subTest(property=name), self.assertRaises(AttributeError):
                setattr(obj, name, None)
        for obj, name, type_name in ((pen, "dash_style", "tellurix.psd.Pen"), (pen, "opacity", "tellurix.psd.Pen"),
                                     (solid, "color", "tellurix.psd.brushes.SolidBrush"),
                                     (solid, "opacity", "tellurix.psd.brushes.SolidBrush")):
            with self.subTest(deleted=name), self.assertRaises(AttributeError) as caught:
                delattr(obj, name)
            self.assertEqual(str(caught.exception),
                             "'%s' object does not support deletion of '%s' property" % (type_name, name))

    def test_arrays_pass_as_given_and_read_as_typed_arrays(self):
        pen, p = self.made(ROOT + "Pen")
        pattern, values = [1.0, 2.0], (0.5, 1.0)
        self.entry_calls()
        pen.dash_pattern = pattern
        pen.compound_array = values
        self.assertEqual(self.member_calls(), [("set_DashPattern", [handle(p), record(2, id(pattern))]),
                                               ("set_CompoundArray", [handle(p), record(3, id(values))])])
        with self.assertRaises(TypeError) as caught:
            pen.dash_pattern = 5
        self.assertEqual(str(caught.exception), "can't build Array value from 'int'")
        array = self.engine_array(FLOATS, [1.0, 2.0])
        self.answer(PEN, "get_DashPattern", Handle(array))
        read = pen.dash_pattern
        self.assertIs(type(read), described_types.python_type(FLOATS, self.psd))
        self.assertEqual(list(read), [1.0, 2.0])

    def test_inherited_members_call_the_declaring_class(self):
        pen, p = self.made(ROOT + "Pen")
        linear, lh = self.brush("LinearGradientBrush")
        self.entry_calls()
        pen.opacity = 0.5
        linear.opacity = 1
        linear.wrap_mode = self.psd.WrapMode.TILE
        linear.angle = 2
        self.assertEqual([(k, e, a) for k, e, a in self.entry_calls()],
                         [(TRANSPARENCY, "set_Opacity", [handle(p), 0.5]), (BRUSH, "set_Opacity", [handle(lh), 1.0]),
                          (TRANSFORM, "set_WrapMode", [handle(lh), 0]),
                          (key(BRUSHES + "LinearGradientBrushBase"), "set_Angle", [handle(lh), 2.0])])

    def test_results_are_of_the_declared_type(self):
        pen, p = self.made(ROOT + "Pen")
        hatch, hh = self.brush("HatchBrush")
        texture, th = self.brush("TextureBrush")
        psd_image, ih = self.made("tellurix.psd.fileformats.psd.PsdImage")
        matrix, mh = self.object_of(self.psd.Matrix, MATRIX)
        attributes, ah = self.made(ROOT + "ImageAttributes")
        rows = [  # (object, class key, getter, property, the answer's handle, the declared type)
            (pen, PEN, "get_Brush", "brush", hh, self.psd.Brush),
            (hatch, BRUSH, "call_000_DeepClone", None, hh, self.psd.Brush),
            (pen, PEN, "get_Transform", "transform", mh, self.psd.Matrix),
            (texture, TEXTURE, "get_Image", "image", ih, self.psd.Image),
            (texture, TEXTURE, "get_ImageAttributes", "image_attributes", ah, self.psd.ImageAttributes),
            (texture, TRANSFORM, "get_Transform", "transform", mh, self.psd.Matrix),
        ]
        for obj, class_key, entry, name, answer, declared in rows:
            with self.subTest(entry=entry):
                self.answer(class_key, entry, Handle(answer))
                result = obj.deep_clone() if name is None else getattr(obj, name)
                self.assertIs(type(result), declared)
                self.answer(class_key, entry, Handle(None))
                self.assertIsNone(obj.deep_clone() if name is None else getattr(obj, name))


class StrokeCapsTest(PaintCase):

    def caps(self, start, end):
        cap, h = self.made(ROOT + "CustomLineCap")
        self.set_out_values(CAP, "call_000_GetStrokeCaps", [start, end])
        return cap, h

    def test_the_caps_come_back_in_the_lists(self):
        L = self.psd.LineCap
        cap, h = self.caps(2, 255)
        rows = [  # (start list, end list, the start list after, the end list after)
            ([], [], [L.ROUND], [L.CUSTOM]),
            (["a", "b"], [None], [L.ROUND, "b"], [L.CUSTOM]),
        ]
        for start, end, start_after, end_after in rows:
            with self.subTest(start=list(start), end=list(end)):
                self.entry_calls()
                self.assertIsNone(cap.get_stroke_caps(start, end))
                self.assertEqual((start, end), (start_after, end_after))
                self.assertIs(start[0], L.ROUND)
                self.assertEqual(self.member_calls(), [("call_000_GetStrokeCaps", [handle(h)])])
        both = []
        cap.get_stroke_caps(both, both)  # the start cap appended, then replaced by the end cap
        self.assertEqual(both, [L.CUSTOM])
        start, end = [], []
        cap.get_stroke_caps(end_cap=end, start_cap=start)
        self.assertEqual((start, end), ([L.ROUND], [L.CUSTOM]))

    def test_only_a_list_is_taken(self):
        cap, _ = self.caps(0, 0)

        class Listed(list):
            pass

        for value in ((), Listed(), None):
            with self.subTest(value=type(value).__name__):
                self.entry_calls()
                with self.assertRaises(TypeError) as caught:
                    cap.get_stroke_caps([], value)
                self.assertEqual(str(caught.exception), LIST_TEXT % type(value).__name__)
                self.assertEqual(self.member_calls(), [])

    def test_a_failed_call_or_a_value_that_is_no_member(self):
        cap, _ = self.caps(2, 7)  # 7 is no LineCap
        start, end = ["kept"], []
        with self.assertRaises(ValueError):
            cap.get_stroke_caps(start, end)
        self.assertEqual((start, end), ([self.psd.LineCap.ROUND], []))  # the start list was filled first
        self.fail_entry(CAP, "call_000_GetStrokeCaps")
        start, end = ["kept"], []
        with self.assertRaises(RuntimeError):
            cap.get_stroke_caps(start, end)
        self.assertEqual((start, end), (["kept"], []))
        live = self.live()
        del start, end
        self.assertEqual(self.live(), live)

    def test_the_constructors_and_set_stroke_caps(self):
        C = self.psd.CustomLineCap
        L = self.psd.LineCap
        path, gh = self.object_of(self.psd.GraphicsPath, key(ROOT + "GraphicsPath"))
        cap, h = self.made(ROOT + "CustomLineCap")
        cases = [
            (case("two paths", lambda: C(path, path)), (CAP, ctor(0, "CustomLineCap"), [handle(gh), handle(gh)])),
            (case("None, None", lambda: C(None, None)), (CAP, ctor(0, "CustomLineCap"), [handle(0), handle(0)])),
            (case("paths, ROUND", lambda: C(path, None, L.ROUND)),
             (CAP, ctor(1, "CustomLineCap"), [handle(gh), handle(0), 2])),
            (case("paths, ROUND, 1", lambda: C(path, path, L.ROUND, 1)),
             (CAP, ctor(2, "CustomLineCap"), [handle(gh), handle(gh), 2, 1.0])),
            (case("paths, 1", lambda: C(path, path, 1)),
             Refused(TypeError, [None, "can't build LineCap value from 'int'", None])),
            (case("set_stroke_caps", lambda: cap.set_stroke_caps(L.FLAT, L.ARROW_ANCHOR)),
             (CAP, "call_000_SetStrokeCaps", [handle(h), 0, 20])),
            (case("base_cap = None", lambda: setattr(cap, "base_cap", None)),
             Refused(TypeError, "can't build LineCap value from 'NoneType'")),
        ]
        self.run_cases(cases)


class BrushTest(PaintCase):

    def test_the_texture_brush_constructors(self):
        T = self.psd.brushes.TextureBrush
        W = self.psd.WrapMode
        image, ih = self.made(ROOT + "Image")
        rect_f, rf = self.value_of(self.psd.RectangleF, key(ROOT + "RectangleF"))
        rect, r = self.value_of(self.psd.Rectangle, key(ROOT + "Rectangle"))
        attributes, ah = self.made(ROOT + "ImageAttributes")
        name = "TextureBrush"
        cases = [
            (case("image", lambda: T(image)), (TEXTURE, ctor(0, name), [handle(ih)])),
            (case("None", lambda: T(None)), (TEXTURE, ctor(0, name), [handle(0)])),
            (case("image, TILE_FLIP_X", lambda: T(image, W.TILE_FLIP_X)), (TEXTURE, ctor(1, name), [handle(ih), 1])),
            (case("image, 1", lambda: T(image, 1)), Refused(TypeError, [None] * 8)),
            (case("image, CLAMP, rectf", lambda: T(image, W.CLAMP, rect_f)),
             (TEXTURE, ctor(2, name), [handle(ih), 4, record(1, rf)])),
            (case("image, CLAMP, rect", lambda: T(image, W.CLAMP, rect)),
             (TEXTURE, ctor(3, name), [handle(ih), 4, record(1, r)])),
            (case("image, rectf", lambda: T(image, rect_f)), (TEXTURE, ctor(4, name), [handle(ih), record(1, rf)])),
            (case("image, rect", lambda: T(image, rect)), (TEXTURE, ctor(6, name), [handle(ih), record(1, r)])),
            (case("keywords, rectf", lambda: T(image=image, destination_rectangle=rect_f, image_attributes=None)),
             (TEXTURE, ctor(5, name), [handle(ih), record(1, rf), handle(0)])),
            (case("keywords, rect", lambda: T(image=image, destination_rectangle=rect, image_attributes=attributes)),
             (TEXTURE, ctor(7, name), [handle(ih), record(1, r), handle(ah)])),
        ]
        self.run_cases(cases)

    def test_a_rectangle_is_first_put_to_rectangle_f(self):
        image, _ = self.made(ROOT + "Image")
        rect, _ = self.value_of(self.psd.Rectangle, key(ROOT + "Rectangle"))
        self.entry_calls()
        with self.assertRaises(RuntimeError):
            self.psd.brushes.TextureBrush(image, rect)
        self.assertEqual([(k, e) for k, e, _ in self.entry_calls()],
                         [(key(ROOT + "RectangleF"), "btp_IsAssignable"), (TEXTURE, ctor(6, "TextureBrush"))])

    def test_the_linear_brush_constructors(self):
        B = self.psd.brushes
        color, c = self.color()
        point, p = self.value_of(self.psd.Point, key(ROOT + "Point"))
        point_f, pf = self.value_of(self.psd.PointF, key(ROOT + "PointF"))
        rect, r = self.value_of(self.psd.Rectangle, key(ROOT + "Rectangle"))
        rect_f, rf = self.value_of(self.psd.RectangleF, key(ROOT + "RectangleF"))
        two, many = "LinearGradientBrush", "LinearMulticolorGradientBrush"
        cases = [
            (case("two: none", lambda: B.LinearGradientBrush()), (LINEAR, ctor(0, two), [])),
            (case("two: points", lambda: B.LinearGradientBrush(point, point, color, color)),
             (LINEAR, ctor(1, two), [record(1, p), record(1, p), record(1, c), record(1, c)])),
            (case("two: points f", lambda: B.LinearGradientBrush(point_f, point_f, color, color)),
             (LINEAR, ctor(2, two), [record(1, pf), record(1, pf), record(1, c), record(1, c)])),
            (case("two: rect, 45", lambda: B.LinearGradientBrush(rect, color, color, 45)),
             (LINEAR, ctor(3, two), [record(1, r), record(1, c), record(1, c), 45.0])),
            (case("two: rectf, 1.5", lambda: B.LinearGradientBrush(rect_f, color, color, 1.5)),
             (LINEAR, ctor(4, two), [record(1, rf), record(1, c), record(1, c), 1.5])),
            (case("two: rect, 1, True", lambda: B.LinearGradientBrush(rect, color, color, 1, True)),
             (LINEAR, ctor(5, two), [record(1, r), record(1, c), record(1, c), 1.0, 1])),
            (case("two: rectf, 1, False", lambda: B.LinearGradientBrush(rect_f, color, color, 1, False)),
             (LINEAR, ctor(6, two), [record(1, rf), record(1, c), record(1, c), 1.0, 0])),
            (case("two: rect, 1, 1", lambda: B.LinearGradientBrush(rect, color, color, 1, 1)),
             Refused(TypeError, [None] * 5 + ["can't build bool from 'int'",
                                              "can't build RectangleF value from 'tellurix.psd.Rectangle'"])),
            (case("many: rect=, angle=", lambda: B.LinearMulticolorGradientBrush(rect=rect, angle=2)),
             (MULTI, ctor(3, many), [record(1, r), 2.0])),
            (case("many: rect=f, angle=", lambda: B.LinearMulticolorGradientBrush(rect=rect_f, angle=2)),
             (MULTI, ctor(4, many), [record(1, rf), 2.0])),
            (case("many: point1=, point2=", lambda: B.LinearMulticolorGradientBrush(point1=point, point2=point)),
             (MULTI, ctor(1, many), [record(1, p), record(1, p)])),
            (case("many: points f", lambda: B.LinearMulticolorGradientBrush(point_f, point_f)),
             (MULTI, ctor(2, many), [record(1, pf), record(1, pf)])),
            (case("many: rectf, 1, True", lambda: B.LinearMulticolorGradientBrush(rect_f, 1, True)),
             (MULTI, ctor(6, many), [record(1, rf), 1.0, 1])),
        ]
        self.run_cases(cases)

    def test_the_path_brush_constructors(self):
        B = self.psd.brushes
        W = self.psd.WrapMode
        points = [1, 2]
        point_array, pa = self.made(POINTS)
        path, gh = self.object_of(self.psd.GraphicsPath, key(ROOT + "GraphicsPath"))
        for name, class_key, cls in (("PathGradientBrush", PATH, B.PathGradientBrush),
                                     ("PathMulticolorGradientBrush", PATH_MULTI, B.PathMulticolorGradientBrush)):
            cases = [
                (case("list", lambda: cls(points)), (class_key, ctor(0, name), [record(2, id(points))])),
                (case("list, TILE_FLIP_Y", lambda: cls(points, W.TILE_FLIP_Y)),
                 (class_key, ctor(1, name), [record(2, id(points)), 2])),
                (case("point array", lambda: cls(point_array)), (class_key, ctor(2, name), [record(0, pa)])),
                (case("point array, CLAMP", lambda: cls(point_array, W.CLAMP)),
                 (class_key, ctor(3, name), [record(0, pa), 4])),
                (case("path", lambda: cls(path)), (class_key, ctor(4, name), [handle(gh)])),
                (case("None", lambda: cls(None)), (class_key, ctor(0, name), [record(0, 0)])),
                (case("path=None", lambda: cls(path=None)), (class_key, ctor(4, name), [handle(0)])),
                (case("list, 0", lambda: cls(points, 0)), Refused(TypeError, [None] * 5)),
                (case("dict", lambda: cls({})),
                 Refused(TypeError, ["can't build Array value from 'dict'"] * 4 +
                         ["can't build GraphicsPath value from 'dict'"])),
            ]
            with self.subTest(type=name):
                self.run_cases(cases)

    def test_the_small_constructors_and_the_shapes(self):
        B = self.psd.brushes
        linear, lh = self.brush("LinearGradientBrush")
        path, ph = self.brush("PathGradientBrush")
        color, c = self.color()
        cases = [
            (case("solid()", lambda: B.SolidBrush()), (SOLID, ctor(0, "SolidBrush"), [])),
            (case("solid(colour)", lambda: B.SolidBrush(color)), (SOLID, ctor(1, "SolidBrush"), [record(1, c)])),
            (case("solid(None)", lambda: B.SolidBrush(None)),
             Refused(TypeError, [None, "can't build Color value from 'NoneType'"])),
            (case("solid(5)", lambda: B.SolidBrush(5)),
             Refused(TypeError, [None, "can't build Color value from 'int'"])),
            (case("hatch()", lambda: B.HatchBrush()), (HATCH, ctor(0, "HatchBrush"), [])),
            (case("hatch(CROSS)", lambda: B.HatchBrush(self.psd.HatchStyle.CROSS)),
             Refused(TypeError, ("argument",))),
            (case("sigma(1)", lambda: linear.set_sigma_bell_shape(1)),
             (LINEAR, "call_000_SetSigmaBellShape", [handle(lh), 1.0])),
            (case("sigma(0.5, 2)", lambda: linear.set_sigma_bell_shape(0.5, 2)),
             (LINEAR, "call_001_SetSigmaBellShape", [handle(lh), 0.5, 2.0])),
            (case("sigma('x')", lambda: linear.set_sigma_bell_shape("x")), Refused(TypeError, [None, None])),
            (case("triangular(focus=, scale=)", lambda: path.set_blend_triangular_shape(focus=0.5, scale=1)),
             (PATH, "call_001_SetBlendTriangularShape", [handle(ph), 0.5, 1.0])),
        ]
        for blend_name, class_key in (("Blend", BLEND), ("ColorBlend", COLOR_BLEND)):
            cls = getattr(self.psd, blend_name)
            cases += [
                (case(blend_name + "()", lambda cls=cls: cls()), (class_key, ctor(0, blend_name), [])),
                (case(blend_name + "(4)", lambda cls=cls: cls(4)), (class_key, ctor(1, blend_name), [4])),
                (case(blend_name + "(count=4)", lambda cls=cls: cls(count=4)), (class_key, ctor(1, blend_name), [4])),
                (case(blend_name + "('4')", lambda cls=cls: cls("4")),
                 Refused(TypeError, [None, "integer argument expected, got 'str'"])),
                (case(blend_name + "(True)", lambda cls=cls: cls(True)),
                 Refused(TypeError, [None, "integer argument expected, got 'bool'"])),
                (case(blend_name + "(1, 2)", lambda cls=cls: cls(1, 2)), Refused(TypeError, [None, None])),
            ]
        self.run_cases(cases)

    def test_every_brush_kind_is_a_brush(self):
        pen, p = self.made(ROOT + "Pen")
        for name in BRUSH_KINDS:
            brush, bh = self.brush(name)
            with self.subTest(kind=name):
                self.entry_calls()
                pen.brush = brush
                self.assertEqual([(k, e, a) for k, e, a in self.entry_calls()],
                                 [(PEN, "set_Brush", [handle(p), handle(bh)])])
        other, _ = self.made(ROOT + "Pen")
        for value, type_name, asked in ((other, "tellurix.psd.Pen", [(BRUSH, "btp_IsAssignable")]),
                                        (1, "int", [])):
            with self.subTest(value=type_name), self.assertRaises(TypeError) as caught:
                pen.brush = value
            self.assertEqual(str(caught.exception), "can't build Brush value from '%s'" % type_name)
            self.assertEqual([(k, e) for k, e, _ in self.entry_calls()], asked)

    def test_a_colour_blend_is_no_blend_unless_the_managed_side_says_so(self):
        linear, lh = self.brush("LinearGradientBrush")
        colors, ch = self.made(ROOT + "ColorBlend")
        with self.assertRaises(TypeError) as caught:
            linear.blend = colors
        self.assertEqual(str(caught.exception), "can't build Blend value from 'tellurix.psd.ColorBlend'")
        self.answer(BLEND, "btp_IsAssignable", 1)
        self.entry_calls()
        linear.blend = colors
        self.assertEqual(self.member_calls(), [("set_Blend", [handle(lh), handle(ch)])])
        blend, _ = self.made(ROOT + "Blend")
        self.answer(LINEAR, "get_Blend", Handle(ch))
        self.assertIs(type(linear.blend), self.psd.Blend)
        self.answer(key(ROOT + "ColorBlend"), "get_Colors", Handle(None))
        self.assertIsNone(colors.colors)
        del blend

    def test_with_disposes_and_the_handle_is_released_once(self):
        for name in BRUSH_KINDS:
            with self.subTest(kind=name):
                live, freed = self.live(), self.b.counts()[1]
                brush, h = self.brush(name)
                with brush as entered:
                    self.assertIs(entered, brush)
                self.assertEqual(self.calls(), [("Dispose", h)])
                self.assertIs(brush.disposed, True)
                del brush, entered
                self.assertEqual((self.live(), self.b.counts()[1]), (live, freed + 1))


CHAIN_NAMES = 'B = psd.brushes'
CHAIN_CALLS = '''{"Pen": lambda: psd.Pen(None), "CustomLineCap": lambda: psd.CustomLineCap(None, None),
 "SolidBrush": lambda: B.SolidBrush(), "HatchBrush": lambda: B.HatchBrush(),
 "TextureBrush": lambda: B.TextureBrush(None), "LinearGradientBrush": lambda: B.LinearGradientBrush(),
 "LinearMulticolorGradientBrush": lambda: B.LinearMulticolorGradientBrush(),
 "PathGradientBrush": lambda: B.PathGradientBrush(None),
 "PathMulticolorGradientBrush": lambda: B.PathMulticolorGradientBrush(None),
 "Blend": lambda: psd.Blend(), "Brush._type_of": lambda: psd.Brush._type_of()}'''
ALL_BRUSHES = ("SolidBrush", "HatchBrush", "TextureBrush", "LinearGradientBrush", "LinearMulticolorGradientBrush",
               "PathGradientBrush", "PathMulticolorGradientBrush")
TRANSFORMED = ALL_BRUSHES[2:]


class InitChainTest(unittest.TestCase):

    def test_a_failed_binding_fails_its_dependants(self):
        rows = [  # (the type whose binding fails, the calls that fail chained, the call that fails on its own)
            (ROOT + "Brush", ALL_BRUSHES, "Brush._type_of"),
            (BRUSHES + "TransformBrush", TRANSFORMED, None),
            (ROOT + "TransparencySupporter", ("Pen",), None),
            (BRUSHES + "LinearGradientBrushBase", ("LinearGradientBrush", "LinearMulticolorGradientBrush"), None),
            (ROOT + "CustomLineCap", (), "CustomLineCap"),
            (ROOT + "Pen", (), "Pen"),
        ]
        for failed, chained, own in rows:
            with self.subTest(failed=failed):
                outcomes = outcomes_with_failed_binding(self, key(failed), "btp_IsAssignable", CHAIN_NAMES,
                                                        CHAIN_CALLS)
                text = binding_error(key(failed), "btp_IsAssignable", MISSING_METHOD)
                for name, got in outcomes.items():
                    if name in chained:
                        self.assertEqual(got, [REFERENCED_FAILED, text, True], name)
                    elif name == own:
                        self.assertEqual(got, [text, None, True], name)
                    else:
                        self.assertEqual(got, "ok", name)


if __name__ == "__main__":
    unittest.main()
