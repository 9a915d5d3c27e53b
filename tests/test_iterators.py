"""The typed iterators _IterWrapper_<hash> and iterables _IterableWrapper_<hash>: iteration
of the engine's arrays over a representative hash of each element kind, the end, disposal,
the iterables and the typed list, the generic methods, the bindings of every type; and
the binding failures, each in a fresh interpreter."""
import ctypes
import struct
import sys
import unittest

from described_types import document
from frame_hooks import COLOR, REFERENCED_FAILED, Handle, key
from frame_hooks import setUpModule, tearDownModule  # noqa: F401
from test_arrays import ARRAYS, GENERIC, OS_TYPE_STRUCTURE, ArrayCase, run_binding_scenario
from test_runtime_services import MISSING_METHOD, binding_error

ENUMERATOR = "Tellurix.RezAdo.Generic.SiApiEnumerator_"
ENUMERABLE = "Tellurix.RezAdo.Generic.SiApiEnumerable_"
PROTOCOL = ["btp_TypeOf", "btp_CastTo", "btp_CastAs", "btp_IsAssignable"]
ITERABLES = ["1C150A13", "8294CCCD", "EDC0CD97"]
ARGUMENT_ONLY = ["0BDC148D", "2034517F", "7676BDC9", "9614A2E0", "AB001DF4", "C9594860"]
INT_RANGE = key("tellurix.psd.IntRange")
GENERIC_METHODS = ["_type_of", "_cast_to", "_cast_from", "_reinterpret_obj", "_cast_as", "_is_assignable",
                   "get_type", "_tlxsc2p_asserttp"]


def float32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


class IteratorCase(ArrayCase):

    def setUp(self):
        super(IteratorCase, self).setUp()
        e = self.e
        e.tlx_engine_test_new_enumerable.restype = ctypes.c_void_p
        e.tlx_engine_test_new_enumerable.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
        e.tlx_engine_test_new_collection.restype = ctypes.c_void_p
        e.tlx_engine_test_new_collection.argtypes = [ctypes.c_void_p, ctypes.c_void_p,
                                                     ctypes.POINTER(ctypes.c_void_p), ctypes.c_int, ctypes.c_int]

    def iterator_type(self, hash_):
        return getattr(self.generic, "_IterWrapper_" + hash_)

    def array(self, hash_, items, kind_of=None):
        """A typed array of the hash over an engine array read from the items (with the
        readers of another hash's elements where the hash is never an argument)."""
        if kind_of is None:
            return self.wrap_array(hash_, self.engine_array(hash_, list(items)))
        handle = self.e.tlx_engine_test_new_array(ARRAYS[hash_]["key"].encode(), list(items), 1,
                                                  ARRAYS[kind_of]["element_kind"])
        self.addCleanup(self._free_if_live, handle)
        return self.wrap_array(hash_, handle)

    def enumerable(self, hash_, items):
        """An engine enumerable of the hash over an engine array of the items."""
        handle = self.e.tlx_engine_test_new_enumerable((ENUMERABLE + hash_).encode(), self.engine_array(hash_, items))
        self.addCleanup(self._free_if_live, handle)
        return handle

    def kinds(self):
        """(hash, array, a check of the items) for a representative of each element kind."""
        psd = self.psd
        structure, _ = self.wrap_new(psd.fileformats.psd.layers.layerresources.OSTypeStructure,
                                     key(OS_TYPE_STRUCTURE))
        color, _ = self.value_of(psd.Color, COLOR, (7, 8))

        class Effect(psd.fileformats.psd.layers.layereffects.ILayerEffect):
            pass

        effect = Effect()
        formats = psd.fileformats.tiff.enums.TiffSampleFormats
        import tellurix.pycanvas

        def exactly(cls, source, null=True):
            def check(items):
                self.assertEqual([type(item) for item in items], [type(None)] * null + [cls, cls])
                made = items[null:]
                self.assertNotIn(source, [id(item) for item in made])
                self.assertIsNot(made[0], made[1])  # new objects, each over a handle of its own
                self.assertEqual(made, [source, source])
                value = 1 if cls is psd.Color else 0  # a value-type object over its own box
                self.assertEqual([self.handle_of(item)[1] for item in made], [value, value])
            return check

        def values(expected):
            def check(items):
                self.assertEqual([(type(item), item) for item in items], [(type(v), v) for v in expected])
            return check

        def floats(items):
            self.assertEqual([type(item) for item in items], [self.array_type("A4A4219C"), type(None)])
            self.assertEqual(list(items[0]), [0.5, 2.0])

        def drawing(items):
            self.assertIs(type(items[0]), tellurix.pycanvas.Color)
            # The handle is stored in the word after the object header.
            self.assertTrue(ctypes.c_void_p.from_address(id(items[0]) + object.__basicsize__).value)

        def interfaces(items):
            self.assertIsNone(items[0])
            self.assertIs(items[1], effect)  # the Python object itself

        numbers = [
            ("F74F45EF", [-128, 127, 0]), ("FAEE3A42", [-32768, 32767]), ("4FC011C9", [0, 65535]),
            ("1C150A13", [-2 ** 31, 2 ** 31 - 1]), ("A987E49E", [0, 2 ** 31, 2 ** 32 - 1]),
            ("BF619653", [-2 ** 63, 2 ** 63 - 1]), ("23DE84C0", [0.1, -1e300]),
            ("A4A4219C", [float32(0.1), float32(-3.5e38)]), ("B3A70401", ["a", "\u00e9\U0001f600", ""]),
        ]
        rows = [(h, self.array(h, items), values(items)) for h, items in numbers]
        rows += [
            ("EDC0CD97", self.array("EDC0CD97", [None, structure, structure]),
             exactly(type(structure), structure)),
            ("32831742", self.array("32831742", [color, color]), exactly(psd.Color, color, null=False)),
            ("14E15B8C", self.array("14E15B8C", [None, effect]), interfaces),
            ("01881BDC", self.array("01881BDC", [formats.INT, formats.IEEE_FP]),
             values([formats.INT, formats.IEEE_FP])),
            ("2A2B9FCC", self.array("2A2B9FCC", [[0.5, 2], None]), floats),
            ("3EAB4A39", self.array("3EAB4A39", [color], kind_of="32831742"), drawing),
        ]
        return rows


