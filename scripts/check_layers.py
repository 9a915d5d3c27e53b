"""Fails when an include of the module's sources points up the layers.

    python3 scripts/check_layers.py [SOURCE_ROOT]

From the bottom: protocol/, host/, runtime/, the frame (frame/), interop/, then
containers/ and the hand-written code under api/, and module/ on top. A file may
include its own layer and the layers under it. An include is found as the compiler
finds it: beside the including file first, then in frame/ (the one source folder on
the module's include path); anything else is generated or a system header. The
engine is held apart by its include path, which has protocol/ alone.
"""
import os
import re
import sys

LAYERS = ("protocol", "host", "runtime", "frame", "interop", ("containers", "api"), "module")
RANK = {}
for rank, names in enumerate(LAYERS):
    for name in (names,) if isinstance(names, str) else names:
        RANK[name] = rank
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SEARCHED = ("frame",)


def layer_of(root, path):
    top = os.path.relpath(path, root).split(os.sep)[0]
    return top if top in RANK else None


def resolve(root, including, name):
    for folder in (os.path.dirname(including),) + tuple(os.path.join(root, f) for f in SEARCHED):
        candidate = os.path.normpath(os.path.join(folder, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def violations(root):
    found = []
    for top in sorted(RANK):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for file_name in sorted(files):
                if not file_name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, file_name)
                own = layer_of(root, path)
                with open(path, encoding="utf-8") as source:
                    text = source.read()
                for match in INCLUDE.finditer(text):
                    target = resolve(root, path, match.group(1))
                    layer = target and layer_of(root, target)
                    if layer and RANK[layer] > RANK[own]:
                        line = text.count("\n", 0, match.start()) + 1
                        found.append("%s:%d: %s/ includes %s from %s/, a layer above it" % (
                            os.path.relpath(path, root), line, own, os.path.relpath(target, root), layer))
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    found = violations(root)
    for line in found:
        print(line, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
