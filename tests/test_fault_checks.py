"""Each extra pass catches its fault: a tiny extension, built here, reads freed memory,
overflows an int and leaks a block (the sanitizer pass), or keeps one reference too
many per call (the reference pass); the pass, run as tests/driver.py runs it, reports
each one by its call and counts it as a failure."""
import os
import re
import subprocess
import sys
import textwrap
import unittest

import support

DRIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "driver.py")

FAULTS = r'''
#include <Python.h>
#include <cstdlib>

extern "C" {

PyObject* tlx_fault_read_after_free(PyObject*, PyObject*) {
    int* volatile cell = new int(7);
    delete cell;
    return PyLong_FromLong(*cell);
}

PyObject* tlx_fault_add(PyObject*, PyObject* args) {
    int a, b;
    if (!PyArg_ParseTuple(args, "ii", &a, &b)) return nullptr;
    volatile int sum = a + b;
    return PyLong_FromLong(sum);
}

PyObject* tlx_fault_leak(PyObject*, PyObject*) {
    char* volatile block = static_cast<char*>(std::malloc(64));
    block[0] = 1;
    block = nullptr;
    Py_RETURN_NONE;
}

PyObject* tlx_fault_keep_reference(PyObject*, PyObject* object) {
    Py_INCREF(object);
    Py_RETURN_NONE;
}

PyObject* tlx_fault_balanced(PyObject*, PyObject* object) {
    Py_INCREF(object);
    Py_DECREF(object);
    Py_RETURN_NONE;
}

static PyMethodDef methods[] = {
    {"read_after_free", tlx_fault_read_after_free, METH_NOARGS, nullptr},
    {"add", tlx_fault_add, METH_VARARGS, nullptr},
    {"leak", tlx_fault_leak, METH_NOARGS, nullptr},
    {"keep_reference", tlx_fault_keep_reference, METH_O, nullptr},
    {"balanced", tlx_fault_balanced, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr}};

static PyModuleDef definition = {PyModuleDef_HEAD_INIT, "tlx_fault", nullptr, -1, methods,
                                 nullptr, nullptr, nullptr, nullptr};

PyMODINIT_FUNC PyInit_tlx_fault() { return PyModule_Create(&definition); }
}
'''

PRELUDE = '''
import os, subprocess, sys, unittest
sys.path.insert(0, os.environ["TLX_SITE_DIR"])
import tlx_fault

def in_a_process(code):
    """Runs code in a child interpreter and ignores how it ends."""
    subprocess.run([sys.executable, "-c", "import tlx_fault; " + code],
                   env=dict(os.environ, PYTHONPATH=os.environ["TLX_SITE_DIR"]))
'''

# Run in this order: the last one ends the runner's own process.
SANITIZER_TESTS = '''
class FaultTest(unittest.TestCase):
    def test_1_leak_in_a_process(self):
        in_a_process("tlx_fault.leak()")

    def test_2_overflow_in_a_process(self):
        in_a_process("tlx_fault.add(2 ** 31 - 1, 1)")

    def test_3_read_after_free(self):
        tlx_fault.read_after_free()
'''

REFCOUNT_TESTS = '''
class FaultTest(unittest.TestCase):
    def test_balanced(self):
        tlx_fault.balanced(object())

    def test_keep_reference(self):
        tlx_fault.keep_reference(object())
'''

