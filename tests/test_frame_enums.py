"""The enumeration family of the image model: the classes built at start from their
members, the converter and the member maker in each enumeration's width, the nine
generic methods, and what a failed binding or a failed registration step gives."""
import json
import sys
import unittest

import support
from frame_hooks import (FILE_FORMAT, IMAGE, MATRIX, RESIZE_TYPE, RESOLUTION_UNIT, FrameCase,  # noqa: F401
                         setUpModule, tearDownModule)
from test_runtime_services import MISSING_METHOD, binding_error
from test_startup_failures import run

ENUMERATIONS = {
    "ColorCompareMethod": 1, "ColorQuantizationMethod": 2, "DataRecoveryMode": 3, "DitheringMethod": 2,
    "DitheringMethods": 3, "FileFormat": 25, "ImageFilterType": 3, "PdfComplianceVersion": 3, "PixelFormat": 7,
    "ResizeType": 17, "ResolutionUnit": 3, "RotateFlipType": 16,
}


class ClassTest(FrameCase):

    def test_the_classes(self):
        import enum
        psd = self.psd
        for name, count in ENUMERATIONS.items():
            cls = getattr(psd, name)
            with self.subTest(name=name):
                self.assertEqual(cls.__qualname__, name)
                self.assertIs(cls.__bases__[0], enum.IntFlag if name == "FileFormat" else enum.IntEnum)
                self.assertEqual(len(cls.__members__), count)
                self.assertNotIn("_tellurix_clr_host", cls.__dict__)
                self.assertNotIn("_tlxsc2p_handle", cls.__dict__)
                self.assertIs(cls._tlxsc2p_asserttp(), Ellipsis)
                self.assertIs(list(cls)[0]._tlxsc2p_asserttp(), Ellipsis)
        # The class's order is the description's, not the values': EPS after HTML_5_CANVAS.
        self.assertEqual(list(psd.FileFormat.__members__)[-4:], ["HTML_5_CANVAS", "EPS", "APNG", "TGA"])
        self.assertEqual(psd.FileFormat.EPS, 0x40000)
        self.assertEqual(psd.ColorCompareMethod.EUCLIDIAN, 0)
        self.assertEqual(psd.ResizeType(16), psd.ResizeType.BELL)
        self.assertIsNot(psd.DitheringMethod, psd.DitheringMethods)

    def test_a_nested_enumeration(self):
        module = self.psd.fileformats.psd
        nested = module.ResourceBlock.__dict__["ResourceBlockState"]
        self.assertEqual(nested.__qualname__, "ResourceBlockState")
        self.assertFalse(hasattr(module, "ResourceBlockState"))
        self.assertEqual([(m.name, m.value) for m in nested], [("NORMAL", 0), ("CACHED", 1)])
        self.assertIs(nested.CACHED._tlxsc2p_asserttp(), Ellipsis)

    def test_converter(self):
        psd = self.psd
        convert = self.c.module.tlx_psd_test_enum_argument
        self.assertEqual(convert(psd.ResizeType, psd.ResizeType.BELL), 16)
        self.assertEqual(convert(psd.ResolutionUnit, psd.ResolutionUnit.CM), 2)
        self.assertEqual(convert(psd.FileFormat, psd.FileFormat.TGA), 0x2000000)
        self.assertEqual(convert(psd.FileFormat, psd.FileFormat.PNG | psd.FileFormat.JPEG), 24)
        for argument, name in ((5, "int"), (True, "bool"), (psd.RotateFlipType.ROTATE_90_FLIP_X, "RotateFlipType"),
                               (None, "NoneType")):
            with self.subTest(refused=name):
                with self.assertRaises(TypeError) as caught:
                    convert(psd.ResizeType, argument)
                self.assertEqual(str(caught.exception), "can't build ResizeType value from '%s'" % name)

    def test_members_as_arguments(self):
        psd = self.psd
        image, h = self.object_of(psd.Image, IMAGE)
        with self.assertRaises(RuntimeError):
            image.rotate_flip(psd.RotateFlipType.ROTATE_90_FLIP_X)
        with self.assertRaises(RuntimeError):
            image.resize(1, 2, psd.ResizeType.BELL)
        self.assertEqual(self.member_calls(), [("call_000_RotateFlip", [{"handle": h}, 5]),
                                               ("call_001_Resize", [{"handle": h}, 1, 2, 16])])
        with self.assertRaises(TypeError) as caught:
            image.resize(1, 2, psd.RotateFlipType.ROTATE_90_FLIP_X)
        self.assertEqual(caught.exception.args[0][1], "can't build ResizeType value from 'RotateFlipType'")


