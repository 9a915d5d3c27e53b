"""Reads the API descriptions (*.api) into entries and checks them."""
import os
import re

KINDS = ("class", "static", "value", "interface", "enum", "flags")
CONTAINER_KINDS = ("array", "iterable", "list", "argument")
# The Python types each container entry registers, by name prefix (an argument-only
# array registers none).
CONTAINER_TYPES = {"array": ("_ArrayWrapper_", "_IterWrapper_"), "iterable": ("_IterableWrapper_",),
                   "list": ("_ListWrapper_",), "argument": ()}
ELEMENT_KINDS = ("bool", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64", "float32", "float64",
                 "char", "str", "object")
STATIC_KINDS = ("class", "static", "value")
ENUM_KINDS = ("enum", "flags")
# The managed widths an enumeration's values cross in.
ENUM_WIDTHS = ("int8", "uint8", "int16", "uint16", "int32", "uint32", "uint64")

HEAD = re.compile(r"^(?P<kind>[a-z]+)\s+(?P<name>[A-Za-z_][A-Za-z0-9_]*)"
                  r"(?:\((?P<base>[A-Za-z_][A-Za-z0-9_.]*)\))?(?:\s+in\s+(?P<owner>[A-Za-z_][A-Za-z0-9_]*))?\s*$")
CONTAINER_HEAD = re.compile(r"^(?P<kind>array|iterable|list|argument)\s+(?P<hash>[0-9A-F]{8})\s+of\s+(?P<element>\S+)\s*$")
VALUE_KINDS = ELEMENT_KINDS + ("bytes", "writable_bytes", "datetime", "timespan", "decimal", "guid", "Stream", "IList",
                               "ICollection")
NAME = r"[A-Za-z_][A-Za-z0-9_]*"
TYPE = r"(?:list_out\[[A-Za-z_][A-Za-z0-9_.]*\]|[A-Za-z_][A-Za-z0-9_.]*(?:\[[0-9A-F]{8}\]|\[\])?)"
# An out-parameter list: the caller's list receives the enumeration member the entry writes.
LIST_OUT = re.compile(r"^list_out\[(?P<element>[A-Za-z_][A-Za-z0-9_.]*)\]$")
ENTRY = r"(?:%s\.)?(?:ctor|call|get|set|getsa|setsa|btp)_[A-Za-z0-9_]+" % NAME
# An interface member's call-out: "callout <suffix>" (methods), "callout apart get|set" (properties).
CALLOUT = r"(?:\s+callout\s+(?P<callout>[a-z][a-z0-9_]*(?:\s+[a-z]+)?))?"
CALLABLE = re.compile(r"^(?P<kind>ctor|static|method)\s*(?P<name>%s)?\s*\((?P<parameters>[^)]*)\)"
                      r"(?:\s*->\s*(?P<result>%s))?\s*=\s*(?P<entry>%s)%s$" % (NAME, TYPE, ENTRY, CALLOUT))
PROPERTY = re.compile(r"^(?P<kind>prop|static prop|const)\s+(?P<name>%s)\s*:\s*(?P<type>%s)"
                      r"(?P<access>(?:\s+get)?(?:\s+set)?)\s*=\s*(?P<entries>%s(?:\s+%s)?)%s$"
                      % (NAME, TYPE, ENTRY, ENTRY, CALLOUT))
PARAMETER = re.compile(r"^(?P<name>%s)\s*:\s*(?P<type>%s)$" % (NAME, TYPE))
# The item slot of a class's sequence protocol: the item type and its entry.
INDEXER = re.compile(r"^indexer\s*:\s*(?P<type>%s)\s*=\s*(?P<entry>%s)$" % (TYPE, NAME))
INDEXER_ENTRY = "btp_SqGetItem"
OVERRIDE = re.compile(r"^(?P<name>%s)\s*=\s*(?P<function>%s\.%s)$" % (NAME, NAME, NAME))
KEY = re.compile(r"^WrpNs_Tellurix(\.WrpNs_[A-Za-z0-9_]+)*\.WrpCs_[A-Za-z0-9_]{1,8}_[0-9A-F]{8}1?$")


