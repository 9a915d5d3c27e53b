"""The interface type frame on IColorPalette and IPsdColorPalette, with the palette
class ColorPalette: bound calls through the handle, unbound and subclass texts, the
interface converter's kinds, results made from the out record, the generic methods
and the property tables."""
import json
import unittest

import support
from described_types import key
from frame_hooks import (ARGB_ARRAY, COLOR, COLOR_PALETTE, ICOLOR_PALETTE, IMAGE, IPSD_COLOR_PALETTE, MATRIX,
                         NEW_HOLDER, NOT_BOUND_METHOD, NOT_BOUND_PROPERTY, FrameCase, Handle, handle, record,
                         setUpModule, tearDownModule)  # noqa: F401



class InterfaceCase(FrameCase):

    def bound(self, cls, class_name=COLOR_PALETTE):
        """A bound object of exactly the interface over a new engine object, and its handle."""
        obj = self.wrap_interface(self.new_object(class_name), cls)
        return obj, self.handle_of(obj, "bound")[2]

    def implementation(self, base=None, **members):
        return type("Implementation", (base or self.psd.IColorPalette,), members)()


class BoundCallTest(InterfaceCase):

    def test_members_call_through_the_handle(self):
        psd = self.psd
        palette, h = self.bound(psd.IColorPalette)
        color, color_handle = self.value_of(psd.Color, COLOR)
        self.answer(ICOLOR_PALETTE, "call_000_GetArgb32Color", -1)  # opaque white, a signed 32-bit value
        self.assertEqual(palette.get_argb_32_color(0), -1)
        self.answer(ICOLOR_PALETTE, "get_EntriesCount", 3)
        self.assertEqual(palette.entries_count, 3)
        self.answer(ICOLOR_PALETTE, "get_IsCompactPalette", 1)
        self.assertIs(palette.is_compact_palette, True)
        self.answer(ICOLOR_PALETTE, "call_000_GetColor", Handle(None))
        self.assertIsNone(palette.get_color(1))  # a null handle
        self.answer(ICOLOR_PALETTE, "call_000_GetNearestColorIndex", 4)
        self.assertEqual(palette.get_nearest_color_index(-16777216), 4)
        with self.assertRaises(RuntimeError):
            palette.get_nearest_color_index(color=color)
        self.assertEqual(self.member_calls(), [
            ("call_000_GetArgb32Color", [handle(h), 0]), ("get_EntriesCount", [handle(h)]),
            ("get_IsCompactPalette", [handle(h)]), ("call_000_GetColor", [handle(h), 1]),
            ("call_000_GetNearestColorIndex", [handle(h), -16777216]),
            ("call_001_GetNearestColorIndex", [handle(h), record(1, color_handle)])])
        with self.assertRaises(TypeError) as caught:
            palette.get_nearest_color_index(4294967295)  # the unsigned form of an opaque colour
        texts = caught.exception.args[0]
        self.assertEqual(len(texts), 2)
        self.assertEqual(texts[1], "can't build Color value from 'int'")
        with self.assertRaises(TypeError) as caught:
            palette.get_argb_32_color("0")  # one signature: the converter's own error
        self.assertEqual(caught.exception.args, ("integer argument expected, got 'str'",))

    def test_results(self):
        psd = self.psd
        palette, _ = self.bound(psd.IPsdColorPalette)
        self.answer(IPSD_COLOR_PALETTE, "get_TransparentIndex", -2)
        self.assertEqual(palette.transparent_index, -2)  # sign-extended from 16 bits
        raw = bytearray(b"\x01\x02")
        self.answer(IPSD_COLOR_PALETTE, "get_RawEntries", raw)
        self.assertIs(palette.raw_entries, raw)  # the object the entry built, unchanged
        entries = self.new_object(ARGB_ARRAY)
        self.answer(ICOLOR_PALETTE, "get_Argb32Entries", Handle(entries))
        self.assertIs(type(palette.argb_32_entries), psd._rezado._generic._ArrayWrapper_1C150A13)
        color = self.new_value([255], COLOR)
        self.answer(IPSD_COLOR_PALETTE, "get_TransparentColor", Handle(color))
        self.assertIs(type(palette.transparent_color), psd.Color)
        # The members of the base interface run with the base's binding and the same handle.
        self.answer(ICOLOR_PALETTE, "get_EntriesCount", 9)
        self.assertEqual(palette.entries_count, 9)
        self.assertEqual(self.entry_calls()[-1][:2], (ICOLOR_PALETTE, "get_EntriesCount"))


