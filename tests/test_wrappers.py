"""Wrapper objects: wrapping engine handles as registered, interop and sibling types;
finding the handle an object carries; the shared slots of the reference and value
families (equality, hash, repr, get_type) and the shared members; the sibling
wrappers and converters. Everything runs against the module imported once into this
process, the engine objects made through its test controls."""
import ctypes
import sys
import types
import unittest

from test_runtime_services import HAS_UNRAISABLE_HOOK, CapturedUnraisable
from wrapper_hooks import WrapperCase, engine_hash, engine_text, setUpModule, tearDownModule  # noqa: F401

REFERENCED_FAILED = "one or more refereced type is not initialized"


def _fnv1a(parts):
    h = 2166136261
    for part in parts:
        for shift in range(0, 32, 8):
            h = ((h ^ ((part & 0xFFFFFFFF) >> shift & 0xFF)) * 16777619) % 2 ** 32
    return h


class WrapHandleTest(WrapperCase):

    def wrapper_types(self):
        """(type, its handle kind): reference, value, container, interop and sibling types."""
        import tellurix.pymirror
        psd = self.psd
        return [(psd.Matrix, 0), (psd.Point, 1), (psd.Color, 1), (psd._rezado._generic._ArrayWrapper_1C150A13, 0),
                (psd._rezado._interop._IColWrapper, 0), (tellurix.pymirror.Object, None)]

    def test_a_null_handle_wraps_to_none(self):
        live = self.live()
        for cls, _ in self.wrapper_types():
            with self.subTest(type=cls.__name__):
                self.assertIsNone(self.wrap(None, cls))
                self.assertIsNone(self.m.tlx_psd_test_value_record_to_wrapper(0, None, cls))
                self.assertIsNone(self.m.tlx_psd_test_value_record_to_wrapper(1, None, cls))
        self.assertIsNone(self.wrap_interface(None, self.psd.IColorPalette))
        self.assertIsNone(self.m.tlx_psd_test_value_record_to_interface(0, None, self.psd.IColorPalette))
        self.assertEqual(self.live(), live)

    def test_the_wrapper_owns_its_handle_until_it_goes(self):
        for cls, kind in self.wrapper_types():
            for record_kind in (None, 0, 1):
                with self.subTest(type=cls.__name__, record_kind=record_kind):
                    live, freed = self.b.counts()
                    handle = self.b.new_object()
                    if record_kind is None:
                        wrapper = self.wrap(handle, cls)
                    else:  # both handle kinds of a record are wrapped alike
                        wrapper = self.m.tlx_psd_test_value_record_to_wrapper(record_kind, handle, cls)
                    self.assertIs(type(wrapper), cls)
                    if kind is not None:
                        # The kind is the type's, whatever the record said.
                        self.assertEqual(self.handle_of(wrapper), (1, kind, handle))
                    self.assertEqual(self.b.counts(), (live + 1, freed))
                    del wrapper
                    self.assertEqual(self.b.counts(), (live, freed + 1))

    def test_a_record_of_a_python_object_gives_that_object(self):
        obj = object()
        for convert, cls in [(self.m.tlx_psd_test_value_record_to_wrapper, self.psd.Matrix),
                             (self.m.tlx_psd_test_value_record_to_interface, self.psd.IColorPalette)]:
            with self.subTest(convert=convert.__name__):
                base = sys.getrefcount(obj)
                result = convert(2, id(obj), cls)
                self.assertIs(result, obj)
                self.assertEqual(sys.getrefcount(obj), base + 1)
                del result
                self.assertEqual(sys.getrefcount(obj), base)

    def test_wrapping_as_a_type_that_failed_to_initialise(self):
        import test_runtime_services as services
        own_text = services.binding_error(services.OBJECT_HOST, "NoSuchMember", services.MISSING_METHOD)
        for referenced in (0, 1):
            with self.subTest(referenced=referenced):
                cls = self.m.tlx_psd_test_failing_wrapper_type(referenced)
                live, freed = self.b.counts()
                handle = self.b.new_object()
                with self.assertRaises(TypeError) as caught:
                    self.wrap(handle, cls)
                if referenced:
                    self.assertEqual(str(caught.exception), REFERENCED_FAILED)
                    self.assertEqual(str(caught.exception.__cause__), own_text)
                else:
                    self.assertEqual(str(caught.exception), own_text)
                    self.assertIsNone(caught.exception.__cause__)
                # Released exactly once, by the wrapping.
                self.assertEqual(self.b.counts(), (live, freed + 1))

    def test_release_value_record(self):
        live, freed = self.b.counts()
        handle = self.b.new_object()
        self.m.tlx_psd_test_release_value_record(0, handle)
        self.m.tlx_psd_test_release_value_record(0, None)
        self.assertEqual(self.b.counts(), (live, freed + 1))
        obj = object()
        base = sys.getrefcount(obj)
        for kind in (2, 3):  # borrowed
            self.m.tlx_psd_test_release_value_record(kind, id(obj))
            self.assertEqual(sys.getrefcount(obj), base)
        ctypes.pythonapi.Py_IncRef(ctypes.py_object(obj))  # a record of kind 6 owns one reference
        self.m.tlx_psd_test_release_value_record(6, id(obj))
        self.assertEqual(sys.getrefcount(obj), base)
        self.assertEqual(self.b.counts(), (live, freed + 1))