class DescriptionError(Exception):
    pass


class Entry(object):
    def __init__(self, kind, name, module, base, owner, where):
        self.kind = kind
        self.name = name
        self.module = module
        self.base_name = base
        self.owner_name = owner
        self.where = where  # "file:line", for messages
        self.key = None
        self.managed = None
        self.disposable = False
        self.enumerable = False   # iterates through the untyped enumerable service
        self.enumerable_hash = None  # classes: iterates as the typed arrays of this element hash
        self.cast_from = False    # the managed side casts an instance to a type (btp_CastFrom)
        self.over_interface = False  # classes: a static type over a managed interface
        self.constants = False
        self.state = []  # ("type", name) or ("service", name)
        self.base = None
        self.owner = None
        self.element_name = None  # containers: the element type as written
        self.element = None       # containers: the described element entry, if any
        self.argument = False     # arrays: taken as an argument (has an array-argument converter)
        self.assignable = None    # arrays of drawing-package elements: the managed class testing foreign ones
        self.constructor = None   # True: has constructors, False: "no constructor", None: not described
        self.members = []         # Member, in description order
        self.binding = None       # an explicit binding order, if given
        self.overrides = {}       # slot or member name: hand-written function
        self.interfaces = []      # names of the interfaces a class implements
        self.interface_entries = []
        self.width = "int32"      # enumerations: the managed width of the values
        self.enum_members = []    # enumerations: (NAME, value), in the class's order
        self.mixed = []           # names that are static on the class and instance methods on an instance
        self.indexer = None       # classes: (item type, entry, where) of an indexer line

    @property
    def python_names(self):
        """The names this entry registers."""
        if self.kind in CONTAINER_KINDS:
            return [prefix + self.name for prefix in CONTAINER_TYPES[self.kind]]
        return [self.name]

    @property
    def full_name(self):
        if self.owner_name:
            return "%s.%s+%s" % (self.module, self.owner_name, self.name)
        return "%s.%s" % (self.module, self.name)

    def __repr__(self):
        return "<%s %s at %s>" % (self.kind, self.full_name, self.where)


class Member(object):
    """One described member: a constructor overload, a method overload, a property or a
    static member."""

    def __init__(self, kind, name, parameters, result, entries, where, access=()):
        self.kind = kind              # ctor, static, method, prop, static prop, const, override
        self.name = name              # the Python name
        self.parameters = parameters  # [(name, type)]
        self.result = result          # a type, or None
        self.entries = entries        # the managed entries the member calls
        self.access = access          # for properties: ("get",), ("get", "set")
        self.where = where
        self.callout_suffix = None    # an interface method's call-out: its name's suffix
        self.callout_apart = ()       # an interface property's accessors whose call-out is not shared


def parse_parameters(text, where):
    parameters = []
    for item in filter(None, (part.strip() for part in text.split(","))):
        match = PARAMETER.match(item)
        if not match:
            raise DescriptionError("%s: bad parameter %r" % (where, item))
        parameters.append((match.group("name"), match.group("type")))
    return parameters


def parse_member(entry, line, where):
    match = CALLABLE.match(line)
    if match:
        kind = match.group("kind")
        if (kind == "ctor") != (match.group("name") is None):
            raise DescriptionError("%s: a constructor has no name, a method has one" % where)
        result = match.group("result")
        if kind != "ctor" and result is None:
            raise DescriptionError("%s: a method needs its result (-> None for none)" % where)
        member = Member(kind, match.group("name"), parse_parameters(match.group("parameters"), where),
                        None if result == "None" else result, [match.group("entry")], where)
        if match.group("callout"):
            words = match.group("callout").split()
            if entry.kind != "interface" or kind != "method" or len(words) != 1:
                raise DescriptionError("%s: an interface method's line may end in 'callout <suffix>'" % where)
            member.callout_suffix = words[0]
        entry.members.append(member)
        if kind == "ctor":
            entry.constructor = True
        return True
    match = PROPERTY.match(line)
    if match:
        access = tuple(match.group("access").split())
        if access not in (("get",), ("get", "set")) and not (match.group("kind") == "const" and access == ()):
            raise DescriptionError("%s: a property is 'get' or 'get set'" % where)
        entries = match.group("entries").split()
        # "get" with two entries: an interface property whose set entry binds (for the
        # managed side's call-outs) while Python sees it read-only.
        if len(entries) != max(1, len(access)) and not (access == ("get",) and len(entries) == 2):
            raise DescriptionError("%s: one entry per accessor" % where)
        member = Member(match.group("kind"), match.group("name"), [], match.group("type"), entries, where,
                        access or ("get",))
        if match.group("callout"):
            words = match.group("callout").split()
            accessors = ("get", "set") if len(entries) == 2 else ("get",)
            if entry.kind != "interface" or match.group("kind") != "prop" or len(words) != 2 or \
                    words[0] != "apart" or words[1] not in accessors:
                raise DescriptionError("%s: an interface property's line may end in 'callout apart get' (or set, "
                                       "when its set entry binds)" % where)
            member.callout_apart = (words[1],)
        entry.members.append(member)
        return True
    return False


