"""The non-generic list and dictionary over the engine's collections: the list
argument of the list's constructor, the list protocol the list shares with
_IListWrapper and the collection protocol the dictionary shares with _IColWrapper (a
few operations against a Python list, the services they reach, the messages), the
method and property tables' order, and the handles they take and give back."""
import ctypes
import operator
import unittest

from described_types import key
from frame_hooks import FrameCase, Handle, setUpModule, tearDownModule  # noqa: F401
from test_interop_lists import GROWABLE, ITEMS, OPERATIONS, READ_ONLY, CollectionCase, outcome
from test_runtime_services import MISSING_METHOD, REFERENCED_FAILED, ScenarioCase, binding_error

NON_GENERIC_LIST = key("tellurix.psd.NonGenericList")
NON_GENERIC_DICTIONARY = key("tellurix.psd.NonGenericDictionary")
INTEROP = "Tellurix.RezAdo.Interop."
GENERIC = ["_type_of", "_cast_to", "_cast_from", "_reinterpret_obj", "_cast_as", "_is_assignable", "get_type",
           "_tlxsc2p_asserttp"]

# Rows of the interop wrappers' table enough to show each slot and method wired.
LIST_ROWS = ["len", "length", "w[-1]", "w[6]", "w[1:4]", "w[::-1]", "w[1] = 'z'", "w[1:3] = ['x', 'y']",
             "del w[0]", "del w[1:4]", "append", "insert(-2)", "extend tuple", "extend generator", "remove",
             "remove absent", "pop()", "pop(6)", "clear", "index start stop", "index absent", "count", "in",
             "reverse", "copy", "w + list", "2 * w", "w += list", "w *= 2"]
DICTIONARY_ROWS = ["len", "length", "count", "in", "not in", "copy", "w + tuple", "w * 2", "w * 0"]


def _sort_key(s):
    s.sort(key=len)


def _pop_two(s):
    s.pop(1, 2)


class CollectionTypesCase(CollectionCase):
    answer_entry = FrameCase.answer  # an answer of a described entry (the collections' own are answer)

    def engine_collection(self, items, mode):
        count = len(items)
        objects = (ctypes.py_object * max(count, 1))(*(items or [None]))
        kinds = (ctypes.c_int * max(count, 1))(*([{int: 5, float: 6, str: 2}.get(type(item), 0) for item in items]
                                                 or [0]))
        handle = self.c.engine.tlx_engine_test_new_collection(objects, kinds, None, count, mode)
        self.assertTrue(handle)
        return handle

    def non_generic_list(self, items=ITEMS):
        return self.wrap(self.engine_collection(items, GROWABLE), self.psd.NonGenericList)

    def dictionary(self, items=ITEMS):
        return self.wrap(self.engine_collection(items, READ_ONLY), self.psd.NonGenericDictionary)

    def against_a_list(self, make, rows, items=ITEMS):
        table = {label: operation for label, _, operation in OPERATIONS}
        for label in rows:
            with self.subTest(operation=label):
                expected = list(items)
                wrapper = make(items)
                want = outcome(table[label], expected)
                self.assertEqual(outcome(table[label], wrapper), want)
                self.assertEqual(list(wrapper), expected)


class ListConstructorTest(CollectionTypesCase):

    def constructed(self, argument):
        """The record the managed constructor received for the argument."""
        self.entry_calls()
        with self.assertRaises(RuntimeError):  # the engine does not build the list
            self.psd.NonGenericList(argument)
        calls = [(e, args) for k, e, args in self.entry_calls() if k == NON_GENERIC_LIST]
        self.assertEqual([e for e, _ in calls], ["ctor_000_NonGenericList"])
        return calls[0][1][0]

    def test_the_list_argument(self):
        psd = self.psd
        items, pair = [1, "a", None], (1, 2)
        interop_list = self.wrap(self.engine_collection([1], GROWABLE), psd._rezado._interop._IListWrapper)
        foreign = self.non_generic_list([1])  # a handle the managed list service takes for a list
        plain, _ = self.object_of(psd.Matrix, "System.Object")
        rows = [
            ("a list", items, (2, id(items))),
            ("a tuple", pair, (3, id(pair))),
            ("a range", range(2), (3, None)),
            ("None", None, (0, 0)),
            ("an _IListWrapper", interop_list, (0, self.handle_of(interop_list))),
            ("a managed list", foreign, (0, self.handle_of(foreign))),
        ]
        for label, argument, (kind, value) in rows:
            with self.subTest(argument=label):
                record = self.constructed(argument)
                self.assertEqual(record["kind"], kind)
                if value is not None:
                    self.assertEqual(record["value"], value)
        for label, argument, name in (("an int", 5, "int"), ("a dict", {}, "dict"),
                                      ("a managed object that is no list", plain, "tellurix.psd.Matrix")):
            with self.subTest(argument=label):
                self.entry_calls()
                with self.assertRaises(TypeError) as caught:
                    psd.NonGenericList(argument)
                self.assertEqual(str(caught.exception), "can't build List value from '%s'" % name)
                self.assertEqual([e for _, e, _ in self.entry_calls() if not e.startswith("btp_")], [])

    def test_a_constructed_list_is_the_managed_list_and_its_handle_is_released_once(self):
        collection = self.engine_collection([1, "a"], GROWABLE)
        self.addCleanup(self._free_if_live, collection)
        live = self.live()
        self.answer_entry(NON_GENERIC_LIST, "ctor_000_NonGenericList", Handle(collection))
        made = self.psd.NonGenericList([1, "a"])
        self.assertEqual(self.live(), live + 1)
        made.append(2.5)
        self.assertEqual(list(made), [1, "a", 2.5])
        self.assertEqual(self.c.engine.tlx_engine_test_collection_size(collection), 3)
        del made
        self.assertEqual(self.live(), live)


