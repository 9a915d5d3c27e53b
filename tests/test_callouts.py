"""The call-outs: the engine calls entries of the table the module handed over on Python
implementations of the interfaces, as a managed proxy does. One row per argument kind
and per result converter, on whichever described entry has it; the table itself (one
function per Python name, kind and types, in the protocol's order); failures with the
traceback text catch-and-clear hands over; the arguments released after a failed one;
the cells as new references; reference counts and live handles back to baseline."""
import gc
import sys
import unittest
import uuid

import callouts
from callouts import EMPTY, NULL, Record, call, find
from frame_hooks import COLOR, FrameCase, setUpModule, tearDownModule  # noqa: F401

REFERENCE, VALUE_TYPE, PY_OBJECT, SEQUENCE = 0, 1, 2, 3
# Objects whose counts other code shares: their counts are not compared.
SHARED = (type(None), bool, int, float, str, bytes)


def first(*found_lists):
    for found in found_lists:
        if found:
            return found[0]
    return None


def python_type(case, value):
    """The Python type a call-out makes of a described argument or result."""
    if value["kind"] == "array":
        return getattr(case.psd._rezado._generic, "_ArrayWrapper_" + value["hash"])
    module = case.psd
    for part in value["module"].split(".")[2:]:
        module = getattr(module, part)
    return getattr(module, value["type"])


def sample_argument(case, argument):
    """A plain argument: a number, a null handle or record, an object not built (null)."""
    conversion = argument["conversion"]
    if conversion in ("kString", "kBytes", "kGuid"):
        return NULL
    if conversion in ("kInterface", "kStream"):
        return Record(REFERENCE, None)
    if conversion == "kEnum":
        return int(list(python_type(case, argument))[0])
    if conversion in ("kFloat64", "kFloat32"):
        return 0.0
    return 0


def sample_result(case, result):
    """A result its converter takes: a number, None, or an enumeration member."""
    if result is None:
        return None
    conversion = result["conversion"]
    if conversion == "kBool":
        return True
    if conversion in ("kFloat32", "kFloat64"):
        return 0.0
    if conversion.startswith(("kInt", "kUInt")):
        return 0
    if conversion == "kGuid":
        return uuid.UUID(int=0)
    if conversion == "kEnum":
        return list(python_type(case, result))[0]
    return None  # strings, byte arrays, classes, interfaces and arrays take None


class CalloutCase(FrameCase):

    def setUp(self):
        super(CalloutCase, self).setUp()
        gc.collect()
        self.live_at_start = self.live()

    def entry(self, skip_reason="no described interface has such a member", **criteria):
        entry = first(find(**criteria))
        if entry is None:
            self.skipTest(skip_reason)
        return entry

    def interface_of(self, entry):
        module = self.psd
        for part in entry["module"].split(".")[2:]:
            module = getattr(module, part)
        return getattr(module, entry["interface"])

    def implementation(self, entry, **members):
        """An instance of a Python subclass of the entry's interface with these members."""
        return type("Implementation", (self.interface_of(entry),), members)()

    def property_implementation(self, entry, getter=None, setter=None):
        seen = []
        if setter is None:
            def setter(self, value):
                seen.append(value)
        members = {entry["name"]: property(getter or (lambda self: None), setter)}
        return self.implementation(entry, **members), seen

    def assert_live_back(self, kept=0):
        gc.collect()
        self.assertEqual(self.live(), self.live_at_start + kept)

    def assert_failure(self, outcome, text):
        self.assertEqual(outcome.status, 0)
        self.assertEqual(outcome.cleared, 0)
        self.assertIn(text, outcome.text)


