"""The method objects of the described types: what Python sees of them (names,
binding, inspect and help), the argument errors they raise themselves, and the
dispatch through every way a call reaches them."""
import functools
import inspect
import pydoc
import sys
import unittest

from frame_hooks import FrameCase, IMAGE, ICOLOR_PALETTE, NOT_IMPLEMENTED, setUpModule, tearDownModule  # noqa: F401


def function_text(qualname):
    """How the interpreter names a function in its argument errors."""
    return qualname + "()" if sys.version_info >= (3, 10) else qualname.rpartition(".")[2] + "()"


class MethodObjectTest(FrameCase):

    def test_names_and_binding(self):
        psd = self.psd
        image, _ = self.object_of(psd.Image, IMAGE)
        cases = [(psd.Image.save, "save", "Image.save"), (psd.Image.load, "load", "Image.load"),
                 (psd.Image._cast_to, "_cast_to", "Image._cast_to"),
                 (psd.IColorPalette.get_color, "get_color", "IColorPalette.get_color"),
                 (psd.IColorPalette._tlxsc2p_gettpextrabind, "_tlxsc2p_gettpextrabind",
                  "IColorPalette._tlxsc2p_gettpextrabind")]
        for method, name, qualname in cases:
            with self.subTest(qualname):
                self.assertEqual((method.__name__, method.__qualname__, method.__doc__), (name, qualname, None))
                self.assertTrue(inspect.isroutine(method))
        self.assertIs(psd.Image.save.__objclass__, psd.Image)
        bound = image.save
        self.assertIs(bound.__self__, image)
        self.assertIs(bound.__func__, vars(psd.Image)["save"])
        self.assertTrue(inspect.isroutine(bound))
        self.assertIs(image.load, psd.Image.load)  # static: the same object from the instance
        # help() lists them by name.
        text = pydoc.render_doc(psd.Image, renderer=pydoc.plaintext)
        for name in ("save(...)", "load(...)", "get_proportional_width(...)"):
            self.assertIn(name, text)

    def test_unbound_calls_check_their_object(self):
        psd = self.psd
        image, _ = self.object_of(psd.Image, IMAGE)
        with self.assertRaises(RuntimeError) as caught:
            psd.Image.get_original_options(image)  # the unbound method with its object
        self.assertTrue(str(caught.exception).startswith(NOT_IMPLEMENTED + "Image.GetOriginalOptions"))
        self.assertEqual(self.member_calls(), [("call_000_GetOriginalOptions", [{"handle": self.handle_of(image)[2]}])])
        matrix = psd.Matrix.__new__(psd.Matrix)
        # The texts of the interpreter's own method descriptors, with str.upper's names replaced.
        wrong, missing = (lambda: str.upper(1)), (lambda: str.upper())
        cases = [
            (wrong, psd.Image, "get_original_options", lambda: psd.Image.get_original_options(matrix)),
            (missing, psd.Image, "get_original_options", lambda: psd.Image.get_original_options()),
            (lambda: vars(str)["upper"].__get__(1, int), psd.Image, "save",
             lambda: vars(psd.Image)["save"].__get__(matrix, psd.Matrix)),
            (wrong, psd.Point, "offset", lambda: psd.Point.offset(matrix, 1, 2)),
            (wrong, psd.Color, "to_argb", lambda: psd.Color.to_argb(matrix)),
            (wrong, psd.Point, "_cast_from", lambda: psd.Point._cast_from(matrix, matrix)),
            (wrong, psd.IColorPalette, "get_color", lambda: psd.IColorPalette.get_color(matrix, 0)),
            (missing, psd.IColorPalette, "get_color", lambda: psd.IColorPalette.get_color()),
        ]
        for own, owner, method, call in cases:
            with self.assertRaises(TypeError) as caught:
                own()
            expected = str(caught.exception).replace("str.upper", owner.__qualname__ + "." + method)
            expected = expected.replace("upper", method).replace("'int'", "'tellurix.psd.Matrix'")
            expected = expected.replace("'str'", "'%s.%s'" % (owner.__module__, owner.__qualname__))
            with self.subTest(method=method, expected=expected):
                with self.assertRaises(TypeError) as caught:
                    call()
                self.assertEqual(str(caught.exception), expected)
        self.assertEqual(self.member_calls(), [])

    def test_argument_errors_of_the_fixed_forms(self):
        psd = self.psd
        image, _ = self.object_of(psd.Image, IMAGE)
        cases = [
            (lambda: image.get_original_options(1), "Image.get_original_options", "takes no arguments (1 given)"),
            (lambda: image.get_original_options(x=1), "Image.get_original_options", "takes no keyword arguments"),
            (lambda: psd.Image._type_of(1), "Image._type_of", "takes no arguments (1 given)"),
            (lambda: psd.Image._cast_to(), "Image._cast_to", "takes exactly one argument (0 given)"),
            (lambda: psd.Image._cast_as(1, 2), "Image._cast_as", "takes exactly one argument (2 given)"),
            (lambda: psd.IColorPalette._is_assignable(object=1), "IColorPalette._is_assignable",
             "takes no keyword arguments"),
        ]
        for call, qualname, text in cases:
            with self.subTest(qualname=qualname, text=text):
                with self.assertRaises(TypeError) as caught:
                    call()
                self.assertEqual(str(caught.exception), "%s %s" % (function_text(qualname), text))

    def test_every_way_of_calling_dispatches_alike(self):
        psd = self.psd
        load = psd.Image.load
        calls = [lambda: load("x"), lambda: load(file_path="x"), lambda: load(*("x",)), lambda: load(**{"file_path": "x"}),
                 functools.partial(load, "x"), lambda: load.__call__("x"), lambda: vars(psd.Image)["load"].__func__("x")]
        for call in calls:
            with self.assertRaises(RuntimeError):
                call()
            self.assertEqual(self.member_calls(), [("call_001_Load", ["x"])])

    def test_keywords_that_do_not_fit_fail_the_attempt(self):
        psd = self.psd
        # A keyword naming a parameter given by position, an unknown keyword, a missing
        # argument: no attempt parses, and the list has the interpreter's own texts.
        for arguments, keywords in ((("x",), {"file_path": "y"}), ((), {"path": "x"}), ((), {"load_options": None})):
            with self.subTest(arguments=arguments, keywords=keywords):
                with self.assertRaises(TypeError) as caught:
                    psd.Image.load(*arguments, **keywords)
                texts = caught.exception.args[0]
                self.assertEqual(len(texts), 4)
                self.assertTrue(all(isinstance(text, str) and text for text in texts))
                self.assertEqual(self.member_calls(), [])
        with self.assertRaises(RuntimeError):
            psd.Image.load(load_options=None, file_path="x")  # keywords in any order
        self.assertEqual(self.member_calls(), [("call_000_Load", ["x", {"handle": 0}])])

    def test_interface_methods_of_an_implementation(self):
        psd = self.psd

        class Palette(psd.IColorPalette):
            def get_color(self, index):
                return index * 2

        palette = Palette()
        self.assertEqual(palette.get_color(4), 8)
        with self.assertRaises(NotImplementedError):
            palette.get_argb_32_color(1)  # not implemented by the subclass, and bound to nothing
        bound = self.wrap_interface(self.b.new_object(ICOLOR_PALETTE), psd.IColorPalette)
        with self.assertRaises(RuntimeError):
            bound.get_color(1)
        self.assertEqual([entry for entry, _ in self.member_calls()], ["call_000_GetColor"])


if __name__ == "__main__":
    unittest.main()
