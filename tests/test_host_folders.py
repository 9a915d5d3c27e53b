"""Where the host start looks: the runtime folder search, the assembly folder list,
and the fall-back to the executable's folder."""
import os
import unittest

import support
from host_scenarios import (EXE_FOLDER, HostCase, domain_log, domain_trace, host_calls, read_lines,
                            start_trace)

LIB = "lib"      # a folder holding a file named like the host library
EMPTY = "empty"  # a folder without it
FILE = "file"    # a plain file

# Names that are not runtime folders, each holding the host library file. Where a
# name would rank as a version, it ranks above netcore6.0.
BAD_NAMES = ["netcore8", "netcore8.0.1", "netcore8.x", "Netcore8.0", "NETCORE8.0", "netcore.0", "netcore8.",
             "netcore", "netcore.", "netcore 8.0", "netcore8.0 ", "netcore+8.0", "netcore-8.0", "netcore8.+1",
             "netcore8.-1", "netcore0x9.0", "xnetcore8.0", "netcorex.99999999999"]
# Files named like runtime folders: never parsed, so not even an out-of-range number matters.
FILE_NAMES = ["netcore9.0", "netcore99999999999.0"]

START_TRACE_HEAD = ["CLR host tracing enabled", "Initializing .NET Core host..."]


def netcore_dir(trace):
    lines = [line for line in trace if line.startswith("NETCORE_DIR: ")]
    return lines[0][len("NETCORE_DIR: '"):-1] if len(lines) == 1 else lines


class RuntimeFolderSearchTest(HostCase):
    """NETCORE_WRAPPER_NETCORE_DIR_tellurix names a folder of netcore<major>.<minor>
    folders; the highest version holding the host library wins."""

    def search(self, entries):
        base = self.makedirs("runtimes%d" % len(os.listdir(self.tmp)))
        for name, kind in entries.items():
            path = os.path.join(base, name)
            if kind == FILE:
                open(path, "w").close()
                continue
            os.makedirs(path)
            if kind == LIB:
                # Only the file's presence counts for the search.
                open(os.path.join(path, support.HOST_LIBRARY), "w").close()
        env = support.scenario_env(**{support.RUNTIME_VAR: base, support.TRACE_VAR: "1"})
        return base, self.run_scenario("try_import()", env)

    def test_highest_version_holding_the_library_is_chosen(self):
        cases = [
            ({"netcore6.0": LIB, "netcore8.0": LIB, "netcore10.1": EMPTY}, "netcore8.0"),
            ({"netcore6.0": EMPTY, "netcore8.0": LIB, "netcore10.1": EMPTY}, "netcore8.0"),
            ({"netcore9.9": LIB, "netcore10.0": LIB}, "netcore10.0"),
            ({"netcore8.9": LIB, "netcore8.10": LIB}, "netcore8.10"),
            ({"netcore7.99": LIB, "netcore8.0": LIB}, "netcore8.0"),
            ({"netcore08.00": LIB}, "netcore08.00"),
            ({"netcore08.00": LIB, "netcore7.9": LIB}, "netcore08.00"),
            ({"netcore08.00": LIB, "netcore8.1": LIB}, "netcore8.1"),
            ({"netcore010.0": LIB, "netcore9.0": LIB}, "netcore010.0"),
            ({"netcore2147483647.0": LIB, "netcore8.0": LIB}, "netcore2147483647.0"),
            ({"netcore8.2147483647": LIB, "netcore9.0": EMPTY}, "netcore8.2147483647"),
            (dict([("netcore6.0", LIB)] + [(n, LIB) for n in BAD_NAMES] + [(n, FILE) for n in FILE_NAMES]),
             "netcore6.0"),
        ]
        for entries, chosen in cases:
            with self.subTest(entries=sorted(entries)):
                base, outcome = self.search(entries)
                folder = os.path.join(base, chosen)
                self.assertEqual(netcore_dir(outcome.trace), folder)
                self.assertIn("Loading: '%s'" % os.path.join(folder, support.HOST_LIBRARY), outcome.trace)

    def test_bad_names_alone_leave_the_exe_folder(self):
        entries = dict([(n, LIB) for n in BAD_NAMES] + [(n, FILE) for n in FILE_NAMES])
        _, outcome = self.search(entries)
        self.assertEqual(netcore_dir(outcome.trace), EXE_FOLDER)

    def test_version_number_out_of_range_ends_the_start(self):
        # The major part is converted before the minor part is examined.
        for name in ["netcore99999999999.0", "netcore2147483648.0", "netcore8.2147483648",
                     "netcore99999999999.x", "netcore8.99999999999999999999999"]:
            with self.subTest(name=name):
                _, outcome = self.search({name: EMPTY, "netcore8.0": LIB})
                self.assertStartFailed(outcome.report("import"), "stoi argument out of range")
                self.assertEqual(outcome.trace, START_TRACE_HEAD)

    def test_long_paths_are_joined_in_full(self):
        # Far beyond the 260 characters of a classic Windows path.
        deep = ["d" * 120, "e" * 120, "f" * 120]
        runtime_dir = self.runtime_copy(*(deep + ["netcore8.0"]))
        env = support.default_env(**{support.RUNTIME_VAR: os.path.dirname(runtime_dir), support.TRACE_VAR: "1"})
        outcome = self.run_scenario("try_import()", env)
        paths = support.ASSEMBLY_DIR + ";" + runtime_dir
        self.assertEqual(outcome.trace[:len(start_trace(runtime_dir, paths))], start_trace(runtime_dir, paths))
        self.assertIn("Default AppDomain ready.", outcome.trace)


