"""The iterator, collection, list and sequence tables, each entry reached through the
engine as managed code calls it. Items handed over to an entry are consumed on every
path and items handed out are new references: reference counts are checked."""
import ctypes
import datetime
import sys
import unittest
import weakref

from table_calls import BOOL, FLOAT, STR, TIMEDELTA, call


class Item(object):
    """An object that is not immortal, so that its count shows every reference."""

    def __init__(self, name="item"):
        self.name = name

    def __eq__(self, other):
        return isinstance(other, Item) and other.name == self.name

    __hash__ = object.__hash__


class RaisingEq(object):
    def __eq__(self, other):
        raise KeyError("eq")


class Unconvertible(object):
    pass


class Span(datetime.timedelta):
    """A variant of kind timedelta that can be tracked by a weak reference."""


class Fresh(object):
    """A sequence whose items are new spans of that many days, each tracked by a weak
    reference."""

    def __init__(self, length):
        self.length = length
        self.made = []

    def __len__(self):
        return self.length

    def __getitem__(self, index):
        if not 0 <= index < self.length:
            raise IndexError(index)
        item = Span(days=index)
        self.made.append(weakref.ref(item))
        return item

    def alive(self):
        return [item for item in (ref() for ref in self.made) if item is not None]


class NoLength(object):
    def __len__(self):
        raise KeyError("len")

    def __getitem__(self, index):
        return index


class Shrinking(object):
    """A sequence over a list, which a Shrinker item shortens at every comparison."""

    def __init__(self, *items):
        self.items = list(items)

    def __len__(self):
        return len(self.items)

    def __getitem__(self, index):
        return self.items[index]


class Shrinker(object):
    def __init__(self, sequence):
        self.sequence = sequence

    def __eq__(self, other):
        self.sequence.items.pop()
        return False


class Big(object):
    def __init__(self, length):
        self.length = length

    def __len__(self):
        return self.length


class IteratorTest(unittest.TestCase):

    def test_items_then_exhaustion(self):
        value = float("1.5")
        iterator = iter([value, "a", True])
        before = sys.getrefcount(value)
        kinds = []
        for _ in range(3):
            outcome = call("iterator_next_variant", iterator)
            self.assertEqual(outcome.code, 0)
            kinds.append(outcome.variant())
            self.assertIs(kinds[-1][1], outcome.out_object)
        self.assertEqual(kinds, [(FLOAT, 1.5), (STR, "a"), (BOOL, True)])
        del kinds, outcome
        self.assertEqual(sys.getrefcount(value), before)
        for _ in range(2):
            outcome = call("iterator_next_variant", iterator)
            self.assertEqual((outcome.code, outcome.out_object, outcome.error), (1, None, None))

    def test_errors(self):
        def failing():
            yield 1
            raise KeyError("generator")

        generator = failing()
        self.assertEqual(call("iterator_next_variant", generator).code, 0)
        outcome = call("iterator_next_variant", generator)
        self.assertEqual(outcome.code, 2)
        self.assertIsInstance(outcome.error, KeyError)

        item = Unconvertible()
        iterator = iter([item])
        before = sys.getrefcount(item)
        outcome = call("iterator_next_variant", iterator)
        self.assertEqual((outcome.code, outcome.out_object, str(outcome.error)), (2, None, "unknown variant type"))
        self.assertEqual(sys.getrefcount(item), before)  # the reference next() gave was released


