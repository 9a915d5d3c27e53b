"""The list protocol of the collection wrappers over the engine's collections: one
table of operations run on a Python list and on each wrapper, where the protocol
follows list semantics; the calls the managed side receives where it departs from
them; every message; the typed list of OSType structures; the enumerable records."""
import ctypes
import sys
import unittest

from described_types import key
from frame_hooks import FrameCase, new_holder, setUpModule, tearDownModule  # noqa: F401
from test_runtime_services import MISSING_METHOD, REFERENCED_FAILED, ScenarioCase, binding_error, delegate_request

FIXED, GROWABLE, READ_ONLY = 0, 1, 2
INTEROP = "Tellurix.RezAdo.Interop."
TYPED_LIST = "Tellurix.RezAdo.Generic.SiApiList_EDC0CD97"
OSTYPE = "tellurix.psd.fileformats.psd.layers.layerresources.OSTypeStructure"
MUTABLE = ["_ArrListWrapper", "_ColBaseWrapper", "_IListWrapper"]
READ_ONLY_TYPES = ["_RoColBaseWrapper", "_IColWrapper"]
# The service of each type's list protocol (the length of the collection pair aside).
SERVICE = {"_ArrListWrapper": "SiApiArrayList", "_ColBaseWrapper": "SiApiCntList", "_IListWrapper": "SiApiCntList",
           "_ArrayWrapper": "SiApiArray", "_RoColBaseWrapper": "SiApiCntCollection",
           "_IColWrapper": "SiApiCntCollection"}

ITEMS = [3, "a", 1.5, None, 3, 7]
NOT_IN = 99


def variant_kind(value):
    if value is None:
        return 0
    return {bool: 4, int: 5, float: 6, str: 2, list: 14, tuple: 15}.get(type(value), 2)


class Gen(object):
    """An iterable that is no sequence."""

    def __init__(self, items):
        self.items = items

    def __iter__(self):
        return iter(self.items)


def _set_item(s, k, v):
    s[k] = v


def _del(s, k):
    del s[k]


def _iadd(s, x):
    s += x
    return s


def _imul(s, n):
    s *= n
    return s


# (name, sets, operation): m mutable, f fixed-size array, r read-only. Each runs on a
# fresh Python list and a fresh collection of ITEMS; results and contents must agree.
OPERATIONS = [
    ("len", "mfr", lambda s: len(s)),
    ("length", "mfr", lambda s: len(s) if isinstance(s, list) else s.length),
    ("w[0]", "mf", lambda s: s[0]),
    ("w[-1]", "mf", lambda s: s[-1]),
    ("w[5]", "mf", lambda s: s[5]),
    ("w[6]", "mf", lambda s: s[6]),
    ("w[-7]", "mf", lambda s: s[-7]),
    ("w[1:4]", "mf", lambda s: s[1:4]),
    ("w[::2]", "mf", lambda s: s[::2]),
    ("w[::-1]", "mf", lambda s: s[::-1]),
    ("w[-2:]", "mf", lambda s: s[-2:]),
    ("w[4:1]", "mf", lambda s: s[4:1]),
    ("w[::2**40]", "mf", lambda s: s[::2 ** 40]),
    ("w[1] = 'z'", "mf", lambda s: _set_item(s, 1, "z")),
    ("w[-1] = 'z'", "mf", lambda s: _set_item(s, -1, "z")),
    ("w[6] = 1", "mf", lambda s: _set_item(s, 6, 1)),
    ("w[1:3] = ['x', 'y']", "mf", lambda s: _set_item(s, slice(1, 3), ["x", "y"])),
    ("w[::2] = (1, 2, 3)", "mf", lambda s: _set_item(s, slice(None, None, 2), (1, 2, 3))),
    ("w[5:2:-1] = 'xyz'", "mf", lambda s: _set_item(s, slice(5, 2, -1), "xyz")),
    ("w[:] = list(w)", "mf", lambda s: _set_item(s, slice(None), list(s))),
    ("del w[0]", "m", lambda s: _del(s, 0)),
    ("del w[-1]", "m", lambda s: _del(s, -1)),
    ("del w[6]", "m", lambda s: _del(s, 6)),
    ("del w[1:4]", "m", lambda s: _del(s, slice(1, 4))),
    ("del w[::2]", "m", lambda s: _del(s, slice(None, None, 2))),
    ("del w[5:2:-1]", "m", lambda s: _del(s, slice(5, 2, -1))),
    ("del w[::-2]", "m", lambda s: _del(s, slice(None, None, -2))),
    ("del w[4:1]", "m", lambda s: _del(s, slice(4, 1))),
    ("del w[:]", "m", lambda s: _del(s, slice(None))),
    ("append", "m", lambda s: s.append("n")),
    ("insert(1)", "m", lambda s: s.insert(1, "n")),
    ("insert(-2)", "m", lambda s: s.insert(-2, "n")),
    ("insert(100)", "m", lambda s: s.insert(100, "n")),
    ("extend list", "m", lambda s: s.extend([1, "b"])),
    ("extend tuple", "m", lambda s: s.extend((1, "b"))),
    ("extend str", "m", lambda s: s.extend("xy")),
    ("extend range", "m", lambda s: s.extend(range(3))),
    ("extend iterable", "m", lambda s: s.extend(Gen([4, 5]))),
    ("extend dict", "m", lambda s: s.extend({1: 2})),
    ("extend generator", "m", lambda s: s.extend(i for i in (8, 9))),
    ("remove", "m", lambda s: s.remove(3)),
    ("remove absent", "m", lambda s: s.remove(NOT_IN)),
    ("pop()", "m", lambda s: s.pop()),
    ("pop(0)", "m", lambda s: s.pop(0)),
    ("pop(-2)", "m", lambda s: s.pop(-2)),
    ("pop(6)", "m", lambda s: s.pop(6)),
    ("pop() when empty", "m", lambda s: (s.clear(), s.pop())),
    ("clear", "m", lambda s: s.clear()),
    ("index", "mf", lambda s: s.index(7)),
    ("index start", "mf", lambda s: s.index(3, 1)),
    ("index start stop", "mf", lambda s: s.index(3, 1, 4)),
    ("index absent", "mf", lambda s: s.index(NOT_IN)),
    ("count", "mfr", lambda s: s.count(3)),
    ("count absent", "mfr", lambda s: s.count(NOT_IN)),
    ("in", "mfr", lambda s: "a" in s),
    ("not in", "mfr", lambda s: NOT_IN in s),
    ("reverse", "mf", lambda s: s.reverse()),
    ("copy", "mfr", lambda s: s.copy()),
    ("w + list", "mfr", lambda s: s + [1, 2]),
    ("w + tuple", "mfr", lambda s: list(s) + [1, 2] if isinstance(s, list) else s + (1, 2)),
    ("w + range", "mfr", lambda s: list(s) + [0, 1] if isinstance(s, list) else s + range(2)),
    ("w + iterable", "mfr", lambda s: list(s) + [0, 1] if isinstance(s, list) else s + Gen([0, 1])),
    ("w + w", "mfr", lambda s: s + s),
    ("w * 2", "mfr", lambda s: s * 2),
    ("2 * w", "mfr", lambda s: 2 * s),
    ("w * 0", "mfr", lambda s: s * 0),
    ("w * -3", "mfr", lambda s: s * -3),
    ("w += list", "m", lambda s: _iadd(s, ["t"])),
    ("w *= 2", "m", lambda s: _imul(s, 2)),
    ("w *= 0", "m", lambda s: _imul(s, 0)),
]