class IterationTest(IteratorCase):

    def test_each_element_kind(self):
        for hash_, array, check in self.kinds():
            with self.subTest(hash=hash_):
                iterator = iter(array)
                self.assertIs(type(iterator), self.iterator_type(hash_))
                self.assertIs(iter(iterator), iterator)
                check(list(iterator))
                check([item for item in array])
                calls = [(cls, entry) for cls, entry, _ in self.entry_calls() if entry in ("GetEnumerator",
                                                                                           "MoveNext")]
                self.assertEqual(calls[:2], [(ENUMERABLE + hash_, "GetEnumerator"), (ENUMERATOR + hash_, "MoveNext")])

    def test_null_elements_of_the_handle_kinds(self):
        for hash_ in ("0379DE6E", "5B1095DD", "03C2AEB1", "3EAB4A39", "9191706B", "B1BE59AE", "4BEAE919",
                      "2A2B9FCC"):
            with self.subTest(hash=hash_):
                self.assertEqual(list(self.wrap_array(hash_, self.empty_array(hash_, 2))), [None, None])

    def test_the_end_and_independent_iterators(self):
        array = self.array("1C150A13", [1, 2, 3])
        first, second = iter(array), iter(array)
        self.assertIsNot(first, second)
        self.assertEqual(next(first), 1)
        self.assertEqual(list(second), [1, 2, 3])
        self.assertEqual(list(first), [2, 3])
        for _ in range(2):
            with self.assertRaises(StopIteration):
                next(first)
        self.assertEqual(list(iter(self.array("1C150A13", []))), [])
        # The enumerator walks the elements as they were when it was asked for.
        third = iter(array)
        array[0] = 9
        self.assertEqual((list(third), list(array)), ([1, 2, 3], [9, 2, 3]))

    def test_with_disposes_the_enumerator(self):
        array = self.array("B3A70401", ["a", "b"])
        self.calls()
        with iter(array) as iterator:
            self.assertIs(type(iterator), self.iterator_type("B3A70401"))
            self.assertEqual(next(iterator), "a")
        handle = self.handle_of(iterator)[2]
        self.assertIn(("Dispose", handle), self.calls())
        for _ in range(2):  # the disposed enumerator answers the end
            with self.assertRaises(StopIteration):
                next(iterator)
        with self.assertRaises(KeyError):  # the block's exception goes on
            with iter(array):
                raise KeyError("x")
        self.assertIsNone(iterator.__exit__(1, 2, 3, 4))
        other = iter(array)
        self.fail_member(self.handle_of(other)[2], "Dispose", "not disposable")
        with self.assertRaises(RuntimeError) as caught:
            with other:
                pass
        self.assertEqual(str(caught.exception), "Proxy error(System.InvalidOperationException): not disposable")

    def test_move_next_failures(self):
        array = self.array("EDC0CD97", [None, None])
        iterator = iter(array)
        self.fail_entry(ENUMERATOR + "EDC0CD97", "MoveNext", "no next")
        with self.assertRaises(RuntimeError) as caught:
            next(iterator)
        self.assertEqual(str(caught.exception), "Proxy error(System.InvalidOperationException): no next")
        # A status that is neither an item nor the end, with no error, is no end either.
        self.c.engine.tlx_engine_test_clear_entry_controls()
        self.answer(ENUMERATOR + "EDC0CD97", "MoveNext", 7)
        with self.assertRaises(RuntimeError) as caught:
            list(iterator)
        self.assertEqual(str(caught.exception), "MoveNext failed with status 7")

    def test_an_item_that_cannot_be_made_is_lost_alone(self):
        array = self.array("B3A70401", ["a", "b", "c"])
        iterator = iter(array)
        self.answer(ENUMERATOR + "B3A70401", "MoveNext", 0)  # an item with no str
        with self.assertRaises(RuntimeError):
            next(iterator)
        self.c.engine.tlx_engine_test_clear_entry_controls()
        self.assertEqual(list(iterator), ["a", "b", "c"])

    def test_unbound_iterators_and_iterables_ask_nothing(self):
        for cls, use, what in ((self.iterator_type("1C150A13"), next, "enumerator"),
                               (self.generic._IterableWrapper_1C150A13, iter, "enumerable")):
            unbound = cls.__new__(cls)
            with self.assertRaises(TypeError) as caught:
                use(unbound)
            self.assertEqual(str(caught.exception), "'%s%s' object is not bound to a managed %s" % (
                GENERIC, cls.__name__, what))
            with self.assertRaises(TypeError) as caught:
                cls()
            self.assertEqual(str(caught.exception), "type has no available constructor")
        self.assertEqual(self.entry_calls(), [])

    def test_every_handle_is_released_once(self):
        rows = self.kinds()
        iterable = self.wrap(self.enumerable("8294CCCD", [None]), self.generic._IterableWrapper_8294CCCD)
        live = self.live()
        for hash_, array, check in rows:
            for _ in range(2):
                items = list(array)
                with iter(array) as iterator:
                    next(iterator, None)
                del items, iterator
        self.assertEqual(list(iterable), [None])
        self.assertEqual(self.live(), live)
        del iterable
        self.assertEqual(self.live(), live - 1)

    def test_references_return_to_baseline(self):
        class Effect(self.psd.fileformats.psd.layers.layereffects.ILayerEffect):
            pass

        for hash_, probe in (("B3A70401", "a text of its own"), ("14E15B8C", Effect())):
            array = self.array(hash_, [probe, probe])
            before = sys.getrefcount(probe)
            for _ in range(3):
                self.assertEqual(list(array), [probe, probe])
            self.assertEqual(sys.getrefcount(probe), before)


