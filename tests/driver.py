"""Runs the test runner once for every interpreter the build served, side by side,
and ends with one line "N passed, N failed" summed over all of them.

    python3 tests/driver.py BUILD_DIR [NAME_PATTERN ...]
"""
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

SUPPORTED_MINORS = range(5, 14)  # CPython 3.5 to 3.13
SUMMARY = re.compile(r"^(\d+) passed, (\d+) failed(?:, (\d+) skipped)?$", re.M)


def read_manifest(build_dir):
    builds = []
    with open(os.path.join(build_dir, "pythons.txt")) as manifest:
        for line in manifest:
            if line.strip():
                version, python, site = line.rstrip("\n").split("\t")
                builds.append((version, python, site))
    return builds


def run_one(build_dir, build, patterns):
    version, python, site = build
    runner = os.path.join(os.path.dirname(os.path.abspath(__file__)), "runner.py")
    command = [python, runner, "--build", build_dir, "--site", site] + patterns
    process = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    return version, python, process.returncode, process.stdout.decode("utf-8", "replace")


def main():
    build_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    patterns = sys.argv[2:]
    builds = read_manifest(build_dir)
    built_minors = {tuple(int(p) for p in version.split(".")[:2]) for version, _, _ in builds}
    for minor in SUPPORTED_MINORS:
        if (3, minor) not in built_minors:
            print("skipped: no CPython 3.%d on this machine" % minor)

    passed = failed = skipped = 0
    with ThreadPoolExecutor(max_workers=max(1, len(builds))) as pool:
        results = list(pool.map(lambda build: run_one(build_dir, build, patterns), builds))
    for version, python, returncode, output in results:
        print("=" * 70)
        print("Python %s (%s)" % (version, python))
        print(output.rstrip())
        found = SUMMARY.findall(output)
        if found:
            p, f, s = found[-1]
            passed += int(p)
            failed += int(f)
            skipped += int(s or 0)
        if returncode != 0 and (not found or int(found[-1][1]) == 0):
            print("the runner for Python %s ended with code %d" % (version, returncode))
            failed += 1
    print("=" * 70)
    line = "%d passed, %d failed" % (passed, failed)
    if skipped:
        line += ", %d skipped" % skipped
    print(line)
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
