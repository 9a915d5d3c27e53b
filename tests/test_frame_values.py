"""The frame of the value types: their generic methods (the casts taking the record of
the converter, _cast_from of the types whose managed side casts to a type, the extra
bind and tie holders), checked against the calls the engine's entries received."""
import json
import sys
import types
import unittest

from frame_hooks import (ARGB_ARRAY, NOT_IMPLEMENTED, POINT, RECTANGLE, FrameCase, Handle, handle, key, record,
                         setUpModule)

POINT_F = key("tellurix.psd.PointF")
SIZE = key("tellurix.psd.Size")
SIZE_F = key("tellurix.psd.SizeF")
COLOR = key("tellurix.psd.Color")
CMYK_COLOR = key("tellurix.psd.CmykColor")
RECTANGLE_F = key("tellurix.psd.RectangleF")
POINT_EXTENSIONS = key("tellurix.psd.extensions.PointExtensions")
RECTANGLE_EXTENSIONS = key("tellurix.psd.extensions.RectangleExtensions")
INT_RANGE = key("tellurix.psd.IntRange")
INT_ITERABLE = key("tellurix.psd._rezado._generic._IterableWrapper_1C150A13")

GENERIC = ["_type_of", "_cast_to", "_cast_from", "_reinterpret_obj", "_cast_as", "_is_assignable", "get_type",
           "_tlxsc2p_asserttp", "_tlxsc2p_gettpextrabind", "_tlxsc2p_gettpextratie"]
# (Python name, class key, whether the managed side casts an instance to a type)
VALUE_TYPES = [("Color", COLOR, False), ("CmykColor", CMYK_COLOR, False), ("Point", POINT, True),
               ("PointF", POINT_F, False), ("Size", SIZE, True), ("SizeF", SIZE_F, True),
               ("Rectangle", RECTANGLE, False), ("RectangleF", RECTANGLE_F, False)]