class IterableTest(IteratorCase):

    def test_an_iterable_asks_for_an_enumerator_each_time(self):
        for hash_, items in (("1C150A13", [5, -6]), ("EDC0CD97", [None]), ("8294CCCD", [])):
            cls = getattr(self.generic, "_IterableWrapper_" + hash_)
            with self.subTest(hash=hash_):
                iterable = self.wrap(self.enumerable(hash_, items), cls)
                self.entry_calls()
                first, second = iter(iterable), iter(iterable)
                self.assertIs(type(first), self.iterator_type(hash_))
                self.assertIsNot(first, second)
                self.assertEqual([entry for _, entry, _ in self.entry_calls()], ["GetEnumerator"] * 2)
                self.assertEqual((list(first), list(second), list(iterable)), (items, items, items))
                with self.assertRaises(TypeError):
                    len(iterable)
                with self.assertRaises(TypeError):
                    next(iterable)
                self.assertNotIn("__enter__", dir(cls))

    def test_get_range(self):
        psd = self.psd
        self.answer(INT_RANGE, "call_000_GetRange", Handle(self.enumerable("1C150A13", [0, 2, 4])))
        result = psd.IntRange.get_range(0, 3, 2)
        self.assertIs(type(result), self.generic._IterableWrapper_1C150A13)
        self.assertEqual((list(result), list(result)), ([0, 2, 4], [0, 2, 4]))
        self.assertTrue(4 in result)
        answer = iter([1, 2])
        self.answer(INT_RANGE, "call_000_GetRange", answer)
        self.assertIs(psd.IntRange.get_range(0, 3, 1), answer)

    def test_a_failing_get_enumerator_leaves_the_iterable_usable(self):
        iterable = self.wrap(self.enumerable("EDC0CD97", [None]), self.generic._IterableWrapper_EDC0CD97)
        self.fail_entry(ENUMERABLE + "EDC0CD97", "GetEnumerator", "not now")
        live = self.live()
        with self.assertRaises(RuntimeError) as caught:
            list(iterable)
        self.assertEqual(str(caught.exception), "Proxy error(System.InvalidOperationException): not now")
        self.assertEqual(self.live(), live)
        self.c.engine.tlx_engine_test_clear_entry_controls()
        self.assertEqual(list(iterable), [None])

    def test_the_typed_list_iterates_through_its_iterator(self):
        psd = self.psd
        structure_type = psd.fileformats.psd.layers.layerresources.OSTypeStructure
        _, first = self.wrap_new(structure_type, key(OS_TYPE_STRUCTURE))
        handles = (ctypes.c_void_p * 2)(first, None)
        typed = self.wrap(self.e.tlx_engine_test_new_collection(None, None, handles, 2, 1),
                          self.generic._ListWrapper_EDC0CD97)
        iterator = iter(typed)
        self.assertIs(type(iterator), self.iterator_type("EDC0CD97"))
        items = list(iterator)
        self.assertEqual([type(item) for item in items], [structure_type, type(None)])