class UnboundTest(InterfaceCase):

    def test_texts(self):
        psd = self.psd
        exact = psd.IColorPalette.__new__(psd.IColorPalette)
        exact_derived = psd.IPsdColorPalette.__new__(psd.IPsdColorPalette)
        subclass = self.implementation()
        cases = [
            (lambda: exact.get_color(0), NOT_BOUND_METHOD),
            (lambda: exact.entries_count, NOT_BOUND_PROPERTY),
            (lambda: exact_derived.transparent_index, NOT_BOUND_PROPERTY),
            # A member of the base interface: not the object's exact type, so the abstract text.
            (lambda: exact_derived.get_color(0), "'get_color' abstract method should be implemented in subclasses"),
            (lambda: exact_derived.entries, "'entries' abstract property should be implemented in subclasses"),
            (lambda: subclass.get_nearest_color_index(1),
             "'get_nearest_color_index' abstract method should be implemented in subclasses"),
            (lambda: subclass.is_compact_palette,
             "'is_compact_palette' abstract property should be implemented in subclasses"),
            (lambda: subclass.get_type(), "get_type method should be implemented in subclasses"),
            (lambda: exact.get_type(), NOT_BOUND_METHOD),
        ]
        for call, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(NotImplementedError) as caught:
                    call()
                self.assertEqual(str(caught.exception), text)
        self.assertEqual(self.member_calls(), [])
        with self.assertRaises(NotImplementedError):
            exact.get_color("not parsed")  # the bound test comes first

    def test_a_subclass_member_is_found_first(self):
        defined = self.implementation(get_color=lambda self, index: ("own", index),
                                      entries_count=property(lambda self: 5))
        self.assertEqual(defined.get_color(2), ("own", 2))
        self.assertEqual(defined.entries_count, 5)


class WritablePropertyTest(InterfaceCase):
    """Interface properties with a Python setter: deletion refused first, then the
    bound test, then the conversion; an inherited property's texts go by the interface
    that declares it."""

    def test_unbound_objects(self):
        psd = self.psd
        resources = psd.fileformats.psd.layers.layerresources
        placed = resources.IPlacedLayerResource
        exact = placed.__new__(placed)
        exact_derived = resources.ISmartObjectLayerResource.__new__(resources.ISmartObjectLayerResource)
        subclass = self.implementation(placed, version=property(lambda self: 7))
        deletion = "'%s' object does not support deletion of '%s' property"
        cases = [
            (exact, "left", 1.0, NotImplementedError, NOT_BOUND_PROPERTY),
            (exact, "left", "no float", NotImplementedError, NOT_BOUND_PROPERTY),  # not converted
            (exact, "left", None, AttributeError, deletion % (placed.__module__ + ".IPlacedLayerResource", "left")),
            (exact_derived, "placed_id", None, AttributeError,
             deletion % (placed.__module__ + ".ISmartObjectLayerResource", "placed_id")),
            (exact_derived, "placed_id", 1, NotImplementedError, NOT_BOUND_PROPERTY),
            (exact_derived, "left", 1.0, NotImplementedError,
             "'left' abstract property should be implemented in subclasses"),
            (subclass, "top", 1.0, NotImplementedError, "'top' abstract property should be implemented in subclasses"),
            (subclass, "top", None, AttributeError, deletion % ("Implementation", "top")),
        ]
        for obj, name, value, error, text in cases:
            with self.subTest(type=type(obj).__name__, name=name, value=value):
                with self.assertRaises(error) as caught:
                    if value is None:
                        delattr(obj, name)
                    else:
                        setattr(obj, name, value)
                self.assertEqual(str(caught.exception), text)
        with self.assertRaises(NotImplementedError) as caught:
            exact_derived.left
        self.assertEqual(str(caught.exception), "'left' abstract property should be implemented in subclasses")
        self.assertEqual(subclass.version, 7)
        with self.assertRaises(AttributeError):
            subclass.version = 8  # the subclass's read-only property
        with self.assertRaises(AttributeError):
            exact.version = 8  # no setter
        self.assertEqual(self.member_calls(), [])

    def test_bound_objects(self):
        psd = self.psd
        strokes = psd.fileformats.psd.layers.layerresources.strokeresources
        stroke_key = key(strokes.__name__ + ".IStrokeSettings")
        stroke, h = self.bound(strokes.IStrokeSettings, stroke_key)
        fill = self.implementation(psd.fileformats.psd.layers.fillsettings.IFillSettings)
        stroke.fill = fill
        self.assertIs(stroke.fill, fill)  # the Python implementation comes back as itself
        array_type = psd._rezado._generic._ArrayWrapper_23DE84C0
        dashes, dashes_handle = self.object_of(array_type, key(array_type.__module__ + "._ArrayWrapper_23DE84C0"))
        items = [1.0, 2.0]
        stroke.line_dash_set = dashes
        self.assertIs(type(stroke.line_dash_set), array_type)
        stroke.line_dash_set = items
        with self.assertRaises(TypeError) as caught:
            stroke.line_dash_set = 1.0
        self.assertEqual(str(caught.exception), "can't build Array value from 'float'")
        self.assertEqual(self.member_calls(), [
            ("set_Fill", [handle(h), record(2, id(fill))]), ("get_Fill", [handle(h)]),
            ("set_LineDashSet", [handle(h), record(0, dashes_handle)]), ("get_LineDashSet", [handle(h)]),
            ("set_LineDashSet", [handle(h), record(2, id(items))])])