class GenericMethodTest(FrameCase):

    def methods_of(self, cls):
        method = type(vars(self.psd.Image)["save"])  # the module's own method descriptors
        kinds = (types.MethodDescriptorType if hasattr(types, "MethodDescriptorType") else type(str.join),
                 staticmethod, classmethod, type(dict.__dict__["fromkeys"]), method)
        return [name for name, value in vars(cls).items() if isinstance(value, kinds)]

    def test_the_generic_methods_end_the_method_table(self):
        for name, _, _ in VALUE_TYPES:
            with self.subTest(type=name):
                cls = getattr(self.psd, name)
                self.assertEqual(self.methods_of(cls)[-len(GENERIC):], GENERIC)
                own = vars(cls)
                for static in ("_type_of", "_cast_to", "_reinterpret_obj", "_cast_as", "_is_assignable",
                               "_tlxsc2p_gettpextrabind", "_tlxsc2p_gettpextratie"):
                    self.assertIsInstance(own[static], staticmethod)
                self.assertNotIsInstance(own["_cast_from"], (staticmethod, classmethod))

    def test_casts_take_the_record(self):
        import tellurix.pyheap
        failed = tellurix.pyheap.CAST_FAILED
        psd = self.psd
        rectangle, rectangle_handle = self.value_of(psd.Rectangle, RECTANGLE)
        self.entry_calls()
        self.assertIsNone(psd.Rectangle._cast_to(None))  # asked with a null record
        self.assertEqual(self.entry_calls(), [(RECTANGLE, "btp_CastTo", [record(0, 0)])])
        self.assertIs(psd.Rectangle._cast_as(None), failed)
        self.assertEqual(self.entry_calls(), [])  # None has no handle: nothing asked
        cast = psd.Rectangle._cast_as(rectangle)
        self.assertIs(type(cast), psd.Rectangle)
        self.assertIsNot(cast, rectangle)
        self.assertEqual(self.entry_calls(), [(RECTANGLE, "btp_CastAs", [record(1, rectangle_handle)])])
        self.assertIs(psd.Rectangle._is_assignable(5), False)
        self.assertEqual(self.entry_calls(), [])
        self.assertIs(psd.Rectangle._is_assignable(rectangle), True)
        self.assertEqual(self.entry_calls(), [(RECTANGLE, "btp_IsAssignable", [record(1, rectangle_handle)])])
        self.assertIs(psd.PointF._is_assignable(rectangle), False)
        self.assertIs(type(psd.Rectangle._reinterpret_obj(self.m.tlx_psd_test_wrap_sibling(
            b"Object", self.new_value([1, 2], RECTANGLE)))), psd.Rectangle)

    def test_cast_from(self):
        import tellurix.pyheap
        import tellurix.pymirror
        failed = tellurix.pyheap.CAST_FAILED
        for name, class_key, casts in VALUE_TYPES:
            with self.subTest(type=name):
                cls = getattr(self.psd, name)
                value, value_handle = self.value_of(cls, class_key)
                managed_type = cls._type_of()
                self.assertIsInstance(managed_type, tellurix.pymirror.Type)
                self.entry_calls()
                if not casts:
                    for argument in (None, 1, managed_type):
                        self.assertIs(value._cast_from(argument), failed)
                    self.assertEqual(self.entry_calls(), [])
                    continue
                with self.assertRaises(TypeError) as caught:
                    value._cast_from(1)
                self.assertEqual(str(caught.exception),
                                 "_cast_from() expects a .Net Type argument, got a int object")
                self.assertEqual(self.entry_calls(), [])
                self.assertIs(value._cast_from(None), failed)  # the stand-in casts nothing
                self.assertEqual(self.entry_calls(), [(class_key, "btp_CastFrom", [handle(value_handle), handle(0)])])
                self.assertIs(cls._cast_from(value, managed_type), failed)  # through the class, with an instance
                calls = self.entry_calls()
                self.assertEqual([(c[0], c[1], c[2][0]) for c in calls],
                                 [(class_key, "btp_CastFrom", handle(value_handle))])
                self.assertNotEqual(calls[0][2][1], handle(0))
                self.fail_entry(class_key, "btp_CastFrom", "no cast")
                with self.assertRaises(RuntimeError) as caught:
                    value._cast_from(managed_type)
                self.assertEqual(str(caught.exception), "Proxy error(System.InvalidOperationException): no cast")

    def test_extra_bind_and_tie_give_holders(self):
        import tellurix.pyheap
        for name, class_key, _ in VALUE_TYPES:
            cls = getattr(self.psd, name)
            for method, entry in (("_tlxsc2p_gettpextrabind", "btp_GetTpExtraBind"),
                                  ("_tlxsc2p_gettpextratie", "btp_GetTpExtraTie")):
                with self.subTest(type=name, method=method):
                    self.entry_calls()
                    self.assertIs(type(getattr(cls, method)()), tellurix.pyheap.HandleHolder)
                    self.assertEqual(self.entry_calls(), [(class_key, entry, [])])
                    self.fail_entry(class_key, entry, "no holder")
                    with self.assertRaises(RuntimeError) as caught:
                        getattr(cls, method)()
                    self.assertEqual(str(caught.exception), "Proxy error(System.InvalidOperationException): no holder")
            self.assertIs(cls._tlxsc2p_asserttp(), True)
            self.assertIs(vars(cls)["_tellurix_clr_host"], Ellipsis)
            self.assertIs(vars(cls)["_tlxsc2p_handle"], Ellipsis)


