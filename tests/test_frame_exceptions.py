"""The exception wrappers over the wrapper frame: their class tree (final types that are
no Python exceptions), the constructor overloads and properties against the call log,
the nested ErrorReason, the generic methods over the engine's class chain, managed
failures that stay RuntimeErrors, and the init chains in fresh processes."""
import unittest

from described_types import key
from frame_hooks import (NO_CONSTRUCTOR, REFERENCED_FAILED, DispatchCase, Handle, Refused, case, handle,
                         outcomes_with_failed_binding, setUpModule, tearDownModule)  # noqa: F401
from test_runtime_services import MISSING_METHOD, binding_error

CORE = "tellurix.psd.coreexceptions."
COMPRESSORS = CORE + "compressors."
FORMATS = CORE + "imageformats."
FLAT = "tellurix.psd.flatarray.exceptions."

# (type, base) for the 27 managed exception classes and Jpeg2000CustomException.
CLASS_TREE = [
    (CORE + "FrameworkException", None),
    (CORE + "CompressorException", CORE + "FrameworkException"),
    (COMPRESSORS + "DeflateCompressorException", CORE + "CompressorException"),
    (COMPRESSORS + "LzwCompressorException", CORE + "CompressorException"),
    (COMPRESSORS + "RleCompressorException", CORE + "CompressorException"),
    (CORE + "OperationInterruptedException", CORE + "FrameworkException"),
    (CORE + "StreamReadException", CORE + "FrameworkException"),
    (CORE + "XmpException", CORE + "FrameworkException"),
    (CORE + "ImageException", None),
    (CORE + "ImageCreateException", CORE + "ImageException"),
    (CORE + "ImageLoadException", CORE + "ImageException"),
    (CORE + "ImageSaveException", CORE + "ImageException"),
    (FORMATS + "BmpImageException", CORE + "ImageException"),
    (FORMATS + "GifImageException", CORE + "ImageException"),
    (FORMATS + "Jpeg2000Exception", CORE + "ImageException"),
    (FORMATS + "JpegException", CORE + "ImageException"),
    (FORMATS + "JpegLoadException", FORMATS + "JpegException"),
    (FORMATS + "PsdImageException", CORE + "ImageException"),
    (FORMATS + "PsdImageArgumentException", FORMATS + "PsdImageException"),
    (FORMATS + "PsdImageResourceException", FORMATS + "PsdImageException"),
    (FORMATS + "TiffImageException", CORE + "ImageException"),
    (FORMATS + "PngImageException", None),
    (CORE + "DataMissmatchError", None),
    (CORE + "IndexOutOFRangeException", None),
    (CORE + "LimitMemoryException", None),
    (CORE + "RdOptimizationError", None),
    (FLAT + "FlatArrayException", None),
    ("tellurix.psd.fileformats.jpeg2000.Jpeg2000CustomException", None),
]
MESSAGE_ONLY = [name for name, _ in CLASS_TREE if name.rsplit(".", 1)[1] not in (
    "StreamReadException", "XmpException", "LimitMemoryException", "FlatArrayException", "JpegLoadException",
    "PsdImageResourceException", "TiffImageException", "Jpeg2000CustomException")]


class ExceptionCase(DispatchCase):

    def cls(self, name):
        found = self.psd
        for part in name.split(".")[2:]:
            found = getattr(found, part)
        return found

    def made(self, name):
        return self.object_of(self.cls(name), key(name))

    def answered(self, name, entry):
        """The constructor entry answered with a new engine object of the class; its handle."""
        h = self.new_object(key(name))
        self.answer(key(name), entry, Handle(h))
        return h


