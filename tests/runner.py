"""Runs the Python tests for the interpreter that runs this file.

    python tests/runner.py --build BUILD_DIR --site SITE_DIR [NAME_PATTERN ...]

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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("-v", "--verbose", action="store_true")
    parser.add_argument("patterns", nargs="*", help="run only tests whose id contains one of these")
    args = parser.parse_args()

    os.environ["TLX_BUILD_DIR"] = os.path.abspath(args.build)
    os.environ["TLX_SITE_DIR"] = os.path.abspath(args.site)
    tests_dir = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, tests_dir)

    suite = unittest.defaultTestLoader.discover(tests_dir, pattern="test_*.py", top_level_dir=tests_dir)
    if args.patterns:
        suite = unittest.TestSuite(t for t in iter_tests(suite) if any(p in t.id() for p in args.patterns))

    runner = unittest.TextTestRunner(stream=sys.stdout, verbosity=2 if args.verbose else 1,
                                     resultclass=CountingResult)
    result = runner.run(suite)
    failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
    line = "%d passed, %d failed" % (result.passed + len(result.expectedFailures), failed)
    if result.skipped:
        line += ", %d skipped" % len(result.skipped)
    print(line)
    sys.stdout.flush()
    return 0 if failed == 0 and result.testsRun > 0 else 1


def iter_tests(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            for test in iter_tests(item):
                yield test
        else:
            yield item


if __name__ == "__main__":
    sys.exit(main())
