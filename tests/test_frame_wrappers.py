"""The wrapper class frame on DisposableObject, DataStreamSupporter and Image: overload
dispatch and its failure lists, the argument and result kinds, properties, the
generic methods, construction and the context manager, all checked against the calls
the engine's entries received. Binding failures run in their own interpreter."""
import ctypes
import io
import json
import sys
import types
import unittest

import support
from frame_hooks import (ARGUMENT_ARRAY, COLOR, COLOR_PALETTE, DATA_STREAM, DISPOSABLE, IMAGE, IMAGE_OPTIONS,
                         INTERRUPT_MONITOR, LOAD_OPTIONS, MATRIX, NOT_IMPLEMENTED, PSD_IMAGE, RECTANGLE,
                         REFERENCED_FAILED, STREAM_CLASS, FrameCase, Handle, handle, record, setUpModule,
                         tearDownModule)  # noqa: F401
from test_runtime_services import MISSING_METHOD, binding_error


class RawStream(io.RawIOBase):
    pass


class StaticDispatchTest(FrameCase):
    """Image's static methods: the overload each call takes and what its entry receives."""

    def test_the_overload_taken_and_its_arguments(self):
        psd = self.psd
        options, options_handle = self.object_of(psd.LoadOptions, LOAD_OPTIONS)
        buffered, raw = io.BytesIO(b"data"), RawStream()
        cases = [
            (lambda: psd.Image.load("x.psd"), "call_001_Load", ["x.psd"]),
            (lambda: psd.Image.load("x", None), "call_000_Load", ["x", handle(0)]),
            (lambda: psd.Image.load(file_path="x", load_options=options), "call_000_Load",
             ["x", handle(options_handle)]),
            (lambda: psd.Image.load(buffered), "call_003_Load", [record(2, id(buffered))]),
            (lambda: psd.Image.load(raw, options), "call_002_Load", [record(2, id(raw)), handle(options_handle)]),
            (lambda: psd.Image.load(None), "call_001_Load", [None]),  # a null string fits the str overload
            (lambda: psd.Image.can_load("x"), "call_000_CanLoad", ["x"]),
            (lambda: psd.Image.can_load(stream=buffered), "call_002_CanLoad", [record(2, id(buffered))]),
            (lambda: psd.Image.get_proportional_width(4, 3, 6), "call_000_GetProportionalWidth", [4, 3, 6]),
        ]
        for call, entry, arguments in cases:
            with self.subTest(entry=entry, arguments=arguments):
                with self.assertRaises(RuntimeError) as caught:
                    call()
                self.assertTrue(str(caught.exception).startswith(NOT_IMPLEMENTED + "Image."))
                self.assertEqual(self.member_calls(), [(entry, arguments)])

    def test_a_managed_stream_passes_as_its_handle(self):
        stream, stream_handle = self.object_of(self.psd._rezado._interop._StreamWrapper, STREAM_CLASS)
        other, other_handle = self.object_of(self.psd.Matrix, STREAM_CLASS)  # any wrapper of a managed stream
        for argument, expected in ((stream, stream_handle), (other, other_handle)):
            with self.subTest(type=type(argument).__name__):
                with self.assertRaises(RuntimeError):
                    self.psd.Image.load(argument)
                self.assertEqual(self.member_calls(), [("call_003_Load", [record(0, expected)])])

    def test_no_overload_fits(self):
        for arguments, count in (((1,), 4), ((), 4), (("x", None, 3), 4)):
            with self.subTest(arguments=arguments):
                with self.assertRaises(TypeError) as caught:
                    self.psd.Image.load(*arguments)
                texts = caught.exception.args[0]
                self.assertIsInstance(texts, list)
                self.assertEqual(len(texts), count)
                self.assertEqual(len(caught.exception.args), 1)
                self.assertEqual(self.member_calls(), [])
        with self.assertRaises(TypeError) as caught:
            self.psd.Image.load(1)
        # Each converter runs before the parser looks for a missing argument.
        self.assertEqual(caught.exception.args[0], ["can't build String from 'int'"] * 2 +
                         ["can't build Stream from 'int'"] * 2)
        # A single overload raises its own error, not a list.
        with self.assertRaises(TypeError) as caught:
            self.psd.Image.get_proportional_width(1, 2, "3")
        self.assertEqual(caught.exception.args, ("integer argument expected, got 'str'",))
        with self.assertRaises(TypeError) as caught:
            self.psd.Image.create(self.psd.Image)
        self.assertIsInstance(caught.exception.args[0], str)

    def test_results_are_of_the_declared_type(self):
        psd = self.psd
        # A PSD image comes back as an Image: the declared type decides, not the managed class.
        psd_image = self.new_object(PSD_IMAGE)
        self.answer(IMAGE, "call_001_Load", Handle(psd_image))
        loaded = psd.Image.load("x.psd")
        self.assertIs(type(loaded), psd.Image)
        found, kind, loaded_handle = self.handle_of(loaded)
        self.assertEqual((found, kind), (1, 0))
        self.assertNotEqual(loaded_handle, psd_image)  # a handle of its own
        self.assertIs(type(psd.fileformats.psd.PsdImage._cast_to(loaded)), psd.fileformats.psd.PsdImage)
        self.answer(IMAGE, "call_001_Load", Handle(None))
        self.assertIsNone(psd.Image.load("x.psd"))
        self.answer(IMAGE, "call_000_CanLoad", 7)
        self.assertIs(psd.Image.can_load("x"), True)
        self.answer(IMAGE, "call_000_CanLoad", 0)
        self.assertIs(psd.Image.can_load("x"), False)
        self.answer(IMAGE, "call_000_GetFileFormat", 0x40)
        self.assertIs(psd.Image.get_file_format("x"), psd.FileFormat.PSD)
        self.answer(IMAGE, "call_000_GetProportionalWidth", -5)
        self.assertEqual(psd.Image.get_proportional_width(1, 2, 3), -5)
        rectangle = self.new_value([1, 2, 3, 4], RECTANGLE)
        self.answer(IMAGE, "call_000_GetFittingRectangle", Handle(rectangle))
        value, _ = self.value_of(psd.Rectangle, RECTANGLE)
        fitted = psd.Image.get_fitting_rectangle(value, 10, 20)
        self.assertIs(type(fitted), psd.Rectangle)
        self.assertEqual(self.handle_of(fitted)[1], 1)

    def test_array_arguments(self):
        psd = self.psd
        image, image_handle = self.object_of(psd.Image, IMAGE)
        as_list, as_tuple = [1, 2], (1, 2)
        managed_array, array_handle = self.object_of(psd.Matrix, ARGUMENT_ARRAY)
        cases = [(as_list, record(2, id(as_list))), (as_tuple, record(3, id(as_tuple))), (None, record(0, 0)),
                 (managed_array, record(0, array_handle)), (range(3), None)]
        for argument, expected in cases:
            with self.subTest(argument=type(argument).__name__):
                with self.assertRaises(RuntimeError):
                    image.get_default_options(argument)
                calls = self.member_calls()
                if expected is not None:
                    self.assertEqual(calls, [("call_000_GetDefaultOptions", [handle(image_handle), expected])])
                else:
                    self.assertEqual(calls[0][1][1]["kind"], 3)
        other, _ = self.object_of(psd.Matrix, MATRIX)
        for argument, name in ((5, "int"), (other, "tellurix.psd.Matrix"), ({}, "dict")):
            with self.subTest(refused=name):
                with self.assertRaises(TypeError) as caught:
                    image.get_default_options(argument)
                self.assertEqual(str(caught.exception), "can't build Array value from '%s'" % name)
        rectangle, rectangle_handle = self.value_of(psd.Rectangle, RECTANGLE)
        pixels = [0, -1]
        with self.assertRaises(RuntimeError):
            psd.Image.get_fitting_rectangle(rectangle, pixels, 3, 4)
        self.assertEqual(self.member_calls(), [("call_001_GetFittingRectangle",
                                                [record(1, rectangle_handle), record(2, id(pixels)), 3, 4])])