class ConverterTest(InterfaceCase):

    def test_the_record_of_each_kind_of_argument(self):
        psd = self.psd
        image, image_handle = self.object_of(psd.Image, IMAGE)
        implementation = self.implementation()
        derived_implementation = self.implementation(psd.IPsdColorPalette)
        bound, bound_handle = self.bound(psd.IColorPalette)
        bound_derived, derived_handle = self.bound(psd.IPsdColorPalette, IPSD_COLOR_PALETTE)
        managed, managed_handle = self.object_of(psd.ColorPalette, COLOR_PALETTE)
        bare = psd.IColorPalette.__new__(psd.IColorPalette)
        cases = [(implementation, record(2, id(implementation))),
                 (derived_implementation, record(2, id(derived_implementation))),
                 (bare, record(2, id(bare))),
                 (bound, record(0, bound_handle)), (bound_derived, record(0, derived_handle)),
                 (None, record(0, 0)),
                 (managed, record(0, managed_handle))]  # a wrapper the managed side accepts
        for argument, expected in cases:
            with self.subTest(argument=type(argument).__name__):
                with self.assertRaises(RuntimeError):
                    image.set_palette(argument, True)
                self.assertEqual(self.member_calls(), [("call_000_SetPalette", [handle(image_handle), expected, 1])])
        other, _ = self.object_of(psd.Matrix, MATRIX)
        for argument, name in ((other, "tellurix.psd.Matrix"), (3, "int"), (object(), "object")):
            with self.subTest(refused=name):
                with self.assertRaises(TypeError) as caught:
                    image.set_palette(argument, True)
                self.assertEqual(str(caught.exception), "can't build IColorPalette value from '%s'" % name)

    def test_a_python_palette_copied(self):
        psd = self.psd
        implementation = self.implementation()
        copy = self.new_object(COLOR_PALETTE)
        self.answer(COLOR_PALETTE, "call_001_CopyPalette", Handle(copy))
        result = psd.ColorPalette.copy_palette(implementation)
        self.assertIs(type(result), psd.ColorPalette)
        self.assertEqual(self.member_calls(), [("call_001_CopyPalette", [record(2, id(implementation))])])


