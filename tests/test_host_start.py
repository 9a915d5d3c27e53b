"""The host start: tracing, loading the host library and the runtime, creating the
application domain, its failures, a repeated start, and the shut-down at exit."""
import os
import unittest

import support
from host_scenarios import (DOMAIN_NAME, EXE_PATH, SHUTDOWN_TRACE, HostCase, domain_log, domain_trace,
                            host_calls, properties, read_lines, start_trace)

# The default scenario environment names the build's folders.
DEFAULT_PATHS = support.ASSEMBLY_DIR + ";" + support.RUNTIME_DIR
DEFAULT_RUNTIME = os.path.join(support.RUNTIME_DIR, support.RUNTIME_LIBRARY)
DEFAULT_SHIM = os.path.join(support.RUNTIME_DIR, support.HOST_LIBRARY)
EXPORTS = ["host_shim_initialize", "host_shim_create_delegate", "host_shim_shutdown",
           "host_shim_is_domain_initialized", "host_shim_load"]

# Sets up the runtime's test controls (failure code, log file) before the import.
WITH_CONTROLS = '''
    runtime = runtime_controls(P["runtime"])
    runtime.tlxrt_test_log_to(P["log"].encode())
    if P.get("fail"):
        runtime.tlxrt_test_fail_initialize(P["fail"])
'''


def init_failure_message(code_hex, assembly_paths, exe_path=EXE_PATH):
    return ("coreclr_initialize failed (0x%s) [<APP_DOMAIN_NAME>='%s',<HOST_EXE_PATH>='%s'" % (
        code_hex, DOMAIN_NAME, exe_path)
        + "".join(",<%s>='%s'" % pair for pair in properties(assembly_paths)) + "]")


class TracingTest(HostCase):
    """COREHOST_TRACE turns the host's trace lines on when it reads as a number above 0."""

    def test_trace_of_a_start_and_its_shut_down(self):
        # Folder names with format directives and non-ASCII letters are written as they are.
        runtime_dir = self.runtime_copy("rt \u00fc %d %s", "netcore8.0")
        paths = support.ASSEMBLY_DIR + ";" + runtime_dir
        env = support.default_env(**{support.RUNTIME_VAR: os.path.dirname(runtime_dir), support.TRACE_VAR: "1"})
        outcome = self.run_scenario("try_import()", env)
        self.assertEqual(outcome.report("import"), {"ok": True})
        self.assertEqual(outcome.trace, start_trace(runtime_dir, paths) + domain_trace(paths) + SHUTDOWN_TRACE)
        # The shut-down is written at exit, after everything the script did.
        self.assertEqual(outcome.trace_after("import"), SHUTDOWN_TRACE)
        # Every line of output is either a trace line ended by "\r\n" or a report.
        stray = [line for line in outcome.result.stdout.split("\n")
                 if line and not line.endswith("\r") and not line.startswith("@")]
        self.assertEqual(stray, [])

    def test_values_that_turn_tracing_on(self):
        expected = start_trace(support.RUNTIME_DIR, DEFAULT_PATHS) + domain_trace(DEFAULT_PATHS) + SHUTDOWN_TRACE
        for value in ["1", "2", "3x", " 4", "+1", "4294967296", "99999999999999999999"]:
            with self.subTest(value=value):
                outcome = self.run_scenario("try_import()", support.default_env(**{support.TRACE_VAR: value}))
                self.assertEqual(outcome.trace, expected)

    def test_values_that_leave_tracing_off(self):
        for value in [None, "", "0", "-1", "yes", "x1", "0x10", "-4294967295"]:
            with self.subTest(value=value):
                outcome = self.run_scenario("try_import()", support.default_env(**{support.TRACE_VAR: value}))
                self.assertEqual(outcome.report("import"), {"ok": True})
                self.assertNotIn("\r", outcome.result.stdout)


class LoadFailureTest(HostCase):
    """A host library that cannot be loaded, lacks an export, or cannot load the runtime
    ends the start; the import fails with the reason."""

    def test_failures_while_loading(self):
        cases = [("without " + name, {"host_library_from": support.hostshim_without(name)},
                  "No such symbol: " + name, -2) for name in EXPORTS]
        # The runtime's load is asked for, and refused, after the trace line.
        cases.append(("without runtime", {"runtime": False}, "init shimhost", -1))
        for number, (name, contents, message, trace_end) in enumerate(cases):
            with self.subTest(name):
                runtime_dir = self.runtime_copy("rt%d" % number, "netcore8.0", **contents)
                env = support.default_env(**{support.RUNTIME_VAR: os.path.dirname(runtime_dir),
                                             support.TRACE_VAR: "1"})
                outcome = self.run_scenario("try_import()", env)
                self.assertStartFailed(outcome.report("import"), message)
                paths = support.ASSEMBLY_DIR + ";" + runtime_dir
                self.assertEqual(outcome.trace, start_trace(runtime_dir, paths)[:trace_end])

    def test_host_library_that_is_no_library(self):
        runtime_dir = self.runtime_copy("rt", "netcore8.0", host_library=False)
        library = os.path.join(runtime_dir, support.HOST_LIBRARY)
        with open(library, "w") as placeholder:
            placeholder.write("not a library")
        env = support.default_env(**{support.RUNTIME_VAR: self.path("rt"), support.TRACE_VAR: "1"})
        outcome = self.run_scenario("try_import()", env)
        self.assertStartFailed(outcome.report("import"), "DynamicLibrary::load")
        self.assertEqual(outcome.trace[-4:], ["Try get module...", "No existed module...", "No module...",
                                              "No: '%s'" % library])


