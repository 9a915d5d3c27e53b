"""Instructions per call, by where they are spent, under callgrind (valgrind): for each
shape of bench.py, the module's own code, the engine stand-in (engine, runtime, host),
and the rest (the interpreter and libc), side by side with the hand-written binding's own
code for the same shape. Instruction counts do not depend on the machine's load, so they
compare builds where the wall clock cannot.

    python3 bench/instructions.py --build BUILD_DIR [--calls N] [PYTHON ...]

Each shape runs in its own process N and 5N times; the difference over 4N calls is what
one call costs. BUILD_DIR is a finished build with the tests' hooks (bench/run.sh makes
one); the baselines are those bench.py built under BUILD_DIR/bench.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH_DIR)
import bench  # noqa: E402

# key of bench.ROWS, and its statement; the property get of a str is left out (its member
# is found at run time).
SHAPES = ["get_int", "set_int", "method_2_ints", "static_3_ints", "third_overload", "refuse_1", "no_overload",
          "ctor_release", "ctor_1", "eq", "list_1000"]
PLACES = ("module", "engine", "rest")


def place_of(path):
    if re.search(r"/tellurix/psd[^/]*\.so$", path) or "tlxbench_" in path:
        return "module"
    if any(name in path for name in ("WrpInterop", "coreclr", "hostshim")):
        return "engine"
    return "rest"


def run_shape(python, env, side, text, calls, work):
    """Instructions by place for running the shape's statement calls times."""
    out = os.path.join(work, "callgrind.out")
    command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, python,
               os.path.abspath(__file__), "_run", side, text, str(calls)]
    subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    annotated = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", out],
                               stdout=subprocess.PIPE, universal_newlines=True, check=True).stdout
    sums = dict.fromkeys(PLACES, 0)
    for line in annotated.splitlines():
        found = re.match(r"\s*([\d,]+) \(.*?\)\s+\S*?:.*\[(.*)\]\s*$", line)
        if found:
            sums[place_of(found.group(2))] += int(found.group(1).replace(",", ""))
    os.remove(out)
    return sums


def per_call(python, env, side, text, calls, work):
    few = run_shape(python, env, side, text, calls, work)
    many = run_shape(python, env, side, text, 5 * calls, work)
    return {place: (many[place] - few[place]) / (4.0 * calls) for place in PLACES}


def run_statement(side, text, calls):
    """Inside the measured interpreter: the statement, calls times, for one side."""
    if side == "tellurix":
        env = bench.Tellurix().env()
    else:
        env = bench.baseline_env(__import__(bench.BASELINE_MODULES["raw"]))
    body = "\n".join("    " + line for line in text.splitlines())
    exec(compile("for _ in range(%d):\n%s\n" % (calls, body), "shape", "exec"), env)


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "_run":
        run_statement(sys.argv[2], sys.argv[3], int(sys.argv[4]))
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--calls", type=int, default=5000)
    parser.add_argument("pythons", nargs="*")
    arguments = parser.parse_args()
    if shutil.which("valgrind") is None or shutil.which("callgrind_annotate") is None:
        print("valgrind is not installed (Debian package valgrind): no instruction counts")
        return 1
    build = os.path.abspath(arguments.build)
    rows = {row[0]: row for row in bench.ROWS}
    for entry in bench.choose(build, arguments.pythons):
        baseline_site = os.path.join(build, "bench", "py" + entry["version"])
        notes = bench.build_baselines(build, entry, baseline_site)
        env = bench.host_env(build, entry["site"], baseline_site)
        env["PYTHONHASHSEED"] = "0"
        print("=" * 100)
        print("Python %s (%s): instructions per call, %d and %d calls" % (entry["version"], entry["python"],
                                                                            arguments.calls, 5 * arguments.calls))
        for note in notes:
            print("note: " + note)
        print("%-32s %10s %10s %10s %12s" % ("shape", "module", "engine", "rest", "raw's own"))
        with tempfile.TemporaryDirectory() as work:
            for key in SHAPES:
                row = rows[key]
                text = bench.statement(row)
                own = per_call(entry["python"], env, "tellurix", text, arguments.calls, work)
                raw = per_call(entry["python"], env, "raw", text, arguments.calls, work) if not notes else None
                print("%-32s %10.0f %10.0f %10.0f %12s" % (row[1], own["module"], own["engine"], own["rest"],
                                                           "%.0f" % raw["module"] if raw else "-"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
