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
