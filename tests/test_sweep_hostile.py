"""The sweep with hostile arguments: every described overload called with each hostile
value of its parameter's kind in that parameter's place (good samples in the others,
as the sweep makes them) and with argument lists that do not fit it, and every writable
property set to the hostile values of its type. Each call ends as the parameter's
converter says: refused with the converter's error (one text per attempt when there
are several), no member entry called; or, where the converter takes the value, with
the entry receiving it. Either way no error is left pending and no reference is left
behind. The same table runs on the converters themselves, which also covers the kinds
no described member takes yet."""
import ctypes
import datetime
import gc
import sys
import unittest
import uuid

import described_types
from converter_hooks import convert
from frame_hooks import STREAM_CLASS, setUpModule, tearDownModule  # noqa: F401
from test_callback_tables_types import new_holder
from test_converters import LONG, NEGATIVE, ULONG
from test_method_objects import function_text
from test_sweep import (FLOAT_KINDS, INTEGER_RANGES, NULLABLE, Sample, SweepCase, first_taker, handle, logged,
                        parameter_kind, record, same, takes)

INTEGER_KINDS = tuple(INTEGER_RANGES)
NUMBER_KINDS = INTEGER_KINDS + FLOAT_KINDS
# Every parameter kind a description can give (a decimal argument it cannot).
ALL_KINDS = NUMBER_KINDS + ("bool", "char", "str", "bytes", "writable_bytes", "datetime", "timespan", "guid", "object",
                            "Stream", "IList", "class", "value", "interface", "enum", "array", "list_out",
                            "pycanvas.GraphicsUnit")
# The kinds whose converters take a value by the described type it is of.
TARGETED_KINDS = ("class", "value", "interface", "enum")
# The kinds the module's converter hook runs, by the hook's name for them.
HOOK_NAMES = dict((kind, kind) for kind in NUMBER_KINDS + ("bool", "char", "bytes", "datetime", "timespan", "guid"))
HOOK_NAMES.update(str="string", object="variant")

# The TypeError of each converter for a value of a type it does not take; a class,
# value type, interface or enumeration names itself.
WRONG_TYPE_TEXTS = dict([(kind, "integer argument expected, got '%s'") for kind in INTEGER_KINDS] +
                        [(kind, "numeric argument expected, got '%s'") for kind in FLOAT_KINDS] +
                        [("bool", "can't build bool from '%s'"), ("char", "can't build Char from '%s'"),
                         ("str", "can't build String from '%s'"), ("bytes", "can't build byte[] from '%s'"),
                         ("datetime", "can't build DateTime from '%s'"), ("timespan", "can't build TimeSpan from '%s'"),
                         ("guid", "can't build Guid from '%s'"), ("object", "unknown variant type"),
                         ("Stream", "can't build Stream from '%s'"), ("array", "can't build Array value from '%s'"),
                         ("writable_bytes", "can't build byte[] from '%s'"),
                         ("IList", "can't build List value from '%s'"),
                         ("list_out", "argument should be empty list, not '%s'"),
                         ("pycanvas.GraphicsUnit", "can't build GraphicsUnit value from '%s'")])
ONE_UNIT = "string must contain one UTF-16 code unit"
DATETIME_RANGE = "value too large or too small for .Net DateTime"
TIMESPAN_RANGE = "value too large or too small for .Net TimeSpan"
HOSTILE_TEXT = "hostile"
UNKNOWN_KEYWORD = "no_such_parameter"


class HostileError(Exception):
    """What the hostile objects' own methods raise: where a converter calls one, this
    error comes out as it was raised."""


def fail_hostile(*arguments):
    raise HostileError(HOSTILE_TEXT)


class RaisingIndex(object):
    __index__ = __int__ = fail_hostile


class RaisingFloat(object):
    __float__ = fail_hostile


class RaisingClass(object):
    """isinstance reads __class__ where the type alone does not answer."""
    __class__ = property(fail_hostile)