class SaveDispatchTest(FrameCase):
    """The eight overloads of Image.save, five of its own and three of DataStreamSupporter's."""

    def test_each_overload(self):
        psd = self.psd
        image, h = self.object_of(psd.Image, IMAGE)
        options, options_handle = self.object_of(psd.ImageOptionsBase, IMAGE_OPTIONS)
        bounds, bounds_handle = self.value_of(psd.Rectangle, RECTANGLE)
        stream = io.BytesIO()
        s = record(2, id(stream))
        cases = [
            ((), {}, IMAGE, "call_000_Save", []),
            (("p", options), {}, IMAGE, "call_001_Save", ["p", handle(options_handle)]),
            (("p", options, bounds), {}, IMAGE, "call_002_Save",
             ["p", handle(options_handle), record(1, bounds_handle)]),
            ((stream, options), {}, IMAGE, "call_003_Save", [s, handle(options_handle)]),
            ((stream, options, bounds), {}, IMAGE, "call_004_Save",
             [s, handle(options_handle), record(1, bounds_handle)]),
            ((stream,), {}, DATA_STREAM, "call_001_Save", [s]),
            (("p",), {}, DATA_STREAM, "call_002_Save", ["p"]),
            (("p", True), {}, DATA_STREAM, "call_003_Save", ["p", 1]),
            ((), {"file_path": "p", "over_write": False}, DATA_STREAM, "call_003_Save", ["p", 0]),
            ((), {"stream": stream, "options_base": None}, IMAGE, "call_003_Save", [s, handle(0)]),
        ]
        for arguments, keywords, key, entry, received in cases:
            with self.subTest(entry=entry, arguments=arguments, keywords=keywords):
                with self.assertRaises(RuntimeError) as caught:  # no engine behaviour behind save
                    image.save(*arguments, **keywords)
                self.assertTrue(str(caught.exception).startswith(NOT_IMPLEMENTED))
                calls = [c for c in self.entry_calls() if not c[1].startswith("btp_")]
                # The base's attempts run with the image's own handle.
                self.assertEqual(calls, [(key, entry, [handle(h)] + received)])

    def test_no_overload_fits(self):
        image, _ = self.object_of(self.psd.Image, IMAGE)
        with self.assertRaises(TypeError) as caught:
            image.save("p", 1)
        texts = caught.exception.args[0]
        self.assertEqual(len(texts), 8)
        self.assertEqual(texts[1], "can't build ImageOptionsBase value from 'int'")
        self.assertEqual(texts[7], "can't build bool from 'int'")
        self.assertEqual(self.member_calls(), [])

    def test_data_stream_supporter_alone(self):
        supporter, h = self.object_of(self.psd.DataStreamSupporter, DATA_STREAM)
        self.answer(DATA_STREAM, "call_000_Save", 0)
        self.answer(DATA_STREAM, "call_001_Save", 0)
        self.assertIsNone(supporter.save())
        self.assertIsNone(supporter.save(None))  # None fits the stream overload: a null stream
        self.assertEqual(self.member_calls(), [("call_000_Save", [handle(h)]),
                                               ("call_001_Save", [handle(h), record(0, 0)])])
        with self.assertRaises(TypeError) as caught:
            supporter.save(5)
        texts = caught.exception.args[0]
        self.assertEqual(len(texts), 4)
        self.assertEqual(texts[1], "can't build Stream from 'int'")
        self.assertEqual(texts[2], "can't build String from 'int'")
        with self.assertRaises(RuntimeError) as caught:
            supporter.cache_data()
        self.assertEqual(str(caught.exception), NOT_IMPLEMENTED + "DataStreamSupporter.CacheData (call_000_CacheData)")

    def test_a_managed_failure_in_a_parsed_overload_ends_the_dispatch(self):
        image, h = self.object_of(self.psd.Image, IMAGE)
        self.fail_entry(DATA_STREAM, "call_002_Save", "cannot save")
        with self.assertRaises(RuntimeError) as caught:
            image.save("p")
        self.assertEqual(str(caught.exception), "Proxy error(System.InvalidOperationException): cannot save")
        self.assertEqual(self.member_calls(), [("call_002_Save", [handle(h), "p"])])