SORTABLE = [5, 2, 9, 1]
SORTS = [
    ("sort", lambda s: s.sort()),
    ("sort reverse", lambda s: s.sort(reverse=True)),
]


def outcome(operation, sequence):
    try:
        result = operation(sequence)
    except Exception as error:  # the kind of failure is compared; messages have a table of their own
        return ("raises", type(error))
    if result is sequence:
        return ("self",)
    if isinstance(result, tuple):
        result = result[-1]
    return ("gives", result)


class CollectionCase(FrameCase):

    def setUp(self):
        super(CollectionCase, self).setUp()
        e = self.c.engine
        e.tlx_engine_test_new_collection.restype = ctypes.c_void_p
        e.tlx_engine_test_new_collection.argtypes = [ctypes.POINTER(ctypes.py_object), ctypes.POINTER(ctypes.c_int),
                                                      ctypes.POINTER(ctypes.c_void_p), ctypes.c_int, ctypes.c_int]
        e.tlx_engine_test_collection_fail.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p,
                                                      ctypes.c_char_p]
        e.tlx_engine_test_collection_answer.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int64]
        e.tlx_engine_test_collection_missing.argtypes = [ctypes.c_void_p, ctypes.c_int64]
        e.tlx_engine_test_collection_size.argtypes = [ctypes.c_void_p]

    def interop(self, name):
        return getattr(self.psd._rezado._interop, name)

    def collection(self, name, items=ITEMS, mode=None):
        """A wrapper of the interop type over a new engine collection of the items."""
        if mode is None:
            mode = FIXED if name == "_ArrayWrapper" else READ_ONLY if name in READ_ONLY_TYPES else GROWABLE
        count = len(items)
        objects = (ctypes.py_object * max(count, 1))(*(items or [None]))
        kinds = (ctypes.c_int * max(count, 1))(*([variant_kind(item) for item in items] or [0]))
        handle = self.c.engine.tlx_engine_test_new_collection(objects, kinds, None, count, mode)
        self.assertTrue(handle)
        return self.wrap(handle, self.interop(name))

    def handle_of(self, wrapper):
        return super(CollectionCase, self).handle_of(wrapper)[2]

    def contents(self, wrapper):
        """The collection's elements as the engine holds them, read through the protocol."""
        return list(wrapper)

    def calls(self, entry=None):
        calls = [(e, args[1:]) for _, e, args in self.entry_calls()]
        return [args for e, args in calls if e == entry] if entry else calls

    def answer(self, wrapper, entry, number):
        self.c.engine.tlx_engine_test_collection_answer(self.handle_of(wrapper), entry.encode(), number)

    def fail_entry_of(self, wrapper, entry, message="it failed"):
        self.c.engine.tlx_engine_test_collection_fail(self.handle_of(wrapper), entry.encode(),
                                                      b"System.InvalidOperationException", message.encode())


