"""The call-out table: one entry per member of every described interface, in the
protocol's order, each served by a function shared with every entry of the same
Python name, kind and types. Written for the module (the rows the call-out runner
reads and the table of functions handed to the managed side), for the engine (each
entry's C signature, so that it can call any entry) and for the tests.

Order: interfaces by the dotted path of their submodule below tellurix.psd (the root
first), then by name; within an interface its methods (its own in the order of its
method table, every overload an entry, then the inherited ones in the base's order),
then its properties likewise, each a get entry and, when its set entry binds, a set
entry right after."""
import json
import os

import members

ROOT_MODULE = "tellurix.psd"
TABLE_SIZE = 418  # the entries the managed side knows; protocol::kCalloutTableSize
MAX_ARGUMENTS = 16

# How each passing kind crosses: (C token, engine argument kind). Numbers keep their
# width; the objects the managed side built (byte arrays, strings, Guids) are new
# references handed over; class, value-type and array arguments are handles, interface
# and stream arguments the address of a ValueRecord.
OBJECT_ARGUMENTS = ("str", "bytes", "writable_bytes", "guid")
# A byte array the managed side writes into reaches Python as any other: the bytearray
# it built, which Python may write.
CALLOUT_RECORDS = {"writable_bytes": "bytes"}
ENUM_TOKENS = {"uint64": ("U64", "kUInt64")}
UNSIGNED_WIDTHS = ("uint8", "uint16", "uint32")
# The scalars a call-out converts both ways, by their converters.
SCALARS = ("bool", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64", "float32", "float64")
# Result slots the engine supplies: a BufferArgument needs the storage of its view.
SLOT_STRUCTS = {"bytes": "kBuffer"}


class CalloutError(Exception):
    pass


class Value(object):
    """An argument or result of a call-out: the type use and its row in the tables."""

    def __init__(self, keyword, use, conversion, target, token, engine):
        self.keyword = keyword
        self.use = use
        self.conversion = conversion  # generated::Conversion
        self.target = target          # the static type, interface, enumeration or array twin
        self.token = token            # the C token of an argument
        self.engine = engine          # the engine's ArgKind of an argument

    @property
    def key(self):
        return self.use.signature_key()


class Entry(object):
    def __init__(self, interface, declarer, kind, name, values, result, tag, where):
        self.interface = interface  # the OwnerType the entry is listed under
        self.declarer = declarer    # the OwnerType whose member line it is
        self.kind = kind            # method, get or set
        self.name = name
        self.values = values        # method arguments, or a set's new value
        self.result = result        # Value or None
        self.tag = tag              # a method's call-out suffix, or "apart"
        self.where = where
        self.function = None
        self.index = None


class Function(object):
    def __init__(self, entry, index):
        self.entry = entry  # the first entry it serves
        self.index = index
        suffix = "_" + entry.tag if entry.tag and entry.tag != "apart" else ""
        accessor = "" if entry.kind == "method" else entry.kind + "_"
        self.name = "%s_%s%s%s_callout" % (entry.declarer.entry.name, accessor, entry.name, suffix)


def namespace_of(owner):
    module = owner.entry.module
    return "" if module == ROOT_MODULE else module[len(ROOT_MODULE) + 1:]


class CalloutTable(object):
    def __init__(self, model):
        self.model = model
        interfaces = [owner for owner in model.owners if owner.kind == "interface"]
        self.owner_of = {id(owner.entry): owner for owner in interfaces}
        self.entries = []
        for owner in sorted(interfaces, key=lambda o: (namespace_of(o), o.entry.name)):
            for kind in ("method", "property"):
                for entry in self.members_of(owner, owner, kind):
                    entry.index = len(self.entries)
                    self.entries.append(entry)
        if len(self.entries) > TABLE_SIZE:
            raise CalloutError("%d call-out entries: the managed side knows %d" % (len(self.entries), TABLE_SIZE))
        self.functions = []
        by_key = {}
        for entry in self.entries:
            key = self.key_of(entry)
            function = by_key.get(key)
            if function is None:
                function = Function(entry, len(self.functions))
                self.functions.append(function)
                by_key[key] = function
            entry.function = function
        names = [function.name for function in self.functions]
        if len(set(names)) != len(names):
            twice = sorted({name for name in names if names.count(name) > 1})
            raise CalloutError("call-out functions named alike (give their lines a callout suffix): %s"
                               % ", ".join(twice))
        self.names = []
        for entry in self.entries:
            if entry.name not in self.names:
                self.names.append(entry.name)

    # ---- the entries ----

    def members_of(self, listed, owner, kind):
        """The entries of owner's methods or properties, listed under interface listed:
        its own, then its base's (own, then inherited)."""
        entries = []
        if kind == "method":
            for method in owner.methods:
                for overload in method.own:
                    member = overload.member
                    values = [self.argument(keyword, type_name, member.where)
                              for keyword, type_name in member.parameters]
                    result = self.result(member.result, member.where) if member.result else None
                    entries.append(Entry(listed, owner, "method", member.name, values, result,
                                         member.callout_suffix, member.where))
        else:
            for prop in owner.properties:
                member = prop.member
                getter = Entry(listed, owner, "get", prop.name, [], self.result(member.result, member.where),
                               "apart" if "get" in member.callout_apart else None, member.where)
                entries.append(getter)
                if prop.setter is not None:
                    entries.append(Entry(listed, owner, "set", prop.name,
                                         [self.argument("value", member.result, member.where)], None,
                                         "apart" if "set" in member.callout_apart else None, member.where))
        if len(entries) and any(len(e.values) > MAX_ARGUMENTS for e in entries):
            raise CalloutError("%s: a call-out takes at most %d arguments" % (owner.entry.where, MAX_ARGUMENTS))
        base = owner.entry.base
        if base is not None:
            entries += self.members_of(listed, self.owner_of[id(base)], kind)
        return entries

    def key_of(self, entry):
        """Entries share a function when their Python name, kind and types agree; an
        entry set apart shares it only with the entries of its own member line."""
        key = (entry.kind, entry.name, tuple(value.key for value in entry.values),
               entry.result.key if entry.result else None, entry.tag)
        if entry.tag == "apart":
            key += (id(entry.declarer),)
        return key

    # ---- the values ----

    def use_of(self, type_name, where):
        use = self.model.use_of(type_name, where)
        passable = use.kind in ("class", "value", "interface", "enum", "array") or \
            (use.kind == "scalar" and use.name in SCALARS) or \
            (use.kind == "record" and use.name in OBJECT_ARGUMENTS + ("Stream",))
        if not passable:
            raise CalloutError("%s: a call-out cannot carry %s" % (where, type_name))
        return use

    def conversion_of(self, use):
        if use.kind == "scalar":
            return members.SCALARS[use.name][0]
        if use.kind == "record":
            return members.RECORDS[CALLOUT_RECORDS.get(use.name, use.name)][0]
        return {"class": "kClass", "value": "kValueType", "interface": "kInterface", "enum": "kEnum",
                "array": "kArray"}[use.kind]

    def argument(self, keyword, type_name, where):
        use = self.use_of(type_name, where)
        target = use.target[1] if use.target else -1
        if use.kind == "scalar":
            _, token, engine = members.SCALARS[use.name]
        elif use.kind == "record":
            token, engine = ("P", "kPyObject") if use.name in OBJECT_ARGUMENTS else ("P", "kRecord")
        elif use.kind in ("class", "value"):
            token, engine = "P", "kHandle"
        elif use.kind == "array":
            # Made as the typed array of its hash: the hash needs its Python type.
            twin = self.model.twins[target]
            if twin.static is None:
                raise CalloutError("%s: %s has no Python array type to pass an argument as" % (where, type_name))
            target = twin.static.index
            token, engine = "P", "kHandle"
        elif use.kind == "interface":
            token, engine = "P", "kRecord"
        else:
            # Enumeration values cross as 32-bit integers (unsigned ones unsigned), or 64-bit.
            token, engine = ENUM_TOKENS.get(use.width, ("U32", "kUInt32") if use.width in UNSIGNED_WIDTHS
                                            else ("I32", "kInt32"))
        return Value(keyword, use, self.conversion_of(use), target, token, engine)

    def result(self, type_name, where):
        use = self.use_of(type_name, where)
        # An array result is read with the converter of its twin.
        target = use.target[1] if use.target else -1
        return Value("", use, self.conversion_of(use), target, "P", "kVoid")

    # ---- writing ----

    def signature(self, entry):
        """The C types of the function: the object, the arguments, the result slot, the cells."""
        tokens = ["P"] + [value.token for value in entry.values]
        if entry.result is not None:
            tokens.append("P")
        tokens.append("P")
        return tokens

    def module_lines(self, ranged):
        lines = [
            "// Generated by codegen/generate.py from the interface descriptions: the call-outs.",
            '#include "callout_tables.h"',
            "",
            "namespace tlx::generated {",
            "",
            "const char* const kCalloutNames[kCalloutNameStorage] = {",
        ] + ["    %s," % c_string(name) for name in self.names] + (["    nullptr,"] if not self.names else []) + [
            "};",
            "",
        ]
        values = []
        rows = []
        for function in self.functions:
            entry = function.entry
            what = "%s: %s" % (entry.where, function.name)
            start = len(values)
            for value in entry.values:
                values.append("    {Conversion::%s, %d},  // %s" % (value.conversion, ranged(value.target, "i16", what),
                                                                   value.keyword))
            result = entry.result
            rows.append("    {%d, CalloutShape::k%s, %d, %d, {Conversion::%s, %d}},  // %s" % (
                ranged(self.names.index(entry.name), "u16", what), entry.kind.capitalize(),
                ranged(start, "u16", what), len(entry.values), result.conversion if result else "kNone",
                ranged(result.target if result else -1, "i16", what), function.name))
        lines += ["const CalloutValue kCalloutValues[kCalloutValueStorage] = {"] + (values or ["    {},"]) + [
            "};",
            "",
            "const CalloutRow kCalloutRows[kCalloutFunctionStorage] = {",
        ] + (rows or ["    {},"]) + [
            "};",
            "",
            "// Entry by entry; the cells past the described entries stay empty.",
            "const CalloutFunction kCalloutTable[protocol::kCalloutTableSize] = {",
        ]
        for entry in self.entries:
            types = ", ".join(members.C_TYPES[token] for token in self.signature(entry))
            lines.append("    callout_function<%d, int32_t(%s)>(),  // %d %s.%s" % (
                entry.function.index, types, entry.index, entry.interface.entry.name, entry.name))
        lines += ["};", "", "}  // namespace tlx::generated"]
        return lines

    def size_lines(self):
        def sized(name, count):
            return ["constexpr int k%sCount = %d;" % (name, count),
                    "constexpr int k%sStorage = %d;" % (name, max(1, count))]
        values = sum(len(function.entry.values) for function in self.functions)
        return ([
            "// Generated by codegen/generate.py: the sizes of the call-out tables.",
            "#pragma once",
            "",
            "namespace tlx::generated {",
            "constexpr int kCalloutEntryCount = %d;" % len(self.entries),
        ] + sized("CalloutFunction", len(self.functions)) + sized("CalloutName", len(self.names)) +
            sized("CalloutValue", values) + ["}  // namespace tlx::generated"])

    def engine_lines(self):
        lines = [
            "// Generated by codegen/generate.py from the interface descriptions: the C signature",
            "// of every call-out entry, for the managed side's calls.",
            '#include "callout_calls.h"',
            "",
            "namespace tlx::engine {",
            "",
            "const ArgKind kCalloutArguments[] = {",
        ]
        rows = []
        start = 0
        for entry in self.entries:
            lines.extend("    ArgKind::%s," % value.engine for value in entry.values)
            slot = "kNone" if entry.result is None else SLOT_STRUCTS.get(entry.result.use.name, "kPlain")
            rows.append("    {CalloutShape::k%s, %d, %d, CalloutSlot::%s, &invoke<int32_t, %s>},  // %d %s" % (
                entry.kind.capitalize(), start, len(entry.values), slot,
                ", ".join(members.C_TYPES[token] for token in self.signature(entry)), entry.index,
                entry.function.name))
            start += len(entry.values)
        lines += ["    ArgKind::kVoid,", "};", "", "const CalloutSignature kCalloutSignatures[] = {"]
        lines += rows or ["    {CalloutShape::kGet, 0, 0, CalloutSlot::kNone, nullptr},"]
        lines += ["};", "", "const size_t kCalloutSignatureCount = %d;" % len(self.entries), "",
                  "}  // namespace tlx::engine"]
        return lines

    def described(self):
        """The table for the tests: every entry with its function, arguments and result."""
        def value_of(value):
            use = value.use
            described = {"type": use.name, "kind": use.kind, "conversion": value.conversion}
            if value.keyword:
                described["name"] = value.keyword
            if use.kind == "enum":
                described["width"] = use.width
            if use.entry is not None:
                described["module"] = use.entry.module
            if use.kind == "array":
                described["hash"] = use.name[len("array["):-1]
            return described

        entries = []
        for entry in self.entries:
            entries.append({
                "entry": entry.index, "namespace": namespace_of(entry.interface),
                "interface": entry.interface.entry.name, "module": entry.interface.entry.module,
                "kind": entry.kind, "name": entry.name, "function": entry.function.name,
                "arguments": [value_of(value) for value in entry.values],
                "result": value_of(entry.result) if entry.result else None})
        return {"table_size": TABLE_SIZE, "functions": len(self.functions), "entries": entries}


def c_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def write(out_dir, model, ranged, write_if_changed):
    table = CalloutTable(model)
    write_if_changed(os.path.join(out_dir, "callout_tables.cpp"), "\n".join(table.module_lines(ranged)) + "\n")
    write_if_changed(os.path.join(out_dir, "callout_sizes.h"), "\n".join(table.size_lines()) + "\n")
    write_if_changed(os.path.join(out_dir, "engine_callouts.cpp"), "\n".join(table.engine_lines()) + "\n")
    write_if_changed(os.path.join(out_dir, "callouts.json"), json.dumps(table.described(), indent=1) + "\n")
    return table