class ExeFolderFallbackTest(HostCase):
    """Without a usable runtime variable the runtime folder is the executable's folder
    (trailing '/' kept); the variable's value itself is never the runtime folder."""

    def test_this_interpreters_folder_has_no_host_library(self):
        holding = self.runtime_copy("holding")  # holds the library, but is no netcore folder
        empty_versions = self.makedirs("versions", "netcore8.0")
        self.makedirs("versions", "netcore6.0")
        library = os.path.join(EXE_FOLDER, support.HOST_LIBRARY)
        for value in [None, "", self.path("missing"), os.path.dirname(empty_versions), holding,
                      os.path.join(holding, support.HOST_LIBRARY)]:
            with self.subTest(value=value):
                env = support.scenario_env(**{support.RUNTIME_VAR: value, support.ASSEMBLY_VAR: None,
                                              support.TRACE_VAR: "1"})
                outcome = self.run_scenario("try_import()", env)
                self.assertStartFailed(outcome.report("import"), "DynamicLibrary::load")
                self.assertEqual(outcome.trace, START_TRACE_HEAD + [
                    "NETCORE_DIR: '%s'" % EXE_FOLDER, "PRODUCT_ASSEMBLY_DIR: '%s'" % EXE_FOLDER,
                    "Loading: '%s'" % library, "Try get module...", "No existed module...", "No module...",
                    "No: '%s'" % library])

    def test_start_from_the_exe_folder(self):
        # A copy of the interpreter next to the host library and the runtime.
        executable, home = self.interpreter_copy("bin")
        exe_folder = os.path.dirname(executable) + "/"
        self.runtime_copy("bin")
        holding = self.runtime_copy("holding")
        log = self.path("host.log")
        for name, variables in [("both unset", {}),
                                ("both empty", {support.RUNTIME_VAR: "", support.ASSEMBLY_VAR: ""}),
                                ("runtime folder without versions", {support.RUNTIME_VAR: holding})]:
            with self.subTest(name):
                if os.path.exists(log):
                    os.remove(log)
                env = support.scenario_env(**dict(home, **variables))
                env[support.TRACE_VAR] = "1"
                outcome = self.run_scenario('''
                    runtime_controls(P["runtime"]).tlxrt_test_log_to(P["log"].encode())
                    try_import()
                ''', env, {"runtime": os.path.join(exe_folder, support.RUNTIME_LIBRARY), "log": log},
                    executable=executable)
                # The runtime folder equals the exe folder, so it is not listed twice.
                expected = start_trace(exe_folder, exe_folder) + domain_trace(exe_folder, executable)
                self.assertEqual(outcome.trace[:len(expected)], expected)
                self.assertEqual(host_calls(read_lines(log))[:8],
                                 ["load " + exe_folder + support.RUNTIME_LIBRARY]
                                 + domain_log(exe_folder, executable))