class ListProtocolTest(CollectionCase):

    def check_table(self, names, letter, operations, items):
        for name in names:
            for label, sets, operation in operations:
                if letter not in sets:
                    continue
                with self.subTest(type=name, operation=label):
                    expected = list(items)
                    wrapper = self.collection(name, items)
                    want = outcome(operation, expected)
                    got = outcome(operation, wrapper)
                    if letter != "m" and want == ("self",):
                        want = ("gives", expected)
                    self.assertEqual(got, want)
                    self.assertEqual(self.contents(wrapper), expected)

    def test_the_mutable_set_follows_list_semantics(self):
        self.check_table(MUTABLE, "m", OPERATIONS, ITEMS)

    def test_the_fixed_array_follows_list_semantics_without_growth(self):
        self.check_table(["_ArrayWrapper"], "f", OPERATIONS, ITEMS)

    def test_the_read_only_set_follows_list_semantics(self):
        self.check_table(READ_ONLY_TYPES, "r", OPERATIONS, ITEMS)

    def test_slices_resolve_as_a_list_s(self):
        bounds = [-7, -3, -1, 0, 2, 5, 7, None]
        slices = [slice(a, b, c) for a in bounds for b in bounds for c in (-3, -1, 1, 2, None)]
        reader = self.collection("_ArrayWrapper", list(range(6)))
        for key in slices:
            with self.subTest(key=key):
                self.assertEqual(reader[key], list(range(6))[key])
        for name in ("_ArrListWrapper", "_ColBaseWrapper"):
            for key in slices:
                with self.subTest(type=name, key=key):
                    wrapper = self.collection(name, list(range(6)))
                    expected = list(range(6))
                    del wrapper[key]
                    del expected[key]
                    self.assertEqual(list(wrapper), expected)

    def test_sorting_is_the_managed_order(self):
        self.check_table(MUTABLE + ["_ArrayWrapper"], "m", [(n, "m", op) for n, op in SORTS], SORTABLE)

    def test_the_elements_are_the_objects_the_managed_side_holds(self):
        item = object.__new__(type("Thing", (), {}))
        for name in MUTABLE + ["_ArrayWrapper"]:
            with self.subTest(type=name):
                wrapper = self.collection(name, [["inner"], "x"])
                inner = wrapper[0]
                self.assertEqual(inner, ["inner"])
                self.assertIs(wrapper[0], inner)
                self.assertIs(wrapper.copy()[0], inner)
        del item

    def test_augmented_assignment_of_arrays_and_read_only_collections_rebinds(self):
        for name in ["_ArrayWrapper"] + READ_ONLY_TYPES:
            with self.subTest(type=name):
                wrapper = self.collection(name, [1, 2])
                name_bound = wrapper
                name_bound += [3]
                self.assertEqual(name_bound, [1, 2, 3])
                name_bound = wrapper
                name_bound *= 2
                self.assertEqual(name_bound, [1, 2, 1, 2])
                self.assertEqual(list(wrapper), [1, 2])
        for name in MUTABLE:
            with self.subTest(type=name):
                wrapper = self.collection(name, [1, 2])
                bound = wrapper
                bound += [3]
                self.assertIs(bound, wrapper)
                self.assertEqual(list(wrapper), [1, 2, 3])

    def test_read_only_collections_refuse_writes_and_arrays_growth(self):
        for name in READ_ONLY_TYPES:
            with self.subTest(type=name):
                wrapper = self.collection(name, [1, 2])
                for write in (lambda: wrapper[0], lambda: wrapper[0:1], lambda: _set_item(wrapper, 0, 1),
                              lambda: _del(wrapper, 0)):
                    with self.assertRaises(TypeError):
                        write()
                for method in ("append", "insert", "extend", "remove", "pop", "clear", "index", "sort", "reverse"):
                    self.assertFalse(hasattr(wrapper, method), method)
                self.assertEqual(list(wrapper), [1, 2])
        array = self.collection("_ArrayWrapper", [1, 2, 3])
        for method in ("append", "insert", "extend", "remove", "pop", "clear"):
            self.assertFalse(hasattr(array, method), method)
        for deletion in (lambda: _del(array, 0), lambda: _del(array, slice(None)), lambda: _del(array, -1),
                         lambda: _del(array, 2 ** 31), lambda: _del(array, slice(None, None, 0))):
            self.calls()
            with self.assertRaises(ValueError) as raised:
                deletion()
            if "step" not in str(raised.exception):
                self.assertEqual(str(raised.exception), "elements removing not supported")
            self.assertEqual([e for e, _ in self.calls()], ["SqLength"])
        with self.assertRaises(IndexError):
            _del(array, 2 ** 70)
        self.assertEqual(list(array), [1, 2, 3])


    def test_the_methods_in_table_order(self):
        tables = {
            "_ArrListWrapper": ["extend", "append", "insert", "remove", "pop", "clear", "index", "count", "sort",
                                "reverse", "copy", "contains"],
            "_ColBaseWrapper": ["append", "insert", "extend", "remove", "pop", "clear", "index", "count",
                                "contains", "sort", "reverse", "copy"],
            "_ArrayWrapper": ["index", "count", "sort", "reverse", "copy", "contains"],
            "_IColWrapper": ["count", "copy", "contains"],
        }
        tables["_IListWrapper"] = tables["_ColBaseWrapper"]
        tables["_RoColBaseWrapper"] = tables["_IColWrapper"]
        generic = ["get_type", "_type_of", "_cast_to", "_cast_from", "_is_assignable", "_reinterpret_obj",
                   "_cast_as", "_tlxsc2p_asserttp"]
        for name, methods in tables.items():
            with self.subTest(type=name):
                names = [n for n in vars(self.interop(name)) if not n.startswith("__")]
                self.assertEqual(names[:len(methods) + len(generic)], methods + generic)
                self.assertIn("length", names)

    def test_a_read_only_iteration_that_gives_no_iterator(self):
        e = self.c.engine
        e.tlx_engine_test_new_sequence.restype = ctypes.c_void_p
        e.tlx_engine_test_new_sequence.argtypes = [ctypes.POINTER(ctypes.py_object), ctypes.c_int, ctypes.c_int]
        for name in READ_ONLY_TYPES:
            with self.subTest(type=name, answer="a null enumerator"):
                wrapper = self.wrap(e.tlx_engine_test_new_sequence((ctypes.py_object * 1)("a"), 1, 2),
                                    self.interop(name))
                for read in (lambda w: w.copy(), lambda w: w + [1], lambda w: w * 2):
                    with self.assertRaises(ValueError) as raised:
                        read(wrapper)
                    self.assertEqual(str(raised.exception), "the collection was modified during the operation")
            with self.subTest(type=name, answer="a Python iterator"):
                wrapper = self.wrap(e.tlx_engine_test_new_sequence((ctypes.py_object * 1)(iter(["x"])), 1, 1),
                                    self.interop(name))
                self.assertEqual(wrapper.copy(), ["x"])