class RaisingHandle(object):
    """The managed handle's attribute fails to read."""
    _tlxsc2p_handle = property(fail_hostile)


class LyingLength(object):
    """Claims more items than it yields."""

    def __len__(self):
        return 5

    def __getitem__(self, index):
        if index == 0:
            return 1
        raise IndexError(index)


class RaisingItems(object):
    """Fails at its second item, by index and by iteration."""

    def __len__(self):
        return 2

    def __getitem__(self, index):
        return 1 if index == 0 else fail_hostile()

    def __iter__(self):
        yield 1
        fail_hostile()


class LyingList(list):
    """Claims more items than it holds and fails midway through them."""

    def __len__(self):
        return 5

    def __iter__(self):
        yield 1
        fail_hostile()


class HandleText(str):
    """A str carrying the handle of a managed object (through a holder that owns it),
    as wrappers of other packages carry theirs."""


class FailingOffset(datetime.tzinfo):
    def utcoffset(self, value):
        fail_hostile()


class FailingGuid(uuid.UUID):
    @property
    def bytes_le(self):
        fail_hostile()


class ShortGuid(uuid.UUID):
    @property
    def bytes_le(self):
        return b"short"


# ---- outcomes ----

class Refused(object):
    """The converter's error: its type, and its text where the converter fixes one
    (None: the interpreter's own text)."""

    def __init__(self, error, text=None):
        self.error, self.text = error, text


class Accepted(object):
    """The converter takes the value; received(value) is what the entry gets."""

    def __init__(self, received):
        self.received = received


WRONG_TYPE = Refused(TypeError)  # with the kind's text for a value of a type it does not take
RAISED = Refused(HostileError, HOSTILE_TEXT)  # the value's own error comes out


def refusals(kinds, outcome=WRONG_TYPE):
    return dict.fromkeys(kinds, outcome)


def wrong_type_text(use, value):
    key = parameter_kind(use)
    text = WRONG_TYPE_TEXTS.get(key) or "can't build %s value from '%%s'" % described_types.by_id(use["target"])["name"]
    return text % type(value).__name__ if "%s" in text else text


class Failure(object):
    """A call that no attempt takes: the error of the attempt at index, one of count."""

    def __init__(self, error, text, count, index):
        self.error, self.text, self.count, self.index = error, text, count, index


class Reached(object):
    """A call that reaches an entry; received None where only the entry is known."""

    def __init__(self, attempt, received):
        self.attempt, self.received = attempt, received


def countable(value):
    """Whether a reference count of the value says anything: not an object the
    interpreter shares (None, True, False, small ints, str that may be interned)."""
    return not (value is None or issubclass(type(value), (bool, str)) or (type(value) is int and -5 <= value <= 256))


class Hostile(object):
    """A hostile value: how it is made (fresh for each call), its sample kind for the
    conversion rules (test_sweep.takes) of the other attempts, and what the converter of
    each parameter kind it is tried on does with it."""

    def __init__(self, name, make, kind, outcomes, counted=None, target=None):
        self.name, self.make, self.kind, self.outcomes = name, make, kind, outcomes
        self.counted = counted  # None: as countable() says
        self.target = target or (lambda use: None)  # the described id it is of, for the rules

    def sample(self, case, use):
        """The sample for a parameter; its verdict for the parameter's kind is the
        table's where the converter goes by the value alone, not by the target."""
        value = self.make(case, use)
        key = parameter_kind(use)
        accepted = isinstance(self.outcomes[key], Accepted)
        received = self.outcomes[key].received(value) if accepted else None
        number = int(value) if self.kind in ("integer", "enum") else None
        verdicts = {} if key in TARGETED_KINDS else {key: accepted}
        return Sample(self.kind, value, received, self.target(use), number, verdicts)

    def is_counted(self, value):
        return countable(value) if self.counted is None else self.counted

    def failure(self, use, value, count, index):
        outcome = self.outcomes[parameter_kind(use)]
        text = wrong_type_text(use, value) if outcome is WRONG_TYPE else outcome.text
        return Failure(outcome.error, text, count, index)