class TableTest(CalloutCase):

    def test_one_function_per_name_kind_and_types(self):
        entries = callouts.ENTRIES
        self.assertEqual(callouts.engine().tlx_engine_test_callout_count(), len(entries))
        self.assertLessEqual(len(entries), callouts.TABLE["table_size"])
        by_function = {}
        for entry in entries:
            address = callouts.function(entry)
            self.assertTrue(address)
            self.assertEqual(by_function.setdefault(entry["function"], address), address, entry["function"])
        # Distinct functions, distinct addresses.
        self.assertEqual(len(set(by_function.values())), len(by_function))
        self.assertEqual(len(by_function), callouts.TABLE["functions"])

    def test_order_of_the_entries(self):
        def namespace_key(entry):
            return entry["namespace"], entry["interface"]
        entries = callouts.ENTRIES
        self.assertEqual([e["entry"] for e in entries], list(range(len(entries))))
        self.assertEqual([namespace_key(e) for e in entries], sorted(namespace_key(e) for e in entries))
        for interface in {e["interface"] for e in entries}:
            kinds = [e["kind"] for e in entries if e["interface"] == interface]
            methods = kinds.count("method")
            self.assertEqual(kinds[:methods], ["method"] * methods)  # methods first
            listed = [(e["kind"], e["name"]) for e in entries if e["interface"] == interface]
            for i, (kind, name) in enumerate(listed):
                if kind == "set":
                    self.assertEqual(listed[i - 1], ("get", name))  # a set right after its get

    def test_inherited_members_share_the_base_function(self):
        derived = self.entry(where=lambda e: e["interface"] == "IPsdColorPalette" and e["name"] == "entries_count")
        base = self.entry(where=lambda e: e["interface"] == "IColorPalette" and e["name"] == "entries_count")
        self.assertEqual(derived["function"], base["function"])
        self.assertEqual(callouts.function(derived), callouts.function(base))

    def test_like_named_members_of_other_interfaces(self):
        def function_of(interface, kind, name):
            found = find(interface=interface, kind=kind, name=name)
            if not found:
                self.skipTest("%s is not described" % interface)
            return found[0]["function"]
        # Same name, kind and types: one function, named after the first interface.
        self.assertEqual(function_of("IPlacedLayerResource", "get", "bounds"),
                         function_of("IObjectWithBounds", "get", "bounds"))
        self.assertEqual(function_of("IPathShape", "set", "is_closed"), "IOrderedShape_set_is_closed_callout")
        # The getters of is_closed are kept apart by their line.
        getters = [function_of(interface, "get", "is_closed") for interface in ("IOrderedShape", "IPathShape")]
        self.assertEqual(getters, ["IOrderedShape_get_is_closed_callout", "IPathShape_get_is_closed_callout"])
        # Types that differ: a function each.
        self.assertNotEqual(function_of("IShadowEffect", "get", "angle"), function_of("IGradientFillSettings", "get",
                                                                                       "angle"))

    def test_overloads_take_functions_of_their_own(self):
        overloads = find(interface="IColorPalette", name="get_nearest_color_index")
        if len(overloads) < 2:
            self.skipTest("IColorPalette is not described")
        self.assertEqual([o["function"] for o in overloads],
                         ["IColorPalette_get_nearest_color_index_argb_callout",
                          "IColorPalette_get_nearest_color_index_color_callout"])
        self.assertNotEqual(callouts.function(overloads[0]), callouts.function(overloads[1]))
        # The implementation tells them apart by the argument's type.
        seen = []
        palette = self.implementation(overloads[0], get_nearest_color_index=lambda self, x: seen.append(x) or 3)
        color = self.new_value([7], COLOR)
        for overload, argument in zip(overloads, (-16777216, color)):
            outcome = call(overload, palette, argument)
            self.assertEqual((outcome.status, outcome.value), (1, 3))
        self.assertEqual(seen[0], -16777216)
        self.assertIs(type(seen[1]), self.psd.Color)
        del seen[:], outcome
        self.assert_live_back()