class GenericMethodTest(FrameCase):

    def boxed(self, enum_key, value):
        """A wrapper carrying the handle of a boxed value of the managed enumeration."""
        return self.wrap(self.new_value([value], enum_key), self.psd.Matrix)

    def test_casts_give_members_in_the_enumerations_width(self):
        psd = self.psd
        import tellurix.pyheap
        failed = tellurix.pyheap.CAST_FAILED
        self.assertIs(psd.ResizeType._cast_to(self.boxed(RESIZE_TYPE, 16)), psd.ResizeType.BELL)
        self.assertIs(psd.ResizeType._cast_as(self.boxed(RESIZE_TYPE, 5)), psd.ResizeType.CENTER_TO_CENTER)
        # One byte crosses for ResolutionUnit: the engine writes the low byte only.
        self.assertIs(psd.ResolutionUnit._cast_to(self.boxed(RESOLUTION_UNIT, 0x102)), psd.ResolutionUnit.CM)
        both = psd.FileFormat.PSD | psd.FileFormat.TGA
        self.assertEqual(psd.FileFormat._cast_to(self.boxed(FILE_FORMAT, int(both))), both)
        with self.assertRaises(ValueError):
            psd.ResizeType._cast_to(self.boxed(RESIZE_TYPE, 99))  # not a member: the class's own error
        other, _ = self.object_of(psd.Matrix, MATRIX)
        self.assertIs(psd.ResizeType._cast_to(other), failed)
        self.entry_calls()
        self.assertIs(psd.ResizeType._cast_to(None), failed)
        self.assertEqual(self.entry_calls(), [(RESIZE_TYPE, "btp_CastTo", [{"kind": 0, "value": 0}])])
        for argument in (None, 5):
            with self.subTest(argument=argument):
                self.assertIs(psd.ResizeType._cast_as(argument), failed)
                self.assertIs(psd.ResizeType._is_assignable(argument), False)
                self.assertIs(psd.ResizeType.BELL._cast_from(argument), failed)
                self.assertEqual(self.entry_calls(), [])
        self.assertIs(psd.ResizeType._is_assignable(self.boxed(RESIZE_TYPE, 1)), True)
        self.assertIs(psd.ResizeType.NONE._is_assignable(other), False)

    def test_reflection(self):
        import tellurix.pymirror
        psd = self.psd
        self.assertIsInstance(psd.ResizeType._type_of(), tellurix.pymirror.Type)
        self.assertIsInstance(psd.ResizeType.BELL._type_of(), tellurix.pymirror.Type)
        self.assertIsInstance(psd.ResizeType.BELL.get_type(), tellurix.pymirror.Type)
        self.assertIsInstance(psd.ResolutionUnit.CM._as_uni_enum(), tellurix.pymirror.Enum)
        self.assertEqual(self.entry_calls(), [
            (RESIZE_TYPE, "btp_TypeOf", []), (RESIZE_TYPE, "btp_TypeOf", []), (RESIZE_TYPE, "btp_GetType", [16]),
            (RESOLUTION_UNIT, "btp_AsUniEnum", [2])])
        with self.assertRaises(TypeError) as caught:
            psd.ResizeType._reinterpret_obj(5)
        self.assertEqual(str(caught.exception), "_reinterpret_obj() expects a .Net Object argument, got a int object")
        mirrored = self.m.tlx_psd_test_wrap_sibling(b"Object", self.new_value([7], RESIZE_TYPE))
        self.assertIs(psd.ResizeType._reinterpret_obj(mirrored), psd.ResizeType.NEAREST_NEIGHBOUR_RESAMPLE)


