"""The reference pass: runs test cases over and over on a debug interpreter and fails
each one after which the interpreter holds more references every time.

Every test runs WARMUPS times unmeasured (caches, interned names and members bound on
first use settle), then RUNS times measured: sys.gettotalrefcount(), after a
collection, before and after each run. A test leaks when every measured run leaves
references behind, the rule CPython's own leak hunt (regrtest -R) follows.

A test that starts a process runs once and is not measured: what it checks happens
in another interpreter. tests/runner.py --mode refcount runs the tests of MODULES so.
"""
import fnmatch
import gc
import subprocess
import sys
import unittest

WARMUPS = 3
RUNS = 3

# The member frame's own tests (wrappers, interfaces, enums, method objects, argument
# converters, the callback tables and the call-outs), the member sweep, the stream
# wrapper, the typed arrays and the list protocol.
MODULES = ("test_frame_*", "test_method_objects", "test_wrappers", "test_interfaces",
           "test_converters", "test_callback_tables_*", "test_callouts", "test_sweep*", "test_interop_streams",
           "test_arrays", "test_interop_lists")


def module_of(test):
    """The name of the module a discovered test comes from (a module that failed to
    import gives a test named after it)."""
    if isinstance(test, unittest.loader._FailedTest):
        return test._testMethodName
    return type(test).__module__


def selected(tests, patterns=MODULES):
    return [test for test in tests if any(fnmatch.fnmatchcase(module_of(test), p) for p in patterns)]


def total_references():
    gc.collect()
    sys._clear_type_cache()
    return sys.gettotalrefcount()


class ProcessWatch(object):
    """Notes whether anything started a process while it is on."""

    def __init__(self):
        self.started = False
        self._original = subprocess.Popen._execute_child

    def __enter__(self):
        watch = self

        def execute_child(popen, *args, **kwargs):
            watch.started = True
            return watch._original(popen, *args, **kwargs)

        subprocess.Popen._execute_child = execute_child
        return self

    def __exit__(self, *exc_info):
        subprocess.Popen._execute_child = self._original


class Outcome(object):
    def __init__(self, test):
        self.test = test
        self.problems = []  # (kind, text)
        self.skipped = None
        self.started_a_process = False
        self.deltas = None

    @property
    def failed(self):
        return bool(self.problems)


def run_once(test):
    """Runs a fresh copy of test (a module that failed to import, as it is); its
    failures, and the reason it was skipped."""
    case = test if isinstance(test, unittest.loader._FailedTest) else type(test)(test._testMethodName)
    result = unittest.TestResult()
    case.run(result)
    problems = [("ERROR", text) for _, text in result.errors] + [("FAIL", text) for _, text in result.failures]
    problems += [("UNEXPECTED SUCCESS", "") for _ in result.unexpectedSuccesses]
    # Skipped subtests leave the rest of the test to measure.
    skipped = next((reason for skipped_test, reason in result.skipped if skipped_test is case), None)
    return problems, skipped


def measure(test, warmups=WARMUPS, runs=RUNS):
    outcome = Outcome(test)
    deltas = [0] * runs
    with ProcessWatch() as watch:
        outcome.problems, outcome.skipped = run_once(test)
    if outcome.failed or outcome.skipped:
        return outcome
    if watch.started:
        outcome.started_a_process = True
        outcome.skipped = "starts a process: its references are another interpreter's"
        return outcome
    before = total_references()
    for index in range(1, warmups + runs):
        outcome.problems, outcome.skipped = run_once(test)
        if outcome.failed or outcome.skipped:
            return outcome
        after = total_references()
        if index >= warmups:
            deltas[index - warmups] = after - before
        before = after
    outcome.deltas = deltas
    if all(delta > 0 for delta in deltas):
        outcome.problems.append(("LEAK", "leaked %r references in %d runs after %d warm-ups"
                                 % (deltas, runs, warmups)))
    return outcome


class Fixtures(object):
    """Module and class set-ups and tear-downs around the tests, as a test suite runs
    them: each once, around the consecutive tests of its module or class."""

    def __init__(self):
        self.module = None
        self.cls = None
        self.failure = None  # (kind, text) that stops the tests of the current class
        self.module_failure = None
        self.problems = []  # (kind, text) of the tear-downs

    def enter(self, test):
        cls = type(test)
        module = sys.modules.get(cls.__module__)
        if module is not self.module:
            self.leave_class()
            self.leave_module()
            self.module, self.module_failure = module, self._call(module, "setUpModule")
        if cls is not self.cls:
            self.leave_class()
            self.cls = cls
            self.failure = self.module_failure
            if self.failure is None and not getattr(cls, "__unittest_skip__", False):
                self.failure = self._call(cls, "setUpClass")
                if self.failure is not None and self.failure[0] != "SKIP":
                    self._cleanups(cls, "doClassCleanups")
        return self.failure

    def leave_class(self):
        if self.cls is not None and self.failure is None and not getattr(self.cls, "__unittest_skip__", False):
            self._note(self._call(self.cls, "tearDownClass"), self._cleanups(self.cls, "doClassCleanups"))
        self.cls = None

    def leave_module(self):
        if self.module is not None and self.module_failure is None:
            self._note(self._call(self.module, "tearDownModule"), self._cleanups(unittest.case, "doModuleCleanups"))
        self.module = None

    def _note(self, *problems):
        self.problems += [problem for problem in problems if problem]

    @staticmethod
    def _call(owner, name):
        function = getattr(owner, name, None)
        if function is None:
            return None
        try:
            function()
        except unittest.SkipTest as skip:
            return ("SKIP", str(skip))
        except Exception as error:
            return ("ERROR", "%s.%s: %s: %s" % (getattr(owner, "__name__", owner), name,
                                                type(error).__name__, error))
        return None

    @classmethod
    def _cleanups(cls, owner, name):
        if not hasattr(owner, name):
            return None
        return cls._call(owner, name)


def run(tests, stream, warmups=WARMUPS, runs=RUNS):
    """Measures every test in order; prints each problem and returns the counts
    (passed, failed, skipped)."""
    passed = failed = skipped = 0
    fixtures = Fixtures()
    unmeasured = []
    for test in tests:
        stopper = fixtures.enter(test)
        failed += report_fixtures(stream, fixtures)
        if stopper is not None and stopper[0] == "SKIP":
            skipped += 1
            stream.write("s")
            continue
        if stopper is not None:
            failed += 1
            report(stream, test, [stopper])
            stream.write("F")
            continue
        outcome = measure(test, warmups, runs)
        if outcome.failed:
            failed += 1
            report(stream, test, outcome.problems)
        elif outcome.skipped:
            skipped += 1
            if outcome.started_a_process:
                unmeasured.append(test.id())
        else:
            passed += 1
        stream.write("F" if outcome.failed else "s" if outcome.skipped else ".")
        stream.flush()
    fixtures.leave_class()
    fixtures.leave_module()
    failed += report_fixtures(stream, fixtures)
    stream.write("\n")
    if unmeasured:
        stream.write("not measured, they start a process: %s\n" % ", ".join(unmeasured))
    return passed, failed, skipped


def report_fixtures(stream, fixtures):
    """Prints the tear-downs' problems since the last call; their number."""
    problems, fixtures.problems = fixtures.problems, []
    for kind, text in problems:
        stream.write("\n%s: %s\n" % (kind, text))
    return len(problems)


def report(stream, test, problems):
    stream.write("\n" + "=" * 70 + "\n")
    for kind, text in problems:
        stream.write("%s: %s\n%s\n" % (kind, test.id(), text.rstrip()))