class ArgumentTest(CalloutCase):
    """Each argument kind reaches the Python member as the table says."""

    def passes(self, conversion, make, check, null=None):
        """Calls an entry with arguments of the conversion (a set of it, else a method
        that takes one; plain values for its other arguments): make(argument) makes each,
        check(argument, received, sent) checks what the member received; null, when
        given, must arrive as None."""
        entry = first(find(kind="set", argument=conversion), find(kind="method", argument=conversion))
        if entry is None:
            self.skipTest("no described interface member takes %s" % conversion)
        obj, received = self.recording(entry)
        self.check_call(entry, obj, conversion, make, check, received)
        if null is not None:
            self.check_call(entry, obj, conversion, lambda argument: null,
                            lambda argument, got, sent: self.assertIsNone(got), received)
        self.assert_live_back()
        return entry

    def check_call(self, entry, obj, conversion, make, check, received):
        del received[:]
        arguments = [make(a) if a["conversion"] == conversion else sample_argument(self, a)
                     for a in entry["arguments"]]
        outcome = call(entry, obj, *arguments)
        self.assertEqual(outcome.status, 1, outcome.text)
        self.assertEqual(len(received), len(arguments))
        for argument, got, sent in zip(entry["arguments"], received, arguments):
            if argument["conversion"] == conversion:
                check(argument, got, sent)
        # Each argument's object is in its cell: the very one the member received.
        self.assertEqual([id(cell) for cell in outcome.cells[:len(arguments)]], [id(got) for got in received])
        del received[:]

    def recording(self, entry):
        """An implementation of the entry's member that keeps what it receives, and the
        list it keeps it in; a method returns a value its result converter takes."""
        if entry["kind"] == "set":
            return self.property_implementation(entry)
        received = []
        answer = sample_result(self, entry["result"])

        def method(self, *arguments):
            received.extend(arguments)
            return answer
        return self.implementation(entry, **{entry["name"]: method}), received

    def test_numbers_and_booleans(self):
        cases = [
            ("kInt32", lambda e: -2147483648, lambda e, got, sent: self.assertEqual((type(got), got), (int, sent))),
            ("kUInt8", lambda e: 255, lambda e, got, sent: self.assertEqual((type(got), got), (int, 255))),
            ("kFloat64", lambda e: 2.5, lambda e, got, sent: self.assertEqual((type(got), got), (float, 2.5))),
            ("kBool", lambda e: 2, lambda e, got, sent: self.assertIs(got, True)),  # non-zero is true
        ]
        for conversion, make, check in cases:
            with self.subTest(conversion):
                self.passes(conversion, make, check)
        entry = first(find(kind="set", argument="kBool"))
        if entry is not None:
            obj, seen = self.property_implementation(entry)
            self.assertEqual(call(entry, obj, 0).status, 1)
            self.assertIs(seen[0], False)

    def test_enumeration_members(self):
        entry = first(find(kind="set", argument="kEnum"))
        if entry is None:
            self.skipTest("no described interface member takes an enumeration")
        cls = python_type(self, entry["arguments"][0])
        member = list(cls)[-1]
        obj, seen = self.property_implementation(entry)
        outcome = call(entry, obj, int(member))
        self.assertEqual(outcome.status, 1)
        self.assertIs(seen[0], member)
        self.assertIs(outcome.cells[0], member)
        values = {int(m) for m in cls}
        missing = next(v for v in range(1000, 2000) if v not in values)
        outcome = call(entry, obj, missing)  # not a member: the class's ValueError
        self.assert_failure(outcome, "ValueError")
        self.assertEqual(outcome.cells, [EMPTY])

    def test_class_value_and_array_handles(self):
        for conversion in ("kClass", "kValueType", "kArray"):
            with self.subTest(conversion):
                # Exactly the declared type, never a subclass; a null handle None.
                self.passes(conversion, lambda argument: self.b.new_object("Tellurix.Test.Thing"),
                            lambda argument, got, sent: self.assertIs(type(got), python_type(self, argument)),
                            null=0)

    def test_interface_records(self):
        entry = first(find(argument="kInterface",
                           where=lambda e: all(a["conversion"] == "kInterface" for a in e["arguments"])))
        if entry is None:
            self.skipTest("no described interface member takes an interface")
        obj, received = self.recording(entry)
        interface = python_type(self, entry["arguments"][0])
        count = len(entry["arguments"])
        # Kind 2: the very object handed to managed code earlier.
        mine = type("Mine", (interface,), {})()
        refs = sys.getrefcount(mine)
        outcome = call(entry, obj, *[Record(PY_OBJECT, mine)] * count)
        self.assertEqual(outcome.status, 1)
        self.assertTrue(all(got is mine for got in received))
        del received[:], outcome
        self.assertEqual(sys.getrefcount(mine), refs)
        # A managed object: an interface object bound to the handle.
        handles = [self.b.new_object("Tellurix.Test.Thing") for _ in range(count)]
        outcome = call(entry, obj, *[Record(REFERENCE, h) for h in handles])
        self.assertEqual(outcome.status, 1)
        self.assertTrue(all(type(got) is interface for got in received))
        self.assertEqual([self.handle_of(got, "bound")[2] for got in received], handles)
        del received[:], outcome
        # A null handle: None.
        outcome = call(entry, obj, *[Record(REFERENCE, None)] * count)
        self.assertEqual(received, [None] * count)
        del received[:], outcome
        self.assert_live_back()

    def test_objects_built_by_the_managed_side(self):
        for conversion, value in (("kString", "text \u20ac"), ("kBytes", bytearray(b"\x00\x01")),
                                  ("kGuid", uuid.UUID(int=5))):
            with self.subTest(conversion):
                refs = sys.getrefcount(value)
                self.passes(conversion, lambda argument: value, lambda argument, got, sent: self.assertIs(got, sent))
                self.assertEqual(sys.getrefcount(value), refs)  # the handed-over reference released

    def test_a_null_object_without_an_error_is_none(self):
        # Else a method's argument list would end there, and a set would delete the attribute.
        for conversion in ("kString", "kBytes", "kGuid"):
            with self.subTest(conversion):
                self.passes(conversion, lambda argument: NULL, lambda argument, got, sent: self.assertIsNone(got))

    def test_streams(self):
        import io
        file = io.BytesIO(b"data")
        refs = sys.getrefcount(file)
        stream_type = self.psd._rezado._interop._StreamWrapper
        for make, check in ((lambda: Record(PY_OBJECT, file), lambda got: self.assertIs(got, file)),  # the file itself
                            (lambda: Record(REFERENCE, self.b.new_object("System.IO.Stream")),
                             lambda got: self.assertIs(type(got), stream_type)),
                            (lambda: Record(REFERENCE, None), self.assertIsNone)):
            self.passes("kStream", lambda argument: make(), lambda argument, got, sent: check(got))
        self.assertEqual(sys.getrefcount(file), refs)

    def sample_arguments(self, entry):
        return [sample_argument(self, argument) for argument in entry["arguments"]]

    def test_a_null_object_with_its_error_fails(self):
        entry = first(find(kind="set", argument="kString"), find(argument="kString"), find(argument="kBytes"),
                      find(argument="kGuid"))
        if entry is None:
            self.skipTest("no described interface member takes an object")
        obj = self.implementation(entry)
        arguments = self.sample_arguments(entry)
        outcome = call(entry, obj, *arguments, pending_error="the builder failed")
        self.assert_failure(outcome, "the builder failed")
        self.assertTrue(all(cell is EMPTY or cell is None for cell in outcome.cells))