class _NoSlots(object):
    __slots__ = ()


class HandleOfObjectTest(WrapperCase):

    def test_what_each_form_finds(self):
        psd = self.psd
        matrix, matrix_handle = self.wrap_new(psd.Matrix)
        point, point_handle = self.wrap_new(psd.Point)
        palette_handle = self.b.new_object()
        palette = self.wrap_interface(palette_handle, psd.IColorPalette)
        mirror = self.m.tlx_psd_test_wrap_sibling(b"Object", self.b.new_object())
        Implementation = type("Implementation", (psd.IColorPalette,), {})
        # (object, any, or_none, reference, bound); a found record is (kind, handle)
        cases = [
            (matrix, (0, matrix_handle), (0, matrix_handle), matrix_handle, None),
            (point, (1, point_handle), (1, point_handle), None, None),
            (psd.Matrix.__new__(psd.Matrix), (0, 0), (0, 0), 0, None),  # unbound: found, null
            (psd.Point.__new__(psd.Point), (1, 0), (1, 0), None, None),
            (palette, (0, palette_handle), (0, palette_handle), palette_handle, palette_handle),
            (psd.IColorPalette.__new__(psd.IColorPalette), None, None, None, None),
            (Implementation(), None, None, None, None),
            (None, None, (0, 0), None, None),
            (5, None, None, None, None),
            ("text", None, None, None, None),
            (mirror, None, None, None, None),  # the sibling types carry no markers
        ]
        for obj, any_form, or_none, reference, bound in cases:
            with self.subTest(object=type(obj).__name__):
                found, kind, value = self.handle_of(obj, "any")
                self.assertEqual((kind, value) if found else None, any_form)
                found, kind, value = self.handle_of(obj, "or_none")
                self.assertEqual((kind, value) if found else None, or_none)
                for form, expected in (("reference", reference), ("bound", bound)):
                    found, kind, value = self.handle_of(obj, form)
                    self.assertIsNone(kind)
                    self.assertEqual(value if found else None, expected)

    def test_a_failing_attribute_lookup_falls_back_to_the_type_marker(self):
        import tellurix.pymirror

        class Forged(tellurix.pymirror.Object):
            _tellurix_clr_host = None

            def __getattribute__(self, name):
                if name == "_tlxsc2p_handle":
                    raise ValueError("not this way")
                return object.__getattribute__(self, name)

        handle = self.b.new_object()
        forged = self.wrap(handle, Forged)
        for form, expected in [("any", (1, 0, handle)), ("reference", (1, None, handle)),
                               ("bound", (0, None, 0))]:
            with self.subTest(form=form):
                self.assertEqual(self.handle_of(forged, form), expected)

    def test_a_forged_marker_on_a_small_object_gives_no_handle(self):
        # Neither object has room for a handle after its header: nothing is read.
        ellipsis_attribute = type("ClaimsToBeAWrapper", (_NoSlots,), {"__slots__": (), "_tlxsc2p_handle": Ellipsis})
        host_marker = type("ClaimsAHostMarker", (_NoSlots,), {"__slots__": (), "_tellurix_clr_host": None})
        both = type("ClaimsBoth", (_NoSlots,), {"__slots__": (), "_tlxsc2p_handle": Ellipsis,
                                                 "_tellurix_clr_host": Ellipsis})
        for cls in (ellipsis_attribute, host_marker, both):
            self.assertEqual(cls.__basicsize__, object.__basicsize__)
            for form in ("any", "reference"):
                with self.subTest(type=cls.__name__, form=form):
                    self.assertEqual(self.handle_of(cls(), form)[0], 0)