class ListProtocolTest(CollectionTypesCase):

    def test_the_list_follows_list_semantics(self):
        self.against_a_list(self.non_generic_list, LIST_ROWS)

    def test_the_calls_reach_the_list_services(self):
        w = self.non_generic_list(list(range(6)))
        h = self.handle_of(w)
        self.entry_calls()
        rows = [
            (lambda: len(w), [(INTEROP + "SiApiCntCollection", "SqLength", [])]),
            (lambda: w[1], [(INTEROP + "SiApiCntCollection", "SqLength", []),
                            (INTEROP + "SiApiCntList", "SqGetItem", [1])]),
            (lambda: w.sort(key=None, reverse=True), [(INTEROP + "SiApiCntList", "Sort", [1])]),
            (lambda: w.pop(None), [(INTEROP + "SiApiCntList", "Pop", [1, 0])]),
            (lambda: w.index(1, 2), [(INTEROP + "SiApiCntList", "IndexBy", [1, 2, 0, 0, None])]),
        ]
        for index, (call, expected) in enumerate(rows):
            call()
            calls = [(k, e, args) for k, e, args in self.entry_calls()]
            for (k, e, args), (wk, we, wargs) in zip(calls, expected):
                self.assertEqual((k, e, args[0]), (wk, we, {"handle": h}), index)
                self.assertEqual([a for a, b in zip(args[1:], wargs) if b is not None],
                                 [b for b in wargs if b is not None], index)
            self.assertEqual(len(calls), len(expected), index)
        del w[1:4]  # the slice run by its highest index, as the collection wrappers pass it
        self.assertEqual([(e, args[1:]) for _, e, args in self.entry_calls() if e == "MpRemoveItems"],
                         [("MpRemoveItems", [3, 3, -1])])

    def test_the_messages(self):
        w = self.non_generic_list([1, 2, 3])
        rows = [
            (lambda: w[2 ** 31], OverflowError, "the index (2147483648) is out of the INT32 range"),
            (lambda: w[3], IndexError, "list index out of range"),
            (lambda: w["a"], TypeError, "list indices must be integers or slices, not str"),
            (lambda: _sort_key(w), ValueError, "custom sorting key is not supported"),
            (lambda: w.append(object()), TypeError, "unknown variant type"),
            (lambda: object() in w, TypeError, "unknown variant type"),
            (lambda: w.insert(2 ** 31, 1), OverflowError, "the index (2147483648) is out of the INT32 range"),
            (lambda: w.__imul__(2 ** 31), OverflowError, "the value of 'count' (2147483648) is out of the INT32 range"),
            (lambda: _pop_two(w), TypeError, "pop() takes at most 1 argument (2 given)"),
            (lambda: w.pop("a"), TypeError, "argument should be integer or None, not 'str'"),
            (lambda: w.remove(9), ValueError, "list.remove(x): x not in list"),
            (lambda: w.index(9), ValueError, "value is not in list"),
        ]
        for index, (call, error, text) in enumerate(rows):
            with self.assertRaises(error) as caught:
                call()
            self.assertEqual(str(caught.exception), text, index)
        self.assertEqual(list(w), [1, 2, 3])

    def test_slices_and_copies_are_lists_and_augmented_assignment_keeps_the_list(self):
        w = self.non_generic_list([1, 2, 3])
        self.assertIs(type(w[1:3]), list)
        self.assertIs(type(w.copy()), list)
        bound = w
        bound += [4]
        self.assertIs(bound, w)
        self.assertEqual(list(w), [1, 2, 3, 4])
        self.assertIs(type(iter(w)), self.psd._rezado._interop._IterWrapper)

    def test_the_tables_in_order(self):
        mutable = ["append", "insert", "extend", "remove", "pop", "clear", "index", "count", "contains", "sort",
                   "reverse", "copy"]
        for cls, methods, properties in (
                (self.psd.NonGenericList, mutable, ["length"]),
                (self.psd.NonGenericDictionary, ["contains", "count", "copy", "remove", "add", "clear"],
                 ["length", "is_fixed_size", "is_read_only", "keys", "values"])):
            with self.subTest(type=cls.__name__):
                descriptors = [n for n, v in vars(cls).items() if type(v).__name__ == "getset_descriptor"]
                self.assertEqual(descriptors, properties)
                names = [n for n in vars(cls) if not n.startswith("__") and n not in descriptors]
                self.assertEqual(names, methods + GENERIC + ["_tellurix_clr_host", "_tlxsc2p_handle"])


