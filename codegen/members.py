"""The members of the described types, resolved: for each type its binding (the managed
entries in binding order), its constructor and method dispatch lists, properties and
static members, each managed call with its C signature, and the enumerations with
their members. Both the module's tables and the engine's entries are written from
this one model, so that the two sides agree on every signature.

C signatures are written with the tokens of protocol/entry_call.h: V (no result), P (a
pointer: a handle, or the address of a record), I8, U8, I16, U16, I32, U32, I64, U64,
F32, F64."""
import re

import apidesc


class ModelError(Exception):
    pass


C_TYPES = {"V": "void", "P": "void*", "I8": "int8_t", "U8": "uint8_t", "I16": "int16_t", "U16": "uint16_t",
           "I32": "int32_t", "U32": "uint32_t", "I64": "int64_t", "U64": "uint64_t", "F32": "float", "F64": "double"}

# Scalars: (module conversion, C token, engine argument kind).
SCALARS = {
    "bool": ("kBool", "I32", "kBool"),
    "int8": ("kInt8", "I8", "kInt8"), "uint8": ("kUInt8", "U8", "kUInt8"),
    "int16": ("kInt16", "I16", "kInt16"), "uint16": ("kUInt16", "U16", "kUInt16"),
    "int32": ("kInt32", "I32", "kInt32"), "uint32": ("kUInt32", "U32", "kUInt32"),
    "int64": ("kInt64", "I64", "kInt64"), "uint64": ("kUInt64", "U64", "kUInt64"),
    "float32": ("kFloat32", "F32", "kFloat32"), "float64": ("kFloat64", "F64", "kFloat64"),
    "char": ("kChar", "U16", "kChar"),
    "datetime": ("kDateTime", "I64", "kDateTime"), "timespan": ("kTimeSpan", "I64", "kTimeSpan"),
}
# Arguments passed as the address of a record the converter fills: (conversion, engine kind).
RECORDS = {"str": ("kString", "kString"), "bytes": ("kBytes", "kBuffer"), "guid": ("kGuid", "kGuid"),
           "writable_bytes": ("kWritableBytes", "kBuffer"),
           "object": ("kVariant", "kVariant"), "Stream": ("kStream", "kRecord"), "IList": ("kList", "kRecord")}
# Results written into a ValueRecord out-parameter: a stream, a read-only collection.
RECORD_RESULTS = ("Stream", "ICollection")
# Results the managed side builds as Python objects and returns as they come.
OBJECT_RESULTS = ("str", "bytes", "datetime", "timespan", "object", "guid", "decimal")
# A char result is a one-character str the managed side builds from its 16-bit code unit
# (the engine's entries need the unit, so it has a result kind of its own).
CHAR_RESULT = "char"
# Result kinds of scalars (module), by scalar name.
SCALAR_RESULTS = {"bool": "kBool", "int8": "kInt8", "uint8": "kUInt8", "int16": "kInt16", "uint16": "kUInt16",
                  "int32": "kInt32", "uint32": "kUInt32", "int64": "kInt64", "uint64": "kUInt64",
                  "float32": "kFloat32", "float64": "kFloat64"}
WIDTH_TOKENS = {"int8": "I8", "uint8": "U8", "int16": "I16", "uint16": "U16", "int32": "I32", "uint32": "U32",
                "uint64": "U64"}
WIDTH_ENGINE = {"int8": "kInt8", "uint8": "kUInt8", "int16": "kInt16", "uint16": "kUInt16", "int32": "kInt32",
                "uint32": "kUInt32", "uint64": "kUInt64"}
WIDTH_OUT_ENGINE = {"int8": "kOutInt8", "uint8": "kOutUInt8", "int16": "kOutInt16", "uint16": "kOutUInt16",
                    "int32": "kOutInt32", "uint32": "kOutUInt32", "uint64": "kOutUInt64"}

# The base-type protocol of each kind of binding owner: entry -> (result, [(C token, engine kind)]).
# The module calls these with the signatures of protocol/protocol.h.
CLASS_PROTOCOL = {
    "btp_TypeOf": ("I32", [("P", "kOutHandle")]),
    "btp_CastTo": ("I32", [("P", "kRecord"), ("P", "kOutHandle")]),
    "btp_ReInterpretObj": ("I32", [("P", "kHandle"), ("P", "kOutHandle")]),
    "btp_CastAs": ("I32", [("P", "kHandle"), ("P", "kOutHandle")]),
    "btp_IsAssignable": ("I32", [("P", "kHandle")]),
    "btp_CastFrom": ("I32", [("P", "kHandle"), ("P", "kHandle"), ("P", "kOutHandle")]),
}
# The item entry of an indexer: (handle, 32-bit index, out handle) -> code.
INDEXER_SIGNATURE = ("I32", [("P", "kHandle"), ("I32", "kInt32"), ("P", "kOutHandle")])
# A static type over a managed interface casts and tests records, as an interface does.
OVER_INTERFACE_PROTOCOL = dict(CLASS_PROTOCOL, btp_CastAs=("I32", [("P", "kRecord"), ("P", "kOutHandle")]),
                               btp_IsAssignable=("I32", [("P", "kRecord")]), btp_GetTpExtraBind=("P", []))
# Value types are cast and tested with the record their converter filled; btp_CastFrom
# takes the instance's handle and a managed type.
VALUE_PROTOCOL = dict(CLASS_PROTOCOL, btp_CastAs=("I32", [("P", "kRecord"), ("P", "kOutHandle")]),
                      btp_IsAssignable=("I32", [("P", "kRecord")]),
                      btp_CastFrom=("I32", [("P", "kHandle"), ("P", "kHandle"), ("P", "kOutHandle")]),
                      btp_GetTpExtraBind=("P", []), btp_GetTpExtraTie=("P", []))