class ComparisonTest(WrapperCase):

    def families(self):
        """(name, type, a new engine object for it, its equality entry)."""
        return [("reference", self.psd.Matrix, self.b.new_object, "IsEqualsOfObj"),
                ("value", self.psd.Point, lambda: self.new_value([1, 2]), "IsEqualsOfStc")]

    def test_identity_makes_no_managed_call(self):
        for name, cls, make, _ in self.families():
            with self.subTest(family=name):
                w = self.wrap(make(), cls)
                self.assertTrue(w == w)
                self.assertFalse(w != w)
                self.assertEqual(self.calls(), [])

    def test_ordering_is_not_supported(self):
        for name, cls, make, _ in self.families():
            with self.subTest(family=name):
                w, x = self.wrap(make(), cls), self.wrap(make(), cls)
                for op in ("__lt__", "__le__", "__gt__", "__ge__"):
                    self.assertIs(getattr(cls, op)(w, x), NotImplemented)
                for compare in (lambda: w < x, lambda: w <= x, lambda: w > x, lambda: w >= x, lambda: w < w):
                    with self.assertRaises(TypeError):
                        compare()
                self.assertEqual(self.calls(), [])

    def test_equality_is_the_engines(self):
        for name, cls, make, entry in self.families():
            with self.subTest(family=name):
                first = make()
                a = self.wrap(first, cls)
                b = self.wrap(self.b.engine.tlx_engine_test_share_handle(first), cls)
                c = self.wrap(make() if name == "reference" else self.new_value([1, 3]), cls)
                kind = 0 if name == "reference" else 1
                b_handle, c_handle = self.handle_of(b)[2], self.handle_of(c)[2]
                self.assertEqual([a == b, a != b, a == c, a != c], [True, False, False, True])
                self.assertEqual(self.calls(), [(entry, first, kind, b_handle)] * 2 + [(entry, first, kind, c_handle)] * 2)
                if name == "value":
                    # Two boxes of equal values are equal.
                    d = self.wrap(self.new_value([1, 2]), cls)
                    self.assertTrue(a == d)

    def test_equality_with_none_asks_about_a_null_handle(self):
        for name, cls, make, entry in self.families():
            with self.subTest(family=name):
                handle = make()
                w = self.wrap(handle, cls)
                self.assertEqual((w == None, w != None), (False, True))  # noqa: E711
                self.assertEqual(self.calls(), [(entry, handle, 0, 0)] * 2)

    def test_objects_without_a_handle_are_not_compared(self):
        mirror = self.m.tlx_psd_test_wrap_sibling(b"Object", self.b.new_object())
        for name, cls, make, _ in self.families():
            with self.subTest(family=name):
                w = self.wrap(make(), cls)
                for other in (5, "text", object(), mirror):
                    self.assertIs(cls.__eq__(w, other), NotImplemented)
                    self.assertIs(cls.__ne__(w, other), NotImplemented)
                    self.assertFalse(w == other)
                    self.assertTrue(w != other)
                self.assertEqual(self.calls(), [])

    def test_other_handle_carriers_are_compared_through_their_handle(self):
        handle = self.b.new_object()
        w = self.wrap(handle, self.psd.Matrix)
        bound = self.wrap_interface(self.b.engine.tlx_engine_test_share_handle(handle), self.psd.IColorPalette)
        unbound = self.psd.DisposableObject.__new__(self.psd.DisposableObject)
        bound_handle = self.handle_of(bound)[2]
        self.assertTrue(w == bound)
        self.assertFalse(w == unbound)
        self.assertEqual(self.calls(), [("IsEqualsOfObj", handle, 0, bound_handle), ("IsEqualsOfObj", handle, 0, 0)])

    def test_a_managed_failure_is_raised(self):
        for name, cls, make, _ in self.families():
            with self.subTest(family=name):
                handle = make()
                self.fail_member(handle, "Equals", "no equality")
                w = self.wrap(handle, cls)
                with self.assertRaises(RuntimeError) as caught:
                    w == self.wrap(make(), cls)
                self.assertProxyError(caught, "System.InvalidOperationException", "no equality")