class GenericMethodTest(IteratorCase):

    def each(self):
        for name in ["_IterWrapper_" + h for h in ("1C150A13", "B3A70401", "14E15B8C")] + \
                    ["_IterableWrapper_" + h for h in ITERABLES]:
            cls = getattr(self.generic, name)
            managed = (ENUMERATOR if name.startswith("_IterWrapper_") else ENUMERABLE) + name.rpartition("_")[2]
            with self.subTest(type=name):
                yield cls, managed

    def test_method_tables(self):
        for cls, _ in self.each():
            own = [n for n in vars(cls) if n in GENERIC_METHODS or n in ("__enter__", "__exit__")]
            iterator = cls.__name__.startswith("_IterWrapper_")
            self.assertEqual(own, GENERIC_METHODS + (["__enter__", "__exit__"] if iterator else []))
            for name in ("_type_of", "_cast_to", "_reinterpret_obj", "_cast_as", "_is_assignable"):
                self.assertIsInstance(vars(cls)[name], staticmethod, name)
            self.assertIs(cls._tlxsc2p_asserttp(), True)

    def test_casts_and_assignability(self):
        import tellurix.pyheap
        import tellurix.pymirror
        failed = tellurix.pyheap.CAST_FAILED
        for cls, managed in self.each():
            source, handle = self.wrap_new(cls, managed)
            self.entry_calls()
            self.assertIsNone(cls._cast_to(None))  # asked with a null handle
            self.assertEqual(self.entry_calls(), [(managed, "btp_CastTo", [{"kind": 0, "value": 0}])])
            for argument in (None, 5):
                self.assertIs(cls._cast_as(argument), failed)
                self.assertIs(cls._is_assignable(argument), False)
            self.assertIs(cls._cast_to(5), failed)
            self.assertEqual(self.entry_calls(), [])
            cast = cls._cast_as(source)
            self.assertIs(type(cast), cls)
            self.assertIsNot(cast, source)
            self.assertIs(cls._is_assignable(source), True)
            record = {"kind": 0, "value": handle}
            self.assertEqual(self.entry_calls(), [(managed, "btp_CastAs", [record]),
                                                  (managed, "btp_IsAssignable", [record])])
            self.assertIsInstance(cls._type_of(), tellurix.pymirror.Type)
            self.assertIsInstance(source.get_type(), tellurix.pymirror.Type)
            self.assertIs(source._cast_from(source), failed)

    def test_cast_statuses(self):
        import tellurix.pyheap
        for cls, managed in self.each():
            source, _ = self.wrap_new(cls, managed)
            for entry, cast in (("btp_CastTo", cls._cast_to), ("btp_CastAs", cls._cast_as)):
                self.fail_entry(managed, entry, "no cast")  # -1 (or any status) with an error
                with self.assertRaises(RuntimeError) as caught:
                    cast(source)
                self.assertEqual(str(caught.exception), "Proxy error(System.InvalidOperationException): no cast")
                self.c.engine.tlx_engine_test_clear_entry_controls()
                self.answer(managed, entry, 0)
                self.assertIs(cast(source), tellurix.pyheap.CAST_FAILED)
                for status in (-1, 3):  # the object of the out handle (none here), not the failed cast
                    self.answer(managed, entry, status)
                    self.assertIsNone(cast(source))
                self.c.engine.tlx_engine_test_clear_entry_controls()

    def test_reinterpretation_is_refused_without_a_call(self):
        for cls, _ in self.each():
            for argument, type_name in ((5, "int"), (None, "NoneType")):
                with self.assertRaises(TypeError) as caught:
                    cls._reinterpret_obj(argument)
                self.assertEqual(str(caught.exception), "cannot convert from  '%s' to '%s%s'" % (
                    type_name, GENERIC, cls.__name__))
            self.assertEqual(self.entry_calls(), [])