ENUM_MEMBER = re.compile(r"^(?P<name>[A-Z_][A-Z0-9_]*)\s+(?P<value>-?(?:0x[0-9A-Fa-f]+|[0-9]+))$")


def parse_enum_members(text, where):
    members = []
    for item in filter(None, (part.strip() for part in text.split(","))):
        match = ENUM_MEMBER.match(item)
        if not match:
            raise DescriptionError("%s: bad enumeration member %r (NAME value)" % (where, item))
        members.append((match.group("name"), int(match.group("value"), 0)))
    return members


WIDTH_RANGES = {"int8": (-2 ** 7, 2 ** 7), "uint8": (0, 2 ** 8), "int16": (-2 ** 15, 2 ** 15), "uint16": (0, 2 ** 16),
                "int32": (-2 ** 31, 2 ** 31), "uint32": (0, 2 ** 32), "uint64": (0, 2 ** 64)}


def check_enum_members(entry):
    low, high = WIDTH_RANGES[entry.width]
    seen = set()
    for name, value in entry.enum_members:
        if name in seen:
            raise DescriptionError("%s: %s is a member of %s twice" % (entry.where, name, entry.name))
        seen.add(name)
        if not low <= value < high:
            raise DescriptionError("%s: %s.%s = %d is outside the %s range" % (entry.where, entry.name, name, value,
                                                                              entry.width))


class ElementList(object):
    """The element kinds of the generic callback table, in table order."""

    def __init__(self, where):
        self.where = where
        self.names = []


def parse_file(path, display_path=None, element_lists=None):
    shown = display_path or path
    entries = []
    module = None
    current = None
    elements = None
    with open(path, encoding="utf-8") as source:
        for number, raw in enumerate(source, 1):
            where = "%s:%d" % (shown, number)
            line = raw.split("#", 1)[0].rstrip()
            if not line.strip():
                continue
            if not line[0].isspace():
                current = None
                elements = None
                words = line.split()
                if words == ["elements"]:
                    if element_lists is None:
                        raise DescriptionError("%s: an elements list is not expected here" % where)
                    elements = ElementList(where)
                    element_lists.append(elements)
                    continue
                if words[0] == "module":
                    if len(words) != 2 or not re.match(r"^tellurix\.psd(\.[a-z_0-9]+)*$", words[1]):
                        raise DescriptionError("%s: bad module line" % where)
                    module = words[1]
                    continue
                container = CONTAINER_HEAD.match(line)
                if container:
                    if module is None:
                        raise DescriptionError("%s: entry before any module line" % where)
                    current = Entry(container.group("kind"), container.group("hash"), module, None, None, where)
                    current.element_name = container.group("element")
                    entries.append(current)
                    continue
                match = HEAD.match(line)
                if not match or match.group("kind") not in KINDS:
                    raise DescriptionError("%s: not an entry: %r" % (where, line.strip()))
                if module is None:
                    raise DescriptionError("%s: entry before any module line" % where)
                kind = match.group("kind")
                if match.group("owner") and kind not in ENUM_KINDS:
                    raise DescriptionError("%s: only an enumeration can be nested in a class" % where)
                if match.group("base") and kind in ENUM_KINDS:
                    raise DescriptionError("%s: an enumeration has no base" % where)
                current = Entry(kind, match.group("name"), module, match.group("base"), match.group("owner"), where)
                entries.append(current)
                continue
            if elements is not None:
                elements.names.extend(name.strip() for name in line.split(",") if name.strip())
                continue
            if current is None:
                raise DescriptionError("%s: indented line outside an entry" % where)
            parse_attribute(current, line.strip(), where)
    return entries