class DomainTest(HostCase):
    """The domain is created with five properties; a refusal is reported with all of them."""

    def test_properties_and_shut_down_at_exit(self):
        log = self.path("host.log")
        outcome = self.run_scenario([WITH_CONTROLS, '''
            try_import()
            report("log", runtime_log(runtime))
        '''], support.default_env(), {"runtime": DEFAULT_RUNTIME, "log": log})
        self.assertEqual(outcome.report("import"), {"ok": True})
        started = ["load " + DEFAULT_RUNTIME] + domain_log(DEFAULT_PATHS)
        self.assertEqual(host_calls(outcome.report("log")), started)
        # Only the log file saw the shut-down, written after the interpreter ended.
        self.assertEqual(host_calls(read_lines(log)), started + ["shutdown -> 0"])

    def test_refused_domain(self):
        log = self.path("host.log")
        env = support.default_env(**{support.TRACE_VAR: "1"})
        for code, code_hex in [(1, "1"), (26, "1a"), (-2147467259, "80004005"), (-1, "ffffffff"),
                               (2147483647, "7fffffff")]:
            with self.subTest(code=code):
                if os.path.exists(log):
                    os.remove(log)
                outcome = self.run_scenario([WITH_CONTROLS, "try_import()"], env,
                                            {"runtime": DEFAULT_RUNTIME, "log": log, "fail": code})
                self.assertStartFailed(outcome.report("import"), init_failure_message(code_hex, DEFAULT_PATHS))
                # No "Default AppDomain ready." and, at exit, no shut-down.
                self.assertEqual(outcome.trace, start_trace(support.RUNTIME_DIR, DEFAULT_PATHS)
                                 + domain_trace(DEFAULT_PATHS, ready=False))
                self.assertEqual(read_lines(log), ["load " + DEFAULT_RUNTIME] + domain_log(DEFAULT_PATHS, result=code))

    def test_path_not_in_utf8(self):
        log = self.path("host.log")
        base = self.makedirs("assemblies")
        os.makedirs(os.path.join(os.fsencode(base), b"bad\xff"))
        executable, home = self.interpreter_copy(os.fsdecode(b"bin\xfe"))
        cases = [
            ("assembly folder", {support.ASSEMBLY_VAR: base}, None, ["Creating default AppDomain..."]),
            ("executable", home, executable,
             ["NATIVE_DLL_SEARCH_DIRECTORIES: '%s'" % DEFAULT_PATHS]),
        ]
        for name, variables, executable, trace_end in cases:
            with self.subTest(name):
                if os.path.exists(log):
                    os.remove(log)
                env = support.default_env(**dict(variables, **{support.TRACE_VAR: "1"}))
                outcome = self.run_scenario([WITH_CONTROLS, "try_import()"], env,
                                            {"runtime": DEFAULT_RUNTIME, "log": log}, executable=executable)
                self.assertStartFailed(outcome.report("import"), "bad conversion")
                # Refused before the host library is asked; nothing to shut down.
                self.assertEqual(outcome.trace[-len(trace_end):], trace_end)
                self.assertEqual(read_lines(log), ["load " + DEFAULT_RUNTIME])