def constant(value):
    return lambda case, use: value


NONE_RECEIVED = {"str": None, "bytes": None, "writable_bytes": None, "object": {"variant": 0, "value": 0},
                 "Stream": record(0, 0), "IList": record(0, 0),
                 "class": handle(0), "interface": record(0, 0), "array": record(0, 0)}

# The integers one past each width's ends, and 2**64, by value: what each kind's
# converter raises for them (None: the interpreter's own text).
OUT_OF_RANGE = [
    (-129, {"int8": "value '-129' is out of the INT8 range"}),
    (128, {"int8": "value '128' is out of the INT8 range"}),
    (-32769, {"int16": "value '-32769' is out of the INT16 range"}),
    (32768, {"int16": "value '32768' is out of the INT16 range"}),
    (-2 ** 31 - 1, {"int32": LONG}),
    (2 ** 31, {"int32": LONG}),
    (-2 ** 63 - 1, {"int64": None, "float32": None, "float64": None}),
    (2 ** 63, {"int64": None}),
    (-1, {"uint8": NEGATIVE, "uint16": NEGATIVE, "uint32": NEGATIVE, "uint64": None}),
    (256, {"uint8": "value '256' is out of the UINT8 range"}),
    (65536, {"uint16": "value '65536' is out of the UINT16 range"}),
    (2 ** 32, {"uint32": ULONG}),
    (2 ** 64, {"int8": LONG, "int16": LONG, "int32": LONG, "int64": None, "uint8": ULONG, "uint16": ULONG,
               "uint32": ULONG, "uint64": None, "float32": None, "float64": None}),
]


def fresh_int(value):
    return lambda case, use: int(str(value))  # a new object beyond the small ints


def int_label(value):
    return "2**64" if value == 2 ** 64 else str(value)


def carrier(case, use):
    """A HandleText carrying a new managed object of the parameter's class."""
    handle_value = case.b.new_object(STREAM_CLASS if use["type"] == "Stream" else described_types.key(use["target"]))
    text = HandleText("carried")
    text.carried = handle_value
    text._tlxsc2p_handle = new_holder(handle_value)
    return text


def carried_target(use):
    return STREAM_CLASS if use["type"] == "Stream" else use["target"]


def member_value(case, use):
    return described_types.by_id(use["target"])["members"][-1][1]


def other_enumeration(use):
    return next(d["id"] for d in described_types.types() if "members" in d and d["id"] != use["target"])


def other_member(case, use):
    other = other_enumeration(use)
    return getattr(case.python_type(other), described_types.by_id(other)["members"][0][0])


def below_datetime_range(case, use):
    return datetime.datetime(1, 1, 1, tzinfo=datetime.timezone(datetime.timedelta(hours=1)))


GUID_TEXT = "00112233-4455-6677-8899-aabbccddeeff"