class FailedArgumentTest(CalloutCase):

    def test_the_later_arguments_are_released(self):
        # A method whose object argument (built by the managed side) comes before others
        # that own something: handles, records, objects.
        owning = ("kClass", "kValueType", "kArray", "kInterface", "kStream", "kString", "kBytes", "kGuid")

        def fits(entry):
            kinds = [a["conversion"] for a in entry["arguments"]]
            objects = [i for i, k in enumerate(kinds) if k in ("kString", "kBytes", "kGuid")]
            return objects and any(k in owning for k in kinds[objects[0] + 1:])
        entry = first(find(kind="method", where=fits))
        if entry is None:
            self.skipTest("no described method takes an object before an argument that owns something")
        called = []
        obj = self.implementation(entry, **{entry["name"]: lambda self, *a: called.append(a)})
        kinds = [a["conversion"] for a in entry["arguments"]]
        failing = next(i for i, k in enumerate(kinds) if k in ("kString", "kBytes", "kGuid"))
        arguments, later_objects = [], []
        for i, argument in enumerate(entry["arguments"]):
            conversion = argument["conversion"]
            if i == failing:
                arguments.append(NULL)
            elif conversion in ("kClass", "kValueType", "kArray"):
                arguments.append(self.b.new_object("Tellurix.Test.Thing"))
            elif conversion in ("kInterface", "kStream"):
                arguments.append(Record(REFERENCE, self.b.new_object("Tellurix.Test.Thing")))
            elif conversion in ("kString", "kBytes", "kGuid"):
                value = {"kString": "s" * 3, "kBytes": bytearray(b"b"), "kGuid": uuid.UUID(int=1)}[conversion]
                arguments.append(value)
                later_objects.append([value, 0])
            else:
                arguments.append(sample_argument(self, argument))
        for later in later_objects:
            later[1] = sys.getrefcount(later[0])
        outcome = call(entry, obj, *arguments, pending_error="no object")
        self.assert_failure(outcome, "no object")
        self.assertEqual(called, [])
        # The arguments before the failed one are in their cells; none after it.
        self.assertTrue(all(cell is not EMPTY for cell in outcome.cells[:failing]))
        self.assertTrue(all(cell is EMPTY for cell in outcome.cells[failing:]))
        del outcome
        for value, refs in later_objects:
            self.assertEqual(sys.getrefcount(value), refs)
        self.assert_live_back()


