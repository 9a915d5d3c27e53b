"""The sweep: every registered type and every member of the generated description
(described_types), called, read and written as the description says, each checked
against the calls the engine's entries received. Nothing here is per type: what a
type has comes from the description, what a call passes from the tables of samples
below. The frame tests keep the frame's own rules."""
import copy
import datetime
import decimal
import enum
import io
import unittest
import uuid

import described_types
from frame_hooks import NOT_IMPLEMENTED, STREAM_CLASS, FrameCase, setUpModule, tearDownModule  # noqa: F401
from test_dates_decimals import ticks_of

HEAP_TYPE = 1 << 9
INTEGER_RANGES = {"int8": (-2 ** 7, 2 ** 7), "uint8": (0, 2 ** 8), "int16": (-2 ** 15, 2 ** 15),
                  "uint16": (0, 2 ** 16), "int32": (-2 ** 31, 2 ** 31), "uint32": (0, 2 ** 32),
                  "int64": (-2 ** 63, 2 ** 63), "uint64": (0, 2 ** 64)}
FLOAT_KINDS = ("float32", "float64")
VARIANT_DECIMAL = 7  # the variant kind of a Decimal: no other converter takes one
RECORD_VALUE, RECORD_PYTHON = 1, 2  # ValueRecord kinds: a value type's handle, a Python object


def same(value):
    return value


