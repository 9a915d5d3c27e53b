"""The generator: reads the package tree and the API descriptions, checks them
against the module's catalogue, and writes the generated C++ of the module and of
the engine.

    python3 codegen/generate.py --check               # read and check only
    python3 codegen/generate.py --out DIR             # write the generated sources into DIR
"""
import argparse
import collections
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import apidesc  # noqa: E402
import callouts  # noqa: E402
import catalogue  # noqa: E402
import described  # noqa: E402
import members  # noqa: E402

PROJECT_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT_MODULE = "tellurix.psd"
INTEROP_ARRAY_BASE = -2  # the base index that stands for _ArrayWrapper of the interop types
SERVICE_NAMESPACE = "Tellurix.RezAdo.Interop."
GENERIC_NAMESPACE = "Tellurix.RezAdo.Generic."
ITERATOR_SERVICE = SERVICE_NAMESPACE + "SiApiDisposable"  # what a typed iterator's exit calls


class CheckError(Exception):
    pass


# ---- the package tree ----

def load_tree(root):
    path = os.path.join(root, "module", "package_tree.tree")
    rows = []
    seen = {ROOT_MODULE}
    with open(path, encoding="utf-8") as source:
        for number, raw in enumerate(source, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            kind, _, name = line.partition(" ")
            name = name.strip()
            parent = name.rpartition(".")[0]
            if kind not in ("package", "leaf") or parent not in seen or name in seen:
                raise CheckError("module/package_tree.tree:%d: bad row %r (a parent must come first)" % (number, line))
            seen.add(name)
            rows.append((name, parent, kind == "package"))
    return rows


# ---- the static types and interfaces the entries register ----

class StaticType(object):
    """One static wrapper type, described or generated from a container entry."""

    def __init__(self, entry, name, base, managed_name, iterator=False):
        self.entry = entry
        self.name = name
        self.base = base  # a StaticType, INTEROP_ARRAY_BASE or None
        self.managed_name = managed_name
        self.iterator = iterator  # a typed iterator wrapper, its own iterator
        self.index = None

    @property
    def tp_name(self):
        return "%s.%s" % (self.entry.module, self.name)


def static_types_of(entries):
    types = []
    by_entry = {}
    for entry in entries:
        if entry.kind in apidesc.STATIC_KINDS:
            static = StaticType(entry, entry.name, None, entry.key)
            by_entry[id(entry)] = static
            types.append(static)
        elif entry.kind in apidesc.CONTAINER_KINDS:
            for prefix in apidesc.CONTAINER_TYPES[entry.kind]:
                base = INTEROP_ARRAY_BASE if prefix == "_ArrayWrapper_" else None
                named = entry.managed if prefix != "_IterWrapper_" else None
                twin = named or GENERIC_NAMESPACE + {"_ArrayWrapper_": "SiApiArray_",
                                                               "_IterWrapper_": "SiApiEnumerator_",
                                                               "_IterableWrapper_": "SiApiEnumerable_",
                                                               "_ListWrapper_": "SiApiList_"}[prefix] + entry.name
                types.append(StaticType(entry, prefix + entry.name, base, twin, iterator=prefix == "_IterWrapper_"))
    for static in types:
        if static.entry.base is not None:
            static.base = by_entry[id(static.entry.base)]
    return types, by_entry


GROUPS = ("type", "interface", "enumeration")  # the groups of a submodule's registered names


def described_names(entries, statics):
    """submodule: (static types, interface types, enumerations), each a list of names."""
    described = collections.defaultdict(lambda: ([], [], []))
    for static in statics:
        described[static.entry.module][0].append(static.name)
    for entry in entries:
        if entry.kind == "interface":
            described[entry.module][1].append(entry.name)
        elif entry.kind in apidesc.ENUM_KINDS:
            described[entry.module][2].append(entry.name)
    return described


def check_catalogue(tree, entries, statics):
    submodules = {name for name, _, _ in tree} | {ROOT_MODULE}
    for entry in entries:
        if entry.module not in submodules:
            raise CheckError("%s: %s is not a submodule of the package tree" % (entry.where, entry.module))
    described = described_names(entries, statics)
    problems = []
    for module in sorted(set(described) | set(catalogue.REGISTERED)):
        listed = catalogue.REGISTERED.get(module, ([], [], []))
        for group, found, expected in zip(GROUPS, described[module], listed):
            problems.extend("%s: described %s %s, which the catalogue does not list there" % (module, group, name)
                            for name in found if name not in expected)
            problems.extend("%s: the catalogue lists %s %s, which no description gives" % (module, group, name)
                            for name in expected if name not in found)
            problems.extend("%s: the catalogue lists %s %s twice" % (module, group, name)
                            for name in sorted(set(expected)) if expected.count(name) > 1)

    def total(label, found, expected):
        if found != expected:
            problems.append("%s: %d described, %d expected" % (label, found, expected))

    total("static types", len(statics), catalogue.STATIC_TYPES)
    total("value types", sum(1 for s in statics if s.entry.kind == "value"), catalogue.VALUE_TYPES)
    total("interfaces", sum(1 for e in entries if e.kind == "interface"), catalogue.INTERFACES)
    total("derived interfaces", sum(1 for e in entries if e.kind == "interface" and e.base), catalogue.DERIVED_INTERFACES)
    total("enumerations", sum(1 for e in entries if e.kind in apidesc.ENUM_KINDS), catalogue.ENUMERATIONS)
    total("nested enumerations", sum(1 for e in entries if e.owner), catalogue.NESTED_ENUMERATIONS)
    total("flag enumerations", sum(1 for e in entries if e.kind == "flags"), catalogue.FLAG_ENUMERATIONS)
    total("class-constant installers", sum(1 for e in entries if e.constants), catalogue.CLASS_CONSTANT_INSTALLERS)
    if problems:
        raise CheckError("the descriptions do not match the catalogue:\n  " + "\n  ".join(problems))


def entry_of(kind, thing):
    return thing.entry if kind == "static" else thing


def check_base_cycles(entries, statics):
    for kind, things in (("static", statics), ("interface", [e for e in entries if e.kind == "interface"])):
        for thing in things:
            seen = set()
            while isinstance(thing, (StaticType, apidesc.Entry)):
                if id(thing) in seen:
                    raise CheckError("%s: the bases of %s form a cycle" % (entry_of(kind, thing).where, thing.name))
                seen.add(id(thing))
                thing = thing.base


def registration_order(tree, entries, statics):
    """The catalogue's order: submodule by submodule in tree order, each submodule's
    static types, interfaces without a base and enumerations (those whose members are
    described; first in a submodule of catalogue.ENUMERATIONS_FIRST), each group as the
    catalogue lists it; then, likewise, the interfaces with a base. A static type whose base lives in a later submodule has that base
    registered first, with what the base's submodule lists ahead of it."""
    check_base_cycles(entries, statics)
    things = {}
    for static in statics:
        things[(static.entry.module, "type", static.name)] = ("static", static)
    for entry in entries:
        if entry.kind == "interface":
            things[(entry.module, "interface", entry.name)] = ("interface", entry)
        elif entry.kind in apidesc.ENUM_KINDS and entry.enum_members:
            things[(entry.module, "enumeration", entry.name)] = ("enum", entry)
    previous = {}  # id(thing): what the catalogue lists just ahead of it in its group
    first, derived_interfaces = [], []
    for module in [ROOT_MODULE] + [name for name, _, _ in tree]:
        groups = list(zip(GROUPS, catalogue.REGISTERED.get(module, ((), (), ()))))
        if module in catalogue.ENUMERATIONS_FIRST:
            groups = groups[2:] + groups[:2]
        for group, names in groups:
            # The enumerations whose members are not described yet are left out.
            listed = [things[(module, group, name)] for name in names if (module, group, name) in things]
            position = {id(thing): index for index, (_, thing) in enumerate(listed)}
            derived_seen = False
            for index, (kind, thing) in enumerate(listed):
                where = entry_of(kind, thing).where
                base = thing.base if kind != "enum" else None
                if id(base) in position and position[id(base)] > index:
                    raise CheckError("%s: %s is listed before its base %s in the catalogue's order of %s"
                                     % (where, thing.name, base.name, module))
                if index > 0:
                    previous[id(thing)] = listed[index - 1]
                if kind == "interface" and base is not None:
                    derived_seen = True
                    derived_interfaces.append((kind, thing))
                    continue
                if derived_seen:
                    raise CheckError("%s: %s, an interface without a base, is listed after one with a base in the "
                                     "catalogue's order of %s" % (where, thing.name, module))
                first.append((kind, thing))
    ordered = []
    placed = set()
    visiting = set()

    def place(kind, thing):
        if id(thing) in placed:
            return
        if id(thing) in visiting:
            raise CheckError("%s: the catalogue's order cannot register the base of %s first"
                             % (entry_of(kind, thing).where, thing.name))
        visiting.add(id(thing))
        if id(thing) in previous:
            place(*previous[id(thing)])
        base = thing.base if kind != "enum" else None
        if base is not None and base != INTEROP_ARRAY_BASE:
            place(kind, base)
        visiting.discard(id(thing))
        placed.add(id(thing))
        ordered.append((kind, thing))

    for kind, thing in first + derived_interfaces:
        place(kind, thing)
    return ordered


def verify_order(ordered, by_entry):
    done = set()
    for kind, thing in ordered:
        if kind == "enum":
            if thing.owner is not None and id(by_entry[id(thing.owner)]) not in done:
                raise CheckError("%s is registered before the class %s it is stored in" % (thing.name,
                                                                                          thing.owner.name))
            continue
        base = thing.base
        if base is not None and base != INTEROP_ARRAY_BASE and id(base) not in done:
            raise CheckError("%s is registered before its base %s" % (thing.name, base.name))
        done.add(id(thing))


# ---- writing ----

def c_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def service_managed_name(name):
    """Untyped services live in the interop namespace, typed ones (named by an element
    hash) in the generic one."""
    if "." in name:
        return name
    if re.search(r"_[0-9A-F]{8}$", name):
        return GENERIC_NAMESPACE + name
    return SERVICE_NAMESPACE + name


def write_module_tables(out_dir, tree, entries, ordered, model, elements=None):
    statics = [thing for kind, thing in ordered if kind == "static"]
    interfaces = [thing for kind, thing in ordered if kind == "interface"]
    enums = [thing for kind, thing in ordered if kind == "enum"]
    interface_index = {id(entry): index for index, entry in enumerate(interfaces)}
    enum_index = {id(entry): index for index, entry in enumerate(enums)}
    module_index = {ROOT_MODULE: 0}
    for position, (name, _, _) in enumerate(tree, 1):
        module_index[name] = position
    by_name = {}
    for static in statics:
        by_name[static.tp_name] = static

    services = []
    state_cells = []

    def state_of(entry):
        start = len(state_cells)
        for kind, name in entry.state:
            if kind == "service":
                managed = service_managed_name(name)
                if managed not in services:
                    services.append(managed)
                state_cells.append("kServiceDependency | %d" % ranged(services.index(managed), "index14", managed))
            else:
                target = resolve_type(entries, name, entry.where)
                if target.kind == "interface":
                    state_cells.append("kInterfaceDependency | %d" % ranged(interface_index[id(target)], "index14", name))
                else:
                    state_cells.append("%d" % ranged(by_name["%s.%s" % (target.module, target.name)].index, "index14",
                                                     name))
        return start, len(state_cells) - start

    def service_index(managed):
        if managed not in services:
            services.append(managed)
        return services.index(managed)

    containers = {container.static.index: container for container in model.containers}
    tables = MemberTables(model)
    lines = [
        "// Generated by codegen/generate.py from the package tree and the API descriptions.",
        '#include "registration_tables.h"',
        '#include "member_tables.h"',
        "",
        "namespace tlx::generated {",
        "",
        "const SubmoduleRow kSubmodules[kSubmoduleCount] = {",
    ]
    for name, parent, is_package in tree:
        lines.append("    {%s, %s, %d, %s}," % (c_string(name), c_string(name.rpartition(".")[2]),
                                                  module_index[parent], "true" if is_package else "false"))
    lines.append("};")
    lines.append("")

    static_rows = []
    for static in statics:
        entry = static.entry
        kind = {"class": "kReferenceType", "static": "kStaticClass", "value": "kValueType"}.get(entry.kind,
                                                                                              "kReferenceType")
        base = static.base.index if isinstance(static.base, StaticType) else (
            static.base if static.base == INTEROP_ARRAY_BASE else -1)
        if entry.kind in apidesc.STATIC_KINDS:
            state_start, state_count = state_of(entry)
        elif static.name.startswith("_ArrayWrapper_"):
            # An array's state: its twin, then the base _ArrayWrapper and its enumerable twin.
            state_start = len(state_cells)
            state_cells.append("kArrayDependency | %d" % ranged(model.twin_by_hash[entry.name].index, "index14",
                                                                static.name))
            state_count = 1
        elif static.index in containers:
            # A typed list: its own binding, then the enumerable class of its hash.
            state_start, state_count = len(state_cells), 1
            state_cells.append("kServiceDependency | %d" % ranged(service_index(containers[static.index].enumerable.name),
                                                                  "index14", static.name))
        elif static.iterator:
            # A typed iterator: its enumerator class, then the disposable service that ends it.
            state_start, state_count = len(state_cells), 1
            state_cells.append("kServiceDependency | %d" % ranged(service_index(ITERATOR_SERVICE), "index14",
                                                                  static.name))
        else:
            state_start, state_count = 0, 0  # a typed iterable: its enumerable record alone
        flags = []
        if entry.disposable:
            flags.append("kDisposable")
        if entry.enumerable:
            flags.append("kEnumerable")
        if entry.constants:
            flags.append("kHasClassConstants")
        if static.iterator:
            flags.append("kIterator")
        if static.name.startswith("_ArrayWrapper_"):
            flags.append("kTypedArray")
        if static.name.startswith("_IterableWrapper_"):
            flags.append("kTypedIterable")
        if entry.kind in ("class", "value") and entry.cast_from:
            flags.append("kCastFromType")
        if entry.kind == "class" and entry.over_interface:
            flags.append("kOverInterface")
        owner = model.owners[static.index]
        static_rows.append("    {%s, %s, %d, %d, %s, %s, %s, %d, %d, %s}," % (
            c_string(static.tp_name), c_string(static.name), module_index[entry.module], base, kind,
            " | ".join(flags) or "0", c_string(static.managed_name) if static.managed_name else "nullptr",
            state_start, state_count, tables.members_of(owner)))
    interface_rows = []
    for index, entry in enumerate(interfaces):
        base = interface_index[id(entry.base)] if entry.base is not None else -1
        state_start, state_count = state_of(entry)
        owner = model.interface_by_entry[id(entry)]
        interface_rows.append("    {%s, %s, %d, %d, %s, %d, %d, %s}," % (
            c_string("%s.%s" % (entry.module, entry.name)), c_string(entry.name), module_index[entry.module], base,
            c_string(entry.key) if entry.key else "nullptr", state_start, state_count, tables.members_of(owner)))
    enum_rows = []
    enum_members = []
    for entry in enums:
        if entry.owner is not None:
            owner_static = by_name["%s.%s" % (entry.module, entry.owner.name)]
            qualified = "%s+%s" % (owner_static.tp_name, entry.name)
            owner_index = owner_static.index
        else:
            qualified = "%s.%s" % (entry.module, entry.name)
            owner_index = -1
        enum_rows.append("    {%s, %s, %d, %d, %s, EnumWidth::k%s, %d, %d, %s}," % (
            c_string(entry.name), c_string(qualified), module_index[entry.module], owner_index,
            "true" if entry.kind == "flags" else "false", entry.width.capitalize().replace("Ui", "UI"),
            len(enum_members), len(entry.enum_members), c_string(entry.key) if entry.key else "nullptr"))
        for name, value in entry.enum_members:
            enum_members.append("    {%s, %dull}," % (c_string(name), value % 2 ** 64))

    lines.append("const char* const kServiceNames[kServiceCount] = {")
    lines.extend("    %s," % c_string(name) for name in services)
    lines.append("};")
    lines.append("")
    lines.append("const uint16_t kStateDependencies[] = {")
    lines.extend("    %s," % cell for cell in state_cells)
    lines.append("    0,")
    lines.append("};")
    lines.append("")
    lines.append("const StaticTypeRow kStaticTypes[kStaticTypeCount] = {")
    lines.extend(static_rows)
    lines.append("};")
    lines.append("")
    lines.append("const InterfaceRow kInterfaces[kInterfaceCount] = {")
    lines.extend(interface_rows)
    lines.append("};")
    lines.append("")
    lines.append("const EnumRow kEnums[kEnumStorage] = {")
    lines.extend(enum_rows or ["    {},"])
    lines.append("};")
    lines.append("")
    lines.append("const EnumMemberRow kEnumMembers[kEnumMemberStorage] = {")
    lines.extend(enum_members or ["    {},"])
    lines.append("};")
    lines.append("")
    lines.append("const RegistrationStep kRegistrationOrder[kRegistrationCount] = {")
    for kind, thing in ordered:
        if kind == "static":
            lines.append("    {RegistrationKind::kStaticType, %d}," % thing.index)
        elif kind == "interface":
            lines.append("    {RegistrationKind::kInterface, %d}," % interface_index[id(thing)])
        else:
            lines.append("    {RegistrationKind::kEnumeration, %d}," % enum_index[id(thing)])
    lines.append("};")
    lines.append("")
    lines.extend(tables.lines())
    lines.append("const EnumerableRow kEnumerables[kEnumerableStorage] = {")
    lines.extend(["    {%s, %d}," % (c_string(e.name), len(e.binding)) for e in model.enumerables] or ["    {},"])
    lines.append("};")
    lines.append("")
    lines.append("const TypedEnumerableRow kTypedEnumerables[kTypedEnumerableStorage] = {")
    lines.extend(["    {%d, %d},  // %s" % (static.index, enumerable.index, static.name)
                  for static, enumerable in model.typed_enumerables] or ["    {-1, -1},"])
    lines.append("};")
    lines.append("")
    lines.append("const ContainerRow kContainers[kContainerStorage] = {")
    lines.extend(["    {%d, {ElementTarget::kClass, %d}, %d},  // %s" % (
        c.static.index, ranged(c.element.index, "i16", c.static.name), c.enumerable.index, c.static.name)
        for c in model.containers] or ["    {},"])
    lines.append("};")
    lines.append("")
    kinds = element_kinds(entries, elements, by_name, interface_index, enum_index)
    # An array of float32 is read with the argument converter of the float32 array.
    float_arrays = [t.index for t in model.twins if t.static is not None and t.entry.element_name == "float32"]
    kinds = [(identifier, written, "kArray", float_arrays[0], reader) if identifier == "float32_array" and float_arrays
             else (identifier, written, target, row, reader) for identifier, written, target, row, reader in kinds]
    lines.append("const ElementTargetRow kElementTargets[kElementKindStorage] = {")
    lines.extend(["    {ElementTarget::%s, %d},  // %s" % (target, row, name) for name, _, target, row, _ in kinds]
                 or ["    {},"])
    lines.append("};")
    lines.append("")
    lines.append("}  // namespace tlx::generated")
    write_if_changed(os.path.join(out_dir, "module_tables.cpp"), "\n".join(lines) + "\n")

    header = [
        "// Generated by codegen/generate.py: the sizes of the generated tables.",
        "#pragma once",
        "",
        "namespace tlx::generated {",
        "constexpr int kSubmoduleCount = %d;" % len(tree),
        "constexpr int kStaticTypeCount = %d;" % len(statics),
        "constexpr int kInterfaceCount = %d;" % len(interfaces),
        "constexpr int kServiceCount = %d;" % max(1, len(services)),
        "constexpr int kRegistrationCount = %d;" % len(ordered),
        "constexpr int kEnumCount = %d;" % len(enums),
        "constexpr int kEnumStorage = %d;" % max(1, len(enums)),
        "constexpr int kEnumMemberStorage = %d;" % max(1, len(enum_members)),
        "constexpr int kElementKindStorage = %d;" % max(1, len(kinds)),
        "constexpr int kEnumerableCount = %d;" % len(model.enumerables),
        "constexpr int kEnumerableStorage = %d;" % max(1, len(model.enumerables)),
        "constexpr int kTypedEnumerableCount = %d;" % len(model.typed_enumerables),
        "constexpr int kTypedEnumerableStorage = %d;" % max(1, len(model.typed_enumerables)),
        "constexpr int kContainerCount = %d;" % len(model.containers),
        "constexpr int kContainerStorage = %d;" % max(1, len(model.containers)),
    ] + tables.size_lines() + [
        "}  // namespace tlx::generated",
    ]
    write_if_changed(os.path.join(out_dir, "table_sizes.h"), "\n".join(header) + "\n")
    write_if_changed(os.path.join(out_dir, "number_readers.cpp"), "\n".join(tables.number_reader_lines()) + "\n")
    write_element_kinds(out_dir, kinds)
    write_array_tables(out_dir, model, kinds)
    if not services:
        raise CheckError("no managed service is named by any description")


# The element kinds that are no type of this module: (identifier, what a reader writes).
SCALAR_ELEMENTS = {"float64": ("float64", "double"), "float32": ("float32", "float"), "int8": ("int8", "int8_t"),
                   "int16": ("int16", "int16_t"), "int32": ("int32", "int32_t"), "int64": ("int64", "int64_t"),
                   "uint16": ("uint16", "uint16_t"), "uint32": ("uint32", "uint32_t"),
                   "object": ("variant", "VariantRecord"), "str": ("string", "StringView"),
                   "float32[]": ("float32_array", "ValueRecord")}


def element_kinds(entries, elements, by_name, interface_index, enum_index):
    """(identifier, what a reader writes, target kind, target row, reader) of every
    element kind, in table order. A module type is read with its converter: the row of
    its type, -1 while it is not registered (an enumeration without its members)."""
    if elements is None:
        return []
    kinds = []
    for name in elements.names:
        if name in SCALAR_ELEMENTS:
            identifier, written = SCALAR_ELEMENTS[name]
            array = name.endswith("[]")
            kinds.append((identifier, written, "kNone", -1, "array" if array else "scalar"))
            continue
        target = resolve_type(entries, name, elements.where)
        if target.kind in ("class", "static"):
            row = by_name["%s.%s" % (target.module, target.name)].index
            kinds.append((target.name, "ManagedHandle", "kClass", row, "class"))
        elif target.kind == "value":
            row = by_name["%s.%s" % (target.module, target.name)].index
            kinds.append((target.name, "ValueRecord", "kValueType", row, "value"))
        elif target.kind == "interface":
            kinds.append((target.name, "ValueRecord", "kInterface", interface_index[id(target)], "interface"))
        elif target.kind in apidesc.ENUM_KINDS:
            kinds.append((target.name, "int32_t", "kEnumeration", enum_index.get(id(target), -1), "enumeration"))
        else:
            raise CheckError("%s: %s is no element type" % (elements.where, name))
    identifiers = [kind[0] for kind in kinds]
    if len(set(identifiers)) != len(identifiers):
        raise CheckError("%s: an element kind is listed twice" % elements.where)
    for _, _, _, row, _ in kinds:
        ranged(row, "i16", elements.where)
    return kinds


# What an array's element is, for the module's element conversion.
ELEMENT_TYPES = {"int8": "kInt8", "int16": "kInt16", "int32": "kInt32", "int64": "kInt64", "uint16": "kUInt16",
                 "uint32": "kUInt32", "float32": "kFloat32", "float64": "kFloat64", "str": "kString",
                 "float32[]": "kFloat32Array", "object": "kVariant", "pycanvas.Color": "kPycanvasColor",
                 "pycanvas.PointF": "kPycanvasPointF", "pycanvas.imaging.ColorMap": "kImagingColorMap"}
TARGET_TYPES = {"static": None, "interface": "kInterface", "enum": "kEnumeration"}


def element_type_of(model, twin):
    """(ElementType, target row) of an array's element; an array of float32 arrays
    targets the float32 array's row."""
    target = twin.target
    if twin.entry.element_name == "float32[]":
        return "kFloat32Array", next(t.index for t in model.twins if t.static and t.entry.element_name == "float32")
    if target is None or target[0] == "sibling":
        return ELEMENT_TYPES[twin.entry.element_name], -1
    if target[0] == "static":
        return ("kValueType" if twin.form == "value" else "kClass"), target[1]
    return TARGET_TYPES[target[0]], target[1]


def element_identity(name, entries, where):
    return name if name in SCALAR_ELEMENTS else id(resolve_type(entries, name, where))


def check_argument_elements(model, entries, elements):
    """Each element kind of the generic callback table is the element of exactly one
    array taken as an argument, and each such array's element is a kind."""
    if elements is None:
        return
    kinds = {element_identity(name, entries, elements.where): k for k, name in enumerate(elements.names)}
    seen = {}
    for twin in model.twins:
        if not twin.argument:
            continue
        name = twin.entry.element_name
        identity = element_identity(name, entries, twin.entry.where)
        if identity not in kinds:
            raise CheckError("%s: the array %s is an argument, but %s is no element kind of %s" % (
                twin.entry.where, twin.hash, name, elements.where))
        if identity in seen:
            raise CheckError("%s: the arrays %s and %s both read the element kind %s" % (
                twin.entry.where, seen[identity].hash, twin.hash, name))
        seen[identity] = twin
        twin.element_kind = kinds[identity]
    for identity, k in kinds.items():
        if identity not in seen:
            raise CheckError("%s: no array taken as an argument has the element kind %s" % (elements.where,
                                                                                          elements.names[k]))


def write_array_tables(out_dir, model, kinds):
    """The typed arrays and the argument-only arrays: twin, types, enumerable twin and
    element, in description order (an array argument names its row)."""
    rows = []
    for twin in model.twins:
        element, target = element_type_of(model, twin)
        what = "the array %s" % twin.hash
        rows.append("    {%s, %d, %d, %d, ElementType::%s, %d, %d, %s, %s},  // %s" % (
            c_string(twin.name), ranged(twin.static.index if twin.static else -1, "i16", what),
            ranged(twin.iterator.index if twin.iterator else -1, "i16", what),
            ranged(twin.enumerable.index if twin.enumerable else -1, "i16", what),
            element, ranged(target, "i16", what), twin.element_kind, "true" if twin.argument else "false",
            c_string(twin.assignable) if twin.assignable else "nullptr", twin.entry.element_name))
    lines = [
        "// Generated by codegen/generate.py from the container descriptions: the arrays.",
        '#include "array_tables.h"',
        "",
        "namespace tlx::generated {",
        "",
        "const ArrayRow kArrays[kArrayStorage] = {",
    ] + (rows or ["    {},"]) + [
        "};",
        "",
        "}  // namespace tlx::generated",
    ]
    write_if_changed(os.path.join(out_dir, "array_tables.cpp"), "\n".join(lines) + "\n")
    header = [
        "// Generated by codegen/generate.py: the size of the array table.",
        "#pragma once",
        "",
        "namespace tlx::generated {",
        "constexpr int kArrayCount = %d;" % len(model.twins),
        "constexpr int kArrayStorage = %d;" % max(1, len(model.twins)),
        "}  // namespace tlx::generated",
    ]
    write_if_changed(os.path.join(out_dir, "array_sizes.h"), "\n".join(header) + "\n")


def write_element_kinds(out_dir, kinds):
    """The element kinds for the protocol both sides share, and for the tests."""
    lines = [
        "// Generated by codegen/generate.py from the element kinds of the descriptions: the",
        "// kinds of the generic callback table in table order, with the value a reader writes.",
        "#pragma once",
        "",
        "#define TLX_ELEMENT_KINDS(X) \\",
    ] + ["    X(%s, %s) \\" % (identifier, written) for identifier, written, _, _, _ in kinds] + [""]
    os.makedirs(os.path.join(out_dir, "protocol"), exist_ok=True)
    write_if_changed(os.path.join(out_dir, "protocol", "element_kinds.h"), "\n".join(lines) + "\n")
    described = {"kinds": [{"name": identifier, "reader": reader} for identifier, _, _, _, reader in kinds]}
    write_if_changed(os.path.join(out_dir, "element_kinds.json"), json.dumps(described, indent=1) + "\n")


def wrapped(items, width=100):
    lines, line = [], "   "
    for item in items:
        if len(line) + len(item) + 2 > width:
            lines.append(line)
            line = "   "
        line += " %s," % item
    if line.strip():
        lines.append(line)
    return lines


CONVERSIONS = {"scalar": None, "class": "kClass", "value": "kValueType", "interface": "kInterface", "enum": "kEnum",
               "array": "kArray", "list_out": "kListOut", "sibling enum argument": "kSiblingEnum"}


# The conversions whose converters may read a handle from a `_tlxsc2p_handle` holder.
HOLDER_CONVERSIONS = ("kClass", "kValueType", "kInterface", "kArray", "kStream", "kList", "kVariant")
# The parameters the frame reads at once on a positional call, holding nothing: a
# list of only these gets a number reader.
NUMBER_CONVERSIONS = ("kBool", "kInt8", "kUInt8", "kInt16", "kUInt16", "kInt32", "kUInt32", "kInt64", "kUInt64",
                      "kFloat32", "kFloat64")


def conversion_of(use):
    if use.kind == "scalar":
        return members.SCALARS[use.name][0]
    if use.kind == "record":
        return members.RECORDS[use.name][0]
    return CONVERSIONS[use.kind]


def result_of(use):
    """(result kind, target index) of a result type."""
    if use is None:
        return "kNone", -1
    if use.name in members.OBJECT_RESULTS + (members.CHAR_RESULT,):
        return "kObject", -1
    if use.name in members.RECORD_RESULTS:
        return {"Stream": "kStream", "ICollection": "kCollection"}[use.name], -1
    if use.kind == "scalar":
        return members.SCALAR_RESULTS[use.name], -1
    if use.kind in ("class", "value", "array", "list"):
        return "kWrapper", use.target[1]
    if use.kind == "interface":
        return "kInterface", use.target[1]
    if use.kind == "iterable":
        return "kIterable", use.target[1]
    if use.kind == "sibling":
        return "kSibling", use.target[1]
    if use.kind == "sibling enum":
        return "kSiblingEnum", use.target[1]
    return "kEnum", use.target[1]


FIELD_RANGES = {"u8": (0, 2 ** 8 - 1), "u16": (0, 2 ** 16 - 1), "i16": (-2 ** 15, 2 ** 15 - 1),
                "u32": (0, 2 ** 32 - 1), "i32": (-2 ** 31, 2 ** 31 - 1), "index14": (0, 0x3FFF)}


def ranged(value, field, what):
    """The value, checked against the range of the C field it is written into."""
    low, high = FIELD_RANGES[field]
    if not low <= value <= high:
        raise CheckError("%s: %d does not fit its table field (%s)" % (what, value, field))
    return value


def owner_ref(owner):
    ranged(owner.index, "index14", "the index of %s" % owner.name)
    return "%s%d" % ("kInterfaceOwner | " if owner.kind == "interface" else "", owner.index)


class MemberTables(object):
    """The member rows of the module: binding names, parameters, overloads, dispatch
    lists, methods, properties, static members and array twins."""

    def __init__(self, model):
        self.model = model
        self.binding_names = []
        self.binding_start = {}
        for owner in model.owners:
            self.binding_start[id(owner)] = len(self.binding_names)
            self.binding_names.extend(owner.binding)
        self.parameters = []
        self.keywords = []
        self.number_readers = []  # the distinct lists of number kinds, each one reader
        self.overload_rows = []
        for overload in model.overloads:
            self.overload_rows.append(self.overload_row(overload))
        self.dispatch = []
        self.constructor_start = {}
        for owner in model.owners:
            if owner.has_constructor:
                self.constructor_start[id(owner)] = len(self.dispatch)
                self.dispatch.extend(ranged(o.index, "u16", owner.name) for o in owner.constructors)
        self.method_rows = []
        for method in model.methods:
            self.method_rows.append(self.method_row(method))
        self.property_rows = [self.property_row(p) for p in model.properties]
        self.static_rows = [self.property_row(p) for p in model.static_members]
        # The slot tables of the hand-written protocols, by static type.
        self.slot_rows = ["    {%d, HandWritten::k%s, HandWrittenSlots::k%s},  // %s" % (
            ranged(owner.index, "i16", owner.name), members.HAND_WRITTEN[item.protocol][0].lstrip("_"),
            item.name.capitalize(), owner.name) for owner in model.owners for item in owner.slot_overrides]
        # The indexers: the static type, its items' static type, the item entry.
        self.indexer_rows = ["    {%d, %d, %d},  // %s" % (
            ranged(owner.index, "i16", owner.name), ranged(owner.indexer[0], "i16", owner.name),
            ranged(owner.indexer[1], "u16", owner.name), owner.name) for owner in model.owners if owner.indexer]
        # The mixed names: the static half, then the instance half, of each owner in order.
        self.mixed_rows = []
        for owner in model.owners:
            for method in owner.methods:
                if method.mixed and method.static:
                    other = next(m for m in owner.methods if m.mixed and not m.static and m.name == method.name)
                    what = "the mixed name %s.%s" % (owner.name, method.name)
                    self.mixed_rows.append("    {%d, %d},  // %s.%s" % (ranged(method.index, "u32", what),
                                                                       ranged(other.index, "u32", what),
                                                                       owner.name, method.name))

    def members_of(self, owner):
        start = self.binding_start[id(owner)]
        constructor = self.constructor_start.get(id(owner), -1)
        methods = [m.index for m in owner.methods]
        props = [p.index for p in owner.properties]
        statics = [p.index for p in owner.statics]
        what = "the members of %s" % owner.name
        fields = [(start, "u32"), (len(owner.binding), "u16"), (owner.protocol_start, "i16"), (constructor, "i32"),
                  (len(owner.constructors), "u8"), (methods[0] if methods else 0, "u32"), (len(methods), "u16"),
                  (props[0] if props else 0, "u32"), (len(props), "u16"), (statics[0] if statics else 0, "u32"),
                  (len(statics), "u16")]
        return "{%s}" % ", ".join("%d" % ranged(value, field, what) for value, field in fields)

    def overload_row(self, overload):
        model = self.model
        parameter_start = len(self.parameters)
        keyword_start = len(self.keywords)
        what = "%s: %s.%s" % (overload.member.where, overload.owner.name, overload.entry_name)
        ranged(parameter_start, "u32", what)
        ranged(keyword_start, "u32", what)
        ranged(len(overload.parameters), "u8", what)
        for keyword, use in overload.parameters:
            target = ranged(use.target[1] if use.target else -1, "i16", what)
            self.parameters.append("    {%s, Conversion::%s, %d}," % (c_string(keyword), conversion_of(use), target))
            self.keywords.append(c_string(keyword))
        self.keywords.append("nullptr")
        result, arguments, _ = model.call_signature(overload)
        kind, target = result_of(overload.result) if not overload.entry_name.startswith("ctor_") else ("kNone", -1)
        instance = not overload.entry_name.startswith("ctor_") and overload.member.kind != "static"
        ranged(target, "i16", what)
        out_lists = any(use.kind == "list_out" for _, use in overload.parameters)
        reader = self.number_reader([conversion_of(use) for _, use in overload.parameters])
        return "    {%s, %d, %d, %d, %d, %s, ResultKind::%s, %d, %s, %s, %d},  // %s.%s" % (
            owner_ref(overload.owner),
            ranged(overload.owner.entry_index(overload.entry_name, overload.member.where), "u16", what),
            parameter_start, len(overload.parameters), keyword_start, members.invoker(result, arguments), kind,
            target, "true" if instance else "false", "true" if out_lists else "false",
            ranged(reader, "i16", what), overload.owner.name, overload.entry_name)

    def number_reader(self, conversions):
        """The reader of a parameter list of numbers only (-1 for any other list)."""
        if not all(conversion in NUMBER_CONVERSIONS for conversion in conversions):
            return -1
        kinds = tuple(conversions)
        if kinds not in self.number_readers:
            self.number_readers.append(kinds)
        return self.number_readers.index(kinds)

    def number_reader_lines(self):
        """number_readers.cpp: built per interpreter, as the readers use its int layout."""
        lines = ["// Generated by codegen/generate.py: the readers of the number-only parameter lists.",
                 '#include "number_readers.h"', "", "namespace tlx::generated {", "",
                 "const NumberReader kNumberReaders[kNumberReaderStorage] = {"]
        lines.extend("    &read_numbers_as<%s>," % ", ".join("Conversion::" + kind for kind in kinds)
                     for kinds in self.number_readers)
        if not self.number_readers:
            lines.append("    nullptr,")
        return lines + ["};", "", "}  // namespace tlx::generated"]

    def method_row(self, method):
        if isinstance(method, members.ProtocolMember):
            return "    {%s, %s, 0, 0, kInstanceMethod | kProtocolMember, %d},  // %s" % (
                c_string(method.name), owner_ref(method.owner), method.protocol, method.function)
        if isinstance(method, members.StaticSetter):
            return "    {%s, %s, 0, 0, kStaticMethod | kStaticSetter, %d}," % (
                c_string(method.name), owner_ref(method.owner), ranged(method.prop.index, "i16", method.name))
        what = "%s: %s.%s" % (method.attempts[0].member.where, method.owner.name, method.name)
        start = ranged(len(self.dispatch), "u32", what)
        self.dispatch.extend(ranged(o.index, "u16", what) for o in method.attempts)
        ranged(len(method.attempts), "u8", what)
        flags = ["kStaticMethod" if method.static else "kInstanceMethod"]
        if method.mixed:
            flags.append("kMixedMethod")  # called through its descriptor's method definitions
        elif len(method.attempts) == 1 and not method.attempts[0].parameters:
            flags.append("kNoArguments")
        if not method.mixed and all(conversion_of(use) not in HOLDER_CONVERSIONS
                                    for attempt in method.attempts for _, use in attempt.parameters):
            flags.append("kReadsNoHolder")
        return "    {%s, %s, %d, %d, %s, -1}," % (c_string(method.name), owner_ref(method.owner), start,
                                                len(method.attempts), " | ".join(flags))

    def property_row(self, prop):
        if isinstance(prop, members.ProtocolMember):
            return ("    {%s, %s, 0, -1, Conversion::kNone, %d, ResultKind::kHandWritten, -1, nullptr, nullptr},"
                    "  // %s" % (c_string(prop.name), owner_ref(prop.owner), prop.protocol, prop.function))
        model = self.model
        owner = prop.owner
        where = prop.member.where
        kind, target = result_of(prop.use)
        get_result, get_arguments, _ = model.getter_signature(prop)
        if prop.setter is not None:
            set_result, set_arguments, _ = model.setter_signature(prop)
            setter_invoke = members.invoker(set_result, set_arguments)
            conversion = "Conversion::" + conversion_of(prop.set_use)
            value_target = prop.set_use.target[1] if prop.set_use.target else -1
        else:
            setter_invoke, conversion, value_target = "nullptr", "Conversion::kNone", -1
        what = "%s: %s.%s" % (where, owner.name, prop.name)
        return "    {%s, %s, %d, %d, %s, %d, ResultKind::%s, %d, %s, %s}," % (
            c_string(prop.name), owner_ref(owner), ranged(owner.entry_index(prop.getter, where), "u16", what),
            ranged(owner.entry_index(prop.setter, where) if prop.python_setter else -1, "i16", what), conversion,
            ranged(value_target, "i16", what), kind, ranged(target, "i16", what),
            members.invoker(get_result, get_arguments), setter_invoke)

    def size_lines(self):
        def sized(name, items):
            return ["constexpr int k%sCount = %d;" % (name, len(items)),
                    "constexpr int k%sStorage = %d;" % (name, max(1, len(items)))]
        return (sized("BindingName", self.binding_names) + sized("Parameter", self.parameters) +
                sized("Keyword", self.keywords) + sized("Overload", self.overload_rows) +
                sized("Dispatch", self.dispatch) + sized("Method", self.method_rows) +
                sized("Property", self.property_rows) + sized("StaticMember", self.static_rows) +
                sized("MixedMethod", self.mixed_rows) + sized("SlotOverride", self.slot_rows) +
                sized("Indexer", self.indexer_rows) + sized("NumberReader", self.number_readers))

    def lines(self):
        out = []

        def table(declaration, rows, empty="    {},"):
            out.append(declaration + " = {")
            out.extend(rows or [empty])
            out.append("};")
            out.append("")

        table("const char* const kBindingNames[kBindingNameStorage]",
              ["    %s," % c_string(name) for name in self.binding_names], "    nullptr,")
        table("const ParameterRow kParameters[kParameterStorage]", self.parameters)
        table("const char* const kKeywords[kKeywordStorage]", ["    %s," % k for k in self.keywords], "    nullptr,")
        table("const OverloadRow kOverloads[kOverloadStorage]", self.overload_rows)
        table("const uint16_t kDispatch[kDispatchStorage]", ["    %d," % i for i in self.dispatch], "    0,")
        table("const MethodRow kMethods[kMethodStorage]", self.method_rows)
        table("const PropertyRow kProperties[kPropertyStorage]", self.property_rows)
        table("const PropertyRow kStaticMembers[kStaticMemberStorage]", self.static_rows)
        table("const MixedMethodRow kMixedMethods[kMixedMethodStorage]", self.mixed_rows)
        table("const SlotOverrideRow kSlotOverrides[kSlotOverrideStorage]", self.slot_rows)
        table("const IndexerRow kIndexers[kIndexerStorage]", self.indexer_rows)
        # The rows give the hand-written protocols and slot tables by number.
        for number, row in enumerate(members.HAND_WRITTEN):
            out.append("static_assert(static_cast<int>(HandWritten::k%s) == %d);" % (row[0].lstrip("_"), number))
        for number, name in enumerate(members.HAND_WRITTEN_SLOTS):
            out.append("static_assert(static_cast<int>(HandWrittenSlots::k%s) == %d);" % (name.capitalize(), number))
        out.append("")
        return out


PROTOCOL_KINDS = {"btp_TypeOf": "kTypeOf", "btp_CastTo": "kCastTo", "btp_CastAs": "kCastAs",
                  "btp_ReInterpretObj": "kReInterpretObj", "btp_IsAssignable": "kIsAssignable",
                  "btp_GetType": "kGetType", "btp_GetTpExtraBind": "kGetTpExtraBind",
                  "btp_GetTpExtraTie": "kGetTpExtraTie", "btp_CastFrom": "kCastFrom",
                  "btp_AsUniEnum": "kAsUniEnum"}


# The own entries of the enumerable and enumerator classes (the engine answers them over
# its arrays and collections).
ENUMERATION_KINDS = {"GetEnumerator": "kGetEnumerator", "MoveNext": "kMoveNext"}

# The member kinds of an array twin's own entries (the engine answers them for its arrays).
ARRAY_KINDS = {"SqLength": "kArrayLength", "SqContains": "kArrayContains", "SqGetItem": "kArrayGetItem",
               "SqGetItemNoCheck": "kArrayGetItemNoCheck", "SqSetItem": "kArraySetItem",
               "SqSetItemNoChek": "kArraySetItemNoCheck", "MpSetItems": "kArraySetItems", "Reverse": "kArrayReverse",
               "Sort": "kArraySort", "IndexBy": "kArrayIndexBy", "CountOf": "kArrayCountOf"}

ENGINE_ENTRY_SHARDS = 8  # engine_entries_<n>.cpp; engine/CMakeLists.txt lists them

PROTOCOL_RESULTS = {"I32": "kInt32", "P": "kHandle"}  # a status, or the handle of btp_GetTpExtraBind


def managed_member(entry_name):
    """The managed member an entry serves: "call_001_Load" is Load, "get_Width" Width."""
    if entry_name.startswith(("ctor_", "call_")):
        return entry_name.split("_", 2)[2]
    return entry_name.split("_", 1)[1]


class EngineTables(object):
    """The managed classes the engine knows (with base and interfaces) and one entry
    point per member that the module binds, with the C signature the module calls."""

    def __init__(self, model):
        self.classes = []
        self.class_index = {}
        self.interface_names = []
        self.members = []
        self.arguments = []
        self.entries = []
        interfaces = {id(owner.entry): owner for owner in model.owners if owner.kind == "interface"}
        # Interfaces first, then the static types, each after its base.
        for owner in sorted(model.owners, key=lambda o: o.kind != "interface"):
            if owner.kind == "static":
                static = owner.static
                base = static.base.managed_name if isinstance(static.base, StaticType) else None
                implemented = [i.key for i in (owner.entry.interface_entries if owner.entry else [])]
                self.add_class(static.managed_name, base, owner.entry is not None and owner.entry.kind == "value",
                               implemented)
            else:
                base = interfaces[id(owner.entry.base)].key if owner.entry.base is not None else None
                self.add_class(owner.key, base, False, [])
        for enum in model.enums:
            self.add_class(enum.entry.key, None, True, [])
        for twin in model.twins:
            self.add_class(twin.name, None, False, [])
        for enumerable in model.enumerables:
            self.add_class(enumerable.name, None, False, [])
        for owner in model.owners:
            if owner.entry is None and owner.static.iterator:
                # A typed iterator's enumerator class: MoveNext fills the cell of the hash's items.
                twin = model.twin_by_hash[owner.static.entry.name]
                protocol = members.enumerator_protocol(twin.form, twin.token)
                for name in owner.binding:
                    result, arguments = protocol[name]
                    self.add_member(owner.key, name, ENUMERATION_KINDS.get(name) or PROTOCOL_KINDS[name], result,
                                    arguments, PROTOCOL_RESULTS[result], owner.name, name if name in
                                    ENUMERATION_KINDS else "")
                continue
            if owner.entry is None and owner.static.name.startswith("_IterableWrapper_"):
                continue  # its enumerable class comes with the enumerable records
            if owner.entry is None:
                # A typed list's protocol and the class protocol after it.
                for name in owner.binding:
                    if name.startswith("btp_"):
                        result, arguments = members.CLASS_PROTOCOL[name]
                        self.add_member(owner.key, name, PROTOCOL_KINDS[name], result, arguments,
                                        PROTOCOL_RESULTS[result], owner.name, "")
                    else:
                        result, arguments, engine_result = members.HANDLE_LIST_PROTOCOL[name]
                        self.add_member(owner.key, name, "kMethod", result, arguments, engine_result, owner.name,
                                        name)
                continue
            calls = {o.entry_name: o for o in owner.constructors}
            for method in owner.methods:
                calls.update((o.entry_name, o) for o in method.own)
            accessors = {}
            for prop in owner.properties + owner.statics:
                accessors[prop.getter] = (prop, False)
                if prop.setter:
                    accessors[prop.setter] = (prop, True)
            protocol = {"value": members.VALUE_PROTOCOL, "interface": members.INTERFACE_PROTOCOL}.get(
                owner.entry.kind, members.OVER_INTERFACE_PROTOCOL if owner.entry.over_interface
                else members.CLASS_PROTOCOL)
            for name in owner.binding:
                if name == apidesc.INDEXER_ENTRY:
                    result, arguments = members.INDEXER_SIGNATURE
                    self.add_member(owner.key, name, "kSqGetItem", result, arguments, "kInt32", owner.name, "")
                elif name.startswith("btp_"):
                    result, arguments = protocol[name]
                    self.add_member(owner.key, name, PROTOCOL_KINDS[name], result, arguments,
                                    PROTOCOL_RESULTS[result], owner.name, "")
                elif name in calls:
                    overload = calls[name]
                    result, arguments, engine_result = model.call_signature(overload)
                    kind = ("kConstructor" if name.startswith("ctor_") else
                            "kStaticMethod" if overload.member.kind == "static" else "kMethod")
                    self.add_member(owner.key, name, kind, result, arguments, engine_result, owner.name,
                                    managed_member(name))
                elif name in accessors:
                    prop, setter = accessors[name]
                    signature = model.setter_signature(prop) if setter else model.getter_signature(prop)
                    kind = {(False, False): "kGetter", (False, True): "kSetter", (True, False): "kStaticGetter",
                            (True, True): "kStaticSetter"}[(prop.static, setter)]
                    result, arguments, engine_result = signature
                    self.add_member(owner.key, name, kind, result, arguments, engine_result, owner.name,
                                    managed_member(name))
                else:
                    raise CheckError("%s: %s binds %s, which no member line calls" % (owner.entry.where,
                                                                                      owner.name, name))
        for enum in model.enums:
            protocol = members.enum_protocol(enum.entry.width)
            for name in enum.binding:
                result, arguments = protocol[name]
                self.add_member(enum.entry.key, name, PROTOCOL_KINDS[name], result, arguments,
                                PROTOCOL_RESULTS[result], enum.entry.name, "")
        for enumerable in model.enumerables:
            for name in enumerable.binding:
                result, arguments = members.ENUMERABLE_PROTOCOL[name]
                kind = ENUMERATION_KINDS.get(name) or PROTOCOL_KINDS[name]
                self.add_member(enumerable.name, name, kind, result, arguments, PROTOCOL_RESULTS[result],
                                enumerable.name, name if name in ENUMERATION_KINDS else "")
        for twin in model.twins:
            self.add_class(twin.name, None, False, [])
            protocol = model.array_protocol(twin)
            type_name = twin.static.name if twin.static is not None else twin.name
            for name in twin.binding:
                result, arguments = protocol[name]
                if name.startswith("btp_"):
                    self.add_member(twin.name, name, PROTOCOL_KINDS[name], result, arguments,
                                    PROTOCOL_RESULTS[result], type_name, "")
                else:
                    engine_result = (members.nocheck_result(twin.form, twin.token) if name == "SqGetItemNoCheck"
                                     else "kVoid" if result == "V" else "kInt32")
                    self.add_member(twin.name, name, ARRAY_KINDS[name], result, arguments, engine_result, type_name,
                                    name)
            if twin.assignable is not None:
                # The drawing-package element's managed class: value types are tested with a record.
                self.add_class(twin.assignable, None, False, [])
                tested = ("P", "kRecord") if twin.form == "value" else ("P", "kHandle")
                self.add_member(twin.assignable, "btp_IsAssignable", "kIsAssignable", "I32", [tested], "kInt32",
                                twin.entry.element_name, "")

    def add_class(self, name, base, value, implemented):
        if name in self.class_index:
            return
        self.class_index[name] = len(self.classes)
        self.classes.append("    {%s, %s, %s, %d, %d}," % (
            c_string(name), c_string(base) if base else "nullptr", "true" if value else "false",
            len(self.interface_names), len(implemented)))
        self.interface_names.extend(implemented)

    def add_member(self, key, name, kind, result, arguments, engine_result, type_name, managed):
        index = len(self.members)
        self.members.append("    {%d, %s, MemberKind::%s, %d, %d, ArgKind::%s, %s, %s}," % (
            self.class_index[key], c_string(name), kind, len(self.arguments), len(arguments), engine_result,
            c_string(managed), c_string(type_name)))
        self.arguments.extend("ArgKind::" + engine for _, engine in arguments)
        types = ", ".join([members.C_TYPES[result]] + [members.C_TYPES[token] for token, _ in arguments])
        self.entries.append("    entry_point<%d, %s>(%s, %s)," % (index, types, c_string(key), c_string(name)))


def write_engine_tables(out_dir, model):
    tables = EngineTables(model)
    lines = [
        "// Generated by codegen/generate.py from the API descriptions.",
        '#include "entry_points.h"',
        "",
        "namespace tlx::engine {",
        "",
        "const char* const kClassInterfaces[] = {",
    ] + ["    %s," % c_string(name) for name in tables.interface_names] + [
        "    nullptr,",
        "};",
        "",
        "const ClassRow kDescribedClasses[] = {",
    ] + tables.classes + [
        "};",
        "",
        "const ArgKind kMemberArguments[] = {",
    ] + ["    %s," % a for a in tables.arguments] + [
        "    ArgKind::kVoid,",
        "};",
        "",
        "const MemberRow kMembers[] = {",
    ] + tables.members + [
        "};",
        "",
        "const size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];",
        "",
        "namespace {",
        "",
        "const ClassRegistration classes(kDescribedClasses, sizeof kDescribedClasses / sizeof kDescribedClasses[0],",
        "                                kClassInterfaces);",
        "",
        "}  // namespace",
        "}  // namespace tlx::engine",
    ]
    write_if_changed(os.path.join(out_dir, "engine_classes.cpp"), "\n".join(lines) + "\n")
    # The entry points in shards, compiled side by side.
    per_shard = -(-len(tables.entries) // ENGINE_ENTRY_SHARDS)
    for shard in range(ENGINE_ENTRY_SHARDS):
        entries = tables.entries[shard * per_shard:(shard + 1) * per_shard]
        lines = [
            "// Generated by codegen/generate.py from the API descriptions: entry points, shard %d." % shard,
            '#include "entry_points.h"',
            "",
            "namespace tlx::engine {",
            "namespace {",
            "",
        ]
        if entries:
            lines += ["const EntryPoint kEntries[] = {"] + entries + [
                "};",
                "",
                "const EntryRegistration entries(kEntries, sizeof kEntries / sizeof kEntries[0]);",
            ]
        lines += ["", "}  // namespace", "}  // namespace tlx::engine"]
        write_if_changed(os.path.join(out_dir, "engine_entries_%d.cpp" % shard), "\n".join(lines) + "\n")


def resolve_type(entries, name, where):
    if "." in name:
        matches = [e for e in entries if "%s.%s" % (e.module, e.name) == name]
    else:
        matches = [e for e in entries if e.name == name and e.kind not in apidesc.CONTAINER_KINDS]
    if len(matches) != 1:
        raise CheckError("%s: %s does not name one described type" % (where, name))
    return matches[0]


def write_if_changed(path, text):
    """Rewrites a file only when its text changes, so that builds stay incremental."""
    try:
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as target:
        target.write(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", action="store_true", help="read and check the descriptions only")
    parser.add_argument("--out", help="the folder to write the generated sources into")
    parser.add_argument("--root", default=PROJECT_ROOT)
    args = parser.parse_args()
    try:
        tree = load_tree(args.root)
        entries, elements = apidesc.load_with_elements(args.root)
        statics, by_entry = static_types_of(entries)
        check_catalogue(tree, entries, statics)
        ordered = registration_order(tree, entries, statics)
        verify_order(ordered, by_entry)
        model = build_model(entries, ordered)
        check_argument_elements(model, entries, elements)
        MemberTables(model)  # checks every row against its fields
        callout_table = callouts.CalloutTable(model)
        for name in (elements.names if elements else []):
            if name not in SCALAR_ELEMENTS:
                resolve_type(entries, name, elements.where)
        if args.out:
            os.makedirs(args.out, exist_ok=True)
            write_module_tables(args.out, tree, entries, ordered, model, elements)
            write_engine_tables(args.out, model)
            callouts.write(args.out, model, ranged, write_if_changed)
            write_if_changed(os.path.join(args.out, described.FILE_NAME), described.text_of(ordered, model))
    except (apidesc.DescriptionError, CheckError, members.ModelError, callouts.CalloutError) as error:
        print("error: %s" % error, file=sys.stderr)
        return 1
    if args.check:
        kinds = collections.Counter(entry.kind for entry in entries)
        print("%d entries (%s), %d static types, %d registrations, %d methods, %d properties" % (
            len(entries), ", ".join("%s %d" % item for item in sorted(kinds.items())), len(statics), len(ordered),
            len(model.methods), len(model.properties)))
        print("%d call-out entries served by %d functions" % (len(callout_table.entries), len(callout_table.functions)))
    return 0


def build_model(entries, ordered):
    """Numbers the registered types in registration order and resolves their members."""
    statics = [thing for kind, thing in ordered if kind == "static"]
    interfaces = [thing for kind, thing in ordered if kind == "interface"]
    enums = [thing for kind, thing in ordered if kind == "enum"]
    for index, static in enumerate(statics):
        static.index = index
    by_full = {}
    by_short = collections.defaultdict(list)
    for entry in entries:
        if entry.kind not in apidesc.CONTAINER_KINDS:
            by_full["%s.%s" % (entry.module, entry.name)] = entry
            by_short[entry.name].append(entry)

    def lookup(name, where):
        found = [by_full[name]] if name in by_full else by_short.get(name, [])
        if len(found) != 1:
            raise members.ModelError("%s: %s does not name one described type" % (where, name))
        return found[0]

    return members.Model(entries, statics, interfaces, enums, lookup)


if __name__ == "__main__":
    sys.exit(main())