INTERFACE_PROTOCOL = {
    "btp_TypeOf": ("I32", [("P", "kOutHandle")]),
    "btp_CastTo": ("I32", [("P", "kRecord"), ("P", "kOutHandle")]),
    "btp_CastAs": ("I32", [("P", "kRecord"), ("P", "kOutHandle")]),
    "btp_IsAssignable": ("I32", [("P", "kRecord")]),
    "btp_GetType": ("I32", [("P", "kHandle"), ("P", "kOutHandle")]),
    "btp_GetTpExtraBind": ("P", []),
}
ENUM_BINDING = ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_AsUniEnum", "btp_CastAs", "btp_IsAssignable",
                "btp_GetType"]
# The managed twin of a typed array: sixteen entries, its base-type protocol last. The
# twin of an array that is only ever an argument binds btp_IsAssignable alone.
ARRAY_BINDING = ["SqLength", "SqContains", "SqGetItem", "SqGetItemNoCheck", "SqSetItem", "SqSetItemNoChek",
                 "MpSetItems", "Reverse", "Sort", "IndexBy", "CountOf", "btp_TypeOf", "btp_CastTo",
                 "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"]
ARRAY_PROTOCOL_START = ARRAY_BINDING.index("btp_TypeOf")
REDUCED_ARRAY_BINDING = ["btp_IsAssignable"]

# How one element of a typed array crosses its twin's entries, by element form:
# (what goes in, the out cell SqGetItem fills, what SqGetItemNoCheck returns). An
# interface's SqGetItemNoCheck fills an out record instead and returns nothing.
NUMBER_ELEMENTS = {"int8": "I8", "int16": "I16", "int32": "I32", "int64": "I64", "uint16": "U16",
                   "uint32": "U32", "float32": "F32", "float64": "F64"}
ENGINE_NUMBERS = {"I8": "kInt8", "I16": "kInt16", "I32": "kInt32", "I64": "kInt64", "U16": "kUInt16",
                  "U32": "kUInt32", "F32": "kFloat32", "F64": "kFloat64"}
ENGINE_OUT_NUMBERS = {"I8": "kOutInt8", "I16": "kOutInt16", "I32": "kOutInt32", "I64": "kOutInt64",
                      "U16": "kOutUInt16", "U32": "kOutUInt32", "F32": "kOutFloat32", "F64": "kOutFloat64"}
ELEMENT_FORMS = {
    "handle": (("P", "kHandle"), "kOutHandle", ("P", "kHandle")),
    "value": (("P", "kRecord"), "kOutHandle", ("P", "kHandle")),
    "interface": (("P", "kRecord"), "kOutRecord", None),
    "string": (("P", "kString"), "kOutPyObject", ("P", "kPyObject")),
    "array": (("P", "kRecord"), "kOutHandle", ("P", "kHandle")),
}


def element_form(form, token=None):
    """(in, out cell, result) of an element form; a number form is its C token."""
    if form in ("number", "enum"):
        return (token, ENGINE_NUMBERS[token]), ENGINE_OUT_NUMBERS[token], (token, ENGINE_NUMBERS[token])
    return ELEMENT_FORMS[form]


def array_protocol(form, token=None):
    """The C signature of each entry of an array twin: entry -> (result, [(C token, engine kind)])."""
    element, out, result = element_form(form, token)
    handle, index = ("P", "kHandle"), ("I32", "kInt32")
    protocol = dict(CLASS_PROTOCOL)
    protocol.update({
        "SqLength": ("I32", [handle]),
        "SqContains": ("I32", [handle, element]),
        "SqGetItem": ("I32", [handle, index, ("P", out)]),
        "SqGetItemNoCheck": (result[0], [handle, index]) if result else ("V", [handle, index, ("P", out)]),
        "SqSetItem": ("I32", [handle, index, element]),
        "SqSetItemNoChek": ("V", [handle, index, element]),
        "MpSetItems": ("I32", [handle, ("P", "kRecord"), index, index, index]),
        "Reverse": ("V", [handle]),
        "Sort": ("V", [handle, ("I32", "kBool")]),
        "IndexBy": ("I32", [handle, ("I32", "kBool"), index, ("I32", "kBool"), index, element]),
        "CountOf": ("I32", [handle, element]),
    })
    return protocol


def nocheck_result(form, token=None):
    """The engine's result kind of SqGetItemNoCheck ("kVoid" where an out record is filled)."""
    result = element_form(form, token)[2]
    return result[1] if result else "kVoid"


def enum_protocol(width):
    token, value, out = WIDTH_TOKENS[width], WIDTH_ENGINE[width], WIDTH_OUT_ENGINE[width]
    return {
        "btp_TypeOf": ("I32", [("P", "kOutHandle")]),
        "btp_CastTo": ("I32", [("P", "kRecord"), ("P", out)]),
        "btp_ReInterpretObj": ("I32", [("P", "kHandle"), ("P", out)]),
        "btp_AsUniEnum": ("I32", [(token, value), ("P", "kOutHandle")]),
        "btp_CastAs": ("I32", [("P", "kHandle"), ("P", out)]),
        "btp_IsAssignable": ("I32", [("P", "kHandle")]),
        "btp_GetType": ("I32", [(token, value), ("P", "kOutHandle")]),
    }


# The list protocol of a typed list, before its base-type protocol (the class one, in
# this order), with the C signatures of a module-class element: a bare handle in, a
# handle out. entry -> (result, [(C token, engine kind)], engine result).
LIST_BINDING = ["SqLength", "Add", "Remove", "Clear", "SqContains", "SqGetItem", "SqGetItemNoCheck", "SqSetItem",
                "SqSetItemNoChek", "Insert", "RemoveAt", "Pop", "SqInplaceConcat", "SqInplaceRepeat", "MpSetItems",
                "MpRemoveItems", "Reverse", "Sort", "IndexBy", "CountOf", "EnsureCapacity"]
