"""The sanitizer pass: the tests on a build whose native parts carry the address and
undefined-behaviour sanitizers (TLX_SANITIZE=ON, build/sanitize), leak checks on.

The interpreter is not instrumented, so each process of the pass preloads the
sanitizers' runtime; the environment that does it reaches every process the tests
start. Every report goes to a file of its own in the report folder (report.<pid>),
whichever process wrote it, and counts as a failure (tests/driver.py)."""
import glob
import os
import subprocess

TESTS_DIR = os.path.dirname(os.path.abspath(__file__))
LEAK_SUPPRESSIONS = os.path.join(TESTS_DIR, "sanitize", "lsan.supp")
RUNNING_TEST = "running-test"  # in the report folder: the id of the test the runner is in

# Tests the pass leaves out, and why.
EXCLUDED = {
    "test_engine_entries.MemoryTest.test_property_reads_do_not_grow_the_process":
        "measures the process's resident memory, which the sanitizer's quarantine of freed "
        "blocks grows by design; the leak check covers what it guards",
    "test_fault_checks.":
        "builds and runs the passes itself; its compiler and uninstrumented driver must not "
        "run with the sanitizer runtime preloaded",
}


def compiler_of(build_dir):
    """The C++ compiler that built build_dir (its runtime libraries match the build)."""
    cache = os.path.join(build_dir, "CMakeCache.txt")
    if os.path.exists(cache):
        with open(cache) as entries:
            for line in entries:
                if line.startswith("CMAKE_CXX_COMPILER:"):
                    return line.rstrip("\n").split("=", 1)[1]
    return "g++"


def runtime_library(compiler, name):
    found = subprocess.run([compiler, "-print-file-name=" + name], stdout=subprocess.PIPE,
                           universal_newlines=True, check=True).stdout.strip()
    if not os.path.isabs(found):
        raise RuntimeError("%s does not know where %s is" % (compiler, name))
    return found


def environment(report_dir, compiler="g++"):
    """The environment of a process of the pass: this process's, with the sanitizers'
    runtime preloaded and their options."""
    env = dict(os.environ)
    # The address sanitizer takes over __cxa_throw as it starts and needs the C++
    # runtime loaded by then; the interpreter itself does not link it.
    preload = [runtime_library(compiler, "libasan.so"), runtime_library(compiler, "libstdc++.so")]
    env["LD_PRELOAD"] = " ".join(preload + ([env["LD_PRELOAD"]] if env.get("LD_PRELOAD") else []))
    # Every object from malloc, so that the sanitizer sees each one.
    env["PYTHONMALLOC"] = "malloc"
    log = "log_path=" + os.path.join(report_dir, "report")
    # The undefined-behaviour runtime is a library of its own, whose report file the
    # address sanitizer's runtime shadows: its reports go to standard error. So an
    # undefined behaviour aborts, and the address sanitizer reports the abort, with
    # the stack of the call, into the report folder. Both runtimes set the one log
    # path as they start, so both must name it.
    env["ASAN_OPTIONS"] = ":".join(["detect_leaks=1", "halt_on_error=1", "handle_abort=1", log])
    env["LSAN_OPTIONS"] = ":".join(["suppressions=" + LEAK_SUPPRESSIONS, "print_suppressions=0"])
    env["UBSAN_OPTIONS"] = ":".join(["print_stacktrace=1", "halt_on_error=1", "abort_on_error=1", log])
    return env


def reports(report_dir):
    """The sanitizer reports written to report_dir, as (file, text), oldest first."""
    found = []
    for path in sorted(glob.glob(os.path.join(report_dir, "report.*")), key=os.path.getmtime):
        with open(path, errors="replace") as report:
            found.append((path, report.read()))
    return found


def running_test(report_dir):
    path = os.path.join(report_dir, RUNNING_TEST)
    if not os.path.exists(path):
        return None
    with open(path) as note:
        return note.read().strip() or None