class DeparturesTest(CollectionCase):
    """Where the protocol is not a Python list's, what passes to the managed side."""

    def test_slice_deletion_passes_one_descending_run(self):
        # (slice, count, CB (highest index), AL and the typed list (lowest for step -1))
        cases = [
            (slice(1, 4), 6, [3, 3, -1], [1, 3, -1]),
            (slice(2, 5), 6, [4, 3, -1], [2, 3, -1]),
            (slice(5, 2, -1), 6, [5, 3, -1], [3, 3, -1]),
            (slice(None, None, 2), 5, [4, 3, -2], [4, 3, -2]),
            (slice(None, None, 3), 6, [3, 2, -3], [3, 2, -3]),
            (slice(4, 1), 6, [3, 0, -1], [4, 0, -1]),
            (slice(None, None, 2 ** 40), 6, [0, 1, -2147483647], [0, 1, -2147483647]),
        ]
        for name in MUTABLE:
            for key, count, highest, lowest in cases:
                with self.subTest(type=name, key=key):
                    wrapper = self.collection(name, list(range(count)))
                    self.calls()
                    del wrapper[key]
                    expected = list(range(count))
                    del expected[key]
                    self.assertEqual(self.calls("MpRemoveItems"), [lowest if name == "_ArrListWrapper" else highest])
                    self.assertEqual(list(wrapper), expected)

    def test_pop_index_and_insert_pass_their_arguments_unadjusted(self):
        cases = [
            ("Pop", lambda w: w.pop(), [0, 0]),
            ("Pop", lambda w: w.pop(None), [1, 0]),
            ("Pop", lambda w: w.pop(-1), [1, -1]),
            ("Pop", lambda w: w.pop(2), [1, 2]),
            ("IndexBy", lambda w: w.index(3), [0, 0, 0, 0]),
            ("IndexBy", lambda w: w.index(3, 2), [1, 2, 0, 0]),
            ("IndexBy", lambda w: w.index(3, -3), [1, -3, 0, 0]),
            ("IndexBy", lambda w: w.index(3, 1, -1), [1, 1, 1, -1]),
            ("Insert", lambda w: w.insert(-2, "n"), [-2]),
            ("Insert", lambda w: w.insert(-100, "n"), [-100]),
            ("SqInplaceRepeat", lambda w: _imul(w, -3), [-3]),
            ("Sort", lambda w: w.sort(reverse=True), [1]),
            ("Sort", lambda w: w.sort(None, False), [0]),
            ("Sort", lambda w: w.sort(None, True), [1]),
        ]
        for name in MUTABLE:
            for entry, call, arguments in cases:
                with self.subTest(type=name, entry=entry, arguments=arguments):
                    wrapper = self.collection(name, [3, 1, 3, 2])
                    self.calls()
                    try:
                        call(wrapper)
                    except (ValueError, IndexError):
                        pass
                    passed = self.calls(entry)
                    self.assertEqual(len(passed), 1)
                    numbers = [a for a in passed[0] if isinstance(a, int)]
                    self.assertEqual(numbers, arguments)

    def test_pop_none_pops_the_first_element(self):
        wrapper = self.collection("_ArrListWrapper", ["a", "b"])
        self.assertEqual(wrapper.pop(None), "a")
        self.assertEqual(list(wrapper), ["b"])

    def test_extend_reserves_capacity_where_the_service_has_it(self):
        cases = [(lambda w: w.extend([1, 2, 3]), 3), (lambda w: w.extend((1, 2)), 2), (lambda w: _iadd(w, "ab"), 2),
                 (lambda w: w.extend(range(4)), 4), (lambda w: w.extend(iter([1, 2])), None),
                 (lambda w: w.extend(Gen([1])), None)]
        for name in MUTABLE:
            for call, reserved in cases:
                with self.subTest(type=name, reserved=reserved):
                    wrapper = self.collection(name, [])
                    self.calls()
                    call(wrapper)
                    calls = self.calls()
                    entries = [e for e, _ in calls if e in ("EnsureCapacity", "Add")]
                    adds = len(wrapper)
                    if name == "_ArrListWrapper" and reserved is not None:
                        self.assertEqual(entries, ["EnsureCapacity"] + ["Add"] * adds)
                        self.assertEqual([args for e, args in calls if e == "EnsureCapacity"], [[reserved]])
                    else:
                        self.assertEqual(entries, ["Add"] * adds)

    def test_bulk_paths_are_offered_first_and_may_be_declined(self):
        for name in MUTABLE + ["_ArrayWrapper"]:
            with self.subTest(type=name, path="slice assignment accepted"):
                target = self.collection(name, [1, 2, 3])
                source = self.collection("_ArrListWrapper", ["x", "y"])
                self.calls()
                target[0:2] = source
                entries = [e for e, _ in self.calls() if e not in ("SqLength",)]
                self.assertEqual(entries, ["MpSetItems"])
                self.assertEqual(list(target), ["x", "y", 3])
            with self.subTest(type=name, path="slice assignment declined"):
                target = self.collection(name, [1, 2, 3])
                source = self.collection("_ArrListWrapper", ["x", "y"])
                self.answer(target, "MpSetItems", 0)
                self.calls()
                target[::2] = source
                setter = "SqSetItemNoCheck" if SERVICE[name] == "SiApiCntList" else "SqSetItemNoChek"
                entries = [e for e, _ in self.calls() if e in ("MpSetItems", setter)]
                self.assertEqual(entries, ["MpSetItems", setter, setter])
                self.assertEqual(list(target), ["x", 2, "y"])
        for name in MUTABLE:
            with self.subTest(type=name, path="extend accepted"):
                target = self.collection(name, [1])
                source = self.collection("_ColBaseWrapper", ["x", "y"])
                self.calls()
                target += source
                self.assertEqual([e for e, _ in self.calls() if e != "SqLength"], ["SqInplaceConcat"])
                self.assertEqual(list(target), [1, "x", "y"])
            with self.subTest(type=name, path="extend declined"):
                target = self.collection(name, [1])
                source = self.collection("_ColBaseWrapper", ["x", "y"])
                self.answer(target, "SqInplaceConcat", 0)
                target.extend(source)
                self.assertEqual(list(target), [1, "x", "y"])
            with self.subTest(type=name, path="extend from a read-only collection, declined"):
                target = self.collection(name, [1])
                source = self.collection("_IColWrapper", ["x"])
                self.answer(target, "SqInplaceConcat", 0)
                target.extend(source)
                self.assertEqual(list(target), [1, "x"])
                with self.assertRaises(TypeError) as raised:
                    target[0:1] = source
                self.assertEqual(str(raised.exception), "must assign iterable to extended slice")

    def test_slice_assignment_never_changes_the_length(self):
        for name in MUTABLE + ["_ArrayWrapper"]:
            for key, value in ((slice(1, 3), [9]), (slice(0, 2), []), (slice(None), [1] * 7), (slice(5, 9), "ab")):
                with self.subTest(type=name, key=key, value=value):
                    wrapper = self.collection(name, list(range(6)))
                    self.calls()
                    with self.assertRaises(ValueError) as raised:
                        wrapper[key] = value
                    wanted = len(range(6)[key])
                    self.assertEqual(str(raised.exception), "attempt to assign sequence of size %d to extended "
                                                            "slice of size %d" % (len(value), wanted))
                    self.assertEqual([e for e, _ in self.calls()], ["SqLength"])
                    self.assertEqual(list(wrapper), list(range(6)))

    def test_a_partial_failure_keeps_what_was_done(self):
        wrapper = self.collection("_ArrListWrapper", [])
        with self.assertRaises(TypeError):
            wrapper.extend([1, object(), 2])
        self.assertEqual(list(wrapper), [1])
        wrapper = self.collection("_IListWrapper", [0, 0, 0])
        with self.assertRaises(TypeError):
            wrapper[0:3] = [1, object(), 2]
        self.assertEqual(list(wrapper), [1, 0, 0])