CLASS_PROTOCOL_ORDER = ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"]
_H, _I, _E = ("P", "kHandle"), ("I32", "kInt32"), ("P", "kHandle")
HANDLE_LIST_PROTOCOL = {
    "SqLength": ("I32", [_H], "kInt32"),
    "Add": ("V", [_H, _E], "kVoid"),
    "Remove": ("I32", [_H, _E], "kInt32"),
    "Clear": ("V", [_H], "kVoid"),
    "SqContains": ("I32", [_H, _E], "kInt32"),
    "SqGetItem": ("I32", [_H, _I, ("P", "kOutHandle")], "kInt32"),
    "SqGetItemNoCheck": ("P", [_H, _I], "kHandle"),
    "SqSetItem": ("I32", [_H, _I, _E], "kInt32"),
    "SqSetItemNoChek": ("V", [_H, _I, _E], "kVoid"),
    "Insert": ("V", [_H, _I, _E], "kVoid"),
    "RemoveAt": ("I32", [_H, _I], "kInt32"),
    "Pop": ("I32", [_H, _I, _I, ("P", "kOutHandle")], "kInt32"),
    "SqInplaceConcat": ("I32", [_H, ("P", "kRecord")], "kInt32"),
    "SqInplaceRepeat": ("V", [_H, _I], "kVoid"),
    "MpSetItems": ("I32", [_H, ("P", "kRecord"), _I, _I, _I], "kInt32"),
    "MpRemoveItems": ("V", [_H, _I, _I, _I], "kVoid"),
    "Reverse": ("V", [_H], "kVoid"),
    "Sort": ("V", [_H, _I], "kVoid"),
    "IndexBy": ("I32", [_H, _I, _I, _I, _I, _E], "kInt32"),
    "CountOf": ("I32", [_H, _E], "kInt32"),
    "EnsureCapacity": ("V", [_H, _I], "kVoid"),
}

# The enumerable and the enumerator class of every typed array's hash share one
# template: their own entry, then the base-type protocol (no btp_ReInterpretObj), which
# the casts call with records. An enumerable has the protocol only where the hash has a
# typed iterable; every enumerator has it.
ENUMERATION_PROTOCOL = {
    "btp_TypeOf": ("I32", [("P", "kOutHandle")]),
    "btp_CastTo": ("I32", [("P", "kRecord"), ("P", "kOutHandle")]),
    "btp_CastAs": ("I32", [("P", "kRecord"), ("P", "kOutHandle")]),
    "btp_IsAssignable": ("I32", [("P", "kRecord")]),
}
ENUMERATION_PROTOCOL_ORDER = ["btp_TypeOf", "btp_CastTo", "btp_CastAs", "btp_IsAssignable"]
ENUMERABLE_BINDING = ["GetEnumerator"] + ENUMERATION_PROTOCOL_ORDER
ENUMERATOR_BINDING = ["MoveNext"] + ENUMERATION_PROTOCOL_ORDER
ENUMERABLE_PROTOCOL = dict(ENUMERATION_PROTOCOL, GetEnumerator=("I32", [("P", "kHandle"), ("P", "kOutRecord")]))


def enumerator_protocol(form, token=None):
    """The C signature of each entry of the enumerator class of an element form: MoveNext
    fills the cell the twin's item entry fills."""
    return dict(ENUMERATION_PROTOCOL, MoveNext=("I32", [("P", "kHandle"), ("P", element_form(form, token)[1])]))


class Enumerable(object):
    """The managed enumerable class of an element hash."""

    def __init__(self, hash_, iterable):
        self.hash = hash_
        self.name = "Tellurix.RezAdo.Generic.SiApiEnumerable_" + hash_
        self.binding = list(ENUMERABLE_BINDING if iterable else ENUMERABLE_BINDING[:1])
        self.index = None


class Container(object):
    """A typed container with a protocol of its own: its type, its element type's row
    and the enumerable record of its hash."""

    def __init__(self, static, element, enumerable):
        self.static = static
        self.element = element  # the element's StaticType
        self.enumerable = enumerable


MAX_PARAMETERS = 16  # the most converter pairs one parse passes (frame/member_calls.cpp)


class TypeUse(object):
    """A parameter or result type as the frame converts it."""

    def __init__(self, kind, name, entry=None, target=None, width=None):
        self.kind = kind      # scalar, record, class, value, interface, enum, array, iterable, sibling, list_out
        self.name = name      # as written
        self.entry = entry    # the described entry, if any
        self.target = target  # ("static"|"interface"|"enum"|"twin", index) once resolved
        self.width = width    # enumerations
        self.twin = None      # arrays: the index of the array twin a written value converts to

    def signature_key(self):
        return self.name if self.entry is None else "%s:%s.%s" % (self.kind, self.entry.module, self.entry.name)


class Overload(object):
    def __init__(self, owner, entry_name, member, parameters, result):
        self.owner = owner            # the OwnerType whose binding holds the entry
        self.entry_name = entry_name  # "call_001_Save"
        self.member = member          # the Member line
        self.parameters = parameters  # [(keyword, TypeUse)]
        self.result = result          # TypeUse or None
        self.index = None

    @property
    def parameter_key(self):
        return tuple((keyword, use.signature_key()) for keyword, use in self.parameters)


class Method(object):
    def __init__(self, owner, name, static):
        self.owner = owner
        self.name = name
        self.static = static
        self.own = []        # Overloads of the owner's own binding
        self.inherited = []  # Overloads of a base type's binding, tried after the own ones
        self.index = None
        self.mixed = False   # one half of a name that is static on the class, an instance method on an instance

    @property
    def attempts(self):
        return self.own + self.inherited


# The hand-written protocols an override line names (interop/list_wrappers.cpp), by the
# interop type whose functions they are: its slot tables, methods and properties. The
# order is the runtime's HandWritten enumeration (frame/member_tables.h).
HAND_WRITTEN = [
    ("_IListWrapper", ("sequence", "mapping"),
     ("append", "insert", "extend", "remove", "pop", "clear", "index", "count", "contains", "sort", "reverse",
      "copy"), ("length",)),
    ("_IColWrapper", ("sequence",), ("count", "copy", "contains"), ("length",)),
]
# The slot tables, by the name an override line gives them (the runtime's HandWrittenSlots).
HAND_WRITTEN_SLOTS = ("sequence", "mapping")