HOSTILE = [
    Hostile("None", constant(None), "none",
            dict([(key, Accepted(lambda value, key=key: NONE_RECEIVED[key])) for key in NULLABLE] +
                 [(key, WRONG_TYPE) for key in ALL_KINDS if key not in NULLABLE])),
] + [
    Hostile(int_label(value), fresh_int(value), "integer",
            dict((kind, Refused(OverflowError, text)) for kind, text in texts.items()))
    for value, texts in OUT_OF_RANGE
] + [
    Hostile("NaN", lambda case, use: float("nan"), "float64", refusals(INTEGER_KINDS + ("bool",))),
    Hostile("infinity", lambda case, use: float("inf"), "float64", refusals(INTEGER_KINDS + ("bool",))),
    Hostile("True", constant(True), "bool", refusals(NUMBER_KINDS)),
    Hostile("raising __index__", lambda case, use: RaisingIndex(), "opaque",
            refusals(NUMBER_KINDS + ("bool", "enum"))),
    Hostile("raising __float__", lambda case, use: RaisingFloat(), "opaque", refusals(NUMBER_KINDS + ("bool",))),
    Hostile("lone surrogate", lambda case, use: chr(0xD800), "str",
            {"str": Accepted(same), "char": Refused(UnicodeEncodeError)}, counted=True),
    Hostile("embedded NUL", lambda case, use: "\x00".join("ab"), "str",
            {"str": Accepted(same), "char": Refused(TypeError, ONE_UNIT)}, counted=True),
    Hostile("bytes", lambda case, use: bytes(bytearray(b"text")), "bytes",
            dict(refusals(("str", "char")), writable_bytes=Refused(BufferError, "can't get internal buffer"),
                 IList=Accepted(lambda value: record(3, id(value))))),
    Hostile("plain int", fresh_int(12345), "integer",
            refusals(("bool", "char", "str", "bytes", "writable_bytes", "datetime", "timespan", "guid", "Stream",
                      "IList", "class", "value", "interface", "array", "list_out", "pycanvas.GraphicsUnit"))),
    Hostile("a member's value", member_value, "integer", {"enum": WRONG_TYPE}),
    Hostile("another enumeration's member", other_member, "enum",
            {"enum": WRONG_TYPE, "pycanvas.GraphicsUnit": WRONG_TYPE}, target=other_enumeration),
    Hostile("raising __class__", lambda case, use: RaisingClass(), "opaque",
            dict(refusals(("class", "value", "interface", "enum", "array", "datetime", "timespan")),
                 Stream=RAISED, object=RAISED, guid=RAISED)),
    Hostile("raising handle lookup", lambda case, use: RaisingHandle(), "opaque",
            refusals(("Stream", "IList", "class", "value", "interface", "object"))),
    Hostile("str carrying a handle", carrier, "carrier",
            {"Stream": Accepted(lambda value: record(0, value.carried)),
             "class": Accepted(lambda value: handle(value.carried)),
             "interface": Accepted(lambda value: record(0, value.carried))}, counted=True, target=carried_target),
    # An array converter goes by the argument's type and takes any sequence with a
    # length unread: the managed side reads the items when it needs them.
    Hostile("lying length", lambda case, use: LyingLength(), "sequence",
            dict.fromkeys(("array", "IList"), Accepted(lambda value: record(3, id(value))))),
    Hostile("raising items", lambda case, use: RaisingItems(), "sequence",
            dict.fromkeys(("array", "IList"), Accepted(lambda value: record(3, id(value))))),
    Hostile("lying list", lambda case, use: LyingList([1]), "list",
            dict(dict.fromkeys(("array", "IList"), Accepted(lambda value: record(2, id(value)))),
                 list_out=WRONG_TYPE)),  # an out-parameter list is exactly a list
    Hostile("generator", lambda case, use: (item for item in ()), "opaque",
            refusals(("array", "IList", "writable_bytes", "object", "list_out"))),
    Hostile("object()", lambda case, use: object(), "opaque", refusals(("object", "IList"))),
    Hostile("aware datetime below the range", below_datetime_range, "datetime",
            {"datetime": Refused(OverflowError, DATETIME_RANGE)}),
    Hostile("datetime whose offset fails",
            lambda case, use: datetime.datetime(2000, 1, 1, tzinfo=FailingOffset()), "datetime", {"datetime": RAISED}),
    Hostile("longest timedelta", lambda case, use: datetime.timedelta.max + datetime.timedelta(0), "timespan",
            {"timespan": Refused(OverflowError, TIMESPAN_RANGE)}),
    Hostile("guid text", lambda case, use: "".join(GUID_TEXT), "str", refusals(("guid",)), counted=True),
    Hostile("UUID whose bytes_le fails", lambda case, use: FailingGuid(GUID_TEXT), "guid", {"guid": RAISED}),
    Hostile("UUID with short bytes_le", lambda case, use: ShortGuid(GUID_TEXT), "guid", {"guid": WRONG_TYPE}),
]