INT32_TEXT = "the index (%d) is out of the INT32 range"

# (label, operation, exception, text) on a mutable collection of [1, 2, 3].
MESSAGES = [
    ("w[2**31]", lambda w: w[2 ** 31], OverflowError, INT32_TEXT % 2 ** 31),
    ("w[-2**31-4]", lambda w: w[-2 ** 31 - 4], OverflowError, INT32_TEXT % (-2 ** 31 - 1)),
    ("w[2**31] = 1", lambda w: _set_item(w, 2 ** 31, 1), OverflowError, INT32_TEXT % 2 ** 31),
    ("del w[2**31]", lambda w: _del(w, 2 ** 31), OverflowError, INT32_TEXT % 2 ** 31),
    ("w[2**70]", lambda w: w[2 ** 70], IndexError, "cannot fit 'int' into an index-sized integer"),
    ("w[3]", lambda w: w[3], IndexError, "list index out of range"),
    ("w[-4]", lambda w: w[-4], IndexError, "list index out of range"),
    ("w[3] = 1", lambda w: _set_item(w, 3, 1), IndexError, "list index out of range"),
    ("del w[3]", lambda w: _del(w, 3), IndexError, "list index out of range"),
    ("w['a']", lambda w: w["a"], TypeError, "list indices must be integers or slices, not str"),
    ("w[1.5] = 1", lambda w: _set_item(w, 1.5, 1), TypeError, "list indices must be integers or slices, not float"),
    ("w[::0]", lambda w: w[::0], ValueError, "slice step cannot be zero"),
    ("w['a':]", lambda w: w["a":], TypeError, "slice indices must be integers or None or have an __index__ method"),
    ("w[0:2] = [1]", lambda w: _set_item(w, slice(0, 2), [1]), ValueError,
     "attempt to assign sequence of size 1 to extended slice of size 2"),
    ("w[0:3] = generator", lambda w: _set_item(w, slice(0, 3), (i for i in "abc")), TypeError,
     "must assign iterable to extended slice"),
    ("w[0:1] = {1}", lambda w: _set_item(w, slice(0, 1), {1}), TypeError, "must assign iterable to extended slice"),
    ("insert(2**31)", lambda w: w.insert(2 ** 31, 1), OverflowError, INT32_TEXT % 2 ** 31),
    ("pop(2**31)", lambda w: w.pop(2 ** 31), OverflowError, INT32_TEXT % 2 ** 31),
    ("pop(-2**31-1)", lambda w: w.pop(-2 ** 31 - 1), OverflowError, INT32_TEXT % (-2 ** 31 - 1)),
    ("pop(2**70)", lambda w: w.pop(2 ** 70), OverflowError, None),
    ("pop(1, 2)", lambda w: w.pop(1, 2), TypeError, "pop() takes at most 1 argument (2 given)"),
    ("pop('a')", lambda w: w.pop("a"), TypeError, "argument should be integer or None, not 'str'"),
    ("pop(9)", lambda w: w.pop(9), IndexError, "pop index out of range"),
    ("pop() when empty", lambda w: (w.clear(), w.pop()), IndexError, "pop from empty list"),
    ("index(1, 2**31)", lambda w: w.index(1, 2 ** 31), OverflowError, INT32_TEXT % 2 ** 31),
    ("index(1, 0, -2**31-1)", lambda w: w.index(1, 0, -2 ** 31 - 1), OverflowError, INT32_TEXT % (-2 ** 31 - 1)),
    ("index(1, stop=2)", lambda w: w.index(1, stop=2), TypeError, None),
    ("index(99)", lambda w: w.index(99), ValueError, "value is not in list"),
    ("remove(99)", lambda w: w.remove(99), ValueError, "list.remove(x): x not in list"),
    ("sort(key=len)", lambda w: w.sort(key=len), ValueError, "custom sorting key is not supported"),
    ("sort(len)", lambda w: w.sort(len), ValueError, "custom sorting key is not supported"),
    ("w *= 2**31", lambda w: _imul(w, 2 ** 31), OverflowError, "the value of 'count' (2147483648) is out of the "
                                                              "INT32 range"),
    ("w *= -2**31-1", lambda w: _imul(w, -2 ** 31 - 1), OverflowError, "the value of 'count' (-2147483649) is out "
                                                                       "of the INT32 range"),
    ("w + 5", lambda w: w + 5, ValueError, "argument must be iterable or sequence"),
    ("extend(5)", lambda w: w.extend(5), ValueError, "argument must be iterable or sequence"),
    ("object() in w", lambda w: object() in w, TypeError, "unknown variant type"),
    ("contains(object())", lambda w: w.contains(object()), TypeError, "unknown variant type"),
    ("count(object())", lambda w: w.count(object()), TypeError, "unknown variant type"),
    ("append(object())", lambda w: w.append(object()), TypeError, "unknown variant type"),
    ("w[0] = object()", lambda w: _set_item(w, 0, object()), TypeError, "unknown variant type"),
    ("w * 2**62", lambda w: w * 2 ** 62, MemoryError, None),
]