# A sample of each scalar and record kind, made fresh for each call, and what the
# entry receives for it. The integers are each outside the ranges of the narrower
# kinds, so that an earlier overload of a narrower kind does not take them.
SAMPLES = {
    "bool": (lambda: True, lambda value: 1),
    "int8": (lambda: -100, same), "uint8": (lambda: 200, same),
    "int16": (lambda: -30000, same), "uint16": (lambda: 60000, same),
    "int32": (lambda: -2000000000, same), "uint32": (lambda: 4000000000, same),
    "int64": (lambda: -9000000000000000000, same), "uint64": (lambda: 18000000000000000000, same),
    "float32": (lambda: 1.5, same), "float64": (lambda: 2.25, same),  # exact in both widths
    "char": (lambda: "c", ord),
    "str": (lambda: "text", same),
    "bytes": (lambda: b"data", lambda value: {"bytes": len(value)}),
    "datetime": (lambda: datetime.datetime(2020, 1, 2, 3, 4, 5, 6), ticks_of),
    "timespan": (lambda: datetime.timedelta(seconds=3, microseconds=7),
                 lambda value: value // datetime.timedelta(microseconds=1) * 10),
    "guid": (lambda: uuid.UUID("00112233-4455-6677-8899-aabbccddeeff"), lambda value: {"guid": value.bytes_le.hex()}),
    "object": (lambda: decimal.Decimal("2.5"), lambda value: {"variant": VARIANT_DECIMAL, "value": id(value)}),
    "Stream": (lambda: io.BytesIO(b"data"), lambda value: record(RECORD_PYTHON, id(value))),
    "writable_bytes": (lambda: bytearray(b"data"), lambda value: {"bytes": len(value)}),
    "IList": (lambda: [1, 2], lambda value: record(RECORD_PYTHON, id(value))),
    # the drawing package's enumeration, a member of its class
    "pycanvas.GraphicsUnit": (lambda: __import__("tellurix.pycanvas").pycanvas.GraphicsUnit.PIXEL, int),
}

# The kinds of the frame's generic methods: the types that bind the base-type protocol.
FRAMED_KINDS = ("class", "static", "interface", "enum", "flags")
DESCRIBED_STATIC_KINDS = ("class", "static", "value")
STATIC_KINDS = DESCRIBED_STATIC_KINDS + ("array", "iterator", "iterable", "list")
# Result types whose written value the engine's stored fields give back as None.
NOT_READ_BACK = {"datetime": "kept as ticks", "timespan": "kept as ticks", "guid": "kept as an address",
                 "object": "kept as an address"}
READ_BACK_AS = {"bytes": bytearray}  # a managed byte array comes back as a bytearray


# What the call log has for an out-parameter list: nothing, its cell is no argument.
OUT_CELL = object()


def handle(value):
    return {"handle": value}


def logged(samples):
    """What the entry's call log shows of the samples, in order."""
    return [s.received for s in samples if s.received is not OUT_CELL]


def record(kind, value):
    return {"kind": kind, "value": value}


class Sample(object):
    """An argument made for a parameter type, and what the entry receives for it."""

    def __init__(self, kind, value, received, target=None, number=None, verdicts=None):
        self.kind = kind      # the scalar or record type, or class, value, interface, enum, array
        self.value = value
        self.received = received
        self.target = target  # the id of the described type it is an instance of
        self.number = number  # the integer it is, for integers and enumeration members
        self.verdicts = verdicts or {}  # parameter kind to whether its converter takes it, where known


# The parameter kinds whose converters take None (a null string, array, handle or record).
NULLABLE = ("str", "bytes", "writable_bytes", "object", "Stream", "IList", "class", "interface", "array")
# Sample kinds of no variant kind: the variant converter refuses them.
NOT_VARIANTS = ("interface", "Stream", "sequence", "list", "opaque")
# What an array converter takes besides None: a list, or any other sequence that has a
# length (bytes and str are), unread.
SEQUENCES = ("array", "bytes", "str", "char", "sequence", "list", "carrier", "IList", "writable_bytes")
# An untyped list argument takes them as well, but asks the managed list service about
# a handle (a carrier's) first.
LISTS = tuple(kind for kind in SEQUENCES if kind != "carrier")
FLOAT_READ_RANGE = (-2 ** 63, 2 ** 64)  # integers a float converter reads: signed, then unsigned 64 bits


# The parameter kinds whose samples are made by their type's name.
SAMPLED_KINDS = ("scalar", "record", "sibling enum argument")


def parameter_kind(use):
    """The kind a parameter's converter goes by: the scalar or record type, else the
    kind of the described type it names."""
    return use["type"] if use["kind"] in SAMPLED_KINDS else use["kind"]


def takes(use, sample):
    """Whether the converter of a parameter type accepts a sample: the conversion rules.
    Besides the good samples' kinds, a sample is "none", "sequence" (not a list),
    "list" (a list subclass), "carrier" (a str subclass carrying the handle of a
    managed object of its target) or "opaque" (an object no converter takes). A
    sample's own verdicts, where it has one for the parameter's kind, decide."""
    kind, name = use["kind"], use["type"]
    verdict = sample.verdicts.get(parameter_kind(use))
    if verdict is not None:
        return verdict
    if sample.kind == "none":
        return parameter_kind(use) in NULLABLE
    if kind in SAMPLED_KINDS:
        if name == "object":
            return sample.kind not in NOT_VARIANTS
        if name in INTEGER_RANGES:
            low, high = INTEGER_RANGES[name]
            return sample.number is not None and low <= sample.number < high
        if name in FLOAT_KINDS:
            low, high = FLOAT_READ_RANGE
            return (sample.number is not None and low <= sample.number < high) or sample.kind in FLOAT_KINDS
        if name == "str":
            return sample.kind in ("str", "char", "carrier")
        if name == "Stream":
            return sample.kind == "Stream" or (sample.kind == "carrier" and sample.target == STREAM_CLASS)
        if name == "IList":
            return sample.kind in LISTS
        if name == "bytes":
            return sample.kind in ("bytes", "writable_bytes")
        return sample.kind == name
    if kind == "array":
        return sample.kind in SEQUENCES
    if kind == "list_out":
        return type(sample.value) is list  # exactly a list, whatever it holds
    if kind in ("enum", "value"):
        return sample.kind == kind and sample.target == use["target"]
    if kind == "class":
        return sample.kind in ("class", "carrier") and use["target"] in ancestry(sample.target)
    return sample.kind in ("class", "value", "interface", "carrier") and use["target"] in ancestry(sample.target)


def ancestry(type_id):
    """A described type and what the engine assigns it to: its bases, the interfaces
    they implement and the bases of those."""
    found, pending = [], [type_id]
    while pending:
        current = pending.pop()
        if current is None or current in found or not described_types.has(current):
            continue
        found.append(current)
        described = described_types.by_id(current)
        pending += [described["base"]] + described["implements"]
    return found


def parses(attempt, positional, keywords):
    """Whether an attempt's parser takes the samples given by position and by keyword
    (name to sample): every parameter given once, each sample taken by its converter."""
    parameters = attempt["parameters"]
    names = [parameter["name"] for parameter in parameters]
    if len(positional) > len(names) or len(positional) + len(keywords) != len(names):
        return False
    given = dict(zip(names, positional))
    if any(name in given or name not in names for name in keywords):
        return False
    given.update(keywords)
    return all(takes(parameter, given[parameter["name"]]) for parameter in parameters)


def first_taker(attempts, positional, keywords):
    """The index of the first attempt whose parser takes the call, or None."""
    return next((index for index, attempt in enumerate(attempts) if parses(attempt, positional, keywords)), None)


def shadowing(attempts, index, samples, by_keyword):
    """The first attempt before attempts[index] that the same call parses, or None."""
    names = [parameter["name"] for parameter in attempts[index]["parameters"]]
    positional, keywords = ([], dict(zip(names, samples))) if by_keyword else (samples, {})
    taker = first_taker(attempts[:index], positional, keywords)
    return attempts[taker] if taker is not None else None


class SweepCase(FrameCase):
    """The checks of one call, property, static member, enumeration or type, each
    failing with a message that names the member."""

    def setUp(self):
        super(SweepCase, self).setUp()
        self.convert_enum = self.c.module.tlx_psd_test_enum_argument

    def python_type(self, type_id):
        return described_types.python_type(type_id, self.psd)

    def calls_to_members(self):
        return [call for call in self.entry_calls() if not call[1].startswith("btp_")]

    # ---- samples ----

    def sample(self, use):
        kind, name, target = use["kind"], use["type"], use["target"]
        if kind == "class":
            obj, h = self.object_of(self.python_type(target), described_types.key(target))
            return Sample(kind, obj, handle(h), target)
        if kind == "value":
            obj, h = self.value_of(self.python_type(target), described_types.key(target))
            return Sample(kind, obj, record(RECORD_VALUE, h), target)
        if kind == "interface":
            implementation = type("Implementation", (self.python_type(target),), {})()
            return Sample(kind, implementation, record(RECORD_PYTHON, id(implementation)), target)
        if kind == "enum":
            member_name, value = described_types.by_id(target)["members"][-1]
            return Sample(kind, getattr(self.python_type(target), member_name), value, target, value)
        if kind == "array":
            items = [1, 2]
            return Sample(kind, items, record(RECORD_PYTHON, id(items)))
        if kind == "list_out":
            return Sample(kind, [], OUT_CELL)
        make, received = SAMPLES[name]
        value = make()
        return Sample(name, value, received(value), number=value if name in INTEGER_RANGES else None)

    def receiver(self, described):
        """An object of the type whose instance members run, and its handle."""
        cls = self.python_type(described["id"])
        if described["kind"] == "interface":
            obj = self.wrap_interface(self.new_object(described["key"]), cls)
            return obj, self.handle_of(obj, "bound")[2]
        if described["kind"] == "value":
            return self.value_of(cls, described["key"])
        return self.object_of(cls, described["key"])

    # ---- calls ----

    def check_call(self, described, name, attempts, index, form):
        """Calls the attempt attempts[index] of a constructor (name None) or method by
        position or keyword, with samples no earlier attempt takes, and checks the entry
        that received it. Returns why the call was not made, or None."""
        attempt = attempts[index]
        label = "%s.%s %s (%s) at %s" % (described["id"], name or "__init__", attempt["entry"], form,
                                          attempt["where"])
        samples = [self.sample(parameter) for parameter in attempt["parameters"]]
        earlier = shadowing(attempts, index, samples, form == "keyword")
        if earlier is not None:
            return "%s: the earlier attempt %s takes the same arguments" % (label, earlier["entry"])
        self.assertTrue(name is None or hasattr(self.python_type(described["id"]), name),
                        "%s: the type has no such method" % label)
        function, receiver, before = self.callable_of(described, name, attempt)
        self.entry_calls()
        try:
            if form == "keyword":
                function(**{p["name"]: s.value for p, s in zip(attempt["parameters"], samples)})
            else:
                function(*[s.value for s in samples])
        except RuntimeError as error:  # an entry without engine behaviour
            self.check_not_implemented(attempt, str(error), label)
        except Exception as error:
            self.fail("%s: %s: %s" % (label, type(error).__name__, error))
        received = before + logged(samples)
        self.assertEqual(self.calls_to_members(), [(attempt["key"], attempt["entry"], received)], label)
        return None

    def callable_of(self, described, name, attempt):
        """What a call of an attempt goes through (the class for a constructor), the
        object it is bound to (None if static) and the entry arguments before the
        parameters: the object's handle for an instance method."""
        cls = self.python_type(described["id"])
        if name is not None and not attempt["static"]:
            target, h = self.receiver(described)
            return getattr(target, name), target, [handle(h)]
        return (cls if name is None else getattr(cls, name)), None, []

    def check_not_implemented(self, attempt, text, label):
        """The error text of the attempt's entry when the engine has no behaviour for it."""
        owner = described_types.by_id(attempt["owner"])["name"]
        self.assertTrue(text.startswith(NOT_IMPLEMENTED + owner + ".") and text.endswith("(%s)" % attempt["entry"]),
                        "%s: %s" % (label, text))

    def sweep_calls(self, described, name, attempts):
        for index, attempt in enumerate(attempts):
            forms = ("positional", "keyword") if attempt["parameters"] else ("no arguments",)
            for form in forms:
                with self.subTest(type=described["id"], member=name or "__init__", overload=attempt["entry"],
                                  form=form):
                    skipped = self.check_call(described, name, attempts, index, form)
                    if skipped:
                        self.skipTest(skipped)

    # ---- properties ----

    def check_default(self, use, read, label):
        """A property never written reads its type's default: zero, False, None, the
        enumeration member of 0."""
        if use["kind"] == "enum":
            target = described_types.by_id(use["target"])
            if target["kind"] == "enum" and 0 not in [value for _, value in target["members"]]:
                with self.assertRaises(ValueError, msg=label):
                    read()
                return
            self.assertIs(read(), self.python_type(use["target"])(0), label)
            return
        value = read()
        if use["type"] == "bool":
            self.assertIs(value, False, label)
        elif use["type"] in INTEGER_RANGES:
            self.assertEqual((type(value), value), (int, 0), label)
        elif use["type"] in FLOAT_KINDS:
            self.assertEqual((type(value), value), (float, 0.0), label)
        elif use["type"] == "char":  # built from the unset code unit
            self.assertEqual((type(value), value), (str, "\x00"), label)
        else:
            self.assertIsNone(value, label)

    def default_of(self, use):
        """The value a never-written property of this type reads."""
        if use["kind"] == "enum":
            return self.python_type(use["target"])(0)
        if use["type"] == "bool":
            return False
        if use["type"] in INTEGER_RANGES:
            return 0
        if use["type"] in FLOAT_KINDS:
            return 0.0
        if use["type"] == "char":
            return "\x00"
        return None

    def check_read_back(self, use, sample, value, label):
        if use["kind"] in ("class", "value"):
            self.assertIs(type(value), self.python_type(use["target"]), label)
            self.assertEqual(value, sample.value, label)  # the same engine object
        elif use["kind"] in ("interface", "enum"):
            self.assertIs(value, sample.value, label)
        elif use["kind"] == "array":
            # The managed side copies a list's items into an array of its own, which the
            # engine's stored fields do not build: nothing is kept of the list.
            self.assertIsNone(value, label)
        elif use["type"] not in NOT_READ_BACK:
            expected = READ_BACK_AS.get(use["type"], type(sample.value))(sample.value)
            self.assertEqual((type(value), value), (type(expected), expected), label)

    def check_property(self, described, prop):
        label = "%s.%s at %s" % (described["id"], prop["name"], prop["where"])
        name, use = prop["name"], prop["type"]
        obj, h = self.receiver(described)
        self.assertTrue(hasattr(type(obj), name), "%s: the type has no such property" % label)
        self.entry_calls()
        self.check_default(use, lambda: getattr(obj, name), label)
        self.assertEqual(self.calls_to_members(), [(prop["key"], prop["getter"], [handle(h)])], label)
        if prop["setter"] is None:
            with self.assertRaises(AttributeError, msg=label):
                setattr(obj, name, None)
            return
        sample = self.sample(use)
        setattr(obj, name, sample.value)
        self.check_read_back(use, sample, getattr(obj, name), label)
        self.assertEqual(self.calls_to_members(), [(prop["key"], prop["setter"], [handle(h), sample.received]),
                                                   (prop["key"], prop["getter"], [handle(h)])], label)
        with self.assertRaises(AttributeError, msg=label) as caught:
            delattr(obj, name)
        # The type's name is cut to 100 characters, as the text's format cuts it.
        self.assertEqual(str(caught.exception), "'%.100s' object does not support deletion of '%s' property"
                         % (described["id"], name), label)

    def check_static_member(self, described, prop):
        """Read through the class; written, where writable, through set_<name>."""
        label = "%s.%s at %s" % (described["id"], prop["name"], prop["where"])
        cls = self.python_type(described["id"])
        name, use = prop["name"], prop["type"]
        self.assertIn(name, vars(cls), "%s: the type has no such static member" % label)
        self.entry_calls()
        self.check_default(use, lambda: getattr(cls, name), label)
        self.assertEqual(self.calls_to_members(), [(prop["key"], prop["getter"], [])], label)
        with self.assertRaises(TypeError, msg=label):  # the class's attributes are not assignable
            setattr(cls, name, None)
        if prop["setter"] is None:
            self.assertNotIn("set_" + name, vars(cls), label)
            return
        sample = self.sample(use)
        self.assertIsNone(getattr(cls, "set_" + name)(sample.value), label)
        self.check_read_back(use, sample, getattr(cls, name), label)
        self.assertEqual(self.calls_to_members(), [(prop["key"], prop["setter"], [sample.received]),
                                                   (prop["key"], prop["getter"], [])], label)
        # A static member is the process's: it reads its default again for later tests.
        default = self.default_of(use)
        getattr(cls, "set_" + name)(default)
        self.check_default(use, lambda: getattr(cls, name), label)

    # ---- enumerations and types ----

    def check_enumeration(self, described, other):
        """Members in the description's order, and the converter: each member passes as
        its value, a plain int and a member of another enumeration are refused."""
        label = described["id"]
        cls = self.python_type(described["id"])
        self.assertIs(cls.__bases__[0], enum.IntFlag if described["kind"] == "flags" else enum.IntEnum, label)
        members = [[name, value] for name, value in described["members"]]
        self.assertEqual([[name, int(member)] for name, member in cls.__members__.items()], members, label)
        for name, value in members:
            self.assertEqual(self.convert_enum(cls, getattr(cls, name)), value, "%s.%s" % (label, name))
        refused_arguments = [members[0][1]]
        if other is not described:
            refused_arguments.append(getattr(self.python_type(other["id"]), other["members"][0][0]))
        for refused in refused_arguments:
            with self.assertRaises(TypeError, msg=label) as caught:
                self.convert_enum(cls, refused)
            self.assertEqual(str(caught.exception), "can't build %s value from '%s'" % (described["name"],
                                                                                     type(refused).__name__), label)

    def check_type(self, described):
        """The type at its place under its name, of its kind, on its base; a type of the
        frame binds its class key."""
        label = described["id"]
        cls = self.python_type(described["id"])
        kind = described["kind"]
        self.assertEqual(cls.__name__, described["name"], label)
        if kind not in ("enum", "flags"):  # an enumeration's module is what the enum module infers
            self.assertEqual(cls.__module__, described["module"], label)
        self.assertEqual(bool(cls.__flags__ & HEAP_TYPE), kind in ("interface", "enum", "flags"), label)
        base = self.python_type(described["base"]) if described["base"] else object
        if kind in STATIC_KINDS:
            self.assertIs(cls.__base__, base, label)
        elif kind == "interface":
            self.assertEqual(cls.__bases__, (base,), label)
        if kind in DESCRIBED_STATIC_KINDS:  # the containers' families decide their own
            self.assertEqual("__enter__" in vars(cls), described["disposable"], label)
        if kind in FRAMED_KINDS:
            self.entry_calls()
            cls._type_of()
            self.assertEqual(self.entry_calls(), [(described["key"], "btp_TypeOf", [])], label)


class SweepTest(SweepCase):

    def test_types(self):
        for described in described_types.types():
            with self.subTest(type=described["id"]):
                self.check_type(described)

    def test_constructors(self):
        for described in described_types.types():
            if described.get("constructors"):
                self.sweep_calls(described, None, described["constructors"])

    def test_methods(self):
        for described in described_types.types():
            for method in described.get("methods", ()):
                if "setter_of" not in method:  # checked with its static property
                    self.sweep_calls(described, method["name"], method["overloads"])

    def test_properties(self):
        for described in described_types.types():
            for prop in described.get("properties", ()):
                with self.subTest(type=described["id"], member=prop["name"]):
                    self.check_property(described, prop)

    def test_static_members(self):
        for described in described_types.types():
            for prop in described.get("statics", ()):
                with self.subTest(type=described["id"], member=prop["name"]):
                    self.check_static_member(described, prop)

    def test_enumerations(self):
        enumerations = [d for d in described_types.types() if "members" in d]
        for index, described in enumerate(enumerations):
            with self.subTest(type=described["id"]):
                self.check_enumeration(described, enumerations[index - 1])


class SweepFailureTest(SweepCase):
    """A description that disagrees with the module fails the sweep, naming the member."""

    def first(self, wanted):
        """The first described member record that satisfies wanted, with its type."""
        for described in described_types.types():
            for group in ("methods", "properties"):
                for member in described.get(group, ()):
                    if wanted(member):
                        return described, copy.deepcopy(member)
        self.skipTest("the descriptions have no such member")

    def assertFailsNaming(self, check, name):
        with self.assertRaises(self.failureException) as caught:
            check()
        self.assertIn(name, str(caught.exception))

    def test_a_wrong_entry(self):
        described, method = self.first(lambda m: m.get("overloads"))
        attempt = method["overloads"][0]
        attempt["entry"] = "call_999_" + attempt["entry"].split("_", 2)[2]
        form = "positional" if attempt["parameters"] else "no arguments"
        self.assertFailsNaming(lambda: self.check_call(described, method["name"], method["overloads"], 0, form),
                               "%s.%s %s (%s)" % (described["id"], method["name"], attempt["entry"], form))

    def test_a_wrong_parameter_type(self):
        described, method = self.first(lambda m: m.get("overloads") and m["overloads"][0]["parameters"])
        attempt = method["overloads"][0]
        parameter = attempt["parameters"][0]
        parameter.update({"kind": "scalar", "type": "int32"} if parameter["type"] == "str" else
                         {"kind": "record", "type": "str"}, target=None)
        for form in ("positional", "keyword"):
            with self.subTest(form=form):
                self.assertFailsNaming(lambda: self.check_call(described, method["name"], method["overloads"], 0,
                                                               form),
                                       "%s.%s %s (%s)" % (described["id"], method["name"], attempt["entry"], form))

    def test_a_wrong_property_entry(self):
        described, prop = self.first(lambda m: "getter" in m)
        prop["getter"] = prop["getter"] + "Wrong"
        self.assertFailsNaming(lambda: self.check_property(described, prop), "%s.%s" % (described["id"], prop["name"]))

    def test_a_wrong_enumeration_member(self):
        enumerations = [d for d in described_types.types() if "members" in d]
        described = copy.deepcopy(enumerations[0])
        described["members"][0][1] += 1
        self.assertFailsNaming(lambda: self.check_enumeration(described, enumerations[1]), described["id"])


if __name__ == "__main__":
    unittest.main()
