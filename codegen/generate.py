"""The generator: reads the package tree and the API descriptions, checks them
against the module's catalogue, and writes the generated C++ of the module and of
the engine.

    python3 codegen/generate.py --check               # read and check only
    python3 codegen/generate.py --out DIR             # write the generated sources into DIR
"""
import argparse
import collections
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import apidesc  # noqa: E402
import catalogue  # noqa: E402

PROJECT_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT_MODULE = "tellurix.psd"
INTEROP_ARRAY_BASE = -2  # the base index that stands for _ArrayWrapper of the interop types
SERVICE_NAMESPACE = "Tellurix.RezAdo.Interop."
GENERIC_NAMESPACE = "Tellurix.RezAdo.Generic."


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


def check_catalogue(tree, entries, statics):
    submodules = {name for name, _, _ in tree} | {ROOT_MODULE}
    counts = collections.defaultdict(lambda: [0, 0, 0])
    for entry in entries:
        if entry.module not in submodules:
            raise CheckError("%s: %s is not a submodule of the package tree" % (entry.where, entry.module))
    for static in statics:
        counts[static.entry.module][0] += 1
    for entry in entries:
        if entry.kind == "interface":
            counts[entry.module][1] += 1
        elif entry.kind in apidesc.ENUM_KINDS:
            counts[entry.module][2] += 1
    problems = []
    for module in sorted(set(counts) | set(catalogue.BY_SUBMODULE)):
        expected = catalogue.BY_SUBMODULE.get(module, (0, 0, 0))
        found = tuple(counts.get(module, (0, 0, 0)))
        if found != tuple(expected):
            problems.append("%s: described %d types, %d interfaces, %d enumerations; the catalogue has %d, %d, %d"
                            % ((module,) + found + tuple(expected)))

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


def registration_order(tree, entries, statics):
    """Static types and interfaces, submodule by submodule in tree order, each after
    its base."""
    tree_index = {ROOT_MODULE: 0}
    for position, (name, _, _) in enumerate(tree, 1):
        tree_index[name] = position
    position_of = {id(entry): position for position, entry in enumerate(entries)}
    items = [("static", s) for s in statics] + [("interface", e) for e in entries if e.kind == "interface"]

    def sort_key(item):
        kind, thing = item
        entry = thing.entry if kind == "static" else thing
        return (tree_index[entry.module], 0 if kind == "static" else 1, position_of[id(entry)])

    items.sort(key=sort_key)
    ordered = []
    placed = set()
    visiting = set()

    def place(kind, thing):
        if id(thing) in placed:
            return
        if id(thing) in visiting:
            raise CheckError("%s: the bases of %s form a cycle" % (describe(kind, thing)))
        visiting.add(id(thing))
        base = thing.base if kind == "static" else thing.base
        if base is not None and base != INTEROP_ARRAY_BASE:
            place(kind, base)
        visiting.discard(id(thing))
        placed.add(id(thing))
        ordered.append((kind, thing))

    def describe(kind, thing):
        entry = thing.entry if kind == "static" else thing
        return entry.where, thing.name

    for kind, thing in items:
        place(kind, thing)
    return ordered


def verify_order(ordered):
    done = set()
    for kind, thing in ordered:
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


def write_module_tables(out_dir, tree, entries, ordered):
    statics = [thing for kind, thing in ordered if kind == "static"]
    interfaces = [thing for kind, thing in ordered if kind == "interface"]
    for index, static in enumerate(statics):
        static.index = index
    interface_index = {id(entry): index for index, entry in enumerate(interfaces)}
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
                state_cells.append("kServiceDependency | %d" % services.index(managed))
            else:
                target = resolve_type(entries, name, entry.where)
                if target.kind == "interface":
                    state_cells.append("kInterfaceDependency | %d" % interface_index[id(target)])
                else:
                    state_cells.append("%d" % by_name["%s.%s" % (target.module, target.name)].index)
        return start, len(state_cells) - start

    lines = [
        "// Generated by codegen/generate.py from the package tree and the API descriptions.",
        '#include "registration_tables.h"',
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
        state_start, state_count = state_of(entry) if entry.kind in apidesc.STATIC_KINDS else (0, 0)
        flags = []
        if entry.disposable:
            flags.append("kDisposable")
        if entry.constants:
            flags.append("kHasClassConstants")
        if static.iterator:
            flags.append("kIterator")
        static_rows.append("    {%s, %s, %d, %d, %s, %s, %s, %d, %d}," % (
            c_string(static.tp_name), c_string(static.name), module_index[entry.module], base, kind,
            " | ".join(flags) or "0", c_string(static.managed_name) if static.managed_name else "nullptr",
            state_start, state_count))
    interface_rows = []
    for entry in interfaces:
        base = interface_index[id(entry.base)] if entry.base is not None else -1
        state_start, state_count = state_of(entry)
        interface_rows.append("    {%s, %s, %d, %d, %s, %d, %d}," % (
            c_string("%s.%s" % (entry.module, entry.name)), c_string(entry.name), module_index[entry.module], base,
            c_string(entry.key) if entry.key else "nullptr", state_start, state_count))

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
    lines.append("const RegistrationStep kRegistrationOrder[kRegistrationCount] = {")
    for kind, thing in ordered:
        if kind == "static":
            lines.append("    {RegistrationKind::kStaticType, %d}," % thing.index)
        else:
            lines.append("    {RegistrationKind::kInterface, %d}," % interface_index[id(thing)])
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
        "}  // namespace tlx::generated",
    ]
    write_if_changed(os.path.join(out_dir, "table_sizes.h"), "\n".join(header) + "\n")
    if not services:
        raise CheckError("no managed service is named by any description")


def write_engine_tables(out_dir, ordered):
    """The managed classes the engine knows, with their bases, so that it can tell
    assignability and name the class of an object."""
    rows = []
    for kind, thing in ordered:
        if kind == "static":
            base = thing.base.managed_name if isinstance(thing.base, StaticType) else None
            managed, value = thing.managed_name, thing.entry.kind == "value"
        else:
            base = thing.base.key if thing.base is not None else None
            managed, value = thing.key, False
        if managed:
            rows.append("    {%s, %s, %s}," % (c_string(managed), c_string(base) if base else "nullptr",
                                               "true" if value else "false"))
    lines = [
        "// Generated by codegen/generate.py from the API descriptions.",
        '#include "managed.h"',
        "",
        "namespace tlx::engine {",
        "namespace {",
        "",
        "const ClassRow kDescribedClasses[] = {",
    ] + rows + [
        "};",
        "",
        "const ClassRegistration registration(kDescribedClasses, sizeof kDescribedClasses / sizeof kDescribedClasses[0]);",
        "",
        "}  // namespace",
        "}  // namespace tlx::engine",
    ]
    write_if_changed(os.path.join(out_dir, "engine_classes.cpp"), "\n".join(lines) + "\n")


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
        entries = apidesc.load(args.root)
        statics, _ = static_types_of(entries)
        check_catalogue(tree, entries, statics)
        ordered = registration_order(tree, entries, statics)
        verify_order(ordered)
        if args.out:
            os.makedirs(args.out, exist_ok=True)
            write_module_tables(args.out, tree, entries, ordered)
            write_engine_tables(args.out, ordered)
    except (apidesc.DescriptionError, CheckError) as error:
        print("error: %s" % error, file=sys.stderr)
        return 1
    if args.check:
        kinds = collections.Counter(entry.kind for entry in entries)
        print("%d entries (%s), %d static types, %d registrations" % (
            len(entries), ", ".join("%s %d" % item for item in sorted(kinds.items())), len(statics), len(ordered)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
