"""Calls into the callback tables the module registered, made by the engine exactly as
managed code makes them: call(name, objects..., ints=..., data=..., path=...) gives the
Outcome of one entry. Objects the entry hands out are taken over here and released
through the module's object table, as the managed side releases them."""
import ctypes
import json
import os
import struct

import support
from test_startup import import_psd

TABLES = [
    ["string_view_of", "read_variant_bool", "read_variant_int", "read_variant_float", "read_variant_decimal",
     "read_variant_decimal_tuple", "read_variant_datetime", "read_variant_date", "read_variant_time",
     "timedelta_to_ticks", "read_variant_uuid"],
    ["build_pymirror_Object", "build_py_bool", "build_py_int32", "build_py_uint32", "build_py_int64",
     "build_py_uint64", "build_py_float", "build_py_decimal", "build_py_datetime", "build_py_datetime_offset",
     "build_py_timedelta", "build_py_timezone", "build_py_uuid", "build_py_char", "build_py_int32_tuple"],
    ["py_buffer_size", "clear_py_buffer", "acquire_buffer_view", "release_buffer_view"],
    ["iterator_next_variant"],
    ["list_length", "list_pop_at", "list_clear", "sequence_length", "get_iterator", "object_length",
     "str_utf16_view"],
    ["list_read_variant", "list_set_item", "list_append", "list_insert", "list_remove", "list_contains",
     "list_index"],
    ["sequence_get_variant", "sequence_contains", "sequence_index"],
    ["stream_write", "stream_write_byte", "stream_readinto", "stream_read_byte", "stream_seek",
     "stream_set_length", "stream_flush", "stream_close", "stream_can_read", "stream_can_write",
     "stream_can_seek", "stream_position", "stream_length"],
    ["get_drawing_type_extra_bind", "get_type_extra_tie", "value_record_to_path_type", "call_path_type"],
]

# The element kinds of the generic table, in table order, as the generator wrote them
# from the descriptions; the scalar ones have converters of the runtime's own.
with open(os.path.join(support.BUILD_DIR, "generated", "element_kinds.json")) as _source:
    _KINDS = json.load(_source)["kinds"]
ELEMENT_KINDS = [kind["name"] for kind in _KINDS]
CONVERTED_KINDS = tuple(kind["name"] for kind in _KINDS if kind["reader"] == "scalar")
GENERIC_TABLE = 9

# The entries of the nine sub-tables by name.
ENTRIES = {name: (table, entry) for table, names in enumerate(TABLES) for entry, name in enumerate(names)}


def element_reader(kind, sequence=False):
    """The generic table's entry of a list reader, or of a sequence reader."""
    return GENERIC_TABLE, ELEMENT_KINDS.index(kind) + (len(ELEMENT_KINDS) if sequence else 0)


def all_entries():
    """Every entry of every table: (table, entry)."""
    for table, names in enumerate(TABLES):
        for entry in range(len(names)):
            yield table, entry
    for entry in range(2 * len(ELEMENT_KINDS)):
        yield GENERIC_TABLE, entry

# Variant kinds.
REFERENCE, VALUE_TYPE, STR, BYTES, BOOL, INT, FLOAT, DECIMAL, DECIMAL_TUPLE, DATETIME, DATE, TIME, \
    TIMEDELTA, UUID, LIST, TUPLE = range(16)


class Arguments(ctypes.Structure):
    _fields_ = [("objects", ctypes.c_void_p * 2), ("integers", ctypes.c_int64 * 3), ("real", ctypes.c_double),
                ("data", ctypes.c_void_p), ("names", ctypes.POINTER(ctypes.c_char_p)),
                ("pending_error", ctypes.c_char_p)]


class Result(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int64), ("object", ctypes.c_void_p), ("out_object", ctypes.c_void_p),
                ("out", ctypes.c_uint8 * 64)]


class ValueRecord(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("value", ctypes.c_void_p)]


class BufferArgument(ctypes.Structure):
    _fields_ = [("held", ctypes.c_int32), ("view", ctypes.c_void_p), ("data", ctypes.c_void_p),
                ("length", ctypes.c_int32)]