class AssemblyFolderTest(HostCase):
    """NETCORE_WRAPPER_ASSEMBLY_DIR_tellurix names a folder whose subfolders are the
    assembly folders; "pycanvas" goes last and the runtime folder is appended."""

    def assembly_paths(self, env, runtime_dir):
        env[support.TRACE_VAR] = "1"
        outcome = self.run_scenario("try_import()", env)
        lines = [line for line in outcome.trace if line.startswith("PRODUCT_ASSEMBLY_DIR: ")]
        self.assertEqual(len(lines), 1, outcome.trace)
        self.assertEqual(netcore_dir(outcome.trace), runtime_dir)
        return lines[0][len("PRODUCT_ASSEMBLY_DIR: '"):-1].split(";")

    def test_subfolder_order(self):
        cases = [
            (["a", "pycanvas", "b"], ["b", "a", "pycanvas"]),
            (["a", "b", "c", "pycanvas", "z"], ["z", "c", "b", "a", "pycanvas"]),
            (["pycanvas"], ["pycanvas"]),
            (["a", "pycanvas.old"], ["pycanvas.old", "a"]),  # only the exact name goes last
            (["a", "pycanvaS"], ["pycanvaS", "a"]),
            ([], []),
        ]
        for number, (folders, order) in enumerate(cases):
            with self.subTest(folders=folders):
                base = self.makedirs("assemblies%d" % number)
                for name in folders:
                    os.makedirs(os.path.join(base, name))
                for name in ["file", "pycanvas"]:  # files are no assembly folders
                    if name not in folders:
                        open(os.path.join(base, name), "w").close()
                env = support.default_env(**{support.ASSEMBLY_VAR: base})
                self.assertEqual(self.assembly_paths(env, support.RUNTIME_DIR),
                                 [os.path.join(base, name) for name in order] + [support.RUNTIME_DIR])

    def test_missing_base_gives_the_runtime_folder_alone(self):
        env = support.default_env(**{support.ASSEMBLY_VAR: self.path("missing")})
        self.assertEqual(self.assembly_paths(env, support.RUNTIME_DIR), [support.RUNTIME_DIR])

    def test_unset_or_empty_variable_gives_the_exe_folder(self):
        for value in [None, ""]:
            with self.subTest(value=value):
                env = support.default_env(**{support.ASSEMBLY_VAR: value})
                self.assertEqual(self.assembly_paths(env, support.RUNTIME_DIR),
                                 [EXE_FOLDER, support.RUNTIME_DIR])

    def test_runtime_folder_listed_once_when_spelled_the_same(self):
        runtime_dir = self.runtime_copy("rt", "netcore8.0")
        self.makedirs("rt", "a")
        # A trailing '/' on the runtime variable does not change how the folder is spelled.
        env = support.scenario_env(**{support.RUNTIME_VAR: self.path("rt") + "/",
                                      support.ASSEMBLY_VAR: self.path("rt")})
        self.assertEqual(self.assembly_paths(env, runtime_dir), [runtime_dir, self.path("rt", "a")])

    def test_runtime_folder_differing_in_case_is_appended(self):
        runtime_dir = self.runtime_copy("rt", "netcore8.0")
        self.makedirs("RT", "netcore8.0")
        env = support.scenario_env(**{support.RUNTIME_VAR: self.path("rt"),
                                      support.ASSEMBLY_VAR: self.path("RT")})
        self.assertEqual(self.assembly_paths(env, runtime_dir),
                         [self.path("RT", "netcore8.0"), runtime_dir])

    def test_assembly_folders_reach_the_runtime(self):
        # The engine assembly is found through the domain's folders alone.
        exchange = ["WrpInterop.Tellurix.PSD", "Tellurix.RezAdo.Interop.ExchangeHost", "InitServices"]
        requests = [exchange, ["WrpInterop.Tellurix.Missing"] + exchange[1:],
                    exchange[:1] + ["Tellurix.RezAdo.Interop.Missing", "InitServices"],
                    exchange[:2] + ["Missing"]]
        body = '''
            try_import()
            shim = ctypes.PyDLL(P["shim"])
            codes = []
            for request in P["requests"]:
                entry = ctypes.c_void_p()
                code = shim.host_shim_create_delegate(*[t.encode() for t in request] + [ctypes.byref(entry)])
                codes.append([code, entry.value is not None])
            report("codes", codes)
        '''
        params = {"shim": os.path.join(support.RUNTIME_DIR, support.HOST_LIBRARY), "requests": requests}
        for base, codes in [
                (support.ASSEMBLY_BASE, [[0, True], [-2147024894, False], [-2146233054, False],
                                         [-2146233069, False]]),
                (self.makedirs("no-engine"), [[-2147024894, False]] * 4)]:
            with self.subTest(base=base):
                outcome = self.run_scenario(body, support.default_env(**{support.ASSEMBLY_VAR: base}), params)
                self.assertEqual(outcome.report("codes"), codes)


if __name__ == "__main__":
    unittest.main()