SCENARIO = r'''
import ctypes, json, os
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
runtime.tlxrt_test_fail_bind(%(key)r.encode(), b"btp_GetType", %(code)d)
import tellurix.psd as psd
hooks = ctypes.PyDLL(psd.__file__)
hooks.tlx_psd_test_enum_argument.restype = ctypes.py_object
hooks.tlx_psd_test_enum_argument.argtypes = [ctypes.py_object, ctypes.py_object]

def outcome(call):
    try:
        return ["ok", repr(call())]
    except TypeError as error:
        return [str(error), error.__cause__ is None and error.__context__ is None]

print(json.dumps([outcome(call) for call in (
    lambda: psd.ResizeType._type_of(), lambda: psd.ResizeType._is_assignable(None),
    lambda: psd.ResizeType.BELL._cast_from(None) is not None, lambda: psd.ResizeType._tlxsc2p_asserttp(),
    lambda: hooks.tlx_psd_test_enum_argument(psd.ResizeType, psd.ResizeType.BELL), lambda: psd.ResizeType(3).name,
    lambda: psd.RotateFlipType._type_of() is not None)]))
'''


class FailureTest(unittest.TestCase):

    def test_a_failed_binding(self):
        code = SCENARIO % {"runtime_dir": support.RUNTIME_DIR, "key": RESIZE_TYPE, "code": MISSING_METHOD}
        result = support.run_python(code, support.default_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        outcomes = json.loads(result.stdout.splitlines()[-1])
        text = binding_error(RESIZE_TYPE, "btp_GetType", MISSING_METHOD)
        # The methods that ask the managed side raise the binding text, never chained;
        # the class, its members and its converter keep working.
        self.assertEqual(outcomes, [[text, True], [text, True], ["ok", "True"], ["ok", "Ellipsis"], ["ok", "16"],
                                    ["ok", "'RIGHT_BOTTOM_TO_RIGHT_BOTTOM'"], ["ok", "True"]])

    def test_registration_steps(self):
        resize = "tellurix.psd.ResizeType"
        block = "tellurix.psd.fileformats.psd.ResourceBlock"
        exception = "tellurix.psd.coreexceptions.imageformats.JpegLoadException"
        cases = [
            (-1013, block + "+ResourceBlockState",
             ["Type initialization internal error (-1013) <%s+ResourceBlockState>" % block]),
            (-1014, block + "+ResourceBlockState",
             ["Type initialization internal error (-1014) <%s,ResourceBlockState>" % block]),
            (-1013, resize, ["Type initialization internal error (-1013) <%s>" % resize]),
            (-1014, resize, ["Type initialization internal error (-1014) <tellurix.psd,ResizeType>"]),
            (-1020, "ResizeType._tlxsc2p_asserttp",
             ["Type initialization internal error (-1013) <%s>" % resize,
              "Type initialization internal error (-1020) <ResizeType,_tlxsc2p_asserttp>"]),
            (-1020, "DashStyle._tlxsc2p_asserttp",
             ["Type initialization internal error (-1013) <tellurix.psd.DashStyle>",
              "Type initialization internal error (-1020) <DashStyle,_tlxsc2p_asserttp>"]),
            (-1013, exception + "+ErrorReason",
             ["Type initialization internal error (-1013) <%s+ErrorReason>" % exception]),
            (-1014, exception + "+ErrorReason",
             ["Type initialization internal error (-1014) <%s,ErrorReason>" % exception]),
            (-1014, "tellurix.psd.xmp.schemas.xmpdm.ProjectType",
             ["Type initialization internal error (-1014) <tellurix.psd.xmp.schemas.xmpdm,ProjectType>"]),
        ]
        for code, name, texts in cases:
            with self.subTest(code=code):
                (errors,), _ = run("fail_step(CODE, NAME)\nreport(attempt())", CODE=code, NAME=name)
                self.assertEqual([link[1] for link in errors[:len(texts)]], texts)
                self.assertEqual(errors[len(texts)][0], "MemoryError")


if __name__ == "__main__":
    unittest.main()