class ResultTest(CalloutCase):
    """Each result converter fills the slot, or fails with its own text."""

    def results(self, conversion, cases, kind=None, where=None, keep=0):
        """cases: (what the member returns, the slot value expected, or an error text);
        keep: the handles the cases hold themselves."""
        entry = first(find(kind="get", result=conversion, where=where),
                      find(kind="method", result=conversion,
                           where=lambda e: not e["arguments"] and (where is None or where(e))))
        if entry is None:
            self.skipTest("no described interface member gives %s" % conversion)
        box = []
        if entry["kind"] == "get":
            obj = self.implementation(entry, **{entry["name"]: property(lambda self: box[0])})
        else:
            obj = self.implementation(entry, **{entry["name"]: lambda self: box[0]})
        for case, (returned, expected) in enumerate(cases):
            with self.subTest(conversion=conversion, case=case):
                refs = sys.getrefcount(returned)
                box[:] = [returned]
                self.check_result(entry, obj, returned, expected)
                box[:] = []
                if not isinstance(returned, SHARED):
                    self.assertEqual(sys.getrefcount(returned), refs)
        self.assert_live_back(keep)
        return entry

    def check_result(self, entry, obj, returned, expected):
        outcome = call(entry, obj)
        if isinstance(expected, Failure):
            self.assert_failure(outcome, expected.text)
        else:
            self.assertEqual(outcome.status, 1, outcome.text)
            if callable(expected):
                expected(outcome.value, returned)
            else:
                self.assertEqual(outcome.value, expected)
        # The fetched object in the cell, whether it converted or not.
        self.assertIs(outcome.cells[-1], returned)

    def test_bool_exactly(self):
        self.results("kBool", [(True, 1), (False, 0), (1, Failure("TypeError: can't build bool from 'int'")),
                               (None, Failure("can't build bool from 'NoneType'"))])

    def test_int32(self):
        self.results("kInt32", [(-2147483648, -2147483648), (2147483647, 2147483647),
                                (2147483648, Failure("OverflowError")),
                                ("1", Failure("TypeError: integer argument expected, got 'str'")),
                                (True, Failure("integer argument expected, got 'bool'"))])

    def test_int16_bounds(self):
        self.results("kInt16", [(32767, 32767), (-32768, -32768),
                                (32768, Failure("OverflowError: value '32768' is out of the INT16 range")),
                                (40000, Failure("OverflowError: value '40000' is out of the INT16 range")),
                                (-32769, Failure("value '-32769' is out of the INT16 range")),
                                (1.0, Failure("TypeError: integer argument expected, got 'float'"))])

    def test_uint8_bounds(self):
        self.results("kUInt8", [(0, 0), (255, 255), (256, Failure("OverflowError: value '256' is out of the UINT8 "
                                                                   "range")),
                                (-1, Failure("OverflowError"))])

    def test_floats(self):
        self.results("kFloat64", [(2.5, 2.5), (3, 3.0), ("x", Failure("TypeError: numeric argument expected, got "
                                                                       "'str'"))])
        self.results("kFloat32", [(1.5, 1.5), (2, 2.0), (None, Failure("numeric argument expected, got 'NoneType'"))])

    def test_string_views(self):
        text = "caf\u00e9 \u20ac"
        self.results("kString", [(text, text), ("", ""), (None, None),  # None: length -1
                                 (b"x", Failure("TypeError: can't build String from 'bytes'"))])

    def test_guid(self):
        value = uuid.UUID("00112233-4455-6677-8899-aabbccddeeff")
        self.results("kGuid", [(value, value), ("x", Failure("TypeError: can't build Guid from 'str'"))])

    def test_byte_array_views(self):
        entry = self.results("kBytes", [
            (b"\x01\x02\x03", lambda value, returned: self.assertEqual(value, (1, 3))),
            (bytearray(b"\xff"), lambda value, returned: self.assertEqual(value, (1, 1))),
            (None, None),  # the record untouched: no data
            (7, Failure("TypeError: can't build byte[] from 'int'"))])
        # The managed side reads the data through the view, then releases it.
        obj = self.implementation(entry, **{entry["name"]: property(lambda self: memoryview(b"abc"))})
        outcome = call(entry, obj)
        self.assertEqual((outcome.status, bytes(outcome.data)), (1, b"abc"))

    def test_enumerations(self):
        def signed(entry):
            return entry["result"]["conversion"] == "kEnum" and entry["result"]["type"] != "FileFormat"
        entry = first(find(kind="get", where=signed))
        if entry is None:
            self.skipTest("no described interface member gives an enumeration")
        cls = python_type(self, entry["result"])
        member = list(cls)[-1]
        self.results("kEnum", [(member, int(member)),
                               (int(member), Failure("TypeError: can't build %s value from 'int'" % cls.__name__))],
                     where=lambda e: e is entry)

    def test_file_format_crosses_as_64_bits(self):
        entry = first(find(result="kEnum", where=lambda e: e["result"]["type"] == "FileFormat"))
        if entry is None:
            self.skipTest("no described interface member gives a FileFormat")
        cls = self.psd.FileFormat
        self.assertEqual(entry["result"]["width"], "uint64")
        # A flag value past 32 bits, all of it in the slot.
        widest = cls(2 ** 40 | int(max(cls, key=int)))
        self.results("kEnum", [(widest, int(widest)),
                               (int(widest), Failure("TypeError: can't build FileFormat value from 'int'"))],
                     where=lambda e: e is entry)

    def test_value_types(self):
        def check(value, returned):
            self.assertEqual(value, (VALUE_TYPE, self.handle_of(returned, "any")[2]))
        entry = first(find(result="kValueType", where=lambda e: not e["arguments"]))
        if entry is None:
            self.skipTest("no described interface member gives a value type")
        cls = python_type(self, entry["result"])
        made = self.wrap(self.new_value([1, 2, 3, 4], self.key_of(cls)), cls)
        self.results("kValueType", [(made, check),
                                    (None, Failure("TypeError: can't build %s value from 'NoneType'" % cls.__name__)),
                                    (1, Failure("can't build %s value from 'int'" % cls.__name__))],
                     where=lambda e: e is entry, keep=1)

    def key_of(self, cls):
        from described_types import key
        return key("%s.%s" % (cls.__module__, cls.__name__))

    def test_class_references(self):
        entry = first(find(result="kClass", where=lambda e: not e["arguments"]), find(result="kClass"))
        if entry is None:
            self.skipTest("no described interface member gives a class")
        cls = python_type(self, entry["result"])
        made, handle = self.wrap_new(cls, self.key_of(cls))
        box = []
        members = {entry["name"]: (property(lambda self: box[0]) if entry["kind"] == "get"
                                   else lambda self, *a: box[0])}
        obj = self.implementation(entry, **members)
        arguments = [0] * len(entry["arguments"])
        for returned, expected in ((made, handle), (None, 0)):
            box[:] = [returned]
            outcome = call(entry, obj, *arguments)
            self.assertEqual((outcome.status, outcome.value), (1, expected))  # borrowed from the object in its cell
            self.assertIs(outcome.cells[-1], returned)
        box[:] = [3]
        outcome = call(entry, obj, *arguments)
        self.assert_failure(outcome, "TypeError: can't build %s value from 'int'" % cls.__name__)
        del made, box[:], outcome
        self.assert_live_back()

    def test_interfaces(self):
        entry = first(find(kind="get", result="kInterface"), find(kind="method", result="kInterface",
                                                                  where=lambda e: not e["arguments"]))
        if entry is None:
            self.skipTest("no described interface member gives an interface")
        interface = python_type(self, entry["result"])
        mine = type("Mine", (interface,), {})()
        bound = self.wrap_interface(self.b.new_object("Tellurix.Test.Thing"), interface)
        bound_handle = self.handle_of(bound, "bound")[2]
        self.results("kInterface", [
            (None, (REFERENCE, 0)),
            (mine, lambda value, returned: self.assertEqual(value, (PY_OBJECT, mine))),  # the object itself
            (bound, (REFERENCE, bound_handle)),
            (5, Failure("TypeError: can't build %s value from 'int'" % interface.__name__))],
            where=lambda e: e is entry, keep=1)

    def test_typed_arrays(self):
        items = [1, 2]
        sequence = (1, 2)
        self.results("kArray", [
            (None, (REFERENCE, 0)),
            (items, lambda value, returned: self.assertEqual(value, (PY_OBJECT, items))),  # the list itself
            (sequence, lambda value, returned: self.assertEqual(value, (SEQUENCE, sequence))),
            (5, Failure("TypeError: can't build Array value from 'int'"))])


