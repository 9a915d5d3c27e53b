"""Shared helpers: the build's folders, and start-up scenarios that run in their own
interpreter process with their own environment, since the host state is process-wide."""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

BUILD_DIR = os.environ.get("TLX_BUILD_DIR", "")
SITE_DIR = os.environ.get("TLX_SITE_DIR", "")
NETCORE_VERSION = "8.0"
RUNTIME_BASE = os.path.join(BUILD_DIR, "runtime")
RUNTIME_DIR = os.path.join(RUNTIME_BASE, "netcore" + NETCORE_VERSION)
ASSEMBLY_BASE = os.path.join(BUILD_DIR, "assemblies")
ASSEMBLY_DIR = os.path.join(ASSEMBLY_BASE, "psd")
HOSTSHIM_VARIANTS = os.path.join(BUILD_DIR, "test-hostshims")

HOST_LIBRARY = "tellurix.embed.hostshim.dll"
RUNTIME_LIBRARY = "coreclr.dll"
ENGINE_ASSEMBLY = "WrpInterop.Tellurix.PSD.dll"
RUNTIME_VAR = "NETCORE_WRAPPER_NETCORE_DIR_tellurix"
ASSEMBLY_VAR = "NETCORE_WRAPPER_ASSEMBLY_DIR_tellurix"
TRACE_VAR = "COREHOST_TRACE"
HOST_VARS = (RUNTIME_VAR, ASSEMBLY_VAR, TRACE_VAR)


def scenario_env(**overrides):
    """The test process's environment without the host variables, with the build's
    package tree on the path; a value of None removes a variable."""
    env = {k: v for k, v in os.environ.items() if k not in HOST_VARS}
    env["PYTHONPATH"] = SITE_DIR
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    for name, value in overrides.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def default_env(**overrides):
    """A scenario environment whose host variables name the build's own folders."""
    values = {RUNTIME_VAR: RUNTIME_BASE, ASSEMBLY_VAR: ASSEMBLY_BASE}
    values.update(overrides)
    return scenario_env(**values)


class ScenarioResult(object):
    def __init__(self, returncode, stdout, stderr):
        self.returncode = returncode
        self.stdout = stdout  # exact text, "\r\n" line ends kept
        self.stderr = stderr

    @property
    def trace_lines(self):
        """The lines written with "\r\n" ends (host tracing), in order."""
        return [line[:-1] for line in self.stdout.split("\n") if line.endswith("\r")]


def run_python(code, env, cwd=None, timeout=120, executable=None):
    """Runs code in a fresh interpreter (this one unless another is named)."""
    process = subprocess.run([executable or sys.executable, "-c", textwrap.dedent(code)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                             env=env, cwd=cwd, timeout=timeout)
    return ScenarioResult(process.returncode, process.stdout.decode("utf-8", "replace"),
                          process.stderr.decode("utf-8", "replace"))


def copy_runtime_folder(folder, host_library=True, runtime=True, host_library_from=None):
    """Makes a runtime folder with copies of the build's host library (or one of its
    variants, given as the folder it lives in) and runtime."""
    os.makedirs(folder, exist_ok=True)
    if host_library:
        source = os.path.join(host_library_from or RUNTIME_DIR, HOST_LIBRARY)
        shutil.copy(source, os.path.join(folder, HOST_LIBRARY))
    if runtime:
        shutil.copy(os.path.join(RUNTIME_DIR, RUNTIME_LIBRARY), os.path.join(folder, RUNTIME_LIBRARY))
    return folder


def hostshim_without(export):
    """The folder of the host library build that lacks one export."""
    return os.path.join(HOSTSHIM_VARIANTS, "without_" + export)


class TempDirTestCase(unittest.TestCase):
    """Gives each test a temporary folder, self.tmp, removed afterwards."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tlx-test-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)

    def makedirs(self, *parts):
        folder = self.path(*parts)
        os.makedirs(folder, exist_ok=True)
        return folder


SIBLING_PACKAGES = ("pymirror", "pycanvas", "pyheap", "pyframe")


def make_sibling_variant(root, package, version=None, threshold=None, drop=(), fail_import=False,
                         no_capsule=False):
    """Writes a test variant of the sibling package tellurix.<package> under root and
    returns root. Put root in front of the build's tree on the path, for example
    default_env(PYTHONPATH=sibling_path(root)): tellurix stays a namespace package spread
    over both folders, so the variant shadows the installed package while every other
    sibling, tellurix.psd and tellurix._siblings still come from the build. Call again
    with the same root to vary more packages in one scenario.

    The variant runs the installed package's __init__.py and keeps its submodules
    reachable, then applies, in this order:
    - version, threshold: the new VERSION or _BACKWARD_COMPATIBILITY_THRESHOLD; a tuple
      of four ints gives a version object whose view is the dotted parts, four ints and
      a str give that view; a str is Python source written as is, for a value of another
      kind (for example "'25.8.1.0'" or "object()");
    - drop: names deleted from the package, for example ("VERSION",);
    - no_capsule: deletes _C_APIF (for tellurix.pyheap);
    - fail_import: the import fails at once with the ModuleNotFoundError the interpreter
      raises for a package that is not installed.
    """
    real_dir = os.path.join(SITE_DIR, "tellurix", package)
    folder = os.path.join(root, "tellurix", package)
    os.makedirs(folder, exist_ok=True)
    name = "tellurix." + package
    lines = ["# Test variant of %s, written by tests/support.py." % name]
    if fail_import:
        lines.append("raise ModuleNotFoundError(%r, name=%r)" % ("No module named '%s'" % name, name))
    else:
        lines += [
            "__path__.append(%r)" % real_dir,
            "_real_init = %r" % os.path.join(real_dir, "__init__.py"),
            "with open(_real_init) as _source:",
            "    exec(compile(_source.read(), _real_init, 'exec'))",
            "del _real_init, _source",
            "from tellurix._siblings import ModuleVersion as _ModuleVersion",
        ]
        for attribute, value in (("VERSION", version), ("_BACKWARD_COMPATIBILITY_THRESHOLD", threshold)):
            if value is not None:
                lines.append("%s = %s" % (attribute, _version_source(value)))
        for dropped in tuple(drop) + (("_C_APIF",) if no_capsule else ()):
            lines.append("del %s" % dropped)
    with open(os.path.join(folder, "__init__.py"), "w") as init:
        init.write("\n".join(lines) + "\n")
    return root


def _version_source(value):
    if isinstance(value, str):
        return value
    parts = tuple(value[:4])
    view = value[4] if len(value) > 4 else ".".join(str(part) for part in parts)
    return "_ModuleVersion(%d, %d, %d, %d, %r)" % (parts + (view,))


def sibling_path(*variant_roots):
    """A PYTHONPATH with the variant roots first, then the build's package tree."""
    return os.pathsep.join(list(variant_roots) + [SITE_DIR])