class PropertyTest(FrameCase):

    def test_reading(self):
        psd = self.psd
        image, h = self.object_of(psd.Image, IMAGE)
        self.answer(IMAGE, "get_Width", -7)
        self.assertEqual(image.width, -7)
        self.answer(IMAGE, "get_UsePalette", 2)
        self.assertIs(image.use_palette, True)
        self.assertIs(image.file_format, psd.FileFormat.UNDEFINED)  # a stored field's default
        self.answer(IMAGE, "get_FileFormat", 0x2000000)
        self.assertIs(image.file_format, psd.FileFormat.TGA)
        self.assertIsNone(image.container)  # a null handle
        container = self.new_object(IMAGE)
        self.answer(IMAGE, "get_Container", Handle(container))
        self.assertIs(type(image.container), psd.Image)
        self.assertIsNone(image.bounds)
        self.assertEqual(self.member_calls()[0], ("get_Width", [handle(h)]))

    def test_writing_through_the_entries(self):
        psd = self.psd
        image, h = self.object_of(psd.Image, IMAGE)
        color, color_handle = self.value_of(psd.Color, COLOR)
        monitor, monitor_handle = self.object_of(psd.multithreading.InterruptMonitor, INTERRUPT_MONITOR)
        cases = [("buffer_size_hint", -3, "set_BufferSizeHint", -3), ("auto_adjust_palette", True,
                                                                        "set_AutoAdjustPalette", 1),
                 ("has_background_color", False, "set_HasBackgroundColor", 0),
                 ("background_color", color, "set_BackgroundColor", record(1, color_handle)),
                 ("interrupt_monitor", monitor, "set_InterruptMonitor", handle(monitor_handle)),
                 ("interrupt_monitor", None, "set_InterruptMonitor", handle(0)),
                 ("palette", None, "set_Palette", record(0, 0))]
        for name, value, entry, received in cases:
            with self.subTest(name=name, value=value):
                setattr(image, name, value)
                self.assertEqual(self.member_calls(), [(entry, [handle(h), received])])
        # Without an implementation the engine keeps what was written.
        image.buffer_size_hint = 12
        self.assertEqual(image.buffer_size_hint, 12)

    def test_refused_values(self):
        psd = self.psd
        image, _ = self.object_of(psd.Image, IMAGE)
        cases = [("auto_adjust_palette", 1, TypeError, "can't build bool from 'int'"),
                 ("has_background_color", None, TypeError, "can't build bool from 'NoneType'"),
                 ("buffer_size_hint", "8", TypeError, "integer argument expected, got 'str'"),
                 ("buffer_size_hint", 2 ** 31, OverflowError, None),
                 ("background_color", None, TypeError, "can't build Color value from 'NoneType'"),
                 ("interrupt_monitor", 3, TypeError, "can't build InterruptMonitor value from 'int'"),
                 ("palette", 3, TypeError, "can't build IColorPalette value from 'int'")]
        for name, value, error, text in cases:
            with self.subTest(name=name, value=value):
                with self.assertRaises(error) as caught:
                    setattr(image, name, value)
                if text is not None:
                    self.assertEqual(str(caught.exception), text)
        self.assertEqual(self.member_calls(), [])
        with self.assertRaises(AttributeError):
            image.width = 3  # read-only: no setter

    def test_deleting_a_writable_property(self):
        image, _ = self.object_of(self.psd.Image, IMAGE)
        for name in ("palette", "interrupt_monitor", "buffer_size_hint", "auto_adjust_palette",
                     "has_background_color", "background_color"):
            with self.subTest(name=name):
                with self.assertRaises(AttributeError) as caught:
                    delattr(image, name)
                self.assertEqual(str(caught.exception), "'tellurix.psd.Image' object does not support deletion "
                                                        "of '%s' property" % name)

    def test_the_palette_comes_back_as_what_was_set(self):
        psd = self.psd
        image, _ = self.object_of(psd.Image, IMAGE)
        Implementation = type("Implementation", (psd.IColorPalette,), {})
        implementation = Implementation()
        image.palette = implementation
        self.assertIs(image.palette, implementation)
        managed, managed_handle = self.object_of(psd.ColorPalette, COLOR_PALETTE)
        image.palette = managed
        bound = image.palette
        self.assertIs(type(bound), psd.IColorPalette)  # always the declared interface
        self.assertEqual(self.handle_of(bound)[1], 0)
        image.palette = None
        self.assertIsNone(image.palette)


