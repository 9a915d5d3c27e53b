"""Imports tellurix.psd with host tracing on and shows what started."""
import os
import sys

os.environ.setdefault("COREHOST_TRACE", "1")  # read by the host when the module starts

import tellurix.psd as psd  # noqa: E402

print("imported %s from %s" % (psd.__name__, psd.__file__))
print("Python %s" % sys.version.split()[0])