class HashTest(WrapperCase):
    """Every hash path turns a -1 of its source into -2."""

    def test_wrapper_hashes_are_the_engines(self):
        for cls, entry in ((self.psd.Matrix, "GetHashOfObj"), (self.psd.Point, "GetHashOfStc")):
            for answer in (None, -1, -2, 0, 7, 2 ** 31 - 1, -2 ** 31):
                with self.subTest(type=cls.__name__, answer=answer):
                    handle = self.b.new_object()
                    if answer is not None:
                        self.e.tlx_engine_test_answer_hash(handle, answer)
                    expected = engine_hash(self, handle) if answer is None else answer
                    w = self.wrap(handle, cls)
                    self.calls()
                    self.assertEqual(hash(w), -2 if expected == -1 else expected)
                    self.assertEqual(self.calls(), [(entry, handle)])

    def test_a_managed_failure_is_raised(self):
        for cls in (self.psd.Matrix, self.psd.Point):
            with self.subTest(type=cls.__name__):
                handle = self.b.new_object()
                self.fail_member(handle, "GetHashCode", "no hash")
                with self.assertRaises(RuntimeError) as caught:
                    hash(self.wrap(handle, cls))
                self.assertProxyError(caught, "System.InvalidOperationException", "no hash")

    def test_bound_interface_and_implementation_hashes(self):
        handle = self.b.new_object()
        self.e.tlx_engine_test_answer_hash(handle, -1)
        self.assertEqual(hash(self.wrap_interface(handle, self.psd.IColorPalette)), -2)

        class MinusOne(object):
            def __hash__(self):
                return -1

        Implementation = type("Implementation", (self.psd.IColorPalette, MinusOne), {})
        self.assertEqual(hash(Implementation()), -2)

    def test_module_version_hash(self):
        parts = (1, 0, 8, 1250138868)
        self.assertEqual(_fnv1a(parts), 0xFFFFFFFF)  # -1 read as signed
        self.assertEqual(hash(self.m.tlx_psd_test_new_module_version(*parts)), -2)
        self.assertEqual(hash(self.m.tlx_psd_test_new_module_version(26, 8, 0, 0)), 508613143)


