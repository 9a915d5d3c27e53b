"""Imports tellurix.psd with host tracing on and shows what started."""
import os
import sys

os.environ.setdefault("COREHOST_TRACE", "1")  # read by the host when the module starts

import tellurix.psd as psd  # noqa: E402


def submodules(module):
    for name, value in vars(module).items():
        if type(value) is type(module) and value.__name__ == module.__name__ + "." + name:
            yield value
            for child in submodules(value):
                yield child


modules = [psd] + list(submodules(psd))
classes = [value for module in modules for value in vars(module).values()
           if isinstance(value, type) and value.__module__ == module.__name__]
print("imported %s %s from %s" % (psd.__name__, psd.VERSION, psd.__file__))
print("Python %s; %d modules, %d classes registered" % (sys.version.split()[0], len(modules), len(classes)))
print("%s: %s" % (psd.Image.__name__, ", ".join(sorted(n for n in vars(psd.Image) if not n.startswith("_")))))
