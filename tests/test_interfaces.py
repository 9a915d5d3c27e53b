"""Interface objects: bound instances of the exact interface types (hash, equality and
text from the managed object), unbound ones, Python implementations whose slots
follow the MRO past the interface types, the super rule over several hierarchies,
and the references that interface instances hold and release."""
import gc
import sys
import types
import unittest
import weakref

from test_runtime_services import CapturedUnraisable
from wrapper_hooks import WrapperCase, hooks, psd, setUpModule, tearDownModule  # noqa: F401

NOT_BOUND = "the method cannot be invoked on an object that is not bound to the clr object"


class _Mixin(object):
    """Supplies what an implementation takes from a class after the interfaces."""

    def __init__(self, *args, **kwargs):
        self.init_arguments = (args, kwargs)

    def __repr__(self):
        return "mixin text"

    def __eq__(self, other):
        return isinstance(other, _Mixin)

    def __hash__(self):
        return 41

    def __lt__(self, other):
        return True


class BoundInterfaceTest(WrapperCase):

    def bound(self, cls=None, class_name="Tellurix.Test.Palette"):
        handle = self.b.new_object(class_name)
        return self.wrap_interface(handle, cls or self.psd.IColorPalette), handle

    def test_a_bound_object_is_of_the_exact_type_and_holds_its_handle(self):
        import tellurix.pyheap
        psd = self.psd
        for cls in (psd.IColorPalette, psd.IPsdColorPalette, psd.xmp.types.IXmpType):
            with self.subTest(type=cls.__name__):
                obj, handle = self.bound(cls)
                self.assertIs(type(obj), cls)
                holder = obj.__dict__["_tlxsc2p_handle"]
                self.assertIs(type(holder), tellurix.pyheap.HandleHolder)
                self.assertEqual(list(obj.__dict__), ["_tlxsc2p_handle"])
                self.assertEqual(self.handle_of(obj, "bound"), (1, None, handle))
                # Usable, although the type itself cannot be called.
                self.assertEqual(repr(obj), "Tellurix.Test.Palette")
                with self.assertRaises(TypeError) as caught:
                    cls()
                name = cls.__module__ + "." + cls.__name__
                self.assertEqual(str(caught.exception), "Can't directly instantiate the '%s' abstract class. '%s' "
                                 "must be subclassed." % (name, name))

    def test_hash_equality_and_text_come_from_the_managed_object(self):
        obj, handle = self.bound()
        same = self.wrap_interface(self.b.engine.tlx_engine_test_share_handle(obj_handle(self, obj)),
                                   self.psd.IColorPalette)
        other, other_handle = self.bound()
        matrix = self.wrap(self.b.engine.tlx_engine_test_share_handle(handle), self.psd.Matrix)
        same_handle = obj_handle(self, same)
        self.calls()
        self.assertTrue(obj == obj)
        self.assertFalse(obj != obj)
        self.assertEqual(self.calls(), [])
        self.assertEqual([obj == same, obj != other, obj == matrix, obj == None], [True, True, True, False])  # noqa
        self.assertEqual(self.calls(), [("IsEqualsOfObj", handle, 0, same_handle),
                                        ("IsEqualsOfObj", handle, 0, other_handle),
                                        ("IsEqualsOfObj", handle, 0, obj_handle(self, matrix)),
                                        ("IsEqualsOfObj", handle, 0, 0)])
        self.assertFalse(obj == 5)
        self.e.tlx_engine_test_answer_hash(handle, 1234)
        self.assertEqual(hash(obj), 1234)
        self.assertEqual(repr(obj), "Tellurix.Test.Palette")
        self.assertEqual(self.calls(), [("GetHashOfObj", handle), ("ToStringOfObj", handle)])
        with self.assertRaises(TypeError):
            obj < other
        self.e.tlx_engine_test_answer_null_text(handle)
        self.assertEqual(repr(obj), "<tellurix.psd.IColorPalette object at 0x%x>" % id(obj))

    def test_repr_keeps_an_error_pending_on_entry(self):
        obj, handle = self.bound()
        self.assertEqual(self.m.tlx_psd_test_repr_with_pending_error(obj), ("Tellurix.Test.Palette", KeyError, True))
        self.fail_member(handle, "ToString", "no text")
        unbound = self.psd.IColorPalette.__new__(self.psd.IColorPalette)
        for target, error in ((obj, RuntimeError), (unbound, NotImplementedError)):
            with self.subTest(error=error.__name__):
                with CapturedUnraisable() as captured:
                    result = self.m.tlx_psd_test_repr_with_pending_error(target)
                self.assertEqual(result, (None, KeyError, True))
                captured.check(self, error)

    def test_an_unbound_object_refuses_every_operation(self):
        cls = self.psd.IColorPalette
        bound, _ = self.bound()
        unbound = cls.__new__(cls)
        detached, detached_handle = self.bound()
        live = self.live()
        del detached._tlxsc2p_handle  # unbinds it, and the holder takes the handle with it
        self.assertEqual(self.live(), live - 1)
        replaced, _ = self.bound()
        replaced._tlxsc2p_handle = 5
        operations = [("hash", hash), ("repr", repr)] + [
            (name, lambda x, op=op: op(x, bound)) for name, op in (
                ("==", lambda a, b: a == b), ("!=", lambda a, b: a != b), ("<", lambda a, b: a < b),
                (">=", lambda a, b: a >= b), ("== itself", lambda a, b: a == a))]
        for obj in (unbound, detached, replaced):
            for name, operation in operations:
                with self.subTest(object=list(vars(obj)), operation=name):
                    with self.assertRaises(NotImplementedError) as caught:
                        operation(obj)
                    self.assertEqual(str(caught.exception), NOT_BOUND)

    def test_the_instance_dictionary(self):
        obj, _ = self.bound()
        obj.note = 1
        self.assertEqual(obj.__dict__["note"], 1)
        with self.assertRaises(AttributeError) as caught:
            obj.__dict__ = {}
        self.assertEqual(str(caught.exception), "the __dict__ attribute is read-only")
        implementation = type("Implementation", (self.psd.IColorPalette,), {})()
        implementation.__dict__ = {"replaced": True}
        self.assertEqual(implementation.__dict__, {"replaced": True})
        for target in (obj, implementation):
            self.assertIs(weakref.ref(target)(), target)

    def test_the_handle_is_released_once_through_the_holder(self):
        live, freed = self.b.counts()
        obj, _ = self.bound()
        reference = weakref.ref(obj)
        self.assertEqual(self.b.counts(), (live + 1, freed))
        del obj
        self.assertIsNone(reference())
        self.assertEqual(self.b.counts(), (live, freed + 1))
        # In a reference cycle the collector finds it, and clears it.
        obj, _ = self.bound()
        obj.myself = obj
        del obj
        gc.collect()
        self.assertEqual(self.b.counts(), (live, freed + 2))

    def test_a_null_handle_and_a_python_implementation_record(self):
        self.assertIsNone(self.wrap_interface(None, self.psd.IColorPalette))
        implementation = type("Implementation", (self.psd.IColorPalette,), {})()
        self.assertIs(self.m.tlx_psd_test_value_record_to_interface(2, id(implementation), self.psd.IColorPalette),
                      implementation)