class ClassTreeTest(ExceptionCase):

    def test_submodules_bases_and_finality(self):
        self.assertEqual(len(MESSAGE_ONLY), 20)
        for name, base in CLASS_TREE:
            with self.subTest(type=name):
                cls = self.cls(name)
                self.assertEqual("%s.%s" % (cls.__module__, cls.__name__), name)
                self.assertIs(cls.__base__, self.cls(base) if base else object)
                self.assertFalse(issubclass(cls, BaseException))
                with self.assertRaises(TypeError):
                    type("Derived", (cls,), {})  # final
                obj, _ = self.made(name)
                with self.assertRaises(TypeError) as caught:
                    raise obj
                self.assertIn("exceptions must derive from BaseException", str(caught.exception))
        C, F = self.psd.coreexceptions, self.psd.coreexceptions.imageformats
        deflate, _ = self.made(COMPRESSORS + "DeflateCompressorException")
        argument, _ = self.made(FORMATS + "PsdImageArgumentException")
        png, _ = self.made(FORMATS + "PngImageException")
        limit, _ = self.made(CORE + "LimitMemoryException")
        self.assertIsInstance(deflate, C.FrameworkException)
        self.assertIsInstance(argument, F.PsdImageException)
        self.assertIsInstance(argument, C.ImageException)
        self.assertNotIsInstance(png, C.ImageException)
        self.assertNotIsInstance(limit, (C.ImageException, C.FrameworkException))
        self.assertTrue(hasattr(C, "IndexOutOFRangeException") and hasattr(C, "DataMissmatchError"))


