"""Calls into the call-out table the module handed over, made by the engine exactly as a
managed proxy makes them: call(entry, obj, *arguments) gives the Outcome of one entry.
The entries, their arguments and results come from the generated table
(build/generated/callouts.json); the objects the call-out left in its cells are taken
over here and released through the module's object table, as the managed side
releases them."""
import ctypes
import json
import os
import struct
import uuid

import support
import table_calls

with open(os.path.join(support.BUILD_DIR, "generated", "callouts.json")) as _source:
    TABLE = json.load(_source)
ENTRIES = TABLE["entries"]
MAX_ARGUMENTS = 16

NULL = object()  # an object argument the managed side could not build (a null pointer)
EMPTY = object()  # a cell the call-out left null


class Arguments(ctypes.Structure):
    _fields_ = [("words", ctypes.c_uint64 * MAX_ARGUMENTS), ("count", ctypes.c_int32),
                ("pending_error", ctypes.c_char_p)]


class Result(ctypes.Structure):
    _fields_ = [("status", ctypes.c_int32), ("cleared", ctypes.c_int32), ("text", ctypes.c_void_p),
                ("bytes", ctypes.c_void_p), ("cell_count", ctypes.c_int32),
                ("cells", ctypes.c_void_p * (MAX_ARGUMENTS + 1)), ("slot", ctypes.c_uint8 * 32)]


_engine = None


def engine():
    global _engine
    if _engine is None:
        library = table_calls.engine()
        library.tlx_engine_test_callout_count.restype = ctypes.c_int
        library.tlx_engine_test_callout_function.restype = ctypes.c_void_p
        library.tlx_engine_test_callout_function.argtypes = [ctypes.c_int]
        library.tlx_engine_test_call_callout.argtypes = [ctypes.c_int, ctypes.py_object, ctypes.POINTER(Arguments),
                                                         ctypes.POINTER(Result)]
        _engine = library
    return _engine


def find(kind=None, argument=None, result=None, name=None, interface=None, where=None):
    """The entries whose kind, an argument's conversion, the result's conversion, name and
    interface match; where: a further test of the entry."""
    found = []
    for entry in ENTRIES:
        if kind and entry["kind"] != kind or name and entry["name"] != name or \
                interface and entry["interface"] != interface:
            continue
        if argument and argument not in [a["conversion"] for a in entry["arguments"]]:
            continue
        if result and (entry["result"] is None or entry["result"]["conversion"] != result):
            continue
        if where and not where(entry):
            continue
        found.append(entry)
    return found


def function(entry):
    return engine().tlx_engine_test_callout_function(entry["entry"])


class Record(object):
    """A ValueRecord argument: kind 0 or 1 with a handle, kind 2 with an object (borrowed)."""

    def __init__(self, kind, value):
        self.kind, self.value = kind, value
        self.record = table_calls.ValueRecord(kind, id(value) if kind in (2, 3, 6) else (value or None))


def word_of(argument, value):
    conversion = argument["conversion"]
    if conversion in ("kString", "kBytes", "kGuid"):
        return 0 if value is NULL else id(value)
    if conversion in ("kInterface", "kStream"):
        return 0 if value is NULL else ctypes.addressof(value.record)
    if conversion == "kFloat64":
        return struct.unpack("<Q", struct.pack("<d", value))[0]
    if conversion == "kFloat32":
        return struct.unpack("<Q", struct.pack("<f", value) + b"\0" * 4)[0]
    if value is None:
        return 0
    return int(value) % 2 ** 64


class Outcome(object):
    """What one call gave: status, cleared (catch-and-clear's answer after a 0), text
    (the failure text), cells (the objects left in them, EMPTY for a null cell), the
    slot's bytes and, for a byte-array result, data (the bytes the view showed)."""

    def __init__(self, entry, result):
        self.entry = entry
        self.status = result.status
        self.cleared = result.cleared
        self.text = table_calls.take(result.text)
        self.data = table_calls.take(result.bytes)
        self.cells = [table_calls.take(result.cells[i]) if result.cells[i] else EMPTY
                      for i in range(result.cell_count)]
        self.slot = bytes(result.slot)

    @property
    def value(self):
        """The result slot as its converter wrote it."""
        result = self.entry["result"]
        conversion = result["conversion"]
        if conversion == "kEnum":
            fmt = {"uint64": "<Q", "uint8": "<I", "uint16": "<I", "uint32": "<I"}.get(result["width"], "<i")
            return struct.unpack_from(fmt, self.slot)[0]
        formats = {"kBool": "<i", "kInt8": "<b", "kUInt8": "<B", "kInt16": "<h", "kUInt16": "<H", "kInt32": "<i",
                   "kUInt32": "<I", "kInt64": "<q", "kUInt64": "<Q", "kFloat32": "<f", "kFloat64": "<d",
                   "kClass": "<Q"}
        if conversion in formats:
            return struct.unpack_from(formats[conversion], self.slot)[0]
        if conversion in ("kValueType", "kInterface", "kArray"):
            kind, value = struct.unpack_from("<i4xQ", self.slot)
            return kind, (table_calls.object_at(value) if kind in (2, 3) else value)
        if conversion == "kString":
            length, width, data = struct.unpack_from("<iiQ", self.slot)
            if length < 0:
                return None
            raw = ctypes.string_at(data, length * width)
            return raw.decode({1: "latin-1", 2: "utf-16-le", 4: "utf-32-le"}[width])
        if conversion == "kGuid":
            return uuid.UUID(bytes_le=self.slot[:16])
        if conversion == "kBytes":
            held, _, data, length = struct.unpack_from("<i4xQQi", self.slot)
            return None if not data else (held, length)
        raise AssertionError("no reading of %s" % conversion)


def call(entry, obj, *arguments, **options):
    """Runs one entry (a row of ENTRIES) on obj with the arguments in order: numbers,
    handles, Records, objects (NULL for a null pointer). Option pending_error: a managed
    exception raised just before the call, as a builder that failed leaves it."""
    if len(arguments) != len(entry["arguments"]):
        raise AssertionError("entry %d takes %d arguments" % (entry["entry"], len(entry["arguments"])))
    call_arguments = Arguments()
    for i, (argument, value) in enumerate(zip(entry["arguments"], arguments)):
        call_arguments.words[i] = word_of(argument, value)
    call_arguments.count = len(arguments)
    if "pending_error" in options:
        call_arguments.pending_error = options["pending_error"].encode()
    result = Result()
    code = engine().tlx_engine_test_call_callout(entry["entry"], obj, ctypes.byref(call_arguments),
                                                 ctypes.byref(result))
    if code != 0:
        raise AssertionError("entry %d could not be called" % entry["entry"])
    return Outcome(entry, result)