class GenericMethodTest(FrameCase):

    def test_method_table(self):
        psd = self.psd
        method = type(vars(psd.Image)["save"])  # the module's own method descriptors
        kinds = (types.MethodDescriptorType if hasattr(types, "MethodDescriptorType") else type(str.join),
                 staticmethod, classmethod, type(dict.__dict__["fromkeys"]), method)
        names = [name for name, value in vars(psd.Image).items() if isinstance(value, kinds)]
        self.assertEqual(names, [
            "__enter__", "__exit__", "can_load", "get_file_format", "get_fitting_rectangle", "load", "resize",
            "resize_width_proportionally", "resize_height_proportionally", "save", "create", "can_save",
            "get_default_options", "get_original_options", "rotate_flip", "set_palette", "get_proportional_width",
            "get_proportional_height", "_type_of", "_cast_to", "_cast_from", "_reinterpret_obj", "_cast_as",
            "_is_assignable", "get_type", "_tlxsc2p_asserttp"])
        own = vars(psd.Image)
        for name in ("load", "_type_of", "_cast_to", "_is_assignable"):
            self.assertIsInstance(own[name], staticmethod)
        self.assertNotIsInstance(own["save"], staticmethod)
        self.assertNotIn("save", vars(psd.DisposableObject))
        self.assertNotIn("disposed", vars(psd.Image))  # found on the base
        image, _ = self.object_of(psd.Image, IMAGE)
        with self.assertRaises(TypeError):
            image.get_original_options(1)  # no arguments at all

    def test_type_casts_and_assignability(self):
        import tellurix.pymirror
        import tellurix.pyheap
        psd = self.psd
        failed = tellurix.pyheap.CAST_FAILED
        image, image_handle = self.object_of(psd.DataStreamSupporter, IMAGE)  # an image seen as its base
        other, _ = self.object_of(psd.Matrix, MATRIX)
        self.assertIsInstance(psd.Image._type_of(), tellurix.pymirror.Type)
        cast = psd.Image._cast_to(image)
        self.assertIs(type(cast), psd.Image)
        self.assertIs(type(psd.Image._cast_as(image)), psd.Image)
        self.assertIs(psd.Image._cast_to(other), failed)
        self.assertIsNone(psd.Image._cast_to(None))  # a null source casts to null
        self.entry_calls()
        for argument in (None, 5, "x"):
            with self.subTest(argument=argument):
                self.assertIs(psd.Image._cast_as(argument), failed)
                self.assertIs(psd.Image._is_assignable(argument), False)
                self.assertEqual(self.entry_calls(), [])  # nothing asked without a handle
        self.assertIs(psd.Image._cast_to(5), failed)
        self.assertIs(psd.Image._is_assignable(image), True)
        self.assertIs(psd.Image._is_assignable(other), False)
        self.assertIs(psd.DisposableObject._is_assignable(image), True)
        self.assertEqual(self.entry_calls()[0], (IMAGE, "btp_IsAssignable", [handle(image_handle)]))
        with self.assertRaises(TypeError) as caught:
            psd.Image._reinterpret_obj(3)
        self.assertEqual(str(caught.exception), "_reinterpret_obj() expects a .Net Object argument, got a int object")
        mirrored = self.m.tlx_psd_test_wrap_sibling(b"Object", self.new_object(IMAGE))
        self.assertIs(type(psd.Image._reinterpret_obj(mirrored)), psd.Image)
        self.assertIsInstance(image.get_type(), tellurix.pymirror.Type)
        self.assertIs(image._cast_from(image), failed)
        self.assertIs(psd.Image._tlxsc2p_asserttp(), True)

    def test_a_managed_failure_of_the_assignability_test_is_raised(self):
        image, _ = self.object_of(self.psd.Image, IMAGE)
        self.fail_entry(IMAGE, "btp_IsAssignable", "no answer")
        with self.assertRaises(RuntimeError) as caught:
            self.psd.Image._is_assignable(image)
        self.assertEqual(str(caught.exception), "Proxy error(System.InvalidOperationException): no answer")

    def test_failure_texts_are_normalised(self):
        # Errors as C code sets them: the texts are those of the exceptions they become.
        errors = [(OSError, (2, "gone")), (KeyError, ("key",)), (ValueError, None)]
        with self.assertRaises(TypeError) as caught:
            self.c.module.tlx_psd_test_overload_failures(errors)
        self.assertEqual(caught.exception.args, (["[Errno 2] gone", "'key'", ""],))