class BindingTest(IteratorCase):

    def test_every_iterator_type_steps_its_hash(self):
        """Each of the 59 over an engine array of one zero element: the zero of its width,
        None for the handle and record kinds (a null str included)."""
        for hash_, twin in ARRAYS.items():
            if twin["array_type"] is None:
                continue
            with self.subTest(hash=hash_):
                cls = self.iterator_type(hash_)
                own = [n for n in vars(cls) if n in GENERIC_METHODS or n in ("__enter__", "__exit__")]
                self.assertEqual(own, GENERIC_METHODS + ["__enter__", "__exit__"])
                iterator = iter(self.wrap_array(hash_, self.empty_array(hash_, 1)))
                self.assertIs(type(iterator), cls)
                if twin["form"] == "enum":  # 0 is no member
                    with self.assertRaises(ValueError):
                        next(iterator)
                else:
                    item = next(iterator)
                    self.assertEqual((type(item), item), (type(None), None) if twin["form"] not in ("number",)
                                     else (float if "float" in twin["element"] else int, 0))
                with self.assertRaises(StopIteration):
                    next(iterator)
                calls = [(cls_, entry) for cls_, entry, _ in self.entry_calls() if entry == "MoveNext"]
                self.assertEqual(calls, [(ENUMERATOR + hash_, "MoveNext")] * 2)

    def test_every_type_binds_its_class(self):
        types = {t["name"]: t for t in document()["types"]}
        hashes = [h for h, twin in ARRAYS.items() if twin["array_type"] is not None]
        self.assertEqual(len(hashes), 59)
        self.assertTrue(all(ARRAYS[h]["array_type"] is None and ARRAYS[h]["enumerable"] is None
                            for h in ARGUMENT_ONLY))
        for hash_ in hashes:
            with self.subTest(hash=hash_):
                iterator = types["_IterWrapper_" + hash_]
                self.assertEqual((iterator["key"], iterator["binding"]), (ENUMERATOR + hash_, ["MoveNext"] + PROTOCOL))
                self.assertEqual((ARRAYS[hash_]["enumerable"], ARRAYS[hash_]["enumerable_binding"]),
                                 (ENUMERABLE + hash_, ["GetEnumerator"] + (PROTOCOL if hash_ in ITERABLES else [])))
                # The record answers: the entries are those of the hash's own enumerator class.
                self.iterator_type(hash_)._type_of()
                self.assertEqual(self.entry_calls(), [(ENUMERATOR + hash_, "btp_TypeOf", [])])
        for hash_ in ITERABLES:
            iterable = types["_IterableWrapper_" + hash_]
            self.assertEqual((iterable["key"], iterable["binding"]), (ENUMERABLE + hash_, ["GetEnumerator"] + PROTOCOL))
        self.m.tlx_psd_test_enumerable_records.restype = ctypes.py_object
        records = {name: (members, failed) for name, members, failed, _ in self.m.tlx_psd_test_enumerable_records()}
        self.assertEqual(len(records), 59)
        for hash_ in hashes:
            self.assertEqual(records[ENUMERABLE + hash_], (ARRAYS[hash_]["enumerable_binding"], False))