class ProtocolMember(object):
    """A slot table, method or property of a type that is a hand-written protocol's
    function (an override line): no managed entry of the type's own binding."""

    def __init__(self, owner, member, protocol):
        self.owner = owner
        self.member = member
        self.name = member.name
        self.function = member.entries[0]  # "_IListWrapper.append"
        self.protocol = protocol           # its index in HAND_WRITTEN
        self.static = False
        self.mixed = False
        self.own = []
        self.inherited = []
        self.getter = None
        self.setter = None
        self.index = None

    @property
    def attempts(self):
        return []


class Property(object):
    def __init__(self, owner, member, use, getter, setter, static, python_setter):
        self.owner = owner
        self.name = member.name
        self.member = member
        self.use = use
        self.getter = getter  # entry name
        self.setter = setter  # entry name or None
        self.python_setter = python_setter  # False: the set entry binds, Python cannot set
        self.set_use = None  # the setter's argument type, for a writable property
        self.static = static
        self.index = None


class OwnerType(object):
    """A static wrapper type or an interface type, with its binding and members."""

    def __init__(self, kind, entry, index, static=None):
        self.kind = kind    # "static" or "interface"
        self.entry = entry  # the description entry (None for container types)
        self.index = index
        self.static = static  # the generator's StaticType, for static types
        self.binding = []
        self.protocol_start = -1
        self.constructors = []  # Overloads
        self.methods = []       # Method, in method-table order
        self.properties = []    # Property, instance ones
        self.statics = []       # Property, static members and constants
        self.slot_overrides = []  # ProtocolMember, the slot tables of a hand-written protocol
        self.indexer = None  # (the item type's OwnerType, the entry's index in the binding)
        self.has_constructor = False

    @property
    def name(self):
        return self.static.name if self.static is not None else self.entry.name

    @property
    def key(self):
        return self.static.managed_name if self.static is not None else self.entry.key

    @property
    def binding(self):
        return self._binding

    @binding.setter
    def binding(self, names):
        self._binding = list(names)
        self._binding_index = {}
        for position, name in enumerate(self._binding):
            self._binding_index.setdefault(name, position)

    def entry_index(self, name, where):
        if name not in self._binding_index:
            raise ModelError("%s: %s is not in the binding of %s" % (where, name, self.name))
        return self._binding_index[name]


class EnumType(object):
    def __init__(self, entry, index):
        self.entry = entry
        self.index = index
        self.binding = list(ENUM_BINDING)


class ArrayTwin(object):
    """The managed array class of an element hash: the twin of a typed array (sixteen
    entries), or of an array that is only an argument (btp_IsAssignable alone)."""

    def __init__(self, entry, static, iterator, enumerable):
        self.entry = entry
        self.hash = entry.name
        self.static = static      # the typed array's StaticType, or None for an argument-only hash
        self.iterator = iterator  # its _IterWrapper_ StaticType, or None
        self.name = entry.managed or "Tellurix.RezAdo.Generic.SiApiArray_" + entry.name
        self.argument = entry.kind == "argument" or entry.argument
        self.index = None
        self.binding = list(ARRAY_BINDING if static is not None else REDUCED_ARRAY_BINDING)
        self.enumerable = enumerable if static is not None else None  # the Enumerable record of the hash
        self.form, self.token, self.target = "none", None, None  # set by the model
        self.element_kind = -1  # its reader's kind in the generic callback table
        self.assignable = entry.assignable if entry.kind == "array" else None