class MessagesTest(CollectionCase):

    def test_every_message(self):
        for name in MUTABLE:
            for label, operation, exception, text in MESSAGES:
                with self.subTest(type=name, operation=label):
                    wrapper = self.collection(name, [1, 2, 3])
                    with self.assertRaises(exception) as raised:
                        operation(wrapper)
                    if text is not None:
                        self.assertEqual(str(raised.exception), text)

    def test_the_index_is_tested_before_the_value_is_converted(self):
        wrapper = self.collection("_ArrListWrapper", [1])
        with self.assertRaises(OverflowError):
            wrapper[2 ** 31] = object()
        with self.assertRaises(IndexError):
            wrapper[5] = 1
        self.calls()
        with self.assertRaises(TypeError):
            wrapper[5] = object()
        self.assertEqual([e for e, _ in self.calls()], ["SqLength"])

    def test_contains_answers_as_a_bool(self):
        wrapper = self.collection("_IListWrapper", [1, "a"])
        self.assertIs(wrapper.contains("a"), True)
        self.assertIs(wrapper.contains(5), False)

    def test_managed_failures_pass_through(self):
        for name, entry, operation in [("_ArrListWrapper", "SqLength", len), ("_IListWrapper", "Add",
                                                                              lambda w: w.append(1)),
                                       ("_ArrayWrapper", "SqGetItemNoCheck", lambda w: w[0:2]),
                                       ("_ArrListWrapper", "EnsureCapacity", lambda w: w.extend([1, 2])),
                                       ("_IColWrapper", "SqContains", lambda w: 1 in w)]:
            with self.subTest(type=name, entry=entry):
                wrapper = self.collection(name, [1, 2])
                self.fail_entry_of(wrapper, entry)
                with self.assertRaises(RuntimeError) as raised:
                    operation(wrapper)
                self.assertEqual(str(raised.exception), "Proxy error(System.InvalidOperationException): it failed")
                self.assertEqual(self.c.engine.tlx_engine_test_collection_size(self.handle_of(wrapper)), 2)

    def test_a_missing_element_is_an_error_never_a_null(self):
        reads = [("w[0:3]", lambda w: w[0:3]), ("copy", lambda w: w.copy()), ("w + [1]", lambda w: w + [1]),
                 ("w * 2", lambda w: w * 2), ("list(w)", lambda w: w[:])]
        for name in MUTABLE + ["_ArrayWrapper"]:
            for label, read in reads:
                with self.subTest(type=name, read=label):
                    wrapper = self.collection(name, ["a", "b", "c"])
                    self.c.engine.tlx_engine_test_collection_missing(self.handle_of(wrapper), 1)
                    with self.assertRaises(RuntimeError) as raised:
                        read(wrapper)
                    self.assertEqual(str(raised.exception), "SqGetItemNoCheck gave no element for the index 1")

    def test_a_read_only_count_that_is_not_the_iteration_s(self):
        for name in READ_ONLY_TYPES:
            for count in (1, 4):
                for label, read in [("copy", lambda w: w.copy()), ("+", lambda w: w + [1]),
                                    ("+ iterable", lambda w: w + Gen([1])), ("*", lambda w: w * 2),
                                    ("* 0", lambda w: w * 0)]:
                    with self.subTest(type=name, count=count, read=label):
                        wrapper = self.collection(name, ["a", "b"])
                        self.answer(wrapper, "SqLength", count)
                        with self.assertRaises(ValueError) as raised:
                            read(wrapper)
                        self.assertEqual(str(raised.exception), "argument must be iterable or sequence")
            with self.subTest(type=name, read="+ 5"):
                wrapper = self.collection(name, ["a"])
                self.calls()
                with self.assertRaises(ValueError):
                    wrapper + 5
                self.assertEqual([e for e, _ in self.calls()], ["SqLength"])


class Mutating(object):
    """An item whose handle lookup empties the list it is in and, when given, answers
    with a handle holder: the list's items are borrowed while converters run."""

    def __init__(self, owner, holder=None):
        self.owner = owner
        self.holder = holder

    def __getattr__(self, name):
        if name == "_tlxsc2p_handle":
            owner, self.owner = self.owner, None
            if owner is not None:
                del owner[:]
            if self.holder is not None:
                return self.holder
        raise AttributeError(name)


class BorrowedItemsTest(CollectionCase):

    def holder(self):
        return new_holder(self.b.new_object("System.Object"))

    def test_a_list_emptied_by_a_converter(self):
        for name in MUTABLE:
            with self.subTest(type=name, path="extend, the conversion failing"):
                wrapper = self.collection(name, [])
                items = []
                items.extend([Mutating(items), 1])
                with self.assertRaises(TypeError):
                    wrapper.extend(items)
                self.assertEqual(list(wrapper), [])
            with self.subTest(type=name, path="extend, the conversion done"):
                wrapper = self.collection(name, [])
                items = []
                items.extend([Mutating(items, self.holder()), 1, 2])
                wrapper.extend(items)
                self.assertEqual(len(wrapper), 1)
            with self.subTest(type=name, path="slice assignment"):
                wrapper = self.collection(name, [0, 0])
                items = []
                items.extend([Mutating(items, self.holder()), 1])
                with self.assertRaises(ValueError) as raised:
                    wrapper[0:2] = items
                self.assertEqual(str(raised.exception),
                                 "attempt to assign sequence of size 0 to extended slice of size 2")
                self.assertEqual(len(wrapper), 2)

    def test_references_return_to_baseline(self):
        item = object.__new__(type("Token", (), {}))
        value = "v" * 3
        for name in MUTABLE:
            with self.subTest(type=name):
                wrapper = self.collection(name, [value])
                before = sys.getrefcount(value)
                wrapper.append(value)
                copied = wrapper.copy() + wrapper[0:2] + wrapper * 3
                del copied
                wrapper.pop()
                wrapper.extend((value, value))
                wrapper[0:3] = [value] * 3
                del wrapper[1:]
                self.assertEqual(sys.getrefcount(value), before)
                del wrapper
        del item