class GenericMethodTest(InterfaceCase):

    def test_casts_and_assignability(self):
        import tellurix.pyheap
        import tellurix.pymirror
        psd = self.psd
        failed = tellurix.pyheap.CAST_FAILED
        managed, managed_handle = self.object_of(psd.ColorPalette, COLOR_PALETTE)
        other, _ = self.object_of(psd.Matrix, MATRIX)
        cast = psd.IColorPalette._cast_to(managed)
        self.assertIs(type(cast), psd.IColorPalette)
        self.assertIs(type(psd.IColorPalette._cast_as(managed)), psd.IColorPalette)
        self.assertIs(psd.IColorPalette._cast_to(other), failed)
        self.assertIsNone(psd.IColorPalette._cast_to(None))  # asked with a null source
        self.assertEqual(self.entry_calls()[-1], (ICOLOR_PALETTE, "btp_CastTo", [record(0, 0)]))
        for argument in (None, 5):
            with self.subTest(argument=argument):
                self.assertIs(psd.IColorPalette._cast_as(argument), failed)
                self.assertIs(psd.IColorPalette._is_assignable(argument), False)
                self.assertEqual(self.entry_calls(), [])
        self.assertIs(psd.IColorPalette._cast_to(5), failed)
        self.assertIs(psd.IColorPalette._is_assignable(managed), True)
        self.assertIs(psd.IPsdColorPalette._is_assignable(managed), False)
        self.assertEqual(self.entry_calls()[0], (ICOLOR_PALETTE, "btp_IsAssignable", [record(0, managed_handle)]))
        with self.assertRaises(TypeError) as caught:
            psd.IColorPalette._reinterpret_obj(5)
        self.assertEqual(str(caught.exception), "cannot convert from  'int' to 'tellurix.psd.IColorPalette'")
        self.assertIsInstance(cast.get_type(), tellurix.pymirror.Type)
        self.assertIsInstance(psd.IColorPalette._type_of(), tellurix.pymirror.Type)
        holder = psd.IColorPalette._tlxsc2p_gettpextrabind()
        self.assertIs(type(holder), tellurix.pyheap.HandleHolder)
        self.assertIs(cast._cast_from(managed), failed)

    def test_type_assertion(self):
        psd = self.psd
        subclass = type(self.implementation())
        self.assertIs(psd.IColorPalette._tlxsc2p_asserttp(), True)
        self.assertIs(psd.IPsdColorPalette._tlxsc2p_asserttp(), True)
        self.assertIs(subclass._tlxsc2p_asserttp(), False)
        self.assertIs(psd.ColorPalette._tlxsc2p_asserttp(), True)

    def test_tables(self):
        psd = self.psd
        getsets = [name for name, value in vars(psd.IColorPalette).items()
                   if type(value).__name__ == "getset_descriptor"]
        self.assertEqual(getsets, ["__dict__", "entries_count", "argb_32_entries", "entries", "is_compact_palette"])
        getsets = [name for name, value in vars(psd.IPsdColorPalette).items()
                   if type(value).__name__ == "getset_descriptor"]
        self.assertEqual(getsets, ["__dict__", "transparent_index", "has_transparent_color", "transparent_color",
                                   "raw_entries", "raw_entries_count"])
        methods = [name for name, value in vars(psd.IColorPalette).items() if callable(value) or
                   isinstance(value, (staticmethod, classmethod))]
        self.assertEqual([m for m in methods if not m.startswith("__")], [
            "get_nearest_color_index", "get_argb_32_color", "get_color", "_type_of", "_cast_to", "_cast_from",
            "_reinterpret_obj", "_cast_as", "_is_assignable", "get_type", "_tlxsc2p_asserttp",
            "_tlxsc2p_gettpextrabind"])
        self.assertNotIn("get_color", vars(psd.IPsdColorPalette))  # found on the base interface
        with self.assertRaises(AttributeError):
            psd.IColorPalette.__new__(psd.IColorPalette).entries_count = 1  # read-only