def parse_attribute(entry, line, where):
    word, _, rest = line.partition(" ")
    rest = rest.strip()
    if word == "key":
        if entry.key is not None or not KEY.match(rest):
            raise DescriptionError("%s: bad or repeated key %r" % (where, rest))
        entry.key = rest
    elif word == "managed":
        if not re.match(r"^[A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z_][A-Za-z0-9_`]*)+$", rest):
            raise DescriptionError("%s: bad managed name %r" % (where, rest))
        entry.managed = rest
    elif word == "argument" and not rest and entry.kind == "array":
        entry.argument = True
    elif word == "assignable" and entry.kind == "array" and re.match(r"^[A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z0-9_]+)+$",
                                                                      rest):
        entry.assignable = rest
    elif word == "disposable" and not rest:
        entry.disposable = True
    elif word == "enumerable" and not rest:
        entry.enumerable = True
    elif word == "enumerable" and entry.kind == "class" and re.match(r"^[0-9A-F]{8}$", rest):
        entry.enumerable_hash = rest
    elif line == "cast from" and entry.kind in ("class", "value"):
        entry.cast_from = True
    elif line == "over interface" and entry.kind == "class":
        entry.over_interface = True
    elif word == "constants" and not rest:
        if entry.kind not in STATIC_KINDS:
            raise DescriptionError("%s: only a static type has class constants" % where)
        entry.constants = True
    elif line == "no constructor":
        if entry.constructor:
            raise DescriptionError("%s: the type has constructors" % where)
        entry.constructor = False
    elif word == "implements" and entry.kind in ("class", "value"):
        entry.interfaces.extend(item.strip() for item in rest.split(",") if item.strip())
    elif word == "width" and entry.kind in ENUM_KINDS:
        if rest not in ENUM_WIDTHS:
            raise DescriptionError("%s: an enumeration's width is one of %s" % (where, ", ".join(ENUM_WIDTHS)))
        entry.width = rest
    elif word == "members" and entry.kind in ENUM_KINDS:
        entry.enum_members.extend(parse_enum_members(rest, where))
    elif word == "mixed" and entry.kind in ("class", "value"):
        names = [item.strip() for item in rest.split(",") if item.strip()]
        if not names or len(set(names)) != len(names) or \
                any(not re.match(r"^%s$" % NAME, name) or name in entry.mixed for name in names):
            raise DescriptionError("%s: mixed <method name>, ... (each once)" % where)
        entry.mixed.extend(names)
    elif word == "binding":
        entry.binding = [item.strip() for item in rest.split(",") if item.strip()]
    elif word.startswith("indexer") and INDEXER.match(line):
        match = INDEXER.match(line)
        if entry.kind != "class" or entry.indexer is not None or match.group("entry") != INDEXER_ENTRY:
            raise DescriptionError("%s: indexer: <item class> = %s (a class's, once)" % (where, INDEXER_ENTRY))
        entry.indexer = (match.group("type"), match.group("entry"), where)
    elif word == "override":
        match = OVERRIDE.match(rest)
        if not match or entry.kind != "class" or match.group("name") in entry.overrides:
            raise DescriptionError("%s: override <slot or member> = <Protocol>.<function> (a class's, each once)"
                                   % where)
        entry.overrides[match.group("name")] = match.group("function")
        # A member line of its own: where it stands is its place in the type's tables.
        entry.members.append(Member("override", match.group("name"), [], None, [match.group("function")], where))
    elif entry.kind in STATIC_KINDS + ("interface",) and parse_member(entry, line, where):
        pass
    elif word == "state":
        for item in rest.split(","):
            parts = item.split()
            if len(parts) == 1:
                entry.state.append(("type", parts[0]))
            elif len(parts) == 2 and parts[0] == "service":
                entry.state.append(("service", parts[1]))
            else:
                raise DescriptionError("%s: bad state dependency %r" % (where, item.strip()))
    else:
        raise DescriptionError("%s: unknown line %r" % (where, line))


