"""Runs the test runner once for every interpreter the build served, side by side,
and ends with one line "N passed, N failed" summed over all of them.

    python3 tests/driver.py [--pass PASS ...] [--tests DIR] BUILD_DIR [NAME_PATTERN ...]

The passes (normal when none is named; several run side by side and are summed):
- normal: every test on each interpreter of BUILD_DIR/pythons.txt;
- sanitize: every test on the sanitizer build BUILD_DIR/sanitize (scripts/sanitize.sh
  makes it), with the sanitizers' runtime preloaded; each sanitizer report, of any
  process, counts as a failure (see sanitizer.py);
- refcount: the member frame's tests over and over on each debug interpreter of
  BUILD_DIR/pythons-debug.txt, failing those that leak references (see refcount.py).

The sanitizer and reference passes are each split into shares (every N-th test) that run
in processes of their own side by side (TLX_PASS_SHARDS of them; otherwise one per core
for the reference pass and one per two cores for the sanitizer pass), as the normal pass
runs one process per interpreter.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

SUPPORTED_MINORS = range(5, 14)  # CPython 3.5 to 3.13
SUMMARY = re.compile(r"^(\d+) passed, (\d+) failed(?:, (\d+) skipped)?$", re.M)
HERE = os.path.dirname(os.path.abspath(__file__))
PASSES = ("normal", "sanitize", "refcount")
SHARDED = ("sanitize", "refcount")


def shard_count(pass_name):
    """TLX_PASS_SHARDS, or one share per core for the reference pass (the longest by far:
    every test runs six times on the debug interpreter) and one per two for the sanitizer's."""
    configured = os.environ.get("TLX_PASS_SHARDS")
    if configured:
        return max(1, int(configured))
    cores = os.cpu_count() or 2
    return max(1, cores if pass_name == "refcount" else cores // 2)


def read_manifest(path):
    builds = []
    if not os.path.exists(path):
        return builds
    with open(path) as manifest:
        for line in manifest:
            if line.strip():
                version, python, site = line.rstrip("\n").split("\t")
                builds.append((version, python, site))
    return builds


class Run(object):
    """One runner process: its pass, interpreter and what it printed."""

    def __init__(self, pass_name, build_dir, build, shard=(1, 1)):
        self.pass_name = pass_name
        self.shard = shard
        self.build_dir = build_dir
        self.version, self.python, self.site = build
        self.returncode = None
        self.output = ""
        self.env = None
        self.report_dir = None
        self.seconds = 0.0

    @property
    def title(self):
        kind = {"normal": "Python", "sanitize": "sanitizer pass, Python",
                "refcount": "reference pass, debug Python"}[self.pass_name]
        title = "%s %s (%s)" % (kind, self.version, self.python)
        return title + (", share %d of %d" % self.shard if self.shard[1] > 1 else "")

    def prepare(self):
        if self.pass_name == "sanitize":
            import sanitizer
            folder = self.version + ("-%d" % self.shard[0] if self.shard[1] > 1 else "")
            self.report_dir = os.path.join(self.build_dir, "sanitizer-reports", folder)
            shutil.rmtree(self.report_dir, ignore_errors=True)
            os.makedirs(self.report_dir)
            self.env = sanitizer.environment(self.report_dir, sanitizer.compiler_of(self.build_dir))
            self.env["TLX_SANITIZER_REPORTS"] = self.report_dir

    def run(self, tests_dir, modules, patterns):
        command = [self.python, os.path.join(HERE, "runner.py"), "--build", self.build_dir, "--site", self.site]
        if self.pass_name != "normal":
            command += ["--mode", self.pass_name]
        if self.shard[1] > 1:
            command += ["--shard", "%d/%d" % self.shard]
        if tests_dir:
            command += ["--tests", tests_dir]
        if self.pass_name == "refcount":
            command += ["--modules=" + module for module in modules or ()]
        started = time.time()
        process = subprocess.run(command + patterns, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 stdin=subprocess.DEVNULL, env=self.env)
        self.seconds = time.time() - started
        self.returncode = process.returncode
        self.output = process.stdout.decode("utf-8", "replace")
        return self

    def counts(self):
        """Prints what the run showed; its (passed, failed, skipped)."""
        print("=" * 70)
        print(self.title)
        print(self.output.rstrip())
        found = SUMMARY.findall(self.output)
        passed = failed = skipped = 0
        if found:
            p, f, s = found[-1]
            passed, failed, skipped = int(p), int(f), int(s or 0)
        reports = self.sanitizer_reports(stopped=not found)
        failed += len(reports)
        if self.returncode != 0 and (not found or int(found[-1][1]) == 0) and not reports:
            print("the runner for %s ended with code %d" % (self.title, self.returncode))
            failed += 1
        return passed, failed, skipped

    def sanitizer_reports(self, stopped):
        """Prints the sanitizer reports of the run (and where the runner stopped, if it
        did); they count as failures."""
        if self.report_dir is None:
            return []
        import sanitizer
        running = sanitizer.running_test(self.report_dir)
        if stopped and running:
            print("the runner stopped in %s" % running)
        reports = sanitizer.reports(self.report_dir)
        for path, text in reports:
            print("-" * 70)
            print("sanitizer report %s:" % os.path.basename(path))
            print(text.rstrip())
        return reports


def plan(pass_name, build_dir):
    """The runs of one pass, and what it says of the interpreters it lacks."""
    notes = []
    if pass_name == "normal":
        builds = read_manifest(os.path.join(build_dir, "pythons.txt"))
        built_minors = {tuple(int(p) for p in version.split(".")[:2]) for version, _, _ in builds}
        notes = ["skipped: no CPython 3.%d on this machine" % minor
                 for minor in SUPPORTED_MINORS if (3, minor) not in built_minors]
    elif pass_name == "sanitize":
        build_dir = os.path.join(build_dir, "sanitize")
        builds = read_manifest(os.path.join(build_dir, "pythons.txt"))
        if not builds:
            notes = ["skipped: the sanitizer pass, no sanitizer build in %s (scripts/sanitize.sh)" % build_dir]
    else:
        builds = read_manifest(os.path.join(build_dir, "pythons-debug.txt"))
        if not builds:
            notes = ["skipped: the reference pass, no debug interpreter built for (python3.11-dbg)"]
    shards = shard_count(pass_name) if pass_name in SHARDED else 1
    return [Run(pass_name, build_dir, build, (k, shards)) for build in builds for k in range(1, shards + 1)], notes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pass", dest="passes", action="append", choices=PASSES)
    parser.add_argument("--tests", help="the folder of the tests (this file's otherwise)")
    parser.add_argument("--modules", action="append",
                        help="the reference pass's modules (name patterns; refcount.MODULES otherwise)")
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("patterns", nargs="*")
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    tests_dir = os.path.abspath(args.tests) if args.tests else None
    sys.path.insert(0, HERE)

    runs = []
    for pass_name in args.passes or ["normal"]:
        pass_runs, notes = plan(pass_name, build_dir)
        for note in notes:
            print(note)
        runs += pass_runs
    for run in runs:
        run.prepare()
    # The longest runs first: the passes are slower than the normal runs.
    order = sorted(runs, key=lambda run: PASSES.index(run.pass_name), reverse=True)
    with ThreadPoolExecutor(max_workers=max(1, len(runs))) as pool:
        list(pool.map(lambda run: run.run(tests_dir, args.modules, args.patterns), order))

    passed = failed = skipped = 0
    for run in runs:
        p, f, s = run.counts()
        passed, failed, skipped = passed + p, failed + f, skipped + s
    print("=" * 70)
    for pass_name in PASSES:
        seconds = [run.seconds for run in runs if run.pass_name == pass_name]
        if seconds:
            print("%s pass: %d processes, the longest %.0f s" % (pass_name, len(seconds), max(seconds)))
    line = "%d passed, %d failed" % (passed, failed)
    if skipped:
        line += ", %d skipped" % skipped
    print(line)
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