class ConstructionTest(FrameCase):

    def test_construct_use_and_dispose(self):
        psd = self.psd
        obj = psd.DisposableObject()
        h = self.handle_of(obj)[2]
        self.assertIs(obj.disposed, False)
        with self.assertRaises(ValueError):
            with obj as bound:
                self.assertIs(bound, obj)
                raise ValueError("from the block")
        self.assertIs(obj.disposed, True)  # disposed, the handle still the object's
        self.assertEqual(self.member_calls(), [("ctor_000_DisposableObject", []), ("get_Disposed", [handle(h)]),
                                               ("get_Disposed", [handle(h)])])
        self.assertEqual(self.calls(), [("Dispose", h)])

    def test_the_parser_refuses_arguments(self):
        with self.assertRaises(TypeError) as caught:
            self.psd.DisposableObject(1)
        self.assertIsInstance(caught.exception.args[0], str)
        for cls in (self.psd.Image, self.psd.DataStreamSupporter):
            with self.assertRaises(TypeError) as caught:
                cls()
            self.assertEqual(str(caught.exception), "type has no available constructor")

    def test_a_second_init_releases_the_first_handle(self):
        obj = self.psd.DisposableObject()
        first = self.handle_of(obj)[2]
        live, freed = self.b.counts()
        obj.__init__()
        second = self.handle_of(obj)[2]
        self.assertNotEqual(first, second)
        self.assertEqual(self.b.counts(), (live, freed + 1))
        self.fail_entry(DISPOSABLE, "ctor_000_DisposableObject", "no more")
        with self.assertRaises(RuntimeError):
            obj.__init__()
        self.assertEqual(self.handle_of(obj)[2], second)  # a failed constructor keeps the object as it was
        self.assertEqual(self.b.counts(), (live, freed + 1))