class ConstructorTest(ExceptionCase):

    def test_the_message_only_types(self):
        for name in MESSAGE_ONLY:
            cls, entry = self.cls(name), "ctor_000_" + name.rsplit(".", 1)[1]
            self.answered(name, entry)
            passed = lambda *args: (key(name), entry, list(args))  # noqa: E731
            cases = [
                (case("%s(str)" % name, lambda: cls("m")), passed("m")),
                (case("%s(None)" % name, lambda: cls(None)), passed(None)),
                (case("%s(message=)" % name, lambda: cls(message="k")), passed("k")),
                (case("%s()" % name, lambda: cls()), Refused(TypeError, ("argument 'message'",))),
                (case("%s(5)" % name, lambda: cls(5)), Refused(TypeError, "can't build String from 'int'")),
            ]
            self.run_cases(cases, stored=True)

    def test_the_types_with_more(self):
        C, F = self.psd.coreexceptions, self.psd.coreexceptions.imageformats
        block, bh = self.object_of(self.psd.fileformats.psd.ResourceBlock,
                                   key("tellurix.psd.fileformats.psd.ResourceBlock"))
        T = self.psd.imageoptions.TiffOptionsError
        error = list(T)[1]
        for name in ("StreamReadException", "XmpException", "LimitMemoryException"):
            for n in (0, 1):
                self.answered(CORE + name, "ctor_%03d_%s" % (n, name))
        for name, count in (("JpegLoadException", 2), ("PsdImageResourceException", 1), ("TiffImageException", 3)):
            for n in range(count):
                self.answered(FORMATS + name, "ctor_%03d_%s" % (n, name))
        entry = lambda owner, n, *args: (key(owner), "ctor_%03d_%s" % (n, owner.rsplit(".", 1)[1]),  # noqa: E731
                                         list(args))
        stream, xmp, limit = CORE + "StreamReadException", CORE + "XmpException", CORE + "LimitMemoryException"
        jpeg, resource, tiff = FORMATS + "JpegLoadException", FORMATS + "PsdImageResourceException", \
            FORMATS + "TiffImageException"
        cases = [
            (case("StreamReadException(m)", lambda: C.StreamReadException("m")), entry(stream, 0, "m")),
            (case("StreamReadException(m, 3, 2)", lambda: C.StreamReadException("m", 3, 2)),
             entry(stream, 1, "m", 3, 2)),
            (case("StreamReadException(keywords)", lambda: C.StreamReadException(
                actual_read_count=2, expected_read_count=3, message="m")), entry(stream, 1, "m", 3, 2)),
            (case("StreamReadException(m, 1)", lambda: C.StreamReadException("m", 1)),
             Refused(TypeError, [None, None])),
            (case("StreamReadException(m, 2**31, 0)", lambda: C.StreamReadException("m", 2 ** 31, 0)),
             Refused(TypeError, [None, ("too large",)])),
            (case("XmpException()", lambda: C.XmpException()), entry(xmp, 0)),
            (case("XmpException(m)", lambda: C.XmpException("m")), entry(xmp, 1, "m")),
            (case("XmpException(a, b)", lambda: C.XmpException("a", "b")), Refused(TypeError, [None, None])),
            (case("LimitMemoryException(m, 2**40)", lambda: C.LimitMemoryException("m", 2 ** 40)),
             entry(limit, 1, "m", 2 ** 40)),
            (case("LimitMemoryException(m)", lambda: C.LimitMemoryException("m")), entry(limit, 0, "m")),
            (case("LimitMemoryException(m, True)", lambda: C.LimitMemoryException("m", True)),
             Refused(TypeError, [None, "integer argument expected, got 'bool'"])),
            (case("JpegLoadException(m, NOT_ENOUGH_DATA)",
                  lambda: F.JpegLoadException("m", F.JpegLoadException.ErrorReason.NOT_ENOUGH_DATA)),
             entry(jpeg, 1, "m", 1)),
            (case("JpegLoadException(m)", lambda: F.JpegLoadException("m")), entry(jpeg, 0, "m")),
            (case("JpegLoadException(m, 1)", lambda: F.JpegLoadException("m", 1)),
             Refused(TypeError, [None, "can't build ErrorReason value from 'int'"])),
            (case("PsdImageResourceException(m, block)", lambda: F.PsdImageResourceException("m", block)),
             entry(resource, 0, "m", handle(bh))),
            (case("PsdImageResourceException(m, None)", lambda: F.PsdImageResourceException("m", None)),
             entry(resource, 0, "m", handle(0))),
            (case("PsdImageResourceException(m)", lambda: F.PsdImageResourceException("m")),
             Refused(TypeError, ("argument 'resource'",))),
            (case("PsdImageResourceException(m, 5)", lambda: F.PsdImageResourceException("m", 5)),
             Refused(TypeError, "can't build ResourceBlock value from 'int'")),
            (case("TiffImageException(error=)", lambda: F.TiffImageException(error=error)),
             entry(tiff, 2, error.value)),
            (case("TiffImageException(error)", lambda: F.TiffImageException(error)), entry(tiff, 2, error.value)),
            (case("TiffImageException(m)", lambda: F.TiffImageException("m")), entry(tiff, 0, "m")),
            (case("TiffImageException(m, error)", lambda: F.TiffImageException("m", error)),
             entry(tiff, 1, "m", error.value)),
            (case("TiffImageException()", lambda: F.TiffImageException()), Refused(TypeError, [None, None, None])),
            (case("TiffImageException(m, 1)", lambda: F.TiffImageException("m", 1)),
             Refused(TypeError, [None, "can't build TiffOptionsError value from 'int'", None])),
            (case("FlatArrayException()", lambda: self.psd.flatarray.exceptions.FlatArrayException()),
             Refused(TypeError, NO_CONSTRUCTOR)),
            (case("Jpeg2000CustomException()",
                  lambda: self.psd.fileformats.jpeg2000.Jpeg2000CustomException("m")),
             Refused(TypeError, NO_CONSTRUCTOR)),
        ]
        self.run_cases(cases, stored=True)