class Model(object):
    def __init__(self, entries, statics, interfaces, enums, lookup):
        self.entries = entries
        self.lookup = lookup
        self.enums = []
        self.twins = []
        self.twin_by_hash = {}
        self.owners = []
        self.owner_of = {}
        self.static_by_entry = {}
        self.interface_by_entry = {}
        self.array_statics = {}  # element hash -> the StaticType of _ArrayWrapper_<hash>
        iterators = {}
        self.iterable_statics = {}  # element hash -> the StaticType of _IterableWrapper_<hash>
        self.list_statics = {}  # element hash -> the StaticType of _ListWrapper_<hash>
        for static in statics:
            owner = OwnerType("static", static.entry if static.entry.kind in apidesc.STATIC_KINDS else None,
                              static.index, static)
            self.owners.append(owner)
            if owner.entry is not None:
                self.static_by_entry[id(static.entry)] = owner
                self.owner_of[id(static.entry)] = owner
            elif static.name.startswith("_ArrayWrapper_"):
                self.array_statics[static.entry.name] = static
                owner.binding = ARRAY_BINDING
                owner.protocol_start = ARRAY_PROTOCOL_START
            elif static.name.startswith("_IterWrapper_"):
                iterators[static.entry.name] = static
            elif static.name.startswith("_IterableWrapper_"):
                self.iterable_statics[static.entry.name] = static
            elif static.name.startswith("_ListWrapper_"):
                self.list_statics[static.entry.name] = static
        for index, entry in enumerate(interfaces):
            owner = OwnerType("interface", entry, index)
            self.owners.append(owner)
            self.interface_by_entry[id(entry)] = owner
            self.owner_of[id(entry)] = owner
        # Numbered in registration order, as the module's class slots are.
        self.enum_by_entry = {}
        for index, entry in enumerate(enums):
            enum = EnumType(entry, index)
            self.enums.append(enum)
            self.enum_by_entry[id(entry)] = enum
        # One enumerable record per typed array hash, in the order of the descriptions.
        iterables = {static.entry.name for static in statics if static.name.startswith("_IterableWrapper_")}
        self.enumerables = []
        self.enumerable_by_hash = {}
        for hash_ in self.array_statics:
            enumerable = Enumerable(hash_, hash_ in iterables)
            enumerable.index = len(self.enumerables)
            self.enumerables.append(enumerable)
            self.enumerable_by_hash[hash_] = enumerable
        self.containers = []
        for entry in entries:
            if entry.kind in ("array", "argument"):
                if entry.name in self.twin_by_hash:
                    raise ModelError("%s: the array %s is described twice" % (entry.where, entry.name))
                twin = ArrayTwin(entry, self.array_statics.get(entry.name), iterators.get(entry.name),
                                 self.enumerable_by_hash.get(entry.name))
                twin.index = len(self.twins)
                self.twins.append(twin)
                self.twin_by_hash[entry.name] = twin
                self.resolve_element(twin)
        for owner in self.owners:
            self.bind(owner)
        # Classes that iterate as the typed arrays of an element hash: (static type, enumerable).
        self.typed_enumerables = []
        for static in statics:
            hash_ = getattr(static.entry, "enumerable_hash", None)
            if hash_ is None:
                continue
            if hash_ not in self.enumerable_by_hash or static.entry.enumerable:
                raise ModelError("%s: %s iterates as no typed array of %s" % (static.entry.where, static.name, hash_))
            self.typed_enumerables.append((static, self.enumerable_by_hash[hash_]))
        # Bases first: a derived type's inherited attempts are its base's rows.
        done = set()
        for owner in self.owners:
            self.resolve_members(owner, done)
        self.overloads = []
        self.methods = []
        self.properties = []
        self.static_members = []
        for owner in self.owners:
            for overload in owner.constructors:
                self.add_overload(overload)
            for method in owner.methods:
                for overload in method.own:
                    self.add_overload(overload)
                method.index = len(self.methods)
                self.methods.append(method)
            for prop in owner.properties:
                prop.index = len(self.properties)
                self.properties.append(prop)
            for prop in owner.statics:
                prop.index = len(self.static_members)
                self.static_members.append(prop)

    # ---- binding ----

    def bind(self, owner):
        if owner.entry is None:
            if owner.static.name.startswith("_ListWrapper_"):
                self.bind_list(owner)
            elif owner.static.name.startswith("_IterWrapper_"):
                # The enumerator class of the hash, its own record.
                owner.binding = ENUMERATOR_BINDING
                owner.protocol_start = 1
            elif owner.static.name.startswith("_IterableWrapper_"):
                # The enumerable record of the hash, which the arrays of the hash share.
                enumerable = self.enumerable_by_hash.get(owner.static.entry.name)
                if enumerable is None or enumerable.binding != ENUMERABLE_BINDING:
                    raise ModelError("%s: the iterable %s has no typed array of its hash" % (
                        owner.static.entry.where, owner.static.name))
                owner.binding = enumerable.binding
                owner.protocol_start = 1
            return  # the arrays: their twin's members come with the container families
        owner.binding = apidesc.binding_order(owner.entry)
        if len(set(owner.binding)) != len(owner.binding):
            raise ModelError("%s: the binding of %s names an entry twice" % (owner.entry.where, owner.name))
        # The indexer's entry stands right before the protocol, outside it.
        starts = [i for i, name in enumerate(owner.binding) if name.startswith("btp_") and
                  name != apidesc.INDEXER_ENTRY]
        owner.protocol_start = starts[0] if starts else -1
        protocol = [name for name in owner.binding if name.startswith("btp_") and name != apidesc.INDEXER_ENTRY]
        if (apidesc.INDEXER_ENTRY in owner.binding) != (owner.entry.indexer is not None) or \
                (owner.entry.indexer is not None and owner.binding.index(apidesc.INDEXER_ENTRY) != owner.protocol_start - 1):
            raise ModelError("%s: %s binds %s right before its protocol exactly when it has an indexer line" % (
                owner.entry.where, owner.name, apidesc.INDEXER_ENTRY))
        if owner.entry.over_interface and owner.entry.cast_from:
            raise ModelError("%s: a static type over an interface has no btp_CastFrom" % owner.entry.where)
        expected = apidesc.protocol_of(owner.entry)
        if protocol != expected:
            raise ModelError("%s: the base-type protocol of %s is %s, not %s" % (
                owner.entry.where, owner.name, ", ".join(protocol), ", ".join(expected)))
        if owner.binding[owner.protocol_start:] != expected:
            raise ModelError("%s: the base-type protocol of %s must end its binding" % (owner.entry.where,
                                                                                       owner.name))

    def bind_list(self, owner):
        static = owner.static
        element = static.entry.element
        if element is None or element.kind != "class":
            raise ModelError("%s: a typed list of %s elements has no protocol yet" % (static.entry.where,
                                                                                    static.entry.element_name))
        enumerable = self.enumerable_by_hash.get(static.entry.name)
        if enumerable is None:
            raise ModelError("%s: the typed list %s has no typed array of its hash" % (static.entry.where,
                                                                                      static.name))
        owner.binding = LIST_BINDING + CLASS_PROTOCOL_ORDER
        owner.protocol_start = len(LIST_BINDING)
        self.containers.append(Container(static, self.static_by_entry[id(element)].static, enumerable))

    # ---- types ----

    def use_of(self, type_name, where):
        if type_name in apidesc.SIBLING_RESULTS:
            return TypeUse("sibling", type_name, target=("sibling", apidesc.SIBLING_RESULTS.index(type_name)))
        if type_name in apidesc.SIBLING_ENUM_ARGUMENTS:
            return TypeUse("sibling enum argument", type_name,
                           target=("sibling", apidesc.SIBLING_ENUM_ARGUMENTS.index(type_name)), width="int32")
        if type_name in apidesc.SIBLING_ENUM_RESULTS:
            return TypeUse("sibling enum", type_name,
                           target=("sibling", apidesc.SIBLING_ENUM_RESULTS.index(type_name)), width="int32")
        if type_name in SCALARS:
            return TypeUse("scalar", type_name)
        if type_name in RECORDS or type_name in RECORD_RESULTS:
            return TypeUse("record", type_name)
        if type_name == "decimal":
            raise ModelError("%s: decimal arguments have no converter yet" % where)
        match = re.match(r"^array\[([0-9A-F]{8})\]$", type_name)
        if match:
            return TypeUse("array", type_name, target=("twin", self.twin(match.group(1), where).index))
        match = apidesc.LIST_OUT.match(type_name)
        if match:
            entry = self.lookup(match.group("element"), where)
            enum = self.enum_by_entry.get(id(entry))
            if enum is None:
                raise ModelError("%s: the members of enumeration %s are not described" % (where, entry.name))
            if entry.width != "int32":
                raise ModelError("%s: an out-parameter list takes a 32-bit enumeration's member" % where)
            return TypeUse("list_out", type_name, entry, ("enum", enum.index), entry.width)
        match = re.match(r"^iterable\[([0-9A-F]{8})\]$", type_name)
        if match:
            static = self.iterable_statics.get(match.group(1))
            if static is None:
                raise ModelError("%s: no typed iterable of %s is described" % (where, match.group(1)))
            return TypeUse("iterable", type_name, target=("static", static.index))
        match = re.match(r"^list\[([0-9A-F]{8})\]$", type_name)
        if match:
            static = self.list_statics.get(match.group(1))
            if static is None:
                raise ModelError("%s: no typed list of %s is described" % (where, match.group(1)))
            return TypeUse("list", type_name, target=("static", static.index))
        if type_name.endswith("[]"):
            raise ModelError("%s: %s: name the array by its element hash (array[XXXXXXXX])" % (where, type_name))
        entry = self.lookup(type_name, where)
        if entry.kind == "static":
            raise ModelError("%s: %s is a static class: no value has its type" % (where, type_name))
        if entry.kind == "class" and entry.over_interface:
            raise ModelError("%s: %s is a static type over an interface: no member takes or gives it" % (
                where, type_name))
        if entry.kind == "class":
            return TypeUse("class", type_name, entry, ("static", self.static_by_entry[id(entry)].index))
        if entry.kind == "value":
            return TypeUse("value", type_name, entry, ("static", self.static_by_entry[id(entry)].index))
        if entry.kind == "interface":
            return TypeUse("interface", type_name, entry, ("interface", self.interface_by_entry[id(entry)].index))
        if entry.kind in apidesc.ENUM_KINDS:
            enum = self.enum_by_entry.get(id(entry))
            if enum is None:
                raise ModelError("%s: the members of enumeration %s are not described" % (where, entry.name))
            return TypeUse("enum", type_name, entry, ("enum", enum.index), entry.width)
        raise ModelError("%s: %s cannot be a member type" % (where, type_name))

    def result_use(self, type_name, where):
        """A result type: what the frame can make of it, the target of an array result
        being its typed array type."""
        use = self.use_of(type_name, where)
        if use.kind in ("scalar", "record") and use.name not in SCALAR_RESULTS and \
                use.name not in OBJECT_RESULTS + RECORD_RESULTS + (CHAR_RESULT,):
            raise ModelError("%s: no result conversion for %s yet" % (where, use.name))
        if use.kind in ("list_out", "sibling enum argument"):
            raise ModelError("%s: %s is a parameter type only" % (where, use.name))
        if use.kind == "array":
            twin = self.twins[use.target[1]]
            if twin.static is None:
                raise ModelError("%s: %s has no Python array type to wrap a result in" % (where, type_name))
            use.target = ("static", twin.static.index)
        return use

    def twin(self, hash_, where, argument=False):
        twin = self.twin_by_hash.get(hash_)
        if twin is None:
            raise ModelError("%s: no array or argument entry describes the array %s" % (where, hash_))
        if argument and not twin.argument:
            raise ModelError("%s: the array %s is not taken as an argument (its entry needs the argument line)"
                             % (where, hash_))
        return twin

    def resolve_element(self, twin):
        """The element form of an array: how one element crosses its twin's entries, and
        the described type that converts it."""
        name = twin.entry.element_name
        where = twin.entry.where
        if name in NUMBER_ELEMENTS:
            twin.form, twin.token = "number", NUMBER_ELEMENTS[name]
        elif name == "str":
            twin.form = "string"
        elif name == "float32[]":
            twin.form = "array"
        elif name == "object":
            twin.form = "variant"
        elif name in ("pycanvas.Color", "pycanvas.PointF"):
            twin.form, twin.target = "value", ("sibling", name)
        elif name == "pycanvas.imaging.ColorMap":
            twin.form, twin.target = "handle", ("sibling", name)
        else:
            entry = self.lookup(name, where)
            if entry.kind == "class":
                twin.form, twin.target = "handle", ("static", self.static_by_entry[id(entry)].index)
            elif entry.kind == "value":
                twin.form, twin.target = "value", ("static", self.static_by_entry[id(entry)].index)
            elif entry.kind == "interface":
                twin.form, twin.target = "interface", ("interface", self.interface_by_entry[id(entry)].index)
            elif entry.kind in apidesc.ENUM_KINDS and id(entry) in self.enum_by_entry:
                width = entry.width
                if width not in ("int32",):
                    raise ModelError("%s: elements of %s-wide enumerations have no form yet" % (where, width))
                twin.form, twin.token = "enum", "I32"
                twin.target = ("enum", self.enum_by_entry[id(entry)].index)
            else:
                raise ModelError("%s: %s cannot be an array element" % (where, name))
        sibling = twin.target is not None and twin.target[0] == "sibling"
        if sibling != (twin.assignable is not None):
            raise ModelError("%s: an array of drawing-package elements, and only one, names its assignable class"
                             % where)
        if twin.static is not None and twin.form == "variant":
            raise ModelError("%s: an array of objects has no element form yet" % where)

    def array_protocol(self, twin):
        if twin.static is None:
            return {"btp_IsAssignable": CLASS_PROTOCOL["btp_IsAssignable"]}
        return array_protocol(twin.form, twin.token)

    # ---- members ----

    def resolve_members(self, owner, done):
        if id(owner) in done or owner.entry is None:
            return
        done.add(id(owner))
        base_entry = owner.entry.base
        if base_entry is not None:
            self.resolve_members(self.owner_of[id(base_entry)], done)
        entry = owner.entry
        owner.has_constructor = bool(entry.constructor)
        by_name = {}
        for member in entry.members:
            if member.kind == "override":
                self.add_override(owner, member)
            elif member.kind in ("ctor", "static", "method"):
                self.add_callable(owner, member, by_name)
            else:
                self.add_property(owner, member)
        self.check_mixed(owner)
        self.check_overrides(owner)
        if entry.indexer is not None:
            self.add_indexer(owner, entry.indexer)
        for method in owner.methods:
            self.add_inherited(owner, method)
        if owner.statics and not entry.constants:
            raise ModelError("%s: %s has static members: its entry needs the constants line" % (entry.where,
                                                                                               owner.name))
        for prop in owner.statics:
            if prop.setter is not None:
                owner.methods.append(StaticSetter(owner, prop))
        called = {o.entry_name for o in owner.constructors}
        called.update(o.entry_name for m in owner.methods for o in m.own)
        called.update(e for p in owner.properties + owner.statics for e in (p.getter, p.setter) if e)
        for name in owner.binding:
            if not name.startswith("btp_") and name not in called:
                raise ModelError("%s: %s binds %s, which no member line calls" % (entry.where, owner.name, name))

    def overload_of(self, owner, member):
        parameters = [(keyword, self.use_of(type_name, member.where)) for keyword, type_name in member.parameters]
        if any(use.kind == "iterable" for _, use in parameters):
            raise ModelError("%s: an iterable is a result only" % member.where)
        if any(use.kind == "list" for _, use in parameters):
            raise ModelError("%s: a typed list is a result only" % member.where)
        for _, use in parameters:
            if use.kind == "record" and use.name not in RECORDS:
                raise ModelError("%s: %s is a result only" % (member.where, use.name))
        for _, use in parameters:
            if use.kind == "array":
                self.twin(use.name[len("array["):-1], member.where, argument=True)
        if any(use.kind == "list_out" for _, use in parameters) and (member.kind == "ctor" or
                                                                     owner.kind == "interface"):
            raise ModelError("%s: out-parameter lists are parameters of a class's methods" % member.where)
        if len(parameters) > MAX_PARAMETERS:
            raise ModelError("%s: more than %d parameters" % (member.where, MAX_PARAMETERS))
        keywords = [keyword for keyword, _ in parameters]
        if len(set(keywords)) != len(keywords):
            raise ModelError("%s: a keyword is named twice" % member.where)
        result = self.result_use(member.result, member.where) if member.result else None
        return Overload(owner, member.entries[0], member, parameters, result)

    def add_callable(self, owner, member, by_name):
        target = member.entries[0]
        if member.kind == "ctor":
            if owner.kind == "interface" or owner.entry.kind == "static" or "." in target or \
                    not target.startswith("ctor_"):
                raise ModelError("%s: a constructor calls a ctor_ entry of its own class" % member.where)
            overload = self.overload_of(owner, member)
            owner.entry_index(target, member.where)
            owner.constructors.append(overload)
            return
        if owner.kind == "interface" and member.kind == "static":
            raise ModelError("%s: an interface has no static methods" % member.where)
        if owner.entry.kind == "static" and member.kind == "method":
            raise ModelError("%s: a static class has static methods only" % member.where)
        mixed = member.name in owner.entry.mixed
        # The two halves of a mixed name are two methods: the static and the instance one.
        key = (member.name, member.kind == "static") if mixed else member.name
        method = by_name.get(key)
        if method is None:
            method = Method(owner, member.name, member.kind == "static")
            method.mixed = mixed
            by_name[key] = method
            owner.methods.append(method)
        elif method.static != (member.kind == "static"):
            raise ModelError("%s: the overloads of %s are all static or all instance methods" % (member.where,
                                                                                                  member.name))
        if "." in target:
            raise ModelError("%s: the attempts %s inherits are not written: they follow from its base's lines"
                             % (member.where, owner.name))
        if not target.startswith("call_"):
            raise ModelError("%s: a method calls a call_ entry" % member.where)
        owner.entry_index(target, member.where)
        method.own.append(self.overload_of(owner, member))

    def add_indexer(self, owner, indexer):
        type_name, entry_name, where = indexer
        item = self.use_of(type_name, where)
        if item.kind != "class":
            raise ModelError("%s: an indexer's items are of a class" % where)
        owner.indexer = (item.target[1], owner.entry_index(entry_name, where))

    def add_override(self, owner, member):
        protocol_name, _, function = member.entries[0].partition(".")
        found = [i for i, row in enumerate(HAND_WRITTEN) if row[0] == protocol_name]
        if not found:
            raise ModelError("%s: %s is no hand-written protocol (%s)" % (
                member.where, protocol_name, ", ".join(row[0] for row in HAND_WRITTEN)))
        _, slots, methods, properties = HAND_WRITTEN[found[0]]
        if function != member.name:
            raise ModelError("%s: an override takes the function of its own name" % member.where)
        item = ProtocolMember(owner, member, found[0])
        if member.name in slots:
            owner.slot_overrides.append(item)
        elif member.name in methods:
            owner.methods.append(item)
        elif member.name in properties:
            owner.properties.append(item)
        else:
            raise ModelError("%s: %s has no slot table, method or property %s" % (member.where, protocol_name,
                                                                                  member.name))

    def check_overrides(self, owner):
        """A name is a protocol's or the type's own, never both."""
        for group in (owner.methods, owner.properties):
            names = [m.name for m in group if not getattr(m, "mixed", False)]
            for item in group:
                if isinstance(item, ProtocolMember) and names.count(item.name) > 1:
                    raise ModelError("%s: %s is both the protocol's and %s's own" % (item.member.where, item.name,
                                                                                    owner.name))

    def check_mixed(self, owner):
        """A mixed name has a static and an instance half, and is installed with the
        class constants: its type needs the constants line."""
        entry = owner.entry
        for name in entry.mixed:
            halves = [m for m in owner.methods if m.name == name]
            if sorted(m.static for m in halves) != [False, True]:
                raise ModelError("%s: the mixed name %s needs static and instance overloads" % (entry.where, name))
            if not entry.constants:
                raise ModelError("%s: %s has the mixed name %s: its entry needs the constants line" % (
                    entry.where, owner.name, name))

    def ancestors(self, owner):
        entry = owner.entry.base
        while entry is not None:
            yield self.owner_of[id(entry)]
            entry = entry.base

    def add_inherited(self, owner, method):
        """The dispatch rule: own overloads first, then the nearest base's attempts of
        the same name whose parameter lists the own overloads do not repeat, in the
        base's order (the base's entries, shared with it)."""
        if isinstance(method, (StaticSetter, ProtocolMember)) or owner.kind == "interface" or method.mixed:
            return
        base_method = None
        for ancestor in self.ancestors(owner):
            base_method = next((m for m in ancestor.methods if m.name == method.name), None)
            if base_method is not None:
                break
        if base_method is None:
            return
        if base_method.static != method.static:
            raise ModelError("%s: %s.%s and the %s of its base are not both static or both instance methods" % (
                owner.entry.where, owner.name, method.name, method.name))
        repeated = {overload.parameter_key for overload in method.own}
        method.inherited = [overload for overload in base_method.attempts if overload.parameter_key not in repeated]

    def add_property(self, owner, member):
        static = member.kind in ("const", "static prop")
        if owner.kind == "interface" and static:
            raise ModelError("%s: an interface has no static members" % member.where)
        python_setter = "set" in member.access
        if len(member.entries) > 1 and not python_setter and owner.kind != "interface":
            raise ModelError("%s: only an interface binds a set entry without a Python setter" % member.where)
        if owner.entry.kind == "static" and not static:
            raise ModelError("%s: a static class has static members only" % member.where)
        use = self.result_use(member.result, member.where)
        getter = member.entries[0]
        setter = member.entries[1] if len(member.entries) > 1 else None
        prefix = "getsa_" if static else "get_"
        if not getter.startswith(prefix) or (setter is not None and not setter.startswith(prefix.replace("g", "s", 1))):
            raise ModelError("%s: %s reads through %s... and writes through %s..." % (
                member.where, member.name, prefix, prefix.replace("g", "s", 1)))
        for name in filter(None, (getter, setter)):
            owner.entry_index(name, member.where)
        if setter is not None and (use.kind in ("iterable", "list") or use.name in RECORD_RESULTS):
            raise ModelError("%s: %s-valued properties are not writable" % (member.where, use.name))
        prop = Property(owner, member, use, getter, setter, static, python_setter)
        if setter is not None:
            # What the setter converts: an array value goes by its managed array class,
            # while the getter wraps the result in the typed array type.
            prop.set_use = self.use_of(member.result, member.where)
        (owner.statics if static else owner.properties).append(prop)

    def add_overload(self, overload):
        overload.index = len(self.overloads)
        self.overloads.append(overload)

    # ---- signatures ----

    def call_signature(self, overload):
        """(result token, [(C token, engine kind)]) of the managed call of an overload."""
        arguments = []
        is_ctor = overload.entry_name.startswith("ctor_")
        if not is_ctor and not overload_is_static(overload):
            arguments.append(("P", "kHandle"))
        arguments += [argument_token(use) for _, use in overload.parameters]
        if is_ctor:
            return "P", arguments, "kHandle"
        result, extra, engine = result_token(overload.result)
        return result, arguments + extra, engine

    def getter_signature(self, prop):
        result, extra, engine = result_token(prop.use)
        arguments = [] if prop.static else [("P", "kHandle")]
        return result, arguments + extra, engine

    def setter_signature(self, prop):
        arguments = [] if prop.static else [("P", "kHandle")]
        return "V", arguments + [argument_token(prop.set_use)], "kVoid"