class DispatchTest(FrameCase):
    """Overloads whose parameter lists differ only in a value type's kind or in their
    count: the entry each call takes and what it receives."""

    def test_the_overload_taken_and_its_arguments(self):
        psd = self.psd
        size, size_handle = self.value_of(psd.Size, SIZE)
        size_f, size_f_handle = self.value_of(psd.SizeF, SIZE_F)
        point_f, point_f_handle = self.value_of(psd.PointF, POINT_F)
        cases = [
            (lambda: psd.Point(1, 2), "ctor_000_Point", [1, 2]),
            (lambda: psd.Point(size), "ctor_001_Point", [record(1, size_handle)]),
            (lambda: psd.Point(7), "ctor_002_Point", [7]),
            (lambda: psd.Point(dw=7), "ctor_002_Point", [7]),
            (lambda: psd.Point(), "ctor_003_Point", []),
            (lambda: psd.PointF(1, 2), "ctor_000_PointF", [1.0, 2.0]),
            (lambda: psd.Size(3, 4), "ctor_001_Size", [3, 4]),
            (lambda: psd.SizeF(size_f), "ctor_000_SizeF", [record(1, size_f_handle)]),
            (lambda: psd.SizeF(point_f), "ctor_001_SizeF", [record(1, point_f_handle)]),
            (lambda: psd.SizeF(1.5, 2), "ctor_002_SizeF", [1.5, 2.0]),
            (lambda: psd.PointF.add(point_f, size), "call_000_Add", [record(1, point_f_handle), record(1, size_handle)]),
            (lambda: psd.PointF.add(point_f, size_f), "call_001_Add",
             [record(1, point_f_handle), record(1, size_f_handle)]),
            (lambda: psd.Size.ceiling(size=size_f), "call_000_Ceiling", [record(1, size_f_handle)]),
        ]
        for call, entry, arguments in cases:
            with self.subTest(entry=entry, arguments=arguments):
                with self.assertRaises(RuntimeError):
                    call()
                self.assertEqual(self.member_calls(), [(entry, arguments)])

    def test_no_overload_fits(self):
        psd = self.psd
        point_f, _ = self.value_of(psd.PointF, POINT_F)
        with self.assertRaises(TypeError) as caught:
            psd.PointF.add(point_f, None)
        self.assertEqual(caught.exception.args[0], ["can't build Size value from 'NoneType'",
                                                    "can't build SizeF value from 'NoneType'"])
        with self.assertRaises(TypeError) as caught:
            psd.Point(1.5, 2)
        texts = caught.exception.args[0]
        self.assertEqual(len(texts), 4)
        self.assertEqual(texts[0], "integer argument expected, got 'float'")
        with self.assertRaises(TypeError) as caught:
            psd.Size(3)
        self.assertEqual(len(caught.exception.args[0]), 3)
        self.assertEqual(caught.exception.args[0][0], "can't build Point value from 'int'")
        self.assertEqual(self.member_calls(), [])


class ValueSemanticsTest(FrameCase):
    """Every value read is a box of its own: changing it leaves its source as it was."""

    def test_each_read_of_empty_is_a_new_value(self):
        psd = self.psd
        self.answer(RECTANGLE, "getsa_Empty", Handle(self.new_value([0, 0, 0, 0], RECTANGLE)))
        first, second = psd.Rectangle.empty, psd.Rectangle.empty
        self.assertIsNot(first, second)
        first.x = 5
        self.assertEqual(first.x, 5)
        self.assertEqual(second.x, 0)
        self.assertEqual(psd.Rectangle.empty.x, 0)

    def test_a_location_read_and_changed_leaves_the_rectangle(self):
        psd = self.psd
        rectangle, _ = self.value_of(psd.Rectangle, RECTANGLE, (1, 2, 3, 4))
        point, _ = self.value_of(psd.Point, POINT)
        rectangle.location = point
        point.x = 3  # the rectangle keeps a box of its own
        location = rectangle.location
        self.assertIs(type(location), psd.Point)
        location.x = 9
        self.assertEqual(location.x, 9)
        self.assertEqual(rectangle.location.x, 0)
        self.assertIsNot(rectangle.location, rectangle.location)
        rectangle.x = 4
        self.assertEqual(rectangle.x, 4)

    def test_conversions(self):
        psd = self.psd
        rectangle, rectangle_handle = self.value_of(psd.Rectangle, RECTANGLE)
        other, other_handle = self.value_of(psd.RectangleF, RECTANGLE_F)
        for call in (lambda: rectangle.intersects_with(None), lambda: psd.Rectangle.union(rectangle, None)):
            with self.assertRaises(TypeError) as caught:
                call()
            self.assertEqual(str(caught.exception), "can't build Rectangle value from 'NoneType'")
        with self.assertRaises(TypeError) as caught:
            rectangle.intersects_with(other)
        self.assertEqual(str(caught.exception), "can't build Rectangle value from 'tellurix.psd.RectangleF'")
        self.entry_calls()
        self.answer(RECTANGLE, "btp_IsAssignable", 1)
        with self.assertRaises(RuntimeError) as caught:
            rectangle.intersects_with(other)
        self.assertTrue(str(caught.exception).startswith(NOT_IMPLEMENTED + "Rectangle.IntersectsWith"))
        self.assertEqual(self.entry_calls(), [
            (RECTANGLE, "btp_IsAssignable", [record(1, other_handle)]),
            (RECTANGLE, "call_000_IntersectsWith", [handle(rectangle_handle), record(1, other_handle)])])
        for name, value in (("location", None), ("size", 5)):
            with self.subTest(property=name):
                with self.assertRaises(TypeError) as caught:
                    setattr(rectangle, name, value)
                self.assertEqual(str(caught.exception), "can't build %s value from '%s'" % (
                    {"location": "Point", "size": "Size"}[name], type(value).__name__))

    def test_value_results_are_new_objects_of_the_declared_type(self):
        psd = self.psd
        answer = self.new_value([1, 2], SIZE)
        self.answer(SIZE_F, "call_000_ToSize", Handle(answer))
        size_f, _ = self.value_of(psd.SizeF, SIZE_F)
        first, second = size_f.to_size(), size_f.to_size()
        self.assertIs(type(first), psd.Size)
        self.assertIsNot(first, second)