# ---------------------------------------------------------------------------
# Binding failures, each in a fresh interpreter

SCENARIO = r'''
import ctypes, json, os
runtime = ctypes.PyDLL(os.path.join(%(runtime_dir)r, "coreclr.dll"))
for type_name, member in %(failures)r:
    runtime.tlxrt_test_fail_bind(type_name.encode(), member.encode(), %(code)d)
import tellurix.psd as psd
engine = ctypes.PyDLL(%(engine)r)
module = ctypes.PyDLL(psd.__file__)
engine.tlx_engine_test_new_empty_array.restype = ctypes.c_void_p
engine.tlx_engine_test_new_empty_array.argtypes = [ctypes.c_char_p, ctypes.c_int]
engine.tlx_engine_test_new_enumerable.restype = ctypes.c_void_p
engine.tlx_engine_test_new_enumerable.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
engine.tlx_engine_test_new_collection.restype = ctypes.c_void_p
engine.tlx_engine_test_live_handles.restype = ctypes.c_uint64
module.tlx_psd_test_wrap_handle.restype = ctypes.py_object
module.tlx_psd_test_wrap_handle.argtypes = [ctypes.c_void_p, ctypes.py_object]
generic = psd._rezado._generic
hash_ = %(hash)r

def outcome(call):
    try:
        result = call()
    except TypeError as error:
        cause = error.__cause__
        return [str(error), str(cause) if cause else None, error.__context__ is cause]
    except Exception as error:
        return type(error).__name__ + ": " + str(error)
    return result if type(result) in (int, list) else "ok"

def array():
    handle = engine.tlx_engine_test_new_empty_array(%(twin)r.encode(), 2)
    return module.tlx_psd_test_wrap_handle(handle, getattr(generic, "_ArrayWrapper_" + hash_))

def iterable():
    inner = engine.tlx_engine_test_new_empty_array(%(twin)r.encode(), 1)
    handle = engine.tlx_engine_test_new_enumerable(("Tellurix.RezAdo.Generic.SiApiEnumerable_" + hash_).encode(), inner)
    module.tlx_psd_test_wrap_handle(inner, psd._rezado._interop._ArrayWrapper)  # released with it
    return module.tlx_psd_test_wrap_handle(handle, getattr(generic, "_IterableWrapper_" + hash_))

def typed_list():
    return module.tlx_psd_test_wrap_handle(engine.tlx_engine_test_new_collection(None, None, None, 0, 1),
                                           generic._ListWrapper_EDC0CD97)

made = []
def iterate_array():
    a = array()
    made.append(a)
    return list(a)

live = engine.tlx_engine_test_live_handles()
iterator = getattr(generic, "_IterWrapper_" + hash_)
report = {"iterate": outcome(iterate_array), "again": outcome(iterate_array),
          "type_of": outcome(lambda: iterator._type_of()), "cast_to": outcome(lambda: iterator._cast_to(None)),
          "reinterpret": outcome(lambda: iterator._reinterpret_obj(None))}
del made[:]
report["live"] = engine.tlx_engine_test_live_handles() - live
%(extra)s
print(json.dumps(report))
'''