class CollectionTest(unittest.TestCase):

    def test_lengths(self):
        cases = [
            ("list_length", [], 0), ("list_length", [1, 2], 2), ("sequence_length", (1, 2, 3), 3),
            ("sequence_length", "ab", 2), ("object_length", {1: 2}, 1), ("object_length", Big(2 ** 31 - 1), 2 ** 31 - 1),
        ]
        for name, value, expected in cases:
            with self.subTest(entry=name, value=value):
                outcome = call(name, value)
                self.assertEqual((outcome.code, outcome.error), (expected, None))

    def test_length_errors(self):
        cases = [
            ("list_length", (1,), SystemError, None),
            ("sequence_length", 5, TypeError, None),
            ("sequence_length", {}, TypeError, None),
            ("object_length", Big(2 ** 31), OverflowError,
             "the value of 'length' (2147483648) is out of the INT32 range"),
            ("sequence_length", Fresh(2 ** 40), OverflowError,
             "the value of 'length' (1099511627776) is out of the INT32 range"),
        ]
        for name, value, error, text in cases:
            with self.subTest(entry=name, value=value):
                outcome = call(name, value)
                self.assertEqual(outcome.code, -1)
                self.assertIsInstance(outcome.error, error)
                if text is not None:
                    self.assertEqual(str(outcome.error), text)

    def test_pop_and_clear(self):
        last = Item()
        values = [1, 2, last]
        before = sys.getrefcount(last)
        self.assertEqual(call("list_pop_at", values, ints=(-1,)).code, 0)
        self.assertEqual(values, [1, 2])
        self.assertEqual(sys.getrefcount(last), before - 1)  # the removed item was released
        outcome = call("list_pop_at", values, ints=(5,))
        self.assertEqual(outcome.code, -2)
        self.assertIsInstance(outcome.error, IndexError)
        self.assertEqual(call("list_clear", values).code, 0)
        self.assertEqual(values, [])

        class Stubborn(list):
            def pop(self, index):
                raise KeyError("pop")

            def clear(self):
                raise KeyError("clear")

        for name, ints in (("list_pop_at", (0,)), ("list_clear", ())):
            with self.subTest(entry=name):
                outcome = call(name, Stubborn([1]), ints=ints)
                self.assertEqual(outcome.code, -1)
                self.assertIsInstance(outcome.error, KeyError)

    def test_get_iterator(self):
        outcome = call("get_iterator", [1])
        self.assertEqual(type(outcome.obj).__name__, "list_iterator")
        self.assertEqual(list(outcome.obj), [1])
        outcome = call("get_iterator", 5)
        self.assertIsNone(outcome.obj)
        self.assertIsInstance(outcome.error, TypeError)
        self.assertIn("not iterable", str(outcome.error))

    def test_str_utf16_view_hands_out_exactly_the_code_units(self):
        for text, count in (("abc", 3), ("\U0001f600", 2), ("", 0), ("\u20ac\u00e9", 2)):
            with self.subTest(text=text):
                outcome = call("str_utf16_view", text)
                self.assertEqual(outcome.code, 1)
                self.assertEqual(outcome.out_object, text.encode("utf-16"))
                units_count, address = outcome.words(2)
                self.assertEqual(units_count, count)
                # The address is read while the bytes object it points into is alive.
                self.assertEqual(ctypes.string_at(address, 2 * count), text.encode("utf-16-le"))

    def test_str_utf16_view_refuses_other_types(self):
        outcome = call("str_utf16_view", 5)
        self.assertEqual((outcome.code, outcome.out_object), (0, None))
        self.assertEqual(str(outcome.error), "can't build Char from 'int'")