def find_descriptions(root):
    """Every .api file under the description folders, in a stable order."""
    found = []
    for folder in ("interop", "containers", "api", "module"):
        top = os.path.join(root, folder)
        for directory, subdirectories, files in os.walk(top):
            subdirectories.sort()
            for name in sorted(files):
                if name.endswith(".api"):
                    found.append(os.path.join(directory, name))
    return found


def load(root):
    return load_with_elements(root)[0]


def load_with_elements(root):
    """The entries, resolved, and the element kinds (an ElementList, or None)."""
    entries = []
    element_lists = []
    for path in find_descriptions(root):
        entries.extend(parse_file(path, os.path.relpath(path, root), element_lists))
    resolve(entries)
    if len(element_lists) > 1:
        raise DescriptionError("%s: the element kinds are listed twice (also at %s)"
                               % (element_lists[1].where, element_lists[0].where))
    return entries, element_lists[0] if element_lists else None


def resolve(entries):
    by_full = {}
    by_short = {}
    for entry in entries:
        if entry.kind in CONTAINER_KINDS:
            continue
        if entry.full_name in by_full:
            raise DescriptionError("%s: %s is described twice (also at %s)"
                                   % (entry.where, entry.full_name, by_full[entry.full_name].where))
        by_full[entry.full_name] = entry
        by_short.setdefault(entry.name, []).append(entry)
    containers = {}
    for entry in entries:
        if entry.kind not in CONTAINER_KINDS:
            continue
        if (entry.kind, entry.name) in containers:
            raise DescriptionError("%s: %s %s is described twice" % (entry.where, entry.kind, entry.name))
        containers[(entry.kind, entry.name)] = entry

    def lookup(name, where):
        if "." in name:
            found = by_full.get(name)
            if found is None:
                raise DescriptionError("%s: unknown type %s" % (where, name))
            return found
        candidates = by_short.get(name, [])
        if len(candidates) != 1:
            raise DescriptionError("%s: %s names %s" % (
                where, name, "no described type" if not candidates else "several types: use the full name"))
        return candidates[0]

    for entry in entries:
        if entry.element_name is not None:
            element = entry.element_name[:-2] if entry.element_name.endswith("[]") else entry.element_name
            if element not in ELEMENT_KINDS and not element.startswith(("pycanvas.", "pymirror.")):
                entry.element = lookup(element, entry.where)
            continue
        if entry.base_name:
            entry.base = lookup(entry.base_name, entry.where)
            if entry.kind == "interface":
                if entry.base.kind != "interface" or entry.base.module != entry.module:
                    raise DescriptionError("%s: the base of interface %s must be an interface of %s"
                                           % (entry.where, entry.name, entry.module))
            elif entry.base.kind not in STATIC_KINDS:
                raise DescriptionError("%s: the base of %s is not a static type" % (entry.where, entry.name))
        if entry.owner_name:
            owner = by_full.get("%s.%s" % (entry.module, entry.owner_name))
            if owner is None or owner.kind not in STATIC_KINDS:
                raise DescriptionError("%s: %s is not a static type of %s" % (entry.where, entry.owner_name,
                                                                              entry.module))
            entry.owner = owner
        for dependency_kind, name in entry.state:
            if dependency_kind == "type":
                lookup(name, entry.where)
        entry.interface_entries = []
        for name in entry.interfaces:
            implemented = lookup(name, entry.where)
            if implemented.kind != "interface":
                raise DescriptionError("%s: %s implements %s, which is not an interface" % (entry.where, entry.name,
                                                                                           name))
            entry.interface_entries.append(implemented)
        if entry.kind in ENUM_KINDS:
            check_enum_members(entry)
        for member in entry.members:
            for _, type_name in member.parameters + ([("", member.result)] if member.result else []):
                check_type(type_name, member.where, lookup)