class Outcome(object):
    """What one entry gave: code (its int result, or a handle's bits), obj (its object
    result), out_object, out (the out value's bytes) and error (the pending exception)."""

    def __init__(self, code, obj, out_object, out, error):
        self.code, self.obj, self.out_object, self.out, self.error = code, obj, out_object, out, error

    def words(self, count=2, fmt="q"):
        return struct.unpack_from("<%d%s" % (count, fmt), self.out)

    def variant(self):
        """(kind, the object carried, or the handle for kinds 0 and 1)."""
        kind, value = struct.unpack_from("<i4xQ", self.out)
        if kind in (REFERENCE, VALUE_TYPE):
            return kind, value
        return kind, object_at(value)

    def string_view(self):
        """(length, width, the text the view shows, or None for length -1)."""
        length, width, data = struct.unpack_from("<iiQ", self.out)
        if length < 0:
            return length, width, None
        raw = ctypes.string_at(data, length * width)
        return length, width, raw.decode({1: "latin-1", 2: "utf-16-le", 4: "utf-32-le"}[width])


_engine = None


def engine():
    global _engine
    if _engine is None:
        import_psd()
        library = ctypes.PyDLL(os.path.join(support.ASSEMBLY_DIR, support.ENGINE_ASSEMBLY))
        library.tlx_engine_test_call_table.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.POINTER(Arguments),
                                                       ctypes.POINTER(Result)]
        library.tlx_engine_test_table_function.restype = ctypes.c_void_p
        library.tlx_engine_test_table_function.argtypes = [ctypes.c_int, ctypes.c_int]
        library.tlx_engine_test_obj_api.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p]
        library.tlx_engine_test_new_object.restype = ctypes.c_void_p
        library.tlx_engine_test_new_object.argtypes = [ctypes.c_char_p]
        library.tlx_engine_test_live_handles.restype = ctypes.c_uint64
        _engine = library
    return _engine


def object_at(address):
    """The object at an address, a new reference (the address's own stays where it was)."""
    return ctypes.cast(address, ctypes.py_object).value


def without_tracebacks(error):
    """The error with the tracebacks of its chain dropped: their frames would keep the
    objects of the call alive and hide what the entry did to their counts."""
    seen = error
    while seen is not None:
        seen.__traceback__ = None
        seen = seen.__cause__ or seen.__context__
    return error


def take(address):
    """Takes over a reference handed out by an entry: the object, with that reference
    released through the module's object table."""
    if not address:
        return None
    obj = object_at(address)
    engine().tlx_engine_test_obj_api(2, address, None)
    return obj


def call(name, *objects, **options):
    """Runs one entry, given by name or as (table, entry). Options: ints (up to three), real, data (a ctypes object whose
    address a pointer argument receives), path (the names of a type path),
    pending_error (a managed exception raised just before the entry runs)."""
    table, entry = ENTRIES[name] if isinstance(name, str) else name
    arguments = Arguments()
    for i, obj in enumerate(objects):
        arguments.objects[i] = id(obj)
    for i, value in enumerate(options.get("ints", ())):
        arguments.integers[i] = value
    arguments.real = options.get("real", 0.0)
    data = options.get("data")
    if data is not None:
        arguments.data = ctypes.addressof(data)
    path = options.get("path")
    if path is not None:
        names = (ctypes.c_char_p * (len(path) + 1))(*[part.encode() for part in path] + [None])
        arguments.names = ctypes.cast(names, ctypes.POINTER(ctypes.c_char_p))
    if "pending_error" in options:
        arguments.pending_error = options["pending_error"].encode()
    result = Result()
    error = None
    try:
        engine().tlx_engine_test_call_table(table, entry, ctypes.byref(arguments), ctypes.byref(result))
    except Exception as raised:  # the entry's pending error, raised by ctypes on return
        error = without_tracebacks(raised)
    return Outcome(result.code, take(result.object), take(result.out_object), bytes(result.out), error)


def table_function(name):
    """The address of the function an entry (a name or (table, entry)) holds, found as
    managed code finds it."""
    return engine().tlx_engine_test_table_function(*(ENTRIES[name] if isinstance(name, str) else name))


def new_handle(class_name=None):
    return engine().tlx_engine_test_new_object(class_name.encode() if class_name else None)


def live_handles():
    return engine().tlx_engine_test_live_handles()