class StaticSetter(object):
    """The set_<name> static method of a writable static property."""

    def __init__(self, owner, prop):
        self.owner = owner
        self.prop = prop
        self.name = "set_" + prop.name
        self.static = True
        self.mixed = False
        self.own = []
        self.inherited = []
        self.index = None

    @property
    def attempts(self):
        return []


def overload_is_static(overload):
    return overload.member.kind == "static"


def argument_token(use):
    if use.kind == "scalar":
        _, token, engine = SCALARS[use.name]
        return token, engine
    if use.kind == "record":
        return "P", RECORDS[use.name][1]
    if use.kind == "class":
        return "P", "kHandle"
    if use.kind in ("value", "interface"):
        return "P", "kRecord"
    if use.kind == "array":
        return "P", "kArray"
    if use.kind == "enum":
        return WIDTH_TOKENS[use.width], WIDTH_ENGINE[use.width]
    if use.kind == "list_out":
        return "P", WIDTH_OUT_ENGINE[use.width]  # the address of the value the entry writes
    if use.kind == "sibling enum argument":
        return "I32", "kInt32"
    raise ModelError("no argument form for %s" % use.name)


def result_token(use):
    """(C result token, extra trailing arguments, engine result kind)."""
    if use is None:
        return "V", [], "kVoid"
    if use.name in OBJECT_RESULTS:
        return "P", [], "kPyObject"
    if use.name == CHAR_RESULT:
        return "P", [], "kPyChar"
    if use.name in RECORD_RESULTS:
        return "V", [("P", "kOutRecord")], "kVoid"
    if use.kind == "scalar":
        _, token, engine = SCALARS[use.name]
        return token, [], engine
    if use.kind in ("class", "value", "sibling"):
        return "P", [], "kHandle"
    if use.kind in ("array", "list"):
        return "P", [], "kHandle"
    if use.kind in ("interface", "iterable"):
        return "V", [("P", "kOutRecord")], "kVoid"
    if use.kind in ("enum", "sibling enum"):
        return WIDTH_TOKENS[use.width], [], WIDTH_ENGINE[use.width]
    raise ModelError("no result form for %s" % use.name)


def invoker(result, arguments):
    return "&tlx::invoke<%s>" % ", ".join([C_TYPES[result]] + [C_TYPES[token] for token, _ in arguments])