class WorkerResultTest(InterfaceCase):
    """The plug-in interfaces' results: a descriptor's create_instance makes its
    worker interface from the out record, a worker's image is exactly Image."""

    def test_create_instance(self):
        psd = self.psd
        for descriptor, worker in ((psd.IImageLoaderDescriptor, psd.IImageLoader),
                                   (psd.IImageCreatorDescriptor, psd.IImageCreator),
                                   (psd.IImageExporterDescriptor, psd.IImageExporter)):
            with self.subTest(descriptor=descriptor.__name__):
                descriptor_key = key("tellurix.psd." + descriptor.__name__)
                obj, h = self.bound(descriptor, descriptor_key)
                managed = self.new_object(key("tellurix.psd." + worker.__name__))
                self.answer(descriptor_key, "call_000_CreateInstance", Handle(managed))
                made = obj.create_instance()
                self.assertIs(type(made), worker)  # exactly the worker interface, bound
                self.assertTrue(self.handle_of(made, "bound")[0])
                implementation = self.implementation(worker)
                self.answer(descriptor_key, "call_000_CreateInstance", implementation)
                self.assertIs(obj.create_instance(), implementation)  # handed back as itself
                self.answer(descriptor_key, "call_000_CreateInstance", Handle(None))
                self.assertIsNone(obj.create_instance())
                self.assertEqual(self.member_calls(), [("call_000_CreateInstance", [handle(h)])] * 3)
                with self.assertRaises(TypeError):
                    obj.create_instance(None)  # it takes no arguments

    def test_an_image_made_by_a_worker_is_exactly_image(self):
        psd = self.psd
        loader_key, creator_key = key("tellurix.psd.IImageLoader"), key("tellurix.psd.IImageCreator")
        psd_image = key("tellurix.psd.fileformats.psd.PsdImage")
        loader, _ = self.bound(psd.IImageLoader, loader_key)
        creator, _ = self.bound(psd.IImageCreator, creator_key)
        self.answer(loader_key, "call_000_Load", Handle(self.new_object(psd_image)))
        self.assertIs(type(loader.load(None, None)), psd.Image)
        self.answer(creator_key, "call_000_Create", Handle(self.new_object(psd_image)))
        self.assertIs(type(creator.create(None, None, 1, 2)), psd.Image)


class ColorPaletteTest(FrameCase):

    def test_constructor_overloads(self):
        psd = self.psd
        ints, colors = [1, 2], [object()]
        self.answer(COLOR_PALETTE, "ctor_001_ColorPalette", 0)
        cases = [((ints, True), {}, "ctor_000_ColorPalette", [record(2, id(ints)), 1]),
                 ((ints,), {}, "ctor_001_ColorPalette", [record(2, id(ints))]),
                 ((colors,), {}, "ctor_001_ColorPalette", [record(2, id(colors))]),  # any list fits the first
                 ((), {"entries": colors}, "ctor_003_ColorPalette", [record(2, id(colors))]),
                 ((), {"entries": colors, "is_compact_palette": False}, "ctor_002_ColorPalette",
                  [record(2, id(colors)), 0])]
        for arguments, keywords, entry, received in cases:
            with self.subTest(entry=entry, keywords=keywords):
                try:
                    psd.ColorPalette(*arguments, **keywords)
                except RuntimeError:
                    pass
                self.assertEqual(self.member_calls(), [(entry, received)])
        with self.assertRaises(TypeError) as caught:
            psd.ColorPalette(5)
        self.assertEqual(len(caught.exception.args[0]), 4)

    def test_a_failed_constructor_call_tries_no_further_overload(self):
        self.fail_entry(COLOR_PALETTE, "ctor_001_ColorPalette", "no palette")
        with self.assertRaises(RuntimeError):
            self.psd.ColorPalette([1])
        self.assertEqual([entry for entry, _ in self.member_calls()], ["ctor_001_ColorPalette"])