class PropertyTest(ExceptionCase):

    def test_reads_and_writes(self):
        F = self.psd.coreexceptions.imageformats
        reasons = F.JpegLoadException.ErrorReason
        limit, lh = self.made(CORE + "LimitMemoryException")
        limit.reduce_memory_factor = 2 ** 62
        self.assertEqual(limit.reduce_memory_factor, 2 ** 62)
        with self.assertRaises(OverflowError):
            limit.reduce_memory_factor = 2 ** 63
        jpeg, jh = self.made(FORMATS + "JpegLoadException")
        jpeg.reason = reasons.BASIC_ERROR
        with self.assertRaises(TypeError) as caught:
            jpeg.reason = 1
        self.assertEqual(str(caught.exception), "can't build ErrorReason value from 'int'")
        self.answer(key(FORMATS + "JpegLoadException"), "get_Reason", 1)
        read = jpeg.reason
        self.assertIs(read, reasons.NOT_ENOUGH_DATA)
        self.assertEqual(read, 1)
        self.answer(key(FORMATS + "JpegLoadException"), "get_Reason", 2)
        with self.assertRaises(ValueError):
            jpeg.reason
        resource, rh = self.made(FORMATS + "PsdImageResourceException")
        self.assertIsNone(resource.resource)  # a null handle
        block = self.new_object(key("tellurix.psd.fileformats.psd.resources.LayerSelectionIdsResource"))
        self.answer(key(FORMATS + "PsdImageResourceException"), "get_Resource", Handle(block))
        self.assertIs(type(resource.resource), self.psd.fileformats.psd.ResourceBlock)
        tiff, th = self.made(FORMATS + "TiffImageException")
        member = list(self.psd.imageoptions.TiffOptionsError)[-1]
        self.answer(key(FORMATS + "TiffImageException"), "get_OptionsError", member.value)
        self.assertIs(tiff.options_error, member)
        stream, sh = self.made(CORE + "StreamReadException")
        self.answer(key(CORE + "StreamReadException"), "get_ExpectedReadCount", -3)
        self.assertEqual(stream.expected_read_count, -3)
        self.assertEqual(self.member_calls(), [
            ("set_ReduceMemoryFactor", [handle(lh), 2 ** 62]), ("get_ReduceMemoryFactor", [handle(lh)]),
            ("set_Reason", [handle(jh), 0]), ("get_Reason", [handle(jh)]), ("get_Reason", [handle(jh)]),
            ("get_Resource", [handle(rh)]), ("get_Resource", [handle(rh)]), ("get_OptionsError", [handle(th)]),
            ("get_ExpectedReadCount", [handle(sh)])])
        for obj, name in ((resource, "resource"), (tiff, "options_error"), (stream, "actual_read_count")):
            with self.assertRaises(AttributeError):
                setattr(obj, name, None)


class ErrorReasonTest(ExceptionCase):

    def test_the_nested_enumeration(self):
        F = self.psd.coreexceptions.imageformats
        reasons = F.JpegLoadException.ErrorReason
        jpeg, _ = self.made(FORMATS + "JpegLoadException")
        self.assertIs(jpeg.ErrorReason, reasons)
        self.assertFalse(hasattr(F, "ErrorReason"))
        self.assertEqual([(m.name, m.value) for m in reasons], [("BASIC_ERROR", 0), ("NOT_ENOUGH_DATA", 1)])
        self.assertIs(reasons._tlxsc2p_asserttp(), Ellipsis)
        self.entry_calls()
        reasons._type_of()
        reasons.NOT_ENOUGH_DATA.get_type()
        reason_key = key(FORMATS + "JpegLoadException.ErrorReason")
        self.assertEqual(self.entry_calls(), [(reason_key, "btp_TypeOf", []), (reason_key, "btp_GetType", [1])])
        with self.assertRaises(TypeError) as caught:
            reasons._reinterpret_obj(5)
        self.assertEqual(str(caught.exception), "_reinterpret_obj() expects a .Net Object argument, got a int object")


