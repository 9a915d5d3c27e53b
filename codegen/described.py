"""The description the tests read (described.json, next to the C++ tables): every
registered type in registration order with its Python place, kind, class key, base,
binding (its managed entries in binding order) and members in table order, so that the
tests check the module against the same source its tables come from.

A type is named by its id, the dotted path Python reaches it by
(`tellurix.psd.Image`, `tellurix.psd.fileformats.psd.ResourceBlock.ResourceBlockState`).
A parameter, result or property type is a record: `type` as written, `kind`
(scalar, record, class, value, interface, enum, array, iterable or list_out), `target` the id of
the described type it names (an array result: its array type; an iterable: its iterable
type), and for an enumeration its `width`, for an array the managed class of the array
argument (`twin`). `array_twins` lists every array: its twin, types, element, element
form and reader kind, and the bindings of its twin and its enumerable twin."""
import json

import members

# The base of the typed array wrappers, an interop type of the module itself.
INTEROP_ARRAY_TYPE = "tellurix.psd._rezado._interop._ArrayWrapper"
FILE_NAME = "described.json"


def entry_id(entry):
    if entry.owner is not None:
        return "%s.%s.%s" % (entry.module, entry.owner.name, entry.name)
    return "%s.%s" % (entry.module, entry.name)


class Description(object):

    def __init__(self, ordered, model):
        self.model = model
        self.static_ids = {}
        for kind, thing in ordered:
            if kind == "static":
                self.static_ids[thing.index] = thing.tp_name

    def owner_id(self, owner):
        return self.static_ids[owner.index] if owner.kind == "static" else entry_id(owner.entry)

    def type_use(self, use):
        record = {"type": use.name, "kind": use.kind, "target": None}
        if use.kind == "array":
            twin = self.model.twin_by_hash[use.name[len("array["):-1]]
            record["twin"] = twin.name
            if twin.static is not None:
                record["target"] = self.static_ids[twin.static.index]
        elif use.kind in ("iterable", "list"):
            record["target"] = self.static_ids[use.target[1]]
        elif use.entry is not None:
            record["target"] = entry_id(use.entry)
        if use.kind in ("enum", "list_out"):
            record["width"] = use.width
        return record

    def overload(self, overload):
        return {
            "entry": overload.entry_name,
            "key": overload.owner.key,
            "owner": self.owner_id(overload.owner),
            "static": overload.member.kind == "static",
            "parameters": [dict(self.type_use(use), name=keyword) for keyword, use in overload.parameters],
            "result": self.type_use(overload.result) if overload.result is not None else None,
            "where": overload.member.where,
        }

    def method(self, method):
        record = {"name": method.name, "static": method.static, "mixed": method.mixed,
                  "overloads": [self.overload(o) for o in method.attempts]}
        prop = getattr(method, "prop", None)  # the set_<name> method of a writable static property
        if prop is not None:
            record["setter_of"] = prop.name
        return record

    def property(self, prop):
        return {"name": prop.name, "kind": prop.member.kind, "static": prop.static, "type": self.type_use(prop.use),
                "key": prop.owner.key, "getter": prop.getter,
                "setter": prop.setter if prop.python_setter else None, "bound_setter": prop.setter, "where": prop.member.where}

    def static_type(self, static):
        owner = self.model.owners[static.index]
        entry = static.entry
        described = owner.entry is not None
        if static.base is None:
            base = None
        elif isinstance(static.base, int):
            base = INTEROP_ARRAY_TYPE
        else:
            base = static.base.tp_name
        kind = "iterator" if static.iterator else entry.kind  # a container's kind is its entry's
        record = {
            "id": static.tp_name, "module": entry.module, "path": static.name, "name": static.name,
            "kind": kind, "key": static.managed_name, "managed": entry.managed if described else static.managed_name,
            "base": base, "where": entry.where,
            "implements": [entry_id(i) for i in entry.interface_entries] if described else [],
            "disposable": entry.disposable, "binding": list(owner.binding),
            # An indexer: the id of its items' type and its entry.
            "indexer": {"item": self.static_ids[owner.indexer[0]], "entry": owner.binding[owner.indexer[1]]}
            if owner.indexer else None,
        }
        if not described:
            record["element"] = entry.element_name
        record.update(self.members(owner))
        return record

    def interface(self, entry):
        record = {"id": entry_id(entry), "module": entry.module, "path": entry.name, "name": entry.name,
                  "kind": "interface", "key": entry.key, "managed": entry.managed,
                  "base": entry_id(entry.base) if entry.base is not None else None, "where": entry.where,
                  "implements": [], "disposable": False}
        record.update(self.members(self.model.interface_by_entry[id(entry)]))
        return record

    def members(self, owner):
        own = lambda member: not isinstance(member, members.ProtocolMember)  # noqa: E731
        overrides = [m for m in owner.slot_overrides + owner.methods + owner.properties if not own(m)]
        return {"constructors": [self.overload(o) for o in owner.constructors],
                "methods": [self.method(m) for m in owner.methods if own(m)],
                "properties": [self.property(p) for p in owner.properties if own(p)],
                "statics": [self.property(p) for p in owner.statics],
                "overrides": [{"name": m.name, "function": m.function} for m in overrides]}

    def enumeration(self, entry):
        path = "%s.%s" % (entry.owner.name, entry.name) if entry.owner is not None else entry.name
        return {"id": entry_id(entry), "module": entry.module, "path": path, "name": entry.name,
                "kind": entry.kind, "key": entry.key, "managed": entry.managed, "base": None, "where": entry.where,
                "owner": entry_id(entry.owner) if entry.owner is not None else None, "width": entry.width,
                "members": [[name, value] for name, value in entry.enum_members]}

    def document(self, ordered):
        types = []
        for kind, thing in ordered:
            if kind == "static":
                types.append(self.static_type(thing))
            elif kind == "interface":
                types.append(self.interface(thing))
            else:
                types.append(self.enumeration(thing))
        twins = [{"hash": twin.hash, "key": twin.name,
                  "array_type": self.static_ids[twin.static.index] if twin.static is not None else None,
                  "iterator_type": self.static_ids[twin.iterator.index] if twin.iterator is not None else None,
                  "element": twin.entry.element_name, "form": twin.form, "argument": twin.argument,
                  "element_kind": twin.element_kind, "binding": list(twin.binding),
                  "enumerable": twin.enumerable.name if twin.enumerable else None,
                  "enumerable_binding": list(twin.enumerable.binding) if twin.enumerable else []}
                 for twin in self.model.twins]
        return {"types": types, "array_twins": twins}


def text_of(ordered, model):
    """The text of described.json."""
    return json.dumps(Description(ordered, model).document(ordered), indent=1, sort_keys=True) + "\n"