# The argument lists that fit no parameter list of their attempt.
MISFITS = ("one positional argument too many", "an unknown keyword besides the parameters",
           "an unknown keyword for the last parameter", "the first parameter by position and by keyword")


def misfit(form, names, samples, extra):
    """(positional, keywords) of the call of a misfit form; the last two need a parameter."""
    if form == MISFITS[0]:
        return samples + [extra], {}
    if form == MISFITS[1]:
        return [], dict(list(zip(names, samples)) + [(UNKNOWN_KEYWORD, extra)])
    if form == MISFITS[2]:
        return [], dict(list(zip(names[:-1], samples[:-1])) + [(UNKNOWN_KEYWORD, samples[-1])])
    return samples, {names[0]: samples[0]}


_interpreter = ctypes.PyDLL(None)  # its own function objects: no shared ctypes state is changed
_error_occurred = ctypes.PYFUNCTYPE(ctypes.c_void_p)(("PyErr_Occurred", _interpreter))


def error_left_pending():
    """None, or the error left in the interpreter's indicator (raised by ctypes after the call)."""
    try:
        return _error_occurred()
    except BaseException as error:
        return error


def parser_text(names, positional, keywords):
    """The interpreter's parser's own error for a call of a function with these keywords
    whose every argument converts ("O" for each): the text an attempt's parse fails with
    when its arguments do not fit its parameters. None when the call fits."""
    keyword_list = (ctypes.c_char_p * (len(names) + 1))(*([name.encode() for name in names] + [None]))
    cells = [ctypes.py_object() for _ in names]
    try:
        _interpreter.PyArg_ParseTupleAndKeywords(ctypes.py_object(tuple(positional)),
                                                 ctypes.py_object(keywords) if keywords else None,
                                                 b"O" * len(names), keyword_list,
                                                 *[ctypes.byref(cell) for cell in cells])
    except TypeError as error:
        return str(error)
    return None


def described_calls():
    """(type, method name or None for the constructor, attempts) of every described call."""
    for described in described_types.types():
        if described.get("constructors"):
            yield described, None, described["constructors"]
        for method in described.get("methods", ()):
            if "setter_of" not in method:  # set with its static property
                yield described, method["name"], method["overloads"]