class TypedListTest(CollectionCase):

    def setUp(self):
        super(TypedListTest, self).setUp()
        self.list_type = self.psd._rezado._generic._ListWrapper_EDC0CD97
        self.structure = self.psd.fileformats.psd.layers.layerresources.OSTypeStructure

    def structures(self, count):
        return [self.wrap_new(self.structure, key(OSTYPE))[0] for _ in range(count)]

    def typed_list(self, elements):
        count = len(elements)
        handles = (ctypes.c_void_p * max(count, 1))(*[self.handle_of(e) if e is not None else None
                                                       for e in elements] or [None])
        handle = self.c.engine.tlx_engine_test_new_collection(None, None, handles, count, GROWABLE)
        return self.wrap(handle, self.list_type)

    def list_calls(self, entry=None):
        calls = [(e, args[1:]) for cls, e, args in self.entry_calls() if cls == TYPED_LIST]
        return [args for e, args in calls if e == entry] if entry else [e for e, _ in calls]

    def test_the_protocol_with_structure_elements(self):
        a, b, c = self.structures(3)
        typed = self.typed_list([a, b])
        self.assertEqual(len(typed), 2)
        self.assertEqual(typed.length, 2)
        self.assertIs(type(typed[0]), self.structure)
        self.assertEqual(typed[0], a)
        self.assertEqual(typed[-1], b)
        self.assertIn(a, typed)
        self.assertNotIn(c, typed)
        self.assertIs(typed.contains(c), False)
        typed.append(c)
        self.assertEqual(typed.index(c), 2)
        self.assertEqual(typed.count(a), 1)
        self.assertEqual(typed[1:], [b, c])
        self.assertEqual(typed.copy(), [a, b, c])
        self.assertEqual(typed * 2, [a, b, c, a, b, c])
        self.assertEqual(typed + [None], [a, b, c, None])
        typed.insert(0, c)
        self.assertEqual(typed.pop(0), c)
        typed.remove(b)
        typed.reverse()
        self.assertEqual(list(typed[:]), [c, a])
        typed[0:2] = (a, c)
        del typed[0]
        self.assertEqual(typed[:], [c])
        typed.clear()
        self.assertEqual(len(typed), 0)
        self.assertNotEqual(repr(typed).split(" ")[0], "<tellurix.psd._rezado._generic._ListWrapper_EDC0CD97")

    def test_none_is_a_null_element_and_other_values_are_refused(self):
        typed = self.typed_list([])
        typed.append(None)
        self.assertIsNone(typed[-1])
        self.assertEqual(typed[:], [None])
        self.assertEqual(self.list_calls("Add"), [[{"handle": 0}]])
        for operation in (lambda: typed.append(3), lambda: 3 in typed, lambda: typed.count(3),
                          lambda: typed.extend([3]), lambda: _set_item(typed, 0, 3)):
            with self.assertRaises(TypeError) as raised:
                operation()
            self.assertEqual(str(raised.exception), "can't build OSTypeStructure value from 'int'")
        missing = self.typed_list(self.structures(2))
        self.c.engine.tlx_engine_test_collection_missing(self.handle_of(missing), 1)
        self.assertEqual(missing[0:2][1], None)
        self.assertIsNone(missing.copy()[1])

    def test_extend_reserves_capacity_first(self):
        a, b = self.structures(2)
        typed = self.typed_list([])
        self.entry_calls()
        typed.extend((a, b))
        self.assertEqual(self.list_calls(), ["EnsureCapacity", "Add", "Add"])
        typed.extend([a, b, a])
        self.assertEqual(self.list_calls("EnsureCapacity"), [[3]])
        typed.extend(iter([b]))
        self.assertEqual(self.list_calls(), ["Add"])
        self.assertEqual(typed[:], [a, b, a, b, a, b])
        other = self.typed_list([b])
        self.entry_calls()
        typed += other
        self.assertEqual(self.list_calls(), ["SqInplaceConcat"])
        self.assertEqual(len(typed), 7)

    def test_pop_and_slice_deletion_arguments(self):
        elements = self.structures(6)
        for call, entry, arguments in [(lambda t: t.pop(None), "Pop", [1, 0]), (lambda t: t.pop(), "Pop", [0, 0]),
                                       (lambda t: t.pop(-1), "Pop", [1, -1]),
                                       (lambda t: _del(t, slice(1, 4)), "MpRemoveItems", [1, 3, -1]),
                                       (lambda t: _del(t, slice(None, None, 2)), "MpRemoveItems", [4, 3, -2])]:
            with self.subTest(entry=entry, arguments=arguments):
                typed = self.typed_list(elements)
                self.entry_calls()
                call(typed)
                self.assertEqual(self.list_calls(entry), [arguments])
        typed = self.typed_list(elements)
        with self.assertRaises(TypeError) as raised:
            typed.pop(1, 2)
        self.assertEqual(str(raised.exception), "pop() takes at most 1 argument (2 given)")

    def test_generic_methods_and_construction(self):
        typed = self.typed_list([])
        names = [n for n in vars(self.list_type) if not n.startswith("__")]
        self.assertEqual(names[names.index("_type_of"):names.index("contains") + 1],
                         ["_type_of", "_cast_to", "_cast_from", "_reinterpret_obj", "_cast_as", "_is_assignable",
                          "get_type", "_tlxsc2p_asserttp", "extend", "append", "insert", "remove", "pop", "clear",
                          "index", "count", "sort", "reverse", "copy", "contains"])
        self.assertIs(self.list_type._is_assignable(None), False)
        self.assertFalse(issubclass(self.list_type, self.psd._rezado._interop._ArrayWrapper))
        with self.assertRaises(TypeError) as raised:
            self.list_type()
        self.assertEqual(str(raised.exception), "type has no available constructor")
        del typed


