"""The context-manager view of disposable objects: every __exit__ disposes, however it
is called, and lets the block's exception through."""
import unittest

from wrapper_hooks import WrapperCase, setUpModule, tearDownModule  # noqa: F401


class DisposableTest(WrapperCase):

    def types(self):
        for cls in (self.psd._rezado._interop._IDisposableWrapper, self.psd.DisposableObject, self.psd.Image):
            with self.subTest(type=cls.__name__):
                yield cls

    def test_a_raising_block_disposes_once_and_propagates(self):
        for cls in self.types():
            w, handle = self.wrap_new(cls)
            with self.assertRaises(KeyError):
                with w:
                    raise KeyError("inside")
            self.assertEqual(self.calls(), [("Dispose", handle)])

    def test_every_exit_disposes_whatever_its_arguments(self):
        for cls in self.types():
            w, handle = self.wrap_new(cls)
            rows = [(), (None, None, None), (KeyError, KeyError("x"), None), (1,)]
            for arguments in rows:
                self.assertIsNone(w.__exit__(*arguments))
            self.assertEqual(self.calls(), [("Dispose", handle)] * len(rows))
            self.assertIs(w.__enter__(), w)
            self.assertEqual(self.calls(), [])


if __name__ == "__main__":
    unittest.main()
