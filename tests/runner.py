"""Runs the Python tests for the interpreter that runs this file.

    python tests/runner.py --build BUILD_DIR --site SITE_DIR [--mode MODE] [--shard K/N] [NAME_PATTERN ...]

Modes: normal (each test once); sanitize (each test once, in a process the sanitizer
pass started: the tests of sanitizer.EXCLUDED are skipped); refcount (on a debug
interpreter, the tests of the modules refcount.MODULES, or --modules, run over and
over and fail when they leak references; see refcount.py).

--shard K/N runs the K-th of N shares of the tests (K from 1; every N-th test), so that a
pass can run in N processes side by side.

Prints every failure, then "N passed, N failed" (", N skipped" when any were).
"""
import argparse
import os
import sys
import unittest


class CountingResult(unittest.TextTestResult):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.passed = 0

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed += 1


class NotingResult(CountingResult):
    """Notes the id of each test as it starts in a file, for a report of a process
    that ends in the middle of one."""
    note_path = None

    def startTest(self, test):
        with open(self.note_path, "w") as note:
            note.write(test.id() + "\n")
        super().startTest(test)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--mode", choices=("normal", "sanitize", "refcount"), default="normal")
    parser.add_argument("--tests", help="the folder of the tests (this file's otherwise)")
    parser.add_argument("--modules", action="append",
                        help="refcount mode: the modules to run (name patterns; refcount.MODULES otherwise)")
    parser.add_argument("--shard", type=parse_shard, default=(1, 1), help="K/N: the K-th of N shares of the tests")
    parser.add_argument("-v", "--verbose", action="store_true")
    parser.add_argument("patterns", nargs="*", help="run only tests whose id contains one of these")
    args = parser.parse_args()

    os.environ["TLX_BUILD_DIR"] = os.path.abspath(args.build)
    os.environ["TLX_SITE_DIR"] = os.path.abspath(args.site)
    harness_dir = os.path.dirname(os.path.abspath(__file__))
    tests_dir = os.path.abspath(args.tests or harness_dir)
    sys.path.insert(0, tests_dir)
    if harness_dir != tests_dir:
        sys.path.insert(1, harness_dir)

    suite = unittest.defaultTestLoader.discover(tests_dir, pattern="test_*.py", top_level_dir=tests_dir)
    if args.patterns:
        suite = unittest.TestSuite(t for t in iter_tests(suite) if any(p in t.id() for p in args.patterns))
    if args.mode == "refcount":
        import refcount
        suite = refcount.selected(list(iter_tests(suite)), args.modules or refcount.MODULES)
    narrowed = bool(args.patterns) or args.shard[1] > 1
    suite = unittest.TestSuite(shard(list(iter_tests(suite)), *args.shard))
    if args.mode == "refcount":
        return run_refcount(list(suite), narrowed)
    result_class = CountingResult
    if args.mode == "sanitize":
        import sanitizer
        suite = skip_excluded(suite)
        result_class = NotingResult
        NotingResult.note_path = os.path.join(os.environ["TLX_SANITIZER_REPORTS"], sanitizer.RUNNING_TEST)

    runner = unittest.TextTestRunner(stream=sys.stdout, verbosity=2 if args.verbose else 1,
                                     resultclass=result_class)
    result = runner.run(suite)
    failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
    print(summary(result.passed + len(result.expectedFailures), failed, len(result.skipped)))
    sys.stdout.flush()
    return 0 if failed == 0 and (result.testsRun > 0 or narrowed) else 1


def parse_shard(text):
    index, count = (int(part) for part in text.split("/"))
    if not 1 <= index <= count:
        raise argparse.ArgumentTypeError("a shard is K/N with 1 <= K <= N")
    return index, count


def shard(tests, index, count):
    """The index-th of count shares: every count-th test, so that the slow tests of one
    class spread over the shares; each share runs the fixtures of the classes it has."""
    return tests[index - 1::count]


def summary(passed, failed, skipped):
    line = "%d passed, %d failed" % (passed, failed)
    if skipped:
        line += ", %d skipped" % skipped
    return line


def skip_excluded(suite):
    """The suite with the tests of sanitizer.EXCLUDED (ids that start with a key) skipped."""
    import sanitizer
    tests = list(iter_tests(suite))
    for test in tests:
        for prefix, reason in sanitizer.EXCLUDED.items():
            if test.id().startswith(prefix) and hasattr(test, "_testMethodName"):
                method = getattr(test, test._testMethodName)
                setattr(test, test._testMethodName, unittest.skip("sanitizer pass: " + reason)(method))
    return unittest.TestSuite(tests)


def run_refcount(tests, narrowed):
    """Runs the pass; having no test to run fails it, unless patterns or a shard narrowed it."""
    import refcount
    if not hasattr(sys, "gettotalrefcount"):
        print("the reference pass needs a debug interpreter; %s is none" % sys.executable)
        return 1
    print("%d tests, %d warm-ups and %d measured runs each" % (len(tests), refcount.WARMUPS, refcount.RUNS))
    passed, failed, skipped = refcount.run(tests, sys.stdout)
    print(summary(passed, failed, skipped))
    sys.stdout.flush()
    return 0 if failed == 0 and (passed > 0 or narrowed) else 1


def iter_tests(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            for test in iter_tests(item):
                yield test
        else:
            yield item


if __name__ == "__main__":
    sys.exit(main())