class ReprTest(WrapperCase):

    def test_text_of_the_managed_object(self):
        for cls, entry in ((self.psd.Matrix, "ToStringOfObj"), (self.psd.Point, "ToStringOfStc")):
            with self.subTest(type=cls.__name__):
                w, handle = self.wrap_new(cls, "Tellurix.Test.Texty")
                self.assertEqual(repr(w), "Tellurix.Test.Texty")
                self.assertEqual(self.calls(), [(entry, handle)])
        value = self.wrap(self.new_value([3, -4]), self.psd.Point)
        self.assertEqual(repr(value), "{3, -4}")

    def test_without_a_managed_text_the_type_and_address(self):
        for cls, name in ((self.psd.xmp.schemas.xmpdm.Timecode, "tellurix.psd.xmp.schemas.xmpdm.Timecode"),
                          (self.psd.Point, "tellurix.psd.Point")):
            with self.subTest(type=name):
                handle = self.b.new_object()
                self.e.tlx_engine_test_answer_null_text(handle)
                w = self.wrap(handle, cls)
                self.assertEqual(repr(w), "<%s object at 0x%x>" % (name, id(w)))

    def test_a_managed_failure_is_raised(self):
        for cls in (self.psd.Matrix, self.psd.Point):
            with self.subTest(type=cls.__name__):
                handle = self.b.new_object()
                self.fail_member(handle, "ToString", "no text")
                with self.assertRaises(RuntimeError) as caught:
                    repr(self.wrap(handle, cls))
                self.assertProxyError(caught, "System.InvalidOperationException", "no text")

    def test_repr_keeps_an_error_pending_on_entry(self):
        for cls in (self.psd.Matrix, self.psd.Point):
            with self.subTest(type=cls.__name__, fails=False):
                w, _ = self.wrap_new(cls, "Tellurix.Test.Texty")
                self.assertEqual(self.m.tlx_psd_test_repr_with_pending_error(w),
                                 ("Tellurix.Test.Texty", KeyError, True))
            with self.subTest(type=cls.__name__, fails=True):
                handle = self.b.new_object()
                self.fail_member(handle, "ToString", "no text")
                w = self.wrap(handle, cls)
                with CapturedUnraisable() as captured:
                    result = self.m.tlx_psd_test_repr_with_pending_error(w)
                self.assertEqual(result, (None, KeyError, True))
                captured.check(self, RuntimeError)

    def test_a_failed_release_is_unraisable_and_a_pending_error_stays(self):
        for cls in (self.psd.Matrix, self.psd.Point):
            with self.subTest(type=cls.__name__):
                handle = self.b.new_object()
                w = self.wrap(handle, cls)
                self.b.free(self.handle_of(w)[2])  # the wrapper's own handle goes first
                holder = [w]
                del w
                with CapturedUnraisable() as captured:
                    self.assertEqual(self.m.tlx_psd_test_release_with_pending_error(holder), (KeyError, True))
                if HAS_UNRAISABLE_HOOK:
                    self.assertEqual(captured.reports, [(RuntimeError, cls)])
                else:
                    self.assertIn("RuntimeError", captured.text)

    def test_interop_types_keep_the_default_text(self):
        cls = self.psd._rezado._interop._IColWrapper
        w, _ = self.wrap_new(cls)
        self.assertEqual(repr(w), "<tellurix.psd._rezado._interop._IColWrapper object at 0x%x>" % id(w))
        self.assertEqual(self.calls(), [])


class GetTypeTest(WrapperCase):

    def test_the_type_is_a_reflection_type_that_owns_its_handle(self):
        import tellurix.pymirror
        for cls, entry in ((self.psd.Matrix, "GetObjType"), (self.psd.Point, "GetStcType")):
            with self.subTest(type=cls.__name__):
                w, handle = self.wrap_new(cls, "Tellurix.Test.Typed")
                live = self.live()
                self.calls()
                managed_type = w.get_type()
                self.assertIs(type(managed_type), tellurix.pymirror.Type)
                self.assertEqual(self.calls(), [(entry, handle)])
                type_handle = self.m.tlx_psd_test_reflection_from_python(b"Type", managed_type)
                self.assertEqual(engine_text(self, type_handle), "Tellurix.Test.Typed")
                self.assertEqual(self.live(), live + 1)
                del managed_type
                self.assertEqual(self.live(), live)

    def test_no_type_gives_none(self):
        for cls in (self.psd.Matrix, self.psd.Point):
            with self.subTest(type=cls.__name__):
                w, handle = self.wrap_new(cls)
                self.e.tlx_engine_test_answer_no_type(handle)
                live = self.live()
                self.assertIsNone(w.get_type())
                self.assertEqual(self.live(), live)

    def test_a_managed_failure_is_raised(self):
        for cls in (self.psd.Matrix, self.psd.Point, self.psd._rezado._interop._IColWrapper):
            with self.subTest(type=cls.__name__):
                w, handle = self.wrap_new(cls)
                self.fail_member(handle, "GetType", "no type")
                live = self.live()
                with self.assertRaises(RuntimeError) as caught:
                    w.get_type()
                self.assertProxyError(caught, "System.InvalidOperationException", "no type")
                self.assertEqual(self.live(), live)