class ExtensionsTest(FrameCase):
    """Results of the drawing package, made by importing its type at each call."""

    def test_to_gdi_rectangle_by_kind(self):
        extensions = self.psd.extensions.RectangleExtensions
        rectangle_f, rectangle_f_handle = self.value_of(self.psd.RectangleF, RECTANGLE_F)
        with self.assertRaises(RuntimeError) as caught:
            extensions.to_gdi_rectangle(rectangle_f)
        self.assertTrue(str(caught.exception).startswith(NOT_IMPLEMENTED + "RectangleExtensions."))
        self.assertEqual(self.member_calls(), [("call_001_ToGdiRectangle", [record(1, rectangle_f_handle)])])
        with self.assertRaises(TypeError) as caught:
            extensions.to_gdi_rectangle(1)
        self.assertEqual(caught.exception.args[0], ["can't build Rectangle value from 'int'",
                                                    "can't build RectangleF value from 'int'"])
        self.assertEqual(self.member_calls(), [])

    def test_results_of_their_declared_types(self):
        import tellurix.pycanvas
        psd = self.psd
        rectangle_f, _ = self.value_of(psd.RectangleF, RECTANGLE_F)
        point_f, _ = self.value_of(psd.PointF, POINT_F)
        self.answer(RECTANGLE_EXTENSIONS, "call_000_UnionWith", Handle(self.new_value([1, 2, 3, 4], RECTANGLE_F)))
        self.assertIs(type(psd.extensions.RectangleExtensions.union_with(rectangle_f, rectangle_f)), psd.RectangleF)
        self.answer(RECTANGLE_EXTENSIONS, "call_001_ToGdiRectangle", Handle(self.new_value([1, 2, 3, 4], RECTANGLE_F)))
        self.assertIs(type(psd.extensions.RectangleExtensions.to_gdi_rectangle(rectangle_f)),
                      tellurix.pycanvas.RectangleF)
        self.answer(POINT_EXTENSIONS, "call_000_ToGdiPoint", Handle(self.new_value([1, 2], POINT_F)))
        self.assertIs(type(psd.extensions.PointExtensions.to_gdi_point(point_f)), tellurix.pycanvas.PointF)

    def test_a_drawing_package_that_does_not_import_releases_the_handle(self):
        psd = self.psd
        point_f, _ = self.value_of(psd.PointF, POINT_F)
        self.answer(POINT_EXTENSIONS, "call_000_ToGdiPoint", Handle(self.new_value([1, 2], POINT_F)))
        saved = sys.modules["tellurix.pycanvas"]
        sys.modules["tellurix.pycanvas"] = types.ModuleType("tellurix.pycanvas")  # without PointF
        self.addCleanup(sys.modules.__setitem__, "tellurix.pycanvas", saved)
        live = self.live()
        with self.assertRaises(ImportError) as caught:
            psd.extensions.PointExtensions.to_gdi_point(point_f)
        self.assertEqual(str(caught.exception), "Unable to import the specified type PointF from the module "
                                                "tellurix.pycanvas. The type not found or errors occurred while "
                                                "initializing it.")
        self.assertEqual(self.live(), live)