class AlreadyLoadedTest(HostCase):
    """A host library of the same file name already in the process, from any folder, is
    used as it is: no load, no runtime load, no domain, no shut-down."""

    BODY = '''
        if P["variant"] != "library":
            runtime = runtime_controls(P["runtime"])
            runtime.tlxrt_test_log_to(P["log"].encode())
        shim = ctypes.PyDLL(P["shim"])
        if P["variant"] != "library":
            shim.host_shim_load(P["runtime"].encode())
        if P["variant"] == "domain":
            keys, values = text_array(["APP_PATHS"]), text_array([P["app_paths"]])
            report("initialize", shim.host_shim_initialize(P["exe"].encode(), b"ElsewhereDomain", 1, keys, values))
        try_import()
        report("mapped", [mapped(P["default_shim"]), mapped(P["default_runtime"])])
    '''

    def scenario(self, variant, host_library_from=None):
        other = self.runtime_copy("other-%s" % variant, host_library_from=host_library_from)
        params = {"variant": variant, "shim": os.path.join(other, support.HOST_LIBRARY),
                  "runtime": os.path.join(other, support.RUNTIME_LIBRARY), "log": self.path(variant + ".log"),
                  "app_paths": support.ASSEMBLY_DIR, "exe": EXE_PATH, "default_shim": DEFAULT_SHIM,
                  "default_runtime": DEFAULT_RUNTIME}
        outcome = self.run_scenario(self.BODY, support.default_env(**{support.TRACE_VAR: "1"}), params)
        return outcome, params

    def test_host_library_loaded_elsewhere(self):
        for variant, is_domain_initialized in [("library", None), ("runtime", 0), ("domain", 1)]:
            with self.subTest(variant):
                outcome, params = self.scenario(variant)
                self.assertEqual(outcome.trace, start_trace(support.RUNTIME_DIR, DEFAULT_PATHS, loaded_here=False))
                self.assertEqual(outcome.report("mapped"), [False, False])
                if variant == "library":
                    continue
                log = ["load " + params["runtime"]]
                if variant == "domain":
                    self.assertEqual(outcome.report("initialize"), 0)
                    log += ["initialize %s ElsewhereDomain 1" % EXE_PATH,
                            "property APP_PATHS=" + support.ASSEMBLY_DIR, "initialize -> 0"]
                    # The services bind through the domain made elsewhere.
                    self.assertEqual(outcome.report("import"), {"ok": True})
                log.append("is_domain_initialized -> %d" % is_domain_initialized)
                self.assertEqual(host_calls(read_lines(params["log"])), log)

    def test_host_library_loaded_elsewhere_lacking_an_export(self):
        # Without host_shim_load: never looked up, since the runtime counts as loaded.
        outcome, _ = self.scenario("library", support.hostshim_without("host_shim_load"))
        self.assertEqual(outcome.trace, start_trace(support.RUNTIME_DIR, DEFAULT_PATHS, loaded_here=False))
        name = "host_shim_is_domain_initialized"
        outcome, _ = self.scenario("runtime", support.hostshim_without(name))
        self.assertStartFailed(outcome.report("import"), "No such symbol: " + name)
        self.assertEqual(outcome.trace, start_trace(support.RUNTIME_DIR, DEFAULT_PATHS, loaded_here=False)[:-1])


class RepeatedImportTest(HostCase):
    """A failed start is final: a later import reports the same failure without starting again."""

    def test_failed_start_is_reported_again(self):
        log = self.path("host.log")
        without_export = self.runtime_copy("rt-export", "netcore8.0",
                                           host_library_from=support.hostshim_without("host_shim_create_delegate"))
        without_runtime = self.runtime_copy("rt-runtime", "netcore8.0", runtime=False)
        cases = [
            ("library not found", {support.RUNTIME_VAR: self.path("missing")}, "", "DynamicLibrary::load"),
            ("export missing", {support.RUNTIME_VAR: os.path.dirname(without_export)}, "",
             "No such symbol: host_shim_create_delegate"),
            ("runtime not loaded", {support.RUNTIME_VAR: os.path.dirname(without_runtime)}, "", "init shimhost"),
            ("domain refused", {}, WITH_CONTROLS, init_failure_message("1a", DEFAULT_PATHS)),
        ]
        for name, variables, controls, message in cases:
            with self.subTest(name):
                env = support.default_env(**dict(variables, **{support.TRACE_VAR: "1"}))
                outcome = self.run_scenario([controls, '''
                    try_import()
                    report("again")
                    try_import()
                '''], env, {"runtime": DEFAULT_RUNTIME, "log": log, "fail": 26})
                first, second = outcome.reports("import")
                self.assertStartFailed(first, message)
                self.assertEqual(second, first)
                self.assertEqual(outcome.trace_after("again"), [])
        # One runtime load and one domain creation in all.
        self.assertEqual(read_lines(log), ["load " + DEFAULT_RUNTIME] + domain_log(DEFAULT_PATHS, result=26))

    def test_started_host_is_not_started_again(self):
        # The host starts, then the services cannot be bound: the engine assembly is
        # in none of the domain's folders. A later import finds the host started.
        log = self.path("host.log")
        env = support.default_env(**{support.ASSEMBLY_VAR: self.makedirs("no-engine"), support.TRACE_VAR: "1"})
        outcome = self.run_scenario([WITH_CONTROLS, '''
            try_import()
            report("again")
            try_import()
        '''], env, {"runtime": DEFAULT_RUNTIME, "log": log})
        self.assertEqual([imported["ok"] for imported in outcome.reports("import")], [False, False])
        paths = support.RUNTIME_DIR
        self.assertEqual(outcome.trace, start_trace(support.RUNTIME_DIR, paths) + domain_trace(paths)
                         + SHUTDOWN_TRACE)
        self.assertEqual(outcome.trace_after("again"), SHUTDOWN_TRACE)
        self.assertEqual(host_calls(read_lines(log)),
                         ["load " + DEFAULT_RUNTIME] + domain_log(paths) + ["shutdown -> 0"])


if __name__ == "__main__":
    unittest.main()