class EngineEntryTest(FrameCase):

    def test_every_registered_type_binds(self):
        import enum
        from test_startup import walk_submodules
        psd = self.psd
        failures = []
        for module in [psd] + list(walk_submodules(psd)):
            for name, cls in vars(module).items():
                if not isinstance(cls, type) or cls.__module__ != module.__name__:
                    continue
                try:
                    if issubclass(cls, enum.Enum):
                        cls._type_of()
                    elif "_tlxsc2p_handle" in cls.__dict__ or hasattr(cls, "_tlxsc2p_gettpextrabind"):
                        cls.__new__(cls)  # the new slot tests the state, which binds the class
                except TypeError as error:
                    failures.append((module.__name__, name, str(error)))
        self.assertEqual(failures, [])

    def test_members_without_engine_behaviour(self):
        image, _ = self.object_of(self.psd.Image, IMAGE)
        for call, member in ((lambda: image.rotate_flip(self.psd.RotateFlipType.ROTATE_90_FLIP_X),
                              "Image.RotateFlip (call_000_RotateFlip)"),
                             (lambda: self.psd.Image.create(None, 1, 2), "Image.Create (call_000_Create)")):
            with self.subTest(member=member):
                with self.assertRaises(RuntimeError) as caught:
                    call()
                self.assertEqual(str(caught.exception), NOT_IMPLEMENTED + member)


SCENARIO = r'''
import ctypes, json, os, sys
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
runtime.tlxrt_test_fail_bind(%(key)r.encode(), %(member)r.encode(), %(code)d)
import tellurix.psd as psd

def outcome(call):
    try:
        call()
    except TypeError as error:
        cause = error.__cause__
        return [str(error), str(cause) if cause else None, error.__context__ is cause]
    except Exception as error:
        return type(error).__name__
    return "ok"

print(json.dumps([outcome(call) for call in (
    lambda: psd.DataStreamSupporter._type_of(), lambda: psd.Image._type_of(), lambda: psd.Image.load("x"),
    lambda: psd.Image.__new__(psd.Image), lambda: psd.Image._is_assignable(None),
    lambda: psd.DisposableObject._type_of())]))
'''


class ExceptionBoundaryTest(FrameCase):

    def test_a_cxx_exception_becomes_a_python_error(self):
        throw = self.c.module.tlx_psd_test_throw_in_slot
        throw.restype, throw.argtypes = ctypes.py_object, [ctypes.c_int]
        cases = [(0, MemoryError, ""), (1, RuntimeError, "C++ exception std::length_error: too long"),
                 (2, RuntimeError, "C++ exception int")]
        for kind, error, text in cases:
            with self.subTest(kind=kind):
                with self.assertRaises(error) as caught:
                    throw(kind)
                self.assertEqual(str(caught.exception), text)


class BindingFailureTest(unittest.TestCase):

    def test_a_member_that_does_not_bind(self):
        code = SCENARIO % {"runtime_dir": support.RUNTIME_DIR, "key": DATA_STREAM, "member": "call_000_CacheData",
                           "code": MISSING_METHOD}
        result = support.run_python(code, support.default_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        own, derived, static_method, new, assignable, unrelated = json.loads(result.stdout.splitlines()[-1])
        text = binding_error(DATA_STREAM, "call_000_CacheData", MISSING_METHOD)
        self.assertEqual(own, [text, None, True])  # neither cause nor context
        for chained in (derived, static_method, new, assignable):
            self.assertEqual(chained, [REFERENCED_FAILED, text, True])
        self.assertEqual(unrelated, "ok")


if __name__ == "__main__":
    unittest.main()