class SharedMembersTest(WrapperCase):

    def test_types_without_a_constructor(self):
        psd = self.psd
        for cls in (psd.ObjectWithBounds, psd.BuildVersionInfo, psd._rezado._interop._IColWrapper,
                    psd._rezado._generic._ArrayWrapper_1C150A13):
            with self.subTest(type=cls.__name__):
                live, freed = self.b.counts()
                with self.assertRaises(TypeError) as caught:
                    cls()
                self.assertEqual(str(caught.exception), "type has no available constructor")
                self.assertEqual(self.b.counts(), (live, freed))
                self.assertEqual(self.calls(), [])

    def test_refusing_casts_and_the_type_assertion(self):
        import tellurix.pyheap
        failed = tellurix.pyheap.CAST_FAILED
        psd = self.psd
        w, _ = self.wrap_new(psd.Matrix)
        value, _ = self.wrap_new(psd.Color)
        for obj in (w, value, psd._rezado._generic._ArrayWrapper_1C150A13.__new__(
                psd._rezado._generic._ArrayWrapper_1C150A13)):
            for argument in (None, 5, w, value):
                with self.subTest(type=type(obj).__name__, argument=type(argument).__name__):
                    self.assertIs(obj._cast_from(argument), failed)
        for cls in (psd.Matrix, psd.Color, psd.BuildVersionInfo):
            self.assertIs(cls._tlxsc2p_asserttp(), True)
        self.assertIs(w._tlxsc2p_asserttp(), True)
        for argument in (None, w, "text"):
            with self.subTest(argument=type(argument).__name__):
                self.assertIs(psd.BuildVersionInfo._cast_to(argument), failed)
                self.assertIs(psd.BuildVersionInfo._cast_as(argument), failed)
                self.assertIs(psd.BuildVersionInfo._is_assignable(argument), False)

    def test_with_binds_the_wrapper_and_disposes(self):
        for cls in (self.psd.DisposableObject, self.psd.Image, self.psd._rezado._interop._IDisposableWrapper):
            with self.subTest(type=cls.__name__):
                w, handle = self.wrap_new(cls)
                with w as bound:
                    self.assertIs(bound, w)
                    self.assertEqual(self.b.engine.tlx_engine_test_is_disposed(handle), 0)
                # Disposed, and the handle still the wrapper's.
                self.assertEqual(self.b.engine.tlx_engine_test_is_disposed(handle), 1)
                self.assertEqual(self.calls(), [("Dispose", handle)])

    def test_a_failed_dispose_is_raised(self):
        w, handle = self.wrap_new(self.psd.DisposableObject)
        self.fail_member(handle, "Dispose", "cannot dispose")
        with self.assertRaises(RuntimeError) as caught:
            with w:
                pass
        self.assertProxyError(caught, "System.InvalidOperationException", "cannot dispose")

    def test_iterator_wrappers_are_their_own_iterators(self):
        for cls in (self.psd._rezado._generic._IterWrapper_1C150A13, self.psd._rezado._interop._IterWrapper):
            with self.subTest(type=cls.__name__):
                it, _ = self.wrap_new(cls)
                self.assertIs(cls.__iter__(it), it)
                # Only the typed iterators are context managers.
                self.assertEqual(hasattr(it, "__enter__"), cls.__name__ != "_IterWrapper")
                if hasattr(it, "__enter__"):
                    self.assertIs(it.__enter__(), it)
        self.assertFalse(hasattr(self.psd.Matrix, "__iter__"))
        self.assertTrue(hasattr(self.psd._rezado._interop._StreamWrapper, "__enter__"))