class IntRangeTest(FrameCase):
    """A reference type whose integers cross as the int32 array and, from the static
    generator, as the int32 iterable."""

    def test_the_constructor_taken_and_its_arguments(self):
        psd = self.psd
        items, pair = [1, 3, 5], (1, 2)
        array, array_handle = self.object_of(psd._rezado._generic._ArrayWrapper_1C150A13, ARGB_ARRAY)
        cases = [
            (lambda: psd.IntRange(0, 10), "ctor_000_IntRange", [0, 10]),
            (lambda: psd.IntRange(0, 10, 2), "ctor_001_IntRange", [0, 10, 2]),
            (lambda: psd.IntRange(start=0, count=10, delta=2), "ctor_001_IntRange", [0, 10, 2]),
            (lambda: psd.IntRange(items), "ctor_002_IntRange", [record(2, id(items))]),
            (lambda: psd.IntRange(pair), "ctor_002_IntRange", [record(3, id(pair))]),  # a sized sequence
            (lambda: psd.IntRange(range=None), "ctor_002_IntRange", [record(0, 0)]),
            (lambda: psd.IntRange(array), "ctor_002_IntRange", [record(0, array_handle)]),
        ]
        for call, entry, arguments in cases:
            with self.subTest(entry=entry, arguments=arguments):
                with self.assertRaises(RuntimeError) as caught:
                    call()
                self.assertTrue(str(caught.exception).startswith(NOT_IMPLEMENTED + "IntRange.IntRange"))
                self.assertEqual(self.member_calls(), [(entry, arguments)])
        with self.assertRaises(TypeError) as caught:
            psd.IntRange(0)
        texts = caught.exception.args[0]
        self.assertEqual(len(texts), 3)
        self.assertEqual(texts[2], "can't build Array value from 'int'")
        self.assertEqual(self.member_calls(), [])

    def test_get_range_gives_the_iterable_or_the_object_itself(self):
        psd = self.psd
        iterable_type = psd._rezado._generic._IterableWrapper_1C150A13
        answer = [0, 1, 2]
        self.answer(INT_RANGE, "call_000_GetRange", answer)
        self.assertIs(psd.IntRange.get_range(0, 3, 1), answer)  # a record of kind 2
        self.assertEqual(self.member_calls(), [("call_000_GetRange", [0, 3, 1])])
        self.answer(INT_RANGE, "call_000_GetRange", Handle(self.new_object(INT_ITERABLE)))
        live = self.live()
        result = psd.IntRange.get_range(start=0, count=3, delta=1)
        self.assertIs(type(result), iterable_type)
        self.assertEqual(self.live(), live + 1)
        del result
        self.assertEqual(self.live(), live)  # the iterable owned its handle
        self.answer(INT_RANGE, "call_000_GetRange", Handle(None))
        self.assertIsNone(psd.IntRange.get_range(0, 3, 1))
        self.entry_calls()
        with self.assertRaises(TypeError) as caught:
            psd.IntRange.get_range(0, 3)  # one signature: the parser's own error, no list
        self.assertIsInstance(caught.exception.args[0], str)
        self.assertEqual(self.member_calls(), [])
        self.fail_entry(INT_RANGE, "call_000_GetRange", "no range")
        with self.assertRaises(RuntimeError) as caught:
            psd.IntRange.get_range(0, 3, 1)
        self.assertEqual(str(caught.exception), "Proxy error(System.InvalidOperationException): no range")

    def test_range_is_set_through_the_array_converter(self):
        psd = self.psd
        array_type = psd._rezado._generic._ArrayWrapper_1C150A13
        int_range, range_handle = self.object_of(psd.IntRange, INT_RANGE)
        array, array_handle = self.object_of(array_type, ARGB_ARRAY)
        self.assertIsNone(int_range.range)
        self.assertEqual(self.member_calls(), [("get_Range", [handle(range_handle)])])
        items = [4, 5]
        int_range.range = items
        self.assertEqual(self.member_calls(), [("set_Range", [handle(range_handle), record(2, id(items))])])
        int_range.range = array
        self.assertEqual(self.member_calls(), [("set_Range", [handle(range_handle), record(0, array_handle)])])
        read = int_range.range
        self.assertIs(type(read), array_type)
        self.assertEqual(read, array)  # the managed array that was set
        int_range.range = None
        self.assertEqual(self.member_calls()[-1], ("set_Range", [handle(range_handle), record(0, 0)]))
        with self.assertRaises(TypeError) as caught:
            int_range.range = 5
        self.assertEqual(str(caught.exception), "can't build Array value from 'int'")
        with self.assertRaises(AttributeError) as caught:
            del int_range.range
        self.assertEqual(str(caught.exception),
                         "'tellurix.psd.IntRange' object does not support deletion of 'range' property")
        self.assertEqual(self.member_calls(), [])
        self.answer(INT_RANGE, "call_000_GetArrayOneItemFromIndex", Handle(self.new_object(ARGB_ARRAY)))
        self.assertIs(type(int_range.get_array_one_item_from_index(2)), array_type)
        self.assertEqual(self.member_calls(), [("call_000_GetArrayOneItemFromIndex", [handle(range_handle), 2])])