class HostileCase(SweepCase):

    def setUp(self):
        super(HostileCase, self).setUp()
        gc.collect()  # no garbage of earlier tests left to be collected between two counts

    def counts(self, watched):
        return [sys.getrefcount(value) for value in watched]

    def run_hostile(self, label, call, watched, expected):
        """Makes one hostile call and checks its end: the failure or the entry call
        expected, nothing left pending (the next call into the interpreter finds its
        error indicator clear, no exception is being handled), the watched objects'
        counts unchanged."""
        before = self.counts(watched)
        self.entry_calls()
        caught = None
        try:
            call()
        except Exception as error:
            # Only what the checks read is kept: an error's arguments may hold the value.
            texts = error.args[0] if len(error.args) == 1 and isinstance(error.args[0], list) else None
            caught = (type(error), len(error.args), texts, str(error))
        self.assertIsNone(error_left_pending(), "%s: an error is left pending" % label)
        self.assertEqual(sys.exc_info(), (None, None, None), label)
        calls = self.calls_to_members()
        if isinstance(expected, Reached):
            attempt = expected.attempt
            if caught is not None:
                self.assertIs(caught[0], RuntimeError, "%s: %s" % (label, caught[3]))
                self.check_not_implemented(attempt, caught[3], label)
            if expected.received is None:
                calls = [call[:2] for call in calls]
                self.assertEqual(calls, [(attempt["key"], attempt["entry"])], label)
            else:
                self.assertEqual(calls, [(attempt["key"], attempt["entry"], expected.received)], label)
        else:
            self.check_failure(label, caught, expected)
            self.assertEqual(calls, [], "%s: a member entry was called" % label)
        after = self.counts(watched)
        if after != before:
            gc.collect()  # a cycle made during the call holds its references until collected
            after = self.counts(watched)
        self.assertEqual(after, before, "%s: references left behind" % label)

    def check_failure(self, label, caught, failure):
        self.assertIsNotNone(caught, "%s: no error" % label)
        error, count, texts, text = caught
        if failure.count == 1:  # a single attempt raises its own error
            self.assertIs(error, failure.error, "%s: %s" % (label, text))
            if failure.text is not None:
                self.assertEqual(text, failure.text, label)
            return
        self.assertIs(error, TypeError, "%s: %s" % (label, text))
        self.assertEqual(count, 1, label)
        self.assertIsInstance(texts, list, label)
        self.assertEqual(len(texts), failure.count, label)
        self.assertTrue(all(isinstance(t, str) and t for t in texts), "%s: %r" % (label, texts))
        if failure.text is not None:
            self.assertEqual(texts[failure.index], failure.text, label)

    def watched(self, receiver, samples, hostile=None, hostile_value=None):
        watched = [receiver] if receiver is not None else []
        watched += [s.value for s in samples if s.value is not hostile_value and countable(s.value)]
        if hostile is not None and hostile.is_counted(hostile_value):
            watched.append(hostile_value)
        return watched

    # ---- calls ----

    def check_hostile_argument(self, described, name, attempts, index, position, hostile):
        """Calls attempts[index] with the hostile value at position, good samples
        elsewhere. Returns why the call was not made, or None."""
        attempt = attempts[index]
        use = attempt["parameters"][position]
        label = "%s.%s %s at %s: %s for %s" % (described["id"], name or "__init__", attempt["entry"],
                                                attempt["where"], hostile.name, use["name"])
        samples = [self.sample(parameter) for parameter in attempt["parameters"]]
        bad = samples[position] = hostile.sample(self, use)
        self.assertEqual(takes(use, bad), isinstance(hostile.outcomes[parameter_kind(use)], Accepted),
                         "%s: the table and the conversion rules disagree" % label)
        taker = first_taker(attempts, samples, {})
        if taker is not None and taker < index:
            return "%s: the earlier attempt %s takes it" % (label, attempts[taker]["entry"])
        function, receiver, before = self.callable_of(described, name, attempt)
        arguments = [s.value for s in samples]
        if taker is None:
            expected = hostile.failure(use, bad.value, len(attempts), index)
        elif taker == index:
            expected = Reached(attempt, before + logged(samples))
        else:  # refused here, taken by a later attempt
            expected = Reached(attempts[taker], None)
        self.run_hostile(label, lambda: function(*arguments), self.watched(receiver, samples, hostile, bad.value),
                         expected)
        return None

    def check_misfit(self, described, name, attempts, index, form):
        """Calls attempts[index] with its good samples in an argument list of a misfit
        form. Returns why the call was not made, or None."""
        attempt = attempts[index]
        label = "%s.%s %s at %s: %s" % (described["id"], name or "__init__", attempt["entry"], attempt["where"],
                                         form)
        names = [parameter["name"] for parameter in attempt["parameters"]]
        samples = [self.sample(parameter) for parameter in attempt["parameters"]]
        extra = Sample("opaque", object(), None)
        positional, keywords = misfit(form, names, samples, extra)
        taker = first_taker(attempts, positional, keywords)
        if taker is not None and taker < index:
            return "%s: the earlier attempt %s takes it" % (label, attempts[taker]["entry"])
        self.assertNotEqual(taker, index, "%s: the misfit fits" % label)
        function, receiver, _ = self.callable_of(described, name, attempt)
        values = [s.value for s in positional]
        named = dict((keyword, s.value) for keyword, s in keywords.items())
        if taker is not None:
            expected = Reached(attempts[taker], None)
        elif name is not None and len(attempts) == 1 and not names:  # the method's own check of no arguments
            text = function_text(function.__qualname__)
            text += " takes no keyword arguments" if named else " takes no arguments (%d given)" % len(values)
            expected = Failure(TypeError, text, 1, 0)
        else:
            text = parser_text(names, values, named)
            self.assertIsNotNone(text, "%s: the interpreter's parser takes it" % label)
            expected = Failure(TypeError, text, len(attempts), index)
        self.run_hostile(label, lambda: function(*values, **named),
                         self.watched(receiver, samples) + [extra.value], expected)
        return None

    # ---- properties ----

    def check_hostile_property(self, described, prop, hostile):
        """Sets a writable property (a static one through set_<name>) to the hostile value."""
        label = "%s.%s at %s: %s" % (described["id"], prop["name"], prop["where"], hostile.name)
        use = prop["type"]
        bad = hostile.sample(self, use)
        value = bad.value
        if prop["static"]:
            setter = getattr(self.python_type(described["id"]), "set_" + prop["name"])
            receiver, before = None, []
            call = lambda: setter(value)  # noqa: E731
        else:
            receiver, h = self.receiver(described)
            before = [handle(h)]
            call = lambda: setattr(receiver, prop["name"], value)  # noqa: E731
        if isinstance(hostile.outcomes[parameter_kind(use)], Accepted):
            entry = {"key": prop["key"], "entry": prop["setter"], "owner": described["id"]}
            expected = Reached(entry, before + [bad.received])
        else:
            expected = hostile.failure(use, value, 1, 0)
        self.run_hostile(label, call, self.watched(receiver, [], hostile, value), expected)