class SiblingWrapperTest(WrapperCase):

    def sibling_types(self):
        import tellurix.pycanvas
        import tellurix.pycanvas.imaging
        import tellurix.pymirror
        return [(b"Type", tellurix.pymirror.Type), (b"Object", tellurix.pymirror.Object),
                (b"Enum", tellurix.pymirror.Enum), (b"Color", tellurix.pycanvas.Color),
                (b"PointF", tellurix.pycanvas.PointF), (b"ColorMap", tellurix.pycanvas.imaging.ColorMap),
                (b"build", tellurix.pymirror.Object)]

    def test_each_wrapper_makes_its_type_that_owns_the_handle(self):
        for which, cls in self.sibling_types():
            with self.subTest(which=which):
                live, freed = self.b.counts()
                handle = self.b.new_object()
                obj = self.m.tlx_psd_test_wrap_sibling(which, handle)
                self.assertIs(type(obj), cls)
                self.assertIsNone(self.m.tlx_psd_test_wrap_sibling(which, None))
                del obj
                self.assertEqual(self.b.counts(), (live, freed + 1))

    def with_module(self, name, module):
        saved = sys.modules[name]
        sys.modules[name] = module
        self.addCleanup(sys.modules.__setitem__, name, saved)

    def test_the_type_is_looked_up_at_every_call(self):
        import tellurix.pycanvas
        replaced = types.ModuleType("tellurix.pymirror")
        replaced.Type = tellurix.pycanvas.Color
        self.with_module("tellurix.pymirror", replaced)
        obj = self.m.tlx_psd_test_wrap_sibling(b"Type", self.b.new_object())
        self.assertIs(type(obj), tellurix.pycanvas.Color)

    def test_a_failed_lookup_releases_the_handle(self):
        replaced = types.ModuleType("tellurix.pymirror")
        replaced.Object = len  # not a type
        self.with_module("tellurix.pymirror", replaced)
        cases = [(b"Type", ImportError, "Unable to import the specified type Type from the module tellurix.pymirror. "
                                        "The type not found or errors occurred while initializing it."),
                 (b"Object", TypeError, "Attribute must be type object, not 'builtin_function_or_method'")]
        for which, error, text in cases:
            with self.subTest(which=which):
                live, freed = self.b.counts()
                handle = self.b.new_object()
                with self.assertRaises(error) as caught:
                    self.m.tlx_psd_test_wrap_sibling(which, handle)
                self.assertEqual(str(caught.exception), text)
                self.assertEqual(self.b.counts(), (live, freed + 1))

    def test_reflection_converters(self):
        import tellurix.pymirror
        Sub = type("Sub", (tellurix.pymirror.Type,), {})
        handle = self.b.new_object()
        mirror_type = self.m.tlx_psd_test_wrap_sibling(b"Type", handle)
        handle2 = self.b.new_object()
        mirror_object = self.m.tlx_psd_test_wrap_sibling(b"Object", handle2)
        convert = self.m.tlx_psd_test_reflection_from_python
        self.assertEqual(convert(b"Type", mirror_type), handle)
        self.assertEqual(convert(b"Object", mirror_object), handle2)
        self.assertEqual(convert(b"Type", None), 0)
        self.assertEqual(convert(b"Object", None), 0)
        cases = [(b"Type", Sub(), "can't build Type value from 'Sub'"),
                 (b"Type", mirror_object, "can't build Type value from 'tellurix.pymirror.Object'"),
                 (b"Object", mirror_type, "can't build Object value from 'tellurix.pymirror.Type'"),
                 (b"Object", 5, "can't build Object value from 'int'")]
        for which, obj, text in cases:
            with self.subTest(which=which, object=type(obj).__name__):
                with self.assertRaises(TypeError) as caught:
                    convert(which, obj)
                self.assertEqual(str(caught.exception), text)


if __name__ == "__main__":
    unittest.main()