class ListTest(unittest.TestCase):

    def test_read_variant_carries_the_lists_own_item(self):
        value = float("2.5")
        values = [True, value, Item()]
        self.assertEqual(call("list_read_variant", values, ints=(0,)).variant(), (BOOL, True))
        before = sys.getrefcount(value)
        outcome = call("list_read_variant", values, ints=(1,))
        self.assertEqual(outcome.code, 0)
        self.assertEqual(sys.getrefcount(value), before)  # borrowed from the list, not handed out
        self.assertIs(outcome.variant()[1], value)
        outcome = call("list_read_variant", values, ints=(2,))
        self.assertEqual(outcome.code, -1)
        self.assertEqual(str(outcome.error), "unknown variant type")
        for index in (3, -1):
            with self.subTest(index=index):
                outcome = call("list_read_variant", values, ints=(index,))
                self.assertEqual(outcome.code, -2)
                self.assertIsInstance(outcome.error, IndexError)

    def test_set_item(self):
        old, new = Item("old"), Item("new")
        values = [old]
        old_count, new_count = sys.getrefcount(old), sys.getrefcount(new)
        self.assertEqual(call("list_set_item", values, new, ints=(0,)).code, 0)
        self.assertIs(values[0], new)
        self.assertEqual((sys.getrefcount(old), sys.getrefcount(new)), (old_count - 1, new_count + 1))
        for target, index, code, error in (([], 0, -2, IndexError), (values, -1, -2, IndexError),
                                           ((1,), 0, -1, SystemError)):
            with self.subTest(target=target, index=index):
                item = Item()
                before = sys.getrefcount(item)
                outcome = call("list_set_item", target, item, ints=(index,))
                self.assertEqual(outcome.code, code)
                self.assertIsInstance(outcome.error, error)
                self.assertEqual(sys.getrefcount(item), before)  # consumed once

    def test_append_and_insert(self):
        item = Item()
        values = [1, 2, 3]
        before = sys.getrefcount(item)
        self.assertEqual(call("list_append", values, item).code, 4)
        self.assertEqual(sys.getrefcount(item), before + 1)  # the list's own reference only
        self.assertEqual(call("list_insert", values, "end", ints=(1000,)).code, 0)
        self.assertEqual(call("list_insert", values, "start", ints=(-1000,)).code, 0)
        self.assertEqual(call("list_insert", values, "second", ints=(1,)).code, 0)
        self.assertEqual(values, ["start", "second", 1, 2, 3, item, "end"])
        for name, ints in (("list_append", ()), ("list_insert", (0,))):
            with self.subTest(entry=name):
                other = Item()
                count = sys.getrefcount(other)
                outcome = call(name, (1,), other, ints=ints)
                self.assertEqual(outcome.code, -1)
                self.assertIsInstance(outcome.error, SystemError)
                self.assertEqual(sys.getrefcount(other), count)  # consumed once

    def test_remove_contains_index_of_an_absent_item(self):
        present, absent = Item("present"), Item("absent")
        values = [1, present]
        cases = [("list_remove", -1, ValueError), ("list_contains", 0, None), ("list_index", -1, None)]
        for name, code, error in cases:
            with self.subTest(entry=name):
                before = sys.getrefcount(absent)
                outcome = call(name, values, absent)
                self.assertEqual(outcome.code, code)
                if error is None:
                    self.assertIsNone(outcome.error)
                else:
                    self.assertIsInstance(outcome.error, error)
                self.assertEqual(sys.getrefcount(absent), before)  # consumed once
        self.assertEqual(call("list_contains", values, Item("present")).code, 1)
        self.assertEqual(call("list_index", values, Item("present")).code, 1)
        self.assertEqual(call("list_remove", values, Item("present")).code, 0)
        self.assertEqual(values, [1])

    def test_index_results_that_are_no_position(self):
        class Odd(list):
            def __init__(self, answer):
                list.__init__(self)
                self.answer = answer

            def index(self, item):
                if isinstance(self.answer, BaseException):
                    raise self.answer
                return self.answer

        cases = [
            ("list_index", "x", -2, TypeError, "argument should be integer or None, not 'str'"),
            ("list_index", 2 ** 31, -2, OverflowError, "the index (2147483648) is out of the INT32 range"),
            ("list_index", KeyError("index"), -2, KeyError, None),
            ("list_contains", KeyError("index"), -1, KeyError, None),
            ("list_remove", ValueError("absent"), -1, ValueError, None),
        ]
        for name, answer, code, error, text in cases:
            with self.subTest(entry=name, answer=answer):
                item = Item()
                before = sys.getrefcount(item)
                outcome = call(name, Odd(answer), item)
                self.assertEqual(outcome.code, code)
                self.assertIsInstance(outcome.error, error)
                if text is not None:
                    self.assertEqual(str(outcome.error), text)
                self.assertEqual(sys.getrefcount(item), before)  # consumed once