class IterationSlotTest(FrameCase):

    def test_the_described_enumerables_iterate_through_the_enumerable_service(self):
        iter_wrapper = self.psd._rezado._interop._IterWrapper
        xmp = self.psd.xmp
        types = [self.psd.NonGenericList, self.psd.NonGenericDictionary, xmp.XmpPackage,
                 xmp.schemas.dublincore.DublinCorePackage, xmp.schemas.pdf.PdfPackage,
                 xmp.schemas.photoshop.PhotoshopPackage, xmp.schemas.xmpbaseschema.XmpBasicPackage,
                 xmp.schemas.xmpdm.XmpDynamicMediaPackage, xmp.schemas.xmpmm.XmpMediaManagementPackage,
                 xmp.schemas.xmprm.XmpRightsManagementPackage]
        e = self.c.engine
        e.tlx_engine_test_new_sequence.restype = ctypes.c_void_p
        e.tlx_engine_test_new_sequence.argtypes = [ctypes.POINTER(ctypes.py_object), ctypes.c_int, ctypes.c_int]
        for cls in types:
            with self.subTest(type=cls.__name__):
                items = (ctypes.py_object * 2)("a", 2)
                wrapper = self.wrap(e.tlx_engine_test_new_sequence(items, 2, 0), cls)
                iterator = iter(wrapper)
                self.assertIs(type(iterator), iter_wrapper)
                self.assertEqual(list(iterator), ["a", 2])


# The enumerable classes of the element hashes: the three with a typed iterable bind the
# base-type protocol too.
FULL = ["GetEnumerator", "btp_TypeOf", "btp_CastTo", "btp_CastAs", "btp_IsAssignable"]
ENUMERABLE_HASHES = """
F74F45EF FAEE3A42 4FC011C9 1C150A13 01881BDC A987E49E A4A4219C 23DE84C0 BF619653 B3A70401
0379DE6E 03C2AEB1 19C0E425 1B6ABED3 1B90DEB8 1D88E9CF 2418E4B8 2D7864FC 32831742 3866DA00 4B42E2F0 5B1095DD
5B5449EE 5DB2C8B8 5E8AA67B 6170E1EF 61F2E343 64EF50D2 66FCE243 679A9247 73AE5856 7FF3D30F 8294CCCD 8567A69A
94189058 95839BC7 9FA40314 AAEC77C9 AE94E225 CD889AE3 E0272730 E1361F24 EDC0CD97 F99DA6D9 FCC53E8C
2A2B9FCC 3EAB4A39 9191706B B1BE59AE
14E15B8C 16F41AB6 17DAAA06 2F32C957 4657BD20 4BEAE919 4DCC0A49 7EAA6AA0 892C5AE3 F95319A5
""".split()


class EnumerableRecordsTest(FrameCase):

    def test_the_records_match_the_hashes_entry_for_entry(self):
        hook = self.c.module.tlx_psd_test_enumerable_records
        hook.restype = ctypes.py_object
        hook.argtypes = []
        records = {name: (members, failed, text) for name, members, failed, text in hook()}
        self.assertEqual(len(ENUMERABLE_HASHES), 59)
        expected = {"Tellurix.RezAdo.Generic.SiApiEnumerable_" + h:
                    (FULL if h in ("1C150A13", "8294CCCD", "EDC0CD97") else FULL[:1], False, "")
                    for h in ENUMERABLE_HASHES}
        self.assertEqual(records, expected)


class TypedListBindingTest(ScenarioCase):

    def outcome(self, failures):
        body = "".join("fail_bind(%r, %r, %d)\n" % (cls, member, MISSING_METHOD) for cls, member in failures)
        body += r'''
import tellurix.psd as psd
typed = psd._rezado._generic._ListWrapper_EDC0CD97
def outcome(call):
    try:
        call()
    except TypeError as error:
        cause = error.__cause__
        return [str(error), str(cause) if cause else None]
    return "ok"
report([outcome(typed), outcome(lambda: typed._cast_to(None)), outcome(lambda: typed._type_of()),
        delegate_requests()])
'''
        (result,) = self.run_scenario(body)
        return result

    def requests(self, requests, cls):
        prefix = delegate_request(cls, "").split(" -> ")[0]
        return [line for line in requests if line.startswith(prefix)]

    def test_the_list_binds_its_26_members_then_its_enumerable(self):
        constructed, cast, type_of, requests = self.outcome([])
        self.assertEqual(constructed, ["type has no available constructor", None])
        members = ["SqLength", "Add", "Remove", "Clear", "SqContains", "SqGetItem", "SqGetItemNoCheck", "SqSetItem",
                   "SqSetItemNoChek", "Insert", "RemoveAt", "Pop", "SqInplaceConcat", "SqInplaceRepeat",
                   "MpSetItems", "MpRemoveItems", "Reverse", "Sort", "IndexBy", "CountOf", "EnsureCapacity",
                   "btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"]
        self.assertEqual(self.requests(requests, TYPED_LIST), [delegate_request(TYPED_LIST, m) for m in members])
        enumerable = "Tellurix.RezAdo.Generic.SiApiEnumerable_EDC0CD97"
        self.assertEqual(self.requests(requests, enumerable), [delegate_request(enumerable, m) for m in FULL])

    def test_a_missing_member_stops_the_binding_there(self):
        constructed, cast, type_of, requests = self.outcome([(TYPED_LIST, "SqContains")])
        text = binding_error(TYPED_LIST, "SqContains", MISSING_METHOD)
        for answer in (constructed, cast, type_of):
            self.assertEqual(answer, [text, None])
        bound = ["SqLength", "Add", "Remove", "Clear"]
        self.assertEqual(self.requests(requests, TYPED_LIST),
                         [delegate_request(TYPED_LIST, m) for m in bound] +
                         [delegate_request(TYPED_LIST, "SqContains", MISSING_METHOD)])

    def test_a_failed_enumerable_fails_the_list_with_the_chained_error(self):
        enumerable = "Tellurix.RezAdo.Generic.SiApiEnumerable_EDC0CD97"
        constructed, cast, type_of, _ = self.outcome([(enumerable, "btp_CastAs")])
        text = binding_error(enumerable, "btp_CastAs", MISSING_METHOD)
        for answer in (constructed, cast, type_of):
            self.assertEqual(answer, [REFERENCED_FAILED, text])


if __name__ == "__main__":
    unittest.main()