SANITIZER_FLAGS = ["-fsanitize=address,undefined", "-fno-sanitize-recover=undefined", "-fno-omit-frame-pointer"]
SANITIZER_VARIABLES = ("LD_PRELOAD", "PYTHONMALLOC", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")


def manifest_entry(path):
    """The first (version, interpreter) of a build's interpreter list, if any."""
    if os.path.exists(path):
        with open(path) as manifest:
            for line in manifest:
                if line.strip():
                    version, python, _ = line.rstrip("\n").split("\t")
                    return version, python
    return None


SANITIZED = manifest_entry(os.path.join(support.BUILD_DIR, "sanitize", "pythons.txt"))
DEBUG = manifest_entry(os.path.join(support.BUILD_DIR, "pythons-debug.txt"))


def setUpModule():
    # Once, on the interpreter the sanitizer pass runs on, not once per interpreter.
    if SANITIZED is None:
        raise unittest.SkipTest("no sanitizer build (scripts/sanitize.sh)")
    if os.path.realpath(sys.executable) != os.path.realpath(SANITIZED[1]):
        raise unittest.SkipTest("run on the sanitizer pass's interpreter, %s" % SANITIZED[1])


def clean_env():
    """The environment without the sanitizers' variables, the pass in one process: the
    faults' order and where the runner stops are what the checks read."""
    env = {name: value for name, value in os.environ.items() if name not in SANITIZER_VARIABLES}
    env["TLX_PASS_SHARDS"] = "1"
    return env


class FaultCheckTest(support.TempDirTestCase):

    def fake_build(self, python, flags, manifest, tests):
        """A build folder whose manifest lists python, with the fault extension
        (compiled with flags) in its site, and a test folder with tests."""
        site = self.makedirs("site")
        info = subprocess.run([python, "-c", "import platform, sysconfig; print(platform.python_version()); "
                               "print(sysconfig.get_paths()['include']); print(sysconfig.get_config_var('EXT_SUFFIX'))"],
                              stdout=subprocess.PIPE, universal_newlines=True, check=True, env=clean_env()).stdout.split()
        version, include_dir, ext_suffix = info
        source = self.path("faults.cpp")
        with open(source, "w") as out:
            out.write(FAULTS)
        subprocess.run(["g++", "-shared", "-fPIC", "-O0", "-g", "-w", "-I", include_dir] + flags
                       + [source, "-o", os.path.join(site, "tlx_fault" + ext_suffix)], check=True, env=clean_env())
        self.makedirs("build", os.path.dirname(manifest))
        with open(self.path("build", manifest), "w") as out:
            out.write("%s\t%s\t%s\n" % (version, python, site))
        tests_dir = self.makedirs("tests")
        with open(os.path.join(tests_dir, "test_faults.py"), "w") as out:
            out.write(textwrap.dedent(PRELUDE) + textwrap.dedent(tests))
        return self.path("build"), tests_dir

    def run_pass(self, pass_name, build, tests_dir, *options):
        process = subprocess.run([sys.executable, DRIVER, "--pass", pass_name, "--tests", tests_dir]
                                 + list(options) + [build],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True,
                                 env=clean_env(), timeout=300)
        self.assertEqual(process.returncode, 1, process.stdout)
        return process.stdout

    def test_the_sanitizer_pass_reports_each_fault_by_its_call(self):
        build, tests_dir = self.fake_build(SANITIZED[1], SANITIZER_FLAGS, os.path.join("sanitize", "pythons.txt"),
                                           SANITIZER_TESTS)
        output = self.run_pass("sanitize", build, tests_dir)
        reports = output.split("sanitizer report ")[1:]
        expected = [("LeakSanitizer: detected memory leaks", "tlx_fault_leak"),
                    ("__ubsan_handle_add_overflow_abort", "tlx_fault_add"),
                    ("AddressSanitizer: heap-use-after-free", "tlx_fault_read_after_free")]
        self.assertEqual(len(reports), len(expected), output)
        for report, (kind, call) in zip(reports, expected):
            with self.subTest(call=call):
                self.assertIn(kind, report)
                self.assertRegex(report, r"#\d+ 0x[0-9a-f]+ in %s " % call)
        self.assertIn("the runner stopped in test_faults.FaultTest.test_3_read_after_free", output)
        self.assertEqual(output.splitlines()[-1], "0 passed, 3 failed")

    @unittest.skipIf(DEBUG is None, "no debug interpreter built for")
    def test_the_reference_pass_reports_the_test_whose_call_keeps_a_reference(self):
        build, tests_dir = self.fake_build(DEBUG[1], [], "pythons-debug.txt", REFCOUNT_TESTS)
        output = self.run_pass("refcount", build, tests_dir, "--modules=test_faults")
        leaks = re.findall(r"^LEAK: (\S+)\nleaked \[(.*)\] references", output, re.M)
        self.assertEqual(leaks, [("test_faults.FaultTest.test_keep_reference", "1, 1, 1")], output)
        self.assertEqual(output.splitlines()[-1], "1 passed, 1 failed")
