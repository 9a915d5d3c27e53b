"""Coded import failures of the start-up: sibling packages, the object-lifetime
capsule, the host bridge and the internal steps, and a second import after one."""
import glob
import json
import os
import unittest

import support

PRELUDE = '''
import ctypes, glob, json, os, sys

def chain(error):
    """The error and its causes: [type, text, chained], where chained tells that the
    error has a cause that is also its context."""
    links = []
    while error is not None:
        chained = error.__cause__ is not None and error.__cause__ is error.__context__
        links.append([type(error).__name__, str(error), chained])
        error = error.__cause__ if chained else None
    return links

def attempt():
    try:
        import tellurix.psd
    except BaseException as error:
        return chain(error)
    return None

def report(value):
    print("@@" + json.dumps(value))

def fail_step(code, name=None):
    psd_path = glob.glob(os.path.join(SITE, "tellurix", "psd*.so"))[0]
    hooks = ctypes.PyDLL(psd_path)
    hooks.tlx_psd_test_fail_startup_step.argtypes = [ctypes.c_int, ctypes.c_char_p]
    hooks.tlx_psd_test_fail_startup_step(code, name.encode() if name else None)
'''

LOAD_ERROR = "One or more errors occurred while loading the module 'tellurix.psd' (%d)"
DEPENDENCY = "Unable to import module dependencies. Cannot import the %s module. "


def run(body, env=None, **variables):
    code = "SITE = %r\n" % support.SITE_DIR + "".join(
        "%s = %r\n" % item for item in variables.items()) + PRELUDE + body
    result = support.run_python(code, env or support.default_env())
    reports = [json.loads(line[2:]) for line in result.stdout.splitlines() if line.startswith("@@")]
    if not reports:
        raise AssertionError("the scenario reported nothing:\n" + result.stderr)
    return reports, result


class SiblingPackagesTest(support.TempDirTestCase):
    def scenario(self, body="report(attempt())\nreport('tellurix.pyheap' in sys.modules)", **variants):
        for package, options in variants.items():
            support.make_sibling_variant(self.tmp, package, **options)
        env = support.default_env(PYTHONPATH=support.sibling_path(self.tmp))
        reports, _ = run(body, env)
        return reports

    def test_refused_packages(self):
        mirror, canvas = "tellurix.pymirror", "tellurix.pycanvas"
        cases = [
            ("missing package", {"pymirror": {"fail_import": True}},
             [DEPENDENCY % mirror + "The module not found or errors occurred while initializing it.", True],
             ["ModuleNotFoundError", "No module named 'tellurix.pymirror'", False]),
            ("older VERSION", {"pycanvas": {"version": (25, 8, 0, 9)}},
             [DEPENDENCY % canvas + "The %s module found has a version ('25.8.0.9') that is lower than the "
                                    "referenced version of that module ('25.8.1.0')." % canvas, False], None),
            ("threshold above the referenced version", {"pymirror": {"threshold": (25, 8, 1, 1)}},
             [DEPENDENCY % mirror + "The installed version of the module ('25.8.1.0') is not compatible with the "
                                    "referenced version of the module ('25.8.1.0'). The installed version of the "
                                    "module is not compatible with the module versions < '25.8.1.1'.", False], None),
            ("no VERSION", {"pycanvas": {"drop": ("VERSION",)}},
             [DEPENDENCY % canvas + "The %s module found does not have 'VERSION' attribute to check version "
                                    "compatibility." % canvas, False], None),
            ("no threshold", {"pymirror": {"drop": ("_BACKWARD_COMPATIBILITY_THRESHOLD",)}},
             [DEPENDENCY % mirror + "The %s module found does not have 'BACKWARD_COMPATIBILITY_THRESHOLD' "
                                    "attribute to check version compatibility." % mirror, False], None),
            ("VERSION of another type", {"pycanvas": {"version": "'25.8.1.0'"}},
             [DEPENDENCY % canvas + "The %s module found has a 'VERSION' attribute that is not a module version "
                                    "object ('str')." % canvas, False], None),
        ]
        for label, variants, dependency_error, cause in cases:
            with self.subTest(label):
                for package in support.SIBLING_PACKAGES:  # fresh variants for each case
                    folder = os.path.join(self.tmp, "tellurix", package)
                    if os.path.isdir(folder):
                        os.remove(os.path.join(folder, "__init__.py"))
                        os.rmdir(folder)
                errors, heap_imported = self.scenario(**variants)
                self.assertEqual(errors[0], ["ImportError", LOAD_ERROR % -1009, True])
                self.assertEqual(errors[1][0], "ImportError")
                self.assertEqual(errors[1][1:], dependency_error)
                self.assertEqual(errors[2:], [cause] if cause else [])
                self.assertFalse(heap_imported, "the object-lifetime package is imported only after the others")

    def test_newer_version_is_accepted(self):
        errors, _ = self.scenario(pycanvas={"version": (25, 9, 0, 0)})
        self.assertIsNone(errors)

    def test_missing_capsule(self):
        errors, heap_imported = self.scenario(pyheap={"no_capsule": True})
        self.assertEqual(errors[0], ["ImportError", LOAD_ERROR % -1008, True])
        self.assertEqual(errors[1], ["ImportError", "can't import capsule 'tellurix.pyheap._C_APIF'", True])
        self.assertEqual(errors[2][0], "AttributeError", "the capsule import's own error is the cause")
        self.assertTrue(heap_imported)