class SequenceTest(unittest.TestCase):

    def test_get_variant_hands_the_item_back(self):
        sequence = Fresh(3)
        outcome = call("sequence_get_variant", sequence, ints=(1,))
        self.assertEqual(outcome.code, 0)
        self.assertEqual(outcome.variant(), (TIMEDELTA, datetime.timedelta(days=1)))
        self.assertEqual(sequence.alive(), [outcome.out_object])
        del outcome
        self.assertEqual(sequence.alive(), [])  # released once by its taker, not leaked
        outcome = call("sequence_get_variant", (1.5, "a"), ints=(-1,))
        self.assertEqual((outcome.code, outcome.variant()), (0, (STR, "a")))

    def test_get_variant_errors(self):
        class KeyErrorSequence(Fresh):
            def __getitem__(self, index):
                raise KeyError(index)

        sequence = Fresh(1)
        outcome = call("sequence_get_variant", sequence, ints=(1,))
        self.assertEqual(outcome.code, -2)
        self.assertIsInstance(outcome.error, IndexError)
        outcome = call("sequence_get_variant", KeyErrorSequence(1), ints=(0,))
        self.assertEqual(outcome.code, -1)
        self.assertIsInstance(outcome.error, KeyError)
        unconvertible = (Unconvertible(),)
        before = sys.getrefcount(unconvertible[0])
        outcome = call("sequence_get_variant", unconvertible, ints=(0,))
        self.assertEqual((outcome.code, outcome.out_object), (-1, None))
        self.assertEqual(sys.getrefcount(unconvertible[0]), before)

    def test_contains_and_index(self):
        shrinking = Shrinking(1, 2, 3)
        cases = [
            ("sequence_contains", (1, 2, 3), 2, 1), ("sequence_contains", (1, 2, 3), 4, 0),
            ("sequence_contains", Fresh(3), datetime.timedelta(days=2), 1), ("sequence_contains", (), 1, 0),
            ("sequence_index", (1, 2, 3), 3, 2), ("sequence_index", (1, 2, 3), 4, -1),
            ("sequence_index", Fresh(3), datetime.timedelta(days=1), 1),
        ]
        for name, sequence, item, code in cases:
            with self.subTest(entry=name, item=item):
                outcome = call(name, sequence, item)
                self.assertEqual((outcome.code, outcome.error), (code, None))
        fresh = Fresh(5)
        self.assertEqual(call("sequence_index", fresh, datetime.timedelta(days=3)).code, 3)
        self.assertEqual(fresh.alive(), [])  # every item compared was released
        # The length is read at every step: a sequence that shrinks ends the search.
        outcome = call("sequence_contains", shrinking, Shrinker(shrinking))
        self.assertEqual((outcome.code, outcome.error, shrinking.items), (0, None, [1]))

    def test_contains_and_index_errors(self):
        shrinking = Shrinking(1, 2, 3)
        cases = [
            ("sequence_contains", (1, 2), RaisingEq(), -1, KeyError),
            ("sequence_index", (1, 2), RaisingEq(), -2, KeyError),
            ("sequence_contains", NoLength(), 1, -1, KeyError),  # not a silent "not found"
            ("sequence_index", NoLength(), 1, -2, KeyError),
            ("sequence_contains", 5, 1, -1, TypeError),
            # The length is read once: the shrunk sequence fails at the item it lost.
            ("sequence_index", shrinking, Shrinker(shrinking), -2, IndexError),
        ]
        for name, sequence, item, code, error in cases:
            with self.subTest(entry=name, sequence=sequence):
                before = sys.getrefcount(item)
                outcome = call(name, sequence, item)
                self.assertEqual(outcome.code, code)
                self.assertIsInstance(outcome.error, error)
                self.assertEqual(sys.getrefcount(item), before)  # consumed once

    def test_found_and_missed_items_are_consumed(self):
        for name in ("sequence_contains", "sequence_index"):
            for sequence in ((Item(),), ()):
                with self.subTest(entry=name, sequence=sequence):
                    item = Item()
                    before = sys.getrefcount(item)
                    call(name, sequence, item)
                    self.assertEqual(sys.getrefcount(item), before)  # consumed once


if __name__ == "__main__":
    unittest.main()
