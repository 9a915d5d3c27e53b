"""The registered types as the generator described them for the tests
(`described.json` in the build's generated folder, format in codegen/described.py):
every type by its id, its class key, and the Python type it names."""
import json
import os

import support

PATH = os.path.join(support.BUILD_DIR, "generated", "described.json")
ROOT_MODULE = "tellurix.psd"

_document = None
_by_id = None


def document():
    global _document
    if _document is None:
        with open(PATH, encoding="utf-8") as source:
            _document = json.load(source)
    return _document


def types():
    """Every registered type, in registration order."""
    return document()["types"]


def _index():
    global _by_id
    if _by_id is None:
        _by_id = {record["id"]: record for record in types()}
    return _by_id


def by_id(type_id):
    return _index()[type_id]


def has(type_id):
    return type_id in _index()


def key(type_id):
    """The class key of a type, by its id (`tellurix.psd.Image`)."""
    return by_id(type_id)["key"]


def method(type_id, name):
    return next(m for m in by_id(type_id)["methods"] if m["name"] == name)


def python_type(type_id, root):
    """The Python type of an id (any dotted path below the root module, described or
    not), reached from the imported root module."""
    found = root
    for part in type_id[len(ROOT_MODULE) + 1:].split("."):
        found = getattr(found, part)
    return found