class DictionaryTest(CollectionTypesCase):

    def test_the_collection_protocol(self):
        self.against_a_list(self.dictionary, DICTIONARY_ROWS)
        d = self.dictionary(["k", 1])
        h = self.handle_of(d)
        self.entry_calls()
        self.assertEqual(d.count("k"), 1)
        self.assertIs(d.contains(1), True)
        self.assertEqual([(k, e, args[0]) for k, e, args in self.entry_calls()],
                         [(INTEROP + "SiApiCntCollection", "CountOf", {"handle": h}),
                          (INTEROP + "SiApiCntCollection", "SqContains", {"handle": h})])

    def test_not_subscriptable(self):
        d = self.dictionary(["k"])
        for subscript in (lambda: d[0], lambda: d["k"], lambda: d[0:1], lambda: operator.setitem(d, "k", 1)):
            with self.assertRaises(TypeError):
                subscript()
        for name in ("__getitem__", "__setitem__", "__delitem__", "append", "pop", "sort", "index"):
            self.assertFalse(hasattr(d, name), name)
        with self.assertRaises(TypeError) as caught:
            self.non_generic_list([1])[0:1] = d  # no sequence: a slice takes no items from it
        self.assertEqual(str(caught.exception), "must assign iterable to extended slice")

    def test_the_own_members(self):
        d, h = self.object_of(self.psd.NonGenericDictionary, NON_GENERIC_DICTIONARY)
        for entry, call in (("call_000_Remove", lambda: d.remove("k")), ("call_000_Add", lambda: d.add("k", 1)),
                            ("call_000_Clear", lambda: d.clear())):
            with self.subTest(entry=entry):
                self.answer_entry(NON_GENERIC_DICTIONARY, entry, None)
                self.assertIsNone(call())
        for name, entry in (("is_fixed_size", "get_IsFixedSize"), ("is_read_only", "get_IsReadOnly")):
            self.answer_entry(NON_GENERIC_DICTIONARY, entry, 1)
            self.assertIs(getattr(d, name), True)

    def test_keys_and_values_are_collections_whose_handles_are_released_once(self):
        d, _ = self.object_of(self.psd.NonGenericDictionary, NON_GENERIC_DICTIONARY)
        collection_type = self.psd._rezado._interop._IColWrapper
        for name, entry in (("keys", "get_Keys"), ("values", "get_Values")):
            with self.subTest(name=name):
                collection = self.engine_collection(["k", 2], READ_ONLY)
                self.addCleanup(self._free_if_live, collection)
                live = self.live()
                self.answer_entry(NON_GENERIC_DICTIONARY, entry, Handle(collection))
                made = getattr(d, name)
                self.assertIs(type(made), collection_type)
                self.assertEqual((len(made), list(made), made.copy()), (2, ["k", 2], ["k", 2]))
                self.assertEqual(self.live(), live + 1)
                del made
                self.assertEqual(self.live(), live)
                self.answer_entry(NON_GENERIC_DICTIONARY, entry, Handle(None))
                self.assertIsNone(getattr(d, name))
                self.assertEqual(self.live(), live)


class ServiceDependencyTest(ScenarioCase):
    """The collection services are the types' dependencies: a failed one fails the type."""

    def outcomes(self, service):
        body = "fail_bind(%r, 'btp_IsAssignable', %d)\n" % (INTEROP + service, MISSING_METHOD)
        body += r'''
import tellurix.psd as psd
def outcome(call):
    try:
        call()
    except TypeError as error:
        cause = error.__cause__
        return [str(error), str(cause) if cause else None]
    except RuntimeError:  # the entry was reached
        return "ok"
    return "ok"
report([outcome(lambda: psd.NonGenericList([1])), outcome(psd.NonGenericList._type_of),
        outcome(psd.NonGenericDictionary), outcome(psd.NonGenericDictionary._type_of)])
'''
        (result,) = self.run_scenario(body)
        return result

    def test_a_failed_service_fails_the_types_that_use_it(self):
        failed = lambda service: [REFERENCED_FAILED, binding_error(INTEROP + service, "btp_IsAssignable",  # noqa: E731
                                                                   MISSING_METHOD)]
        self.assertEqual(self.outcomes("SiApiCntList"), [failed("SiApiCntList")] * 2 +
                         [["type has no available constructor", None], "ok"])
        self.assertEqual(self.outcomes("SiApiCntCollection"), [failed("SiApiCntCollection")] * 4)


if __name__ == "__main__":
    unittest.main()