class HostBridgeFailureTest(support.TempDirTestCase):
    def test_host_failure_is_chained(self):
        env = support.default_env(**{support.RUNTIME_VAR: self.tmp})
        (errors,), _ = run("report(attempt())", env)
        self.assertEqual(errors[0], ["ImportError", LOAD_ERROR % -1007, True])
        self.assertEqual(errors[1], ["TypeError", "DynamicLibrary::load", False])


class InjectedStepFailureTest(unittest.TestCase):
    """Steps no outside condition can make fail, made to fail through the test hook."""

    def test_each_step_gives_its_code(self):
        module_error = "Module initialization internal error (%d) <%s>"
        type_error = "Type initialization internal error (%d) <%s>"
        cases = [
            (-1003, "tellurix.psd", [module_error % (-1003, "tellurix.psd")]),
            (-1003, "tellurix.psd.xmp.schemas", [module_error % (-1003, "tellurix.psd.xmp.schemas")]),
            (-1002, "tellurix.psd.xmp.schemas",
             ["Module initialization internal error (-1002) <tellurix.psd.xmp,tellurix.psd.xmp.schemas>"]),
            (-1023, "tellurix.psd", [module_error % (-1023, "tellurix.psd")]),
            (-1023, "tellurix.psd._rezado._generic", [module_error % (-1023, "tellurix.psd._rezado._generic")]),
            (-1015, "tellurix.psd._FieldDescrType", [type_error % (-1015, "tellurix.psd._FieldDescrType")]),
            (-1014, "tellurix.psd._MixMethodDescrType",
             ["Type initialization internal error (-1014) <tellurix.psd,tellurix.psd._MixMethodDescrType>"]),
            (-1015, "tellurix.psd._ModuleVersionType",
             [LOAD_ERROR % -1004, type_error % (-1015, "tellurix.psd._ModuleVersionType")]),
            (-1001, "VERSION", [LOAD_ERROR % -1001]),
            (-1019, "_BACKWARD_COMPATIBILITY_THRESHOLD", [LOAD_ERROR % -1019]),
        ]
        for code, name, texts in cases:
            with self.subTest(code=code, name=name):
                (errors,), _ = run("fail_step(CODE, NAME)\nreport(attempt())", CODE=code, NAME=name)
                self.assertEqual([link[1] for link in errors[:len(texts)]], texts)
                self.assertTrue(all(link[0] == "ImportError" for link in errors[:len(texts)]))
                self.assertEqual(errors[len(texts)][0], "MemoryError", "chained to the failing call's error")

    def test_second_import_runs_again_without_a_second_host(self):
        body = '''
fail_step(-1003, "tellurix.psd.xmp")
report(attempt())
fail_step(0)
report(attempt())
import tellurix.psd
report([tellurix.psd.xmp.__name__, "tellurix.psd" in sys.modules])
'''
        env = support.default_env(**{support.TRACE_VAR: "1"})
        (first, second, tree), result = run(body, env)
        self.assertEqual(first[0][1], "Module initialization internal error (-1003) <tellurix.psd.xmp>")
        self.assertIsNone(second)
        self.assertEqual(tree, ["tellurix.psd.xmp", True])
        self.assertEqual(result.trace_lines.count("Initializing .NET Core host..."), 1)
        self.assertEqual(result.trace_lines.count("Default AppDomain ready."), 1)


if __name__ == "__main__":
    unittest.main()