class GenericMethodTest(ExceptionCase):

    def test_casts_follow_the_class_chain(self):
        C, F = self.psd.coreexceptions, self.psd.coreexceptions.imageformats
        deflate, _ = self.made(COMPRESSORS + "DeflateCompressorException")
        png, _ = self.made(FORMATS + "PngImageException")
        self.assertIs(type(C.FrameworkException._cast_as(deflate)), C.FrameworkException)
        self.assertIs(C.ImageException._is_assignable(png), False)
        self.assertIs(C.FrameworkException._is_assignable(deflate), True)
        flat = self.psd.flatarray.exceptions.FlatArrayException
        flat_object, _ = self.made(FLAT + "FlatArrayException")
        self.assertIs(type(flat._cast_to(flat_object)), flat)
        custom = self.psd.fileformats.jpeg2000.Jpeg2000CustomException
        self.assertIs(custom._is_assignable(png), False)
        for cls in (C.ImageException, flat, custom, F.TiffImageException):
            with self.subTest(type=cls.__name__):
                with self.assertRaises(TypeError) as caught:
                    cls._reinterpret_obj(1)
                self.assertEqual(str(caught.exception),
                                 "_reinterpret_obj() expects a .Net Object argument, got a int object")

    def test_a_managed_failure_stays_a_runtime_error(self):
        C = self.psd.coreexceptions
        for name, managed in ((CORE + "ImageLoadException", "Tellurix.PSD.CoreExceptions.ImageLoadException"),
                              (CORE + "LimitMemoryException", "Tellurix.PSD.CoreExceptions.LimitMemoryException")):
            with self.subTest(type=name):
                entry = "ctor_000_" + name.rsplit(".", 1)[1]
                self.fail_entry(key(name), entry, "no memory", managed)
                with self.assertRaises(RuntimeError) as caught:
                    self.cls(name)("m")
                self.assertEqual(str(caught.exception), "Proxy error(%s): no memory" % managed)
        limit, _ = self.made(CORE + "LimitMemoryException")
        self.fail_entry(key(CORE + "LimitMemoryException"), "get_ReduceMemoryFactor", "x",
                        "Tellurix.PSD.CoreExceptions.FrameworkException")
        with self.assertRaises(RuntimeError) as caught:
            limit.reduce_memory_factor
        self.assertEqual(str(caught.exception), "Proxy error(Tellurix.PSD.CoreExceptions.FrameworkException): x")
        self.assertNotIsInstance(caught.exception, C.FrameworkException)


class InitChainTest(unittest.TestCase):

    def run_chain(self, failed, member, calls):
        names = "C = psd.coreexceptions\nF = C.imageformats\nReason = F.JpegLoadException.ErrorReason"
        return outcomes_with_failed_binding(self, key(failed), member, names, calls)

    def test_a_failed_framework_exception(self):
        failed = CORE + "FrameworkException"
        outcomes = self.run_chain(failed, "btp_IsAssignable", "{'compressor': lambda: C.CompressorException('m'), "
                                  "'deflate': lambda: C.compressors.DeflateCompressorException('m'), "
                                  "'image': lambda: C.ImageException('m'), "
                                  "'framework': lambda: C.FrameworkException._type_of()}")
        text = binding_error(key(failed), "btp_IsAssignable", MISSING_METHOD)
        self.assertEqual(outcomes, {"compressor": [REFERENCED_FAILED, text, True],
                                    "deflate": [REFERENCED_FAILED, text, True], "image": "ok",
                                    "framework": [text, None, True]})

    def test_a_failed_error_reason(self):
        failed = FORMATS + "JpegLoadException.ErrorReason"
        outcomes = self.run_chain(failed, "btp_GetType", "{'type_of': lambda: Reason._type_of(), "
                                  "'ctor': lambda: F.JpegLoadException('m', Reason.BASIC_ERROR), "
                                  "'message': lambda: F.JpegLoadException('m')}")
        text = binding_error(key(failed), "btp_GetType", MISSING_METHOD)
        self.assertEqual(outcomes, {"type_of": [text, None, True],
                                    "ctor": "ok", "message": "ok"})


if __name__ == "__main__":
    unittest.main()
