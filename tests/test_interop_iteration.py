"""Iteration of the enumerable interop types over the engine's sequences: the
iterators they give, the end, a Python object or a null enumerator given back, and a
managed failure."""
import ctypes
import sys
import unittest

from frame_hooks import NOT_IMPLEMENTED, FrameCase, setUpModule, tearDownModule  # noqa: F401

ENUMERATOR, PYTHON_OBJECT, NULL_ENUMERATOR = 0, 1, 2
ENUMERABLE = ["_ArrayWrapper", "_ArrListWrapper", "_ColBaseWrapper", "_RoColBaseWrapper", "_IColWrapper",
              "_IListWrapper", "_IterableWrapper"]


class IterationTest(FrameCase):

    def sequence(self, cls, items, answer=ENUMERATOR):
        e = self.c.engine
        e.tlx_engine_test_new_sequence.restype = ctypes.c_void_p
        e.tlx_engine_test_new_sequence.argtypes = [ctypes.POINTER(ctypes.py_object), ctypes.c_int, ctypes.c_int]
        array = (ctypes.py_object * max(len(items), 1))(*(items or [None]))
        handle = e.tlx_engine_test_new_sequence(array, len(items), answer)
        return self.wrap(handle, cls)

    def each(self):
        for name in ENUMERABLE:
            with self.subTest(type=name):
                yield getattr(self.psd._rezado._interop, name)

    def test_iteration_gives_the_items_in_order(self):
        iterator_type = self.psd._rezado._interop._IterWrapper
        items = [object(), "two", 3]
        for cls in self.each():
            for contents in ([], items[:1], items):
                wrapper = self.sequence(cls, contents)
                self.assertEqual(list(wrapper), contents)
                self.assertEqual([item for item in wrapper], contents)
            wrapper = self.sequence(cls, items)
            first, second = iter(wrapper), iter(wrapper)
            self.assertIs(type(first), iterator_type)
            self.assertIsNot(first, second)
            self.assertIs(iter(first), first)
            self.assertEqual([next(first), next(first), next(first)], items)
            for _ in range(2):  # the end, again and again
                with self.assertRaises(StopIteration):
                    next(first)
            self.assertEqual(list(second), items)

    def test_references_return_to_baseline(self):
        item = object()
        for cls in self.each():
            before = sys.getrefcount(item)
            wrapper = self.sequence(cls, [item, item])
            self.assertEqual(list(wrapper), [item, item])
            del wrapper
            self.assertEqual(sys.getrefcount(item), before)

    def test_a_python_object_given_back_is_the_iterator(self):
        for cls in self.each():
            inner = iter([1, 2])
            wrapper = self.sequence(cls, [inner], PYTHON_OBJECT)
            before = sys.getrefcount(inner)
            result = iter(wrapper)
            self.assertIs(result, inner)
            self.assertEqual(sys.getrefcount(inner), before + 1)
            self.assertEqual(list(wrapper), [1, 2])

    def test_a_null_enumerator_is_no_iterator(self):
        for cls in self.each():
            wrapper = self.sequence(cls, [1], NULL_ENUMERATOR)
            with self.assertRaises(TypeError) as raised:
                iter(wrapper)
            self.assertIn("NoneType", str(raised.exception))

    def test_a_managed_failure_propagates(self):
        for cls in self.each():
            wrapper, _ = self.object_of(cls, "System.Object")
            with self.assertRaises(RuntimeError) as raised:
                iter(wrapper)
            self.assertEqual(str(raised.exception),
                             NOT_IMPLEMENTED + "Tellurix.RezAdo.Interop.SiApiEnumerable.GetEnumerator")
        iterator, _ = self.object_of(self.psd._rezado._interop._IterWrapper, "System.Object")
        with self.assertRaises(RuntimeError) as raised:
            next(iterator)
        self.assertEqual(str(raised.exception), NOT_IMPLEMENTED + "Tellurix.RezAdo.Interop.SiApiEnumerator.MoveNext")

    def test_the_iterable_wrapper_is_no_iterator(self):
        wrapper = self.sequence(self.psd._rezado._interop._IterableWrapper, [1])
        with self.assertRaises(TypeError):
            next(wrapper)
        for name in ("_IterWrapper", "_IterableWrapper"):
            with self.assertRaises(TypeError) as raised:
                getattr(self.psd._rezado._interop, name)()
            self.assertEqual(str(raised.exception), "type has no available constructor")

    def test_the_untyped_iterator_and_iterable_are_no_context_managers(self):
        class Plain:
            pass

        def with_error(obj):
            try:
                with obj:
                    pass
            except (AttributeError, TypeError) as error:
                return type(error), str(error)
            return None

        plain_type, plain_text = with_error(Plain())
        wrappers = [self.sequence(self.psd._rezado._interop._IterableWrapper, [1])]
        wrappers.append(iter(wrappers[0]))
        for wrapper in wrappers:
            cls = type(wrapper)
            with self.subTest(type=cls.__name__):
                self.assertFalse({"__enter__", "__exit__"} & set(vars(cls)))
                full = cls.__module__ + "." + cls.__name__
                self.assertEqual(with_error(wrapper), (plain_type, plain_text.replace("'Plain'", "'%s'" % full)))


if __name__ == "__main__":
    unittest.main()