class Failure(object):
    def __init__(self, text):
        self.text = text


class FailureTest(CalloutCase):

    def method_entry(self):
        return self.entry(kind="method", where=lambda e: not e["arguments"] and e["result"] is not None)

    def test_a_raising_member(self):
        entry = self.method_entry()

        def method(self):
            raise ValueError("it broke")
        outcome = call(entry, self.implementation(entry, **{entry["name"]: method}))
        self.assert_failure(outcome, "ValueError: it broke")
        self.assertIn("Traceback (most recent call last)", outcome.text)
        self.assertIn("in method", outcome.text)
        self.assertEqual(outcome.cells, [EMPTY])

    def test_a_missing_member(self):
        entry = self.method_entry()
        # A subclass that does not define the member: the interface type's own.
        outcome = call(entry, self.implementation(entry))
        self.assert_failure(outcome, "NotImplementedError: '%s' abstract method should be implemented in subclasses"
                            % entry["name"])
        getter = self.entry(kind="get")
        outcome = call(getter, self.implementation(getter))
        self.assert_failure(outcome, "NotImplementedError: '%s' abstract property should be implemented in "
                                     "subclasses" % getter["name"])
        # An object without the attribute at all.
        outcome = call(entry, object())
        self.assert_failure(outcome, "AttributeError")

    def test_a_wrong_result(self):
        entry = self.entry(kind="method", result="kInt32",
                           where=lambda e: all(a["conversion"] == "kInt32" for a in e["arguments"]))
        arguments = [0] * len(entry["arguments"])
        outcome = call(entry, self.implementation(entry, **{entry["name"]: lambda self, *a: "three"}), *arguments)
        self.assert_failure(outcome, "TypeError: integer argument expected, got 'str'")
        self.assertEqual(outcome.cells[-1], "three")  # stored, released by the managed side

    def test_a_void_method_may_return_anything(self):
        entry = self.entry(kind="method", where=lambda e: e["result"] is None and not e["arguments"])
        returned = object()
        refs = sys.getrefcount(returned)
        outcome = call(entry, self.implementation(entry, **{entry["name"]: lambda self: returned}))
        self.assertEqual(outcome.status, 1)
        self.assertIs(outcome.cells[-1], returned)
        del outcome
        self.assertEqual(sys.getrefcount(returned), refs)

    def test_a_failing_set(self):
        entry = self.entry(kind="set", argument="kInt32")

        def setter(self, value):
            raise KeyError(value)
        obj, _ = self.property_implementation(entry, setter=setter)
        outcome = call(entry, obj, 12)
        self.assert_failure(outcome, "KeyError: 12")
        self.assertEqual(outcome.cells, [12])  # the value made stays in its cell

    def test_the_object_keeps_its_count(self):
        entry = self.entry(kind="get", result="kInt32")
        obj = self.implementation(entry, **{entry["name"]: property(lambda self: 1)})
        refs = sys.getrefcount(obj)
        for _ in range(3):
            call(entry, obj)
        self.assertEqual(sys.getrefcount(obj), refs)
        obj = self.implementation(entry, **{entry["name"]: property(lambda self: None)})
        outcome = call(entry, obj)
        self.assert_failure(outcome, "TypeError")
        self.assertIs(outcome.cells[0], None)  # None in its cell as a new reference
        del outcome
        gc.collect()
        none_refs = sys.getrefcount(None)  # after a first failure made what it makes once
        calls = 20
        for _ in range(calls):
            call(entry, obj)
        gc.collect()
        # None is shared by the whole process, which may take or drop a reference of its own
        # meanwhile; a reference kept or dropped per call would move it by the calls' number.
        self.assertLess(abs(sys.getrefcount(None) - none_refs), calls // 4)


if __name__ == "__main__":
    unittest.main()