SCENARIO = r'''
import ctypes, json, os
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
runtime.tlxrt_test_fail_bind(%(key)r.encode(), b"btp_GetTpExtraBind", %(code)d)
import tellurix.psd as psd
engine = ctypes.PyDLL(%(engine)r)
engine.tlx_engine_test_new_object.restype = ctypes.c_void_p
hooks = ctypes.PyDLL(psd.__file__)
hooks.tlx_psd_test_wrap_handle.restype = ctypes.py_object
hooks.tlx_psd_test_wrap_handle.argtypes = [ctypes.c_void_p, ctypes.py_object]
hooks.tlx_psd_test_wrap_interface_handle.restype = ctypes.py_object
hooks.tlx_psd_test_wrap_interface_handle.argtypes = [ctypes.c_void_p, ctypes.py_object]
managed = hooks.tlx_psd_test_wrap_handle(engine.tlx_engine_test_new_object(%(palette)r.encode()), psd.ColorPalette)
Implementation = type("Implementation", (psd.IColorPalette,), {})

%(new_holder)s
def bound_implementation():
    """A Python implementation bound to a new engine palette through a holder: the
    interface's own new slot makes no exact object while its state has failed."""
    implementation = Implementation()
    implementation._tlxsc2p_handle = new_holder(engine.tlx_engine_test_new_object(%(palette)r.encode()))
    return implementation

def bound_derived():
    """A bound object of exactly IPsdColorPalette, whose own binding is whole."""
    handle = engine.tlx_engine_test_new_object(%(derived)r.encode())
    return hooks.tlx_psd_test_wrap_interface_handle(handle, psd.IPsdColorPalette)

def outcome(call):
    try:
        call()
    except TypeError as error:
        return [str(error), error.__cause__ is None]
    except Exception as error:
        return type(error).__name__
    return "ok"

print(json.dumps([outcome(call) for call in (%(calls)s)]))
'''

GENERIC_CALLS = """
    lambda: psd.IColorPalette._type_of(), lambda: psd.IColorPalette.__new__(psd.IColorPalette),
    lambda: psd.IColorPalette._is_assignable(managed), lambda: psd.ColorPalette.copy_palette(managed),
    lambda: Implementation(), lambda: psd.ColorPalette.copy_palette(Implementation()),
    lambda: psd.IColorPalette._reinterpret_obj(1), lambda: psd.IPsdColorPalette._type_of()"""


class BindingFailureTest(unittest.TestCase):

    def outcomes(self, calls):
        """What each call gives with IColorPalette's binding failing at its last entry."""
        from test_runtime_services import MISSING_METHOD, engine_path
        code = SCENARIO % {"runtime_dir": support.RUNTIME_DIR, "key": ICOLOR_PALETTE, "code": MISSING_METHOD,
                           "engine": engine_path(), "palette": COLOR_PALETTE, "derived": IPSD_COLOR_PALETTE,
                           "calls": calls, "new_holder": NEW_HOLDER}
        result = support.run_python(code, support.default_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout.splitlines()[-1])

    def failed(self):
        from test_runtime_services import MISSING_METHOD, binding_error
        return [binding_error(ICOLOR_PALETTE, "btp_GetTpExtraBind", MISSING_METHOD), True]  # never chained

    def test_an_interface_that_does_not_bind(self):
        outcomes = self.outcomes(GENERIC_CALLS)
        failed = self.failed()
        # The converter tests the state only for a managed object; a Python
        # implementation passes; the derived interface has its own state.
        both = [str([failed[0]] * 2), True]  # copy_palette has two overloads: the list of both failures
        self.assertEqual(outcomes, [failed, failed, failed, both, "ok", "RuntimeError",
                                    ["cannot convert from  'int' to 'tellurix.psd.IColorPalette'", True], "ok"])

    def test_members_of_an_interface_that_does_not_bind_call_no_entry(self):
        # The entries ahead of the failing one are bound, yet no member calls them:
        # the members of a bound implementation, and those a derived interface
        # inherits, raise the binding error. The bound test and the argument parse
        # still come first.
        failed = self.failed()
        cases = [
            ("bound_implementation().get_color(1)", failed),
            ("bound_implementation().get_nearest_color_index(1)", failed),  # overloaded
            ("bound_implementation().entries_count", failed),
            ("bound_implementation().is_compact_palette", failed),
            ("bound_derived().get_argb_32_color(0)", failed),
            ("bound_derived().entries", failed),
            ("bound_derived().transparent_index", "ok"),  # its own binding
            ("bound_implementation().get_color('one')", ["integer argument expected, got 'str'", True]),
            ("Implementation().get_color(1)", "NotImplementedError"),
            ("Implementation().entries_count", "NotImplementedError"),
        ]
        outcomes = self.outcomes(", ".join("lambda: " + call for call, _ in cases))
        self.assertEqual(outcomes, [expected for _, expected in cases])

if __name__ == "__main__":
    unittest.main()