class HostileArgumentTest(HostileCase):

    def test_hostile_values_in_each_parameter(self):
        for described, name, attempts in described_calls():
            for index, attempt in enumerate(attempts):
                for position, use in enumerate(attempt["parameters"]):
                    key = parameter_kind(use)
                    self.assertIn(key, ALL_KINDS, "%s %s: no hostile values for the kind" % (described["id"],
                                                                                          attempt["entry"]))
                    for hostile in HOSTILE:
                        if key not in hostile.outcomes:
                            continue
                        with self.subTest(type=described["id"], member=name or "__init__", overload=attempt["entry"],
                                          parameter=use["name"], hostile=hostile.name):
                            skipped = self.check_hostile_argument(described, name, attempts, index, position, hostile)
                            if skipped:
                                self.skipTest(skipped)

    def test_argument_lists_that_do_not_fit(self):
        for described, name, attempts in described_calls():
            for index, attempt in enumerate(attempts):
                for form in MISFITS if attempt["parameters"] else MISFITS[:2]:
                    with self.subTest(type=described["id"], member=name or "__init__", overload=attempt["entry"],
                                      form=form):
                        skipped = self.check_misfit(described, name, attempts, index, form)
                        if skipped:
                            self.skipTest(skipped)

    def test_hostile_values_of_writable_properties(self):
        for described in described_types.types():
            for prop in described.get("properties", []) + described.get("statics", []):
                if prop["setter"] is None:
                    continue
                key = parameter_kind(prop["type"])
                for hostile in HOSTILE:
                    if key in hostile.outcomes:
                        with self.subTest(type=described["id"], member=prop["name"], hostile=hostile.name):
                            self.check_hostile_property(described, prop, hostile)

    def test_refusals_by_the_converters_themselves(self):
        """Each refusal of the table by the converter alone, through the module's hook:
        the kinds no described member takes yet are checked here only."""
        for key, hook in sorted(HOOK_NAMES.items()):
            use = {"kind": "scalar", "type": key, "target": None}
            for hostile in HOSTILE:
                outcome = hostile.outcomes.get(key)
                if outcome is None or isinstance(outcome, Accepted):
                    continue
                with self.subTest(kind=key, hostile=hostile.name):
                    value = hostile.make(self, use)
                    watched = [value] if hostile.is_counted(value) else []
                    # Passed wrapped: ctypes' own argument test would read the value's __class__.
                    self.run_hostile("%s: %s" % (key, hostile.name), lambda: convert(hook, ctypes.py_object(value)),
                                     watched, hostile.failure(use, value, 1, 0))


if __name__ == "__main__":
    unittest.main()
