"""Host start scenarios: a script that imports tellurix.psd in a fresh interpreter,
reporting what it saw on stdout next to the host's trace lines, in the order both
were written."""
import json
import os
import shutil
import sys
import textwrap

import support

EXE_PATH = os.path.realpath(sys.executable)
EXE_FOLDER = os.path.dirname(EXE_PATH) + "/"
IMPORT_ERROR = "One or more errors occurred while loading the module 'tellurix.psd' (-1007)"
DOMAIN_NAME = "TellurixCLRHostDomain"
COMPAT_SWITCH = "UseLatestBehaviorWhenTFMNotSpecified"
SHUTDOWN_TRACE = ["Shutdowning .NET Core host...", ".NET Core host is down: 0"]

# Run in front of every scenario body. A report is one line "@<json>" ended by "\n"
# alone, so it never reads as a trace line.
PRELUDE = r'''
import ctypes, json, sys

def report(tag, value=None):
    sys.stdout.write("@" + json.dumps([tag, value]) + "\n")
    sys.stdout.flush()

def try_import():
    try:
        import tellurix.psd
    except ImportError as error:
        cause = error.__cause__
        report("import", {"ok": False, "message": str(error), "cause_type": type(cause).__name__,
                          "cause": str(cause), "context_is_cause": error.__context__ is cause})
    else:
        report("import", {"ok": True})

def runtime_controls(path):
    """The test controls of the runtime stand-in at path (the very file the host
    library will load, so that both share one mapping)."""
    runtime = ctypes.PyDLL(path)
    runtime.tlxrt_test_log_entry.restype = ctypes.c_char_p
    return runtime

def runtime_log(runtime):
    return [runtime.tlxrt_test_log_entry(i).decode("utf-8", "replace")
            for i in range(runtime.tlxrt_test_log_count())]

def mapped(path):
    with open("/proc/self/maps") as maps:
        return any(line.rstrip("\n").endswith(" " + path) for line in maps)

def text_array(texts):
    return (ctypes.c_char_p * len(texts))(*[t.encode("utf-8") for t in texts])
'''


class Scenario(object):
    """What one scenario process wrote: trace lines and reports, in order."""

    def __init__(self, result):
        self.result = result
        self.events = []  # ("trace", line) or (tag, value)
        for line in result.stdout.split("\n"):
            if line.endswith("\r"):
                self.events.append(("trace", line[:-1]))
            elif line.startswith("@"):
                tag, value = json.loads(line[1:])
                self.events.append((tag, value))

    @property
    def trace(self):
        return [value for tag, value in self.events if tag == "trace"]

    def reports(self, tag):
        return [value for kind, value in self.events if kind == tag]

    def report(self, tag):
        found = self.reports(tag)
        if len(found) != 1:
            raise AssertionError("expected one report %r, got %r" % (tag, found))
        return found[0]

    def trace_after(self, tag):
        """The trace lines written after the first report of tag."""
        for index, (kind, _) in enumerate(self.events):
            if kind == tag:
                return [value for kind, value in self.events[index + 1:] if kind == "trace"]
        raise AssertionError("no report %r" % tag)


def start_trace(runtime_dir, assembly_paths, loaded_here=True):
    """The trace of a start that gets as far as ".NET Core host ready."."""
    lines = ["CLR host tracing enabled", "Initializing .NET Core host...",
             "NETCORE_DIR: '%s'" % runtime_dir, "PRODUCT_ASSEMBLY_DIR: '%s'" % assembly_paths,
             "Loading: '%s'" % os.path.join(runtime_dir, support.HOST_LIBRARY), "Try get module..."]
    if loaded_here:
        lines += ["No existed module...", "Host library DLL loaded.",
                  "Loading2: '%s'" % os.path.join(runtime_dir, support.RUNTIME_LIBRARY)]
    else:
        lines += ["Using existed module...", "Host library DLL loaded."]
    return lines + [".NET Core host ready."]


def domain_trace(assembly_paths, exe_path=EXE_PATH, ready=True):
    lines = ["Creating default AppDomain...", "APP_PATH: '%s'" % assembly_paths,
             "APP_NI_PATHS: '%s'" % assembly_paths, "NATIVE_DLL_SEARCH_DIRECTORIES: '%s'" % assembly_paths,
             "HOST_EXE_PATH: '%s'" % exe_path]
    return lines + ["Default AppDomain ready."] if ready else lines


def properties(assembly_paths):
    """The domain properties the module hands over, in their order."""
    return [("TRUSTED_PLATFORM_ASSEMBLIES", ""), ("APP_PATHS", assembly_paths),
            ("APP_NI_PATHS", assembly_paths), ("NATIVE_DLL_SEARCH_DIRECTORIES", assembly_paths),
            ("AppDomainCompatSwitch", COMPAT_SWITCH)]


def domain_log(assembly_paths, exe_path=EXE_PATH, result=0):
    """The host library's log of one domain creation."""
    lines = ["initialize %s %s 5" % (exe_path, DOMAIN_NAME)]
    lines += ["property %s=%s" % pair for pair in properties(assembly_paths)]
    return lines + ["initialize -> %d" % result]


def host_calls(log):
    """The log without the delegate requests of the services bound after the start."""
    return [line for line in log if not line.startswith("create_delegate ")]


def read_lines(path):
    if not os.path.exists(path):
        return []
    with open(path) as source:
        return source.read().splitlines()


class HostCase(support.TempDirTestCase):
    """Runs scenarios; self.tmp holds the folder tree of each test."""

    def run_scenario(self, body, env, params=None, executable=None):
        """Runs body (one snippet or a list of them) after the prelude, with P bound to params."""
        snippets = [body] if isinstance(body, str) else body
        code = PRELUDE + "P = %r\n" % (params or {},)
        code += "".join(textwrap.dedent(snippet).strip("\n") + "\n" for snippet in snippets)
        result = support.run_python(code, env, cwd=self.tmp, executable=executable)
        self.assertEqual(result.returncode, 0, "scenario failed:\n" + result.stdout + result.stderr)
        return Scenario(result)

    def assertStartFailed(self, imported, message):
        self.assertEqual(imported, {"ok": False, "message": IMPORT_ERROR, "cause_type": "TypeError",
                                    "cause": message, "context_is_cause": True})

    def runtime_copy(self, *parts, **kwargs):
        """A runtime folder under self.tmp with copies of the host library and runtime."""
        return support.copy_runtime_folder(self.path(*parts), **kwargs)

    def interpreter_copy(self, *parts):
        """A copy of this interpreter in its own folder, and the environment entries
        it needs to find its standard library from there."""
        folder = self.makedirs(*parts)
        executable = os.path.join(folder, os.path.basename(EXE_PATH))
        shutil.copy2(EXE_PATH, executable)
        home = sys.base_prefix
        if sys.base_exec_prefix != sys.base_prefix:
            home += ":" + sys.base_exec_prefix
        return os.path.realpath(executable), {"PYTHONHOME": home}