def obj_handle(case, obj):
    return case.handle_of(obj)[2]


class ImplementationTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.hooks = hooks()  # imports the module as the bridge does
        cls.psd = psd()

    def implement(self, *bases, **members):
        return type("Implementation", bases, members)

    def test_initialisation_goes_past_the_interfaces(self):
        psd = self.psd
        plain = self.implement(psd.IColorPalette)
        plain()
        with self.assertRaises(TypeError):
            plain(1)
        with self.assertRaises(TypeError):
            plain(key=1)
        cases = [(psd.IColorPalette, _Mixin), (psd.IPsdColorPalette, _Mixin),
                 (psd.IColorPalette, psd.xmp.types.IXmpType, _Mixin)]
        for bases in cases:
            with self.subTest(bases=[b.__name__ for b in bases]):
                self.assertEqual(self.implement(*bases)(1, 2, key=3).init_arguments, ((1, 2), {"key": 3}))

        def own_init(self, value):
            super(type(self), self).__init__(value, own=True)

        derived = self.implement(psd.IPsdColorPalette, _Mixin, __init__=own_init)
        self.assertEqual(derived(7).init_arguments, ((7,), {"own": True}))

    def test_without_a_mixin_the_defaults_of_object(self):
        psd = self.psd
        cases = [(psd.IColorPalette,), (psd.IPsdColorPalette,), (psd.IColorPalette, psd.xmp.types.IXmpType)]
        for bases in cases:
            with self.subTest(bases=[b.__name__ for b in bases]):
                cls = self.implement(*bases)
                a, b = cls(), cls()
                self.assertEqual(repr(a), object.__repr__(a))
                self.assertEqual(hash(a), object.__hash__(a))
                self.assertEqual([a == a, a == b, a != b], [True, False, True])
                with self.assertRaises(TypeError):
                    a < b

    def test_a_mixin_supplies_equality_hash_and_text(self):
        psd = self.psd
        cls = self.implement(psd.IPsdColorPalette, _Mixin)
        a, b = cls(), cls()
        self.assertEqual(repr(a), "mixin text")
        self.assertEqual(hash(a), 41)
        self.assertEqual([a == b, a != b, a < b], [True, False, True])

    def test_a_class_implements_several_unrelated_interfaces(self):
        psd = self.psd
        interfaces = [(psd.IColorPalette, psd.IImageLoader),
                      (psd.IImageLoader, psd.IPsdColorPalette, psd.xmp.types.IXmpType),
                      (psd.IColorPalette, psd.IImageLoader, _Mixin)]
        for bases in interfaces:
            with self.subTest(bases=[b.__name__ for b in bases]):
                cls = self.implement(*bases, load=lambda self, stream, options: ("loaded", stream))
                obj = cls()
                self.assertTrue(all(isinstance(obj, base) for base in bases))
                self.assertEqual(obj.load(1, None), ("loaded", 1))
                with self.assertRaises(NotImplementedError):
                    obj.get_color(0)  # what the class does not define stays abstract
                obj.note = 2
                self.assertEqual(obj.__dict__["note"], 2)
                obj.__dict__ = {"replaced": True}
                self.assertEqual(vars(obj), {"replaced": True})
                reference = weakref.ref(obj)
                obj.myself = obj  # a cycle through the dictionary, for the collector
                del obj
                gc.collect()
                self.assertIsNone(reference())

    def test_hash_results_of_the_next_class(self):
        # (what __hash__ is or returns, the hash or the error)
        cases = [(-1, -2), (-2, -2), (0, 0), (2 ** 62, 2 ** 62), (True, 1),
                 ("text", TypeError), (2 ** 64, OverflowError), (None, TypeError)]
        for answer, expected in cases:
            with self.subTest(answer=answer):
                if answer is None:
                    mixin = type("Unhashable", (object,), {"__hash__": None})
                else:
                    mixin = type("Answers", (object,), {"__hash__": lambda self, answer=answer: answer})
                obj = self.implement(self.psd.IColorPalette, mixin)()
                if isinstance(expected, type):
                    with self.assertRaises(expected) as caught:
                        hash(obj)
                    if answer is None:
                        self.assertEqual(str(caught.exception), "unhashable type: 'Implementation'")
                else:
                    self.assertEqual(hash(obj), expected)

    def test_the_super_rule(self):
        psd = self.psd
        IColor, IPsd, IXmp = psd.IColorPalette, psd.IPsdColorPalette, psd.xmp.types.IXmpType
        Middle = type("Middle", (IColor,), {})
        TextMiddle = type("TextMiddle", (IColor,), {"__repr__": lambda self: "middle text"})
        Level1 = type("Level1", (IColor, _Mixin), {})
        Level2 = type("Level2", (Level1,), {})
        # (bases, the interface asked, the class super starts after, what repr reaches)
        cases = [
            ((IColor,), IColor, IColor, "object"),
            ((IPsd,), IPsd, IColor, "object"),  # the interface's own bases are skipped
            ((IPsd, _Mixin), IPsd, IColor, "mixin text"),
            ((_Mixin, IPsd), IPsd, IColor, "mixin text"),
            ((IPsd, IColor), IPsd, IColor, "object"),
            ((Level2,), IColor, IColor, "mixin text"),  # several levels down
            ((IPsd, Middle), IPsd, IPsd, "object"),  # a class between the interface and its base
            ((IPsd, TextMiddle), IPsd, IPsd, "middle text"),
            ((IPsd, Middle, _Mixin), IPsd, IPsd, "mixin text"),
            ((IColor, IXmp), IColor, IColor, "object"),  # two unrelated interfaces
            ((IColor, IXmp), IXmp, IXmp, "object"),
            ((IColor, IXmp, _Mixin), IColor, IColor, "mixin text"),
        ]
        for bases, asked, start, text in cases:
            with self.subTest(bases=[b.__name__ for b in bases], asked=asked.__name__):
                obj = self.implement(*bases)()
                sup = self.hooks.module.tlx_psd_test_interface_super(asked, obj)
                self.assertIs(sup.__thisclass__, start)
                self.assertIs(sup.__self__, obj)
                self.assertEqual(repr(obj), object.__repr__(obj) if text == "object" else text)

    def test_a_failed_super_lookup(self):
        obj = self.implement(self.psd.IColorPalette)()
        fake = types.ModuleType("builtins")
        fake.super = 5
        cases = [
            (None, ImportError, "Unable to import the specified module builtins. The module not found or errors "
                                "occurred while initializing it.", ImportError),
            (types.ModuleType("builtins"), ImportError, "Unable to import the specified function super from the "
                                                        "module builtins. The function not found.", AttributeError),
            (fake, TypeError, "Attribute must be a callable object, not 'int'", None),
        ]
        for module, error, text, cause in cases:
            with self.subTest(text=text):
                saved = sys.modules["builtins"]
                sys.modules["builtins"] = module
                try:
                    with self.assertRaises(error) as caught:
                        repr(obj)
                finally:
                    sys.modules["builtins"] = saved
                self.assertEqual(str(caught.exception), text)
                if cause is None:
                    self.assertIsNone(caught.exception.__cause__)
                else:
                    self.assertIsInstance(caught.exception.__cause__, cause)
                    self.assertIs(caught.exception.__context__, caught.exception.__cause__)

    def test_require_type_object(self):
        require = self.hooks.module.tlx_psd_test_require_type_object
        for candidate in (self.psd.IColorPalette, int, type):
            base = sys.getrefcount(candidate)
            self.assertIs(require(candidate), candidate)
            self.assertEqual(sys.getrefcount(candidate), base)
        for candidate, name in ((lambda: None, "function"), (len, "builtin_function_or_method"), (5, "int")):
            with self.subTest(name=name):
                with self.assertRaises(TypeError) as caught:
                    require(candidate)
                self.assertEqual(str(caught.exception), "Attribute must be type object, not '%s'" % name)

    def test_no_type_reference_is_kept_or_lost(self):
        module, engine = self.hooks.module, self.hooks.b
        IColor, IPsd = self.psd.IColorPalette, self.psd.IPsdColorPalette
        Level1 = type("Level1", (IPsd,), {})
        Level2 = type("Level2", (Level1, _Mixin), {})
        makers = [
            ("implementation", Level1, lambda: Level1()),
            ("implementation two levels down", Level2, lambda: Level2()),
            ("unbound", IColor, lambda: IColor.__new__(IColor)),
            ("bound", IPsd, lambda: module.tlx_psd_test_wrap_interface_handle(engine.new_object(), IPsd)),
        ]
        for name, cls, make in makers:
            with self.subTest(kind=name):
                gc.collect()
                base = sys.getrefcount(cls)
                for _ in range(300):
                    obj = make()
                    del obj
                gc.collect()
                self.assertEqual(sys.getrefcount(cls), base)


if __name__ == "__main__":
    unittest.main()