RECTANGLE_SCENARIO = r'''
import ctypes, json, os, sys
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
runtime.tlxrt_test_fail_bind(%(key)r.encode(), %(member)r.encode(), %(code)d)
import tellurix.psd as psd
engine = ctypes.PyDLL(os.path.join(%(assembly_dir)r, %(engine)r))
module = ctypes.PyDLL(psd.__file__)
engine.tlx_engine_test_new_value.restype = ctypes.c_void_p
engine.tlx_engine_test_new_value.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int64), ctypes.c_int]
module.tlx_psd_test_wrap_handle.restype = ctypes.py_object
module.tlx_psd_test_wrap_handle.argtypes = [ctypes.c_void_p, ctypes.py_object]
fields = (ctypes.c_int64 * 4)(1, 2, 3, 4)
other = module.tlx_psd_test_wrap_handle(engine.tlx_engine_test_new_value(%(other)r.encode(), fields, 4),
                                        psd.RectangleF)
engine.tlx_engine_test_instrument(1)

def outcome(call):
    try:
        call()
    except TypeError as error:
        return [error.args[0], error.__cause__ is None and error.__context__ is None]
    except Exception as error:
        return type(error).__name__
    return "ok"

outcomes = [outcome(call) for call in (
    lambda: psd.Rectangle(1, 2, 3, 4), lambda: psd.Rectangle(), lambda: psd.Rectangle.from_points(None, None),
    lambda: psd.Rectangle.inflate(None, 1, 2), lambda: psd.Rectangle.empty,
    lambda: psd.Rectangle._cast_to(other), lambda: psd.Image.get_fitting_rectangle(other, 1, 2),
    lambda: psd.RectangleF.empty)]
print(json.dumps([outcomes, engine.tlx_engine_test_entry_call_count()]))
'''


class RectangleBindingFailureTest(unittest.TestCase):

    def test_a_member_that_does_not_bind(self):
        import support
        from test_runtime_services import MISSING_METHOD, binding_error
        member = "call_000_Normalize"
        code = RECTANGLE_SCENARIO % {"runtime_dir": support.RUNTIME_DIR, "key": RECTANGLE, "member": member,
                                     "code": MISSING_METHOD, "assembly_dir": support.ASSEMBLY_DIR,
                                     "engine": support.ENGINE_ASSEMBLY, "other": RECTANGLE_F}
        result = support.run_python(code, support.default_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        outcomes, calls = json.loads(result.stdout.splitlines()[-1])
        text = binding_error(RECTANGLE, member, MISSING_METHOD)
        # Constructing, the static methods (the static form of a mixed name too), the
        # static member and the converter of another wrapper: the binding error, never
        # chained, before any managed call; the converter's is the text of each of
        # Image.get_fitting_rectangle's two overloads (both convert the first argument).
        self.assertEqual(outcomes[:6], [[text, True]] * 6)
        self.assertEqual(outcomes[6], [[text, text], True])
        # RectangleF is whole: its static member reads the stand-in's null, the one call.
        self.assertEqual((outcomes[7], calls), ("ok", 1))


if __name__ == "__main__":
    unittest.main()