ITERABLE_EXTRA = r'''
report["array"] = outcome(lambda: len(array()))
report["iterable"] = outcome(iterable)
report["iterable_statics"] = [outcome(c) for c in (lambda: generic._IterableWrapper_EDC0CD97._type_of(),
                              lambda: generic._IterableWrapper_EDC0CD97._cast_as(None),
                              lambda: generic._IterableWrapper_EDC0CD97._is_assignable(None))]
report["iterable_reinterpret"] = outcome(lambda: generic._IterableWrapper_EDC0CD97._reinterpret_obj(None))
report["list"] = outcome(typed_list)
report["live_after"] = engine.tlx_engine_test_live_handles() - live
'''


class IteratorBindingFailureTest(unittest.TestCase):

    def run_scenario(self, hash_, failures, extra=""):
        return run_binding_scenario(self, SCENARIO, hash_, failures, extra)

    def test_an_enumerator_class_without_move_next(self):
        for hash_ in ("1C150A13", "EDC0CD97"):
            with self.subTest(hash=hash_):
                report = self.run_scenario(hash_, [(ENUMERATOR + hash_, "MoveNext")])
                expected = [binding_error(ENUMERATOR + hash_, "MoveNext", MISSING_METHOD), None, True]
                for name in ("iterate", "again", "type_of", "cast_to"):
                    self.assertEqual(report[name], expected, name)
                self.assertEqual(report["reinterpret"][0], "cannot convert from  'NoneType' to '%s_IterWrapper_%s'" % (
                    GENERIC, hash_))
                self.assertEqual(report["live"], 0)  # the enumerator handle was released

    def test_a_failed_disposable_service(self):
        service = "Tellurix.RezAdo.Interop.SiApiDisposable"
        report = self.run_scenario("B3A70401", [(service, "btp_IsAssignable")])
        expected = [REFERENCED_FAILED, binding_error(service, "btp_IsAssignable", MISSING_METHOD), True]
        self.assertEqual((report["iterate"], report["again"], report["type_of"]), (expected,) * 3)
        self.assertEqual(report["live"], 0)

    def test_a_five_entry_enumerable_without_a_base_type_entry(self):
        enumerable = ENUMERABLE + "EDC0CD97"
        report = self.run_scenario("EDC0CD97", [(enumerable, "btp_CastAs")], extra=ITERABLE_EXTRA)
        own = binding_error(enumerable, "btp_CastAs", MISSING_METHOD)
        chained = [REFERENCED_FAILED, own, True]
        self.assertEqual(report["array"], chained)
        self.assertEqual(report["iterate"], chained)
        self.assertEqual(report["iterable"], [own, None, True])
        self.assertEqual(report["iterable_statics"], [[own, None, True]] * 3)
        self.assertEqual(report["iterable_reinterpret"][0],
                         "cannot convert from  'NoneType' to '%s_IterableWrapper_EDC0CD97'" % GENERIC)
        self.assertEqual(report["list"], chained)
        self.assertEqual(report["type_of"], "ok")  # the enumerator class is bound on its own
        self.assertEqual(report["live_after"], 0)


if __name__ == "__main__":
    unittest.main()