# Results made as objects of the drawing package, each by its wrap_pycanvas_ function.
SIBLING_RESULTS = ("pycanvas.Color", "pycanvas.PointF", "pycanvas.Rectangle", "pycanvas.RectangleF",
                   "pycanvas.Bitmap", "pycanvas.Image", "pycanvas.Brush", "pycanvas.Font", "pycanvas.Pen",
                   "pycanvas.StringFormat", "pycanvas.drawing2d.ColorBlend", "pycanvas.imaging.ColorMap",
                   "pycanvas.imaging.ColorMatrix", "pycanvas.imaging.ImageAttributes",
                   "pycanvas.drawing2d.GraphicsPath", "pycanvas.drawing2d.Matrix", "pycanvas.Region")
# Enumeration results of the drawing package: a signed 32-bit value its class is called with.
SIBLING_ENUM_RESULTS = ("pycanvas.RotateFlipType",)
# Enumeration arguments of the drawing package: a member of its class, imported at each
# call, passed as a signed 32-bit value.
SIBLING_ENUM_ARGUMENTS = ("pycanvas.GraphicsUnit",)


def check_type(type_name, where, lookup):
    """A member's parameter or result type must be a value kind, an array or iterable of
    an element hash, or a described type."""
    if type_name in VALUE_KINDS + SIBLING_RESULTS + SIBLING_ENUM_RESULTS + SIBLING_ENUM_ARGUMENTS or \
            re.match(r"^(?:array|iterable|list)\[[0-9A-F]{8}\]$", type_name):
        return
    if type_name.endswith("[]") and type_name[:-2] in ELEMENT_KINDS:
        return
    match = LIST_OUT.match(type_name)
    if match:
        if lookup(match.group("element"), where).kind not in ENUM_KINDS:
            raise DescriptionError("%s: an out-parameter list takes an enumeration member" % where)
        return
    lookup(type_name, where)


PROTOCOL = {
    "class": ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"],
    "value": ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable",
              "btp_GetTpExtraBind", "btp_GetTpExtraTie"],
    "static": ["btp_TypeOf"],
    "interface": ["btp_TypeOf", "btp_CastTo", "btp_CastAs", "btp_IsAssignable", "btp_GetType",
                  "btp_GetTpExtraBind"],
}


# A static type over a managed interface: no btp_ReInterpretObj, btp_GetTpExtraBind last.
OVER_INTERFACE_PROTOCOL = ["btp_TypeOf", "btp_CastTo", "btp_CastAs", "btp_IsAssignable", "btp_GetTpExtraBind"]


def protocol_of(entry):
    """The base-type protocol of an entry's kind; a class or value type with `cast from`
    has btp_CastFrom after btp_CastTo."""
    protocol = list(OVER_INTERFACE_PROTOCOL if entry.over_interface else PROTOCOL.get(entry.kind, []))
    if entry.kind in ("class", "value") and entry.cast_from:
        protocol.insert(protocol.index("btp_CastTo") + 1, "btp_CastFrom")
    return protocol


def binding_order(entry):
    """The managed entries of a type's own binding, in binding order: as its binding line
    gives them, else constructors, methods grouped by name, properties, static members,
    then the base-type protocol of its kind. Entries of a base type's binding (written
    Base.entry) are not part of it."""
    if entry.binding is not None:
        return list(entry.binding)
    own = lambda name: "." not in name  # noqa: E731
    constructors = [m.entries[0] for m in entry.members if m.kind == "ctor" and own(m.entries[0])]
    groups = {}  # by managed name, in order of first appearance
    for member in entry.members:
        if member.kind in ("static", "method") and own(member.entries[0]):
            groups.setdefault(member.entries[0].split("_", 2)[2], []).append(member.entries[0])
    methods = [name for names in groups.values() for name in sorted(set(names))]
    properties = [e for m in entry.members if m.kind == "prop" for e in m.entries]
    statics = [e for m in entry.members if m.kind in ("const", "static prop") for e in m.entries]
    indexer = [entry.indexer[1]] if entry.indexer else []
    return constructors + methods + properties + statics + indexer + protocol_of(entry)
