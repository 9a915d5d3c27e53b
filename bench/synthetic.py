"""Compile time of the module with synthetic method rows, kept out of the product
build: copies the sources to a temporary root, adds N method rows (each with its
engine entry) to one class description, configures a build of that root for one
interpreter and times its per-interpreter module target from scratch. A build over
the time or memory limit is stopped, and the figure of the largest count is then
extrapolated from the two largest counts that finished.

    python3 bench/synthetic.py --python PYTHON [--rows 0,1500,3000,15000] [--class DisposableObject]
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bench  # noqa: E402

MEMBER_TAIL = re.compile(r"\s+(prop|const|static prop|binding|override)\b")


def copy_sources(root):
    def ignored(folder, names):
        if os.path.abspath(folder) != bench.PROJECT_ROOT:
            return [n for n in names if n == "__pycache__"]
        return [n for n in names if n.startswith("build") or n in (".git", "bench", "__pycache__")]

    shutil.copytree(bench.PROJECT_ROOT, root, ignore=ignored)


def add_rows(root, class_name, count):
    """Adds count instance methods of two int32 parameters to the class, before its
    properties, each calling an entry of its own."""
    head = re.compile(r"class\s+%s\b" % re.escape(class_name))
    for folder, _, files in os.walk(os.path.join(root, "api")):
        for name in sorted(files):
            path = os.path.join(folder, name)
            if not name.endswith(".api"):
                continue
            with open(path, encoding="utf-8") as source:
                lines = source.read().split("\n")
            starts = [i for i, line in enumerate(lines) if head.match(line)]
            if not starts:
                continue
            at = end = starts[0] + 1
            while end < len(lines) and (not lines[end].strip() or lines[end][0].isspace()):
                end += 1
            block = lines[at:end]
            if any(line.split()[:1] == ["binding"] for line in block):
                raise SystemExit("%s lists its binding order; choose another class" % class_name)
            tail = [i for i, line in enumerate(block) if MEMBER_TAIL.match(line)]
            if tail:
                at += tail[0]
            else:  # after the last line of the entry
                at = end
                while at > starts[0] + 1 and not lines[at - 1].strip():
                    at -= 1
            rows = ["  method synth_%05d(a: int32, b: int32) -> int32 = call_000_Synth%05d" % (n, n)
                    for n in range(count)]
            lines[at:at] = rows
            with open(path, "w", encoding="utf-8") as out:
                out.write("\n".join(lines))
            return path
    raise SystemExit("no description has class %s" % class_name)


def session_rss(session):
    """The summed RSS in bytes of the live processes of a session."""
    total = 0
    page = os.sysconf("SC_PAGE_SIZE")
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            if int(fields[3]) == session:  # the session id, after state, ppid and pgrp
                with open("/proc/%s/statm" % pid) as statm:
                    total += int(statm.read().split()[1]) * page
        except (OSError, IndexError, ValueError):
            pass
    return total


def watched_build(build, target, jobs, seconds_limit, bytes_limit):
    """Like bench.timed_build, but stopped (with its compilers) past a limit."""
    command = ["ninja", "-C", build, "-j", str(jobs), target]
    tool = bench.time_tool()
    if tool:
        command = [tool, "-v"] + command
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
                               universal_newlines=True)
    peak_sum, stopped = 0, None
    while process.poll() is None:
        time.sleep(0.5)
        peak_sum = max(peak_sum, session_rss(process.pid))
        elapsed = time.perf_counter() - start
        if elapsed > seconds_limit or peak_sum > bytes_limit:
            stopped = "over %d s" % seconds_limit if elapsed > seconds_limit else "over %.0f GB" % (bytes_limit / 1e9)
            os.killpg(process.pid, signal.SIGKILL)
            break
    out, err = process.communicate()
    seconds = time.perf_counter() - start
    if stopped:
        return {"seconds": seconds, "stopped": stopped, "peak_rss_sum": peak_sum}
    if process.returncode != 0:
        raise RuntimeError("ninja %s failed: %s" % (target, (out + err)[-3000:]))
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", err)
    slowest, slowest_seconds = bench.slowest_object(build, target)
    return {"seconds": seconds, "stopped": None, "peak_rss": int(peak.group(1)) * 1024 if peak else None,
            "peak_rss_sum": peak_sum, "slowest": slowest, "slowest_seconds": slowest_seconds}


def quiet(command, **kwargs):
    process = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True,
                             **kwargs)
    if process.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(command[:4]), process.stdout[-3000:]))


def measure(count, args, version):
    root = tempfile.mkdtemp(prefix="tlx-synthetic-")
    build = os.path.join(args.work, "rows-%d" % count)
    try:
        copy_sources(os.path.join(root, "src"))
        source = os.path.join(root, "src")
        if count:
            add_rows(source, args.class_name, count)
        shutil.rmtree(build, ignore_errors=True)
        quiet(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
               "-DTLX_PYTHONS=" + args.python])
        start = time.perf_counter()
        quiet(["ninja", "-C", build, "tlx_host", "tlx_tables"])  # the generator and the shared tables
        shared = time.perf_counter() - start
        target = "psd_" + version.replace(".", "_")
        result = watched_build(build, target, args.jobs, args.seconds_limit, args.gb_limit * 1e9)
        result.update({"rows": count, "target": target, "generator_and_shared_tables_seconds": shared})
        return result
    finally:
        shutil.rmtree(root, ignore_errors=True)
        if not args.keep:
            shutil.rmtree(build, ignore_errors=True)


def extrapolate(results, count):
    """The figures at count, linear in the rows through the two largest finished counts."""
    done = sorted((r for r in results if not r["stopped"] and r["rows"]), key=lambda r: r["rows"])[-2:]
    if len(done) < 2:
        return None
    (a, b) = done
    per_row = lambda key: (b[key] - a[key]) / float(b["rows"] - a["rows"])  # noqa: E731
    guess = {"rows": count, "from_rows": [a["rows"], b["rows"]]}
    for key in ("seconds", "peak_rss"):
        if a.get(key) is not None and b.get(key) is not None:
            guess[key] = b[key] + per_row(key) * (count - b["rows"])
    return guess


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--python", required=True, help="the interpreter whose module target is timed")
    parser.add_argument("--rows", default="0,1500,3000,15000", help="counts of synthetic rows, comma-separated")
    parser.add_argument("--class", dest="class_name", default="DisposableObject")
    parser.add_argument("--work", default=os.path.join(bench.PROJECT_ROOT, "build-bench", "synthetic"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--seconds-limit", type=float, default=600)
    parser.add_argument("--gb-limit", type=float, default=8)
    parser.add_argument("--keep", action="store_true", help="keep the build folders")
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)
    print("=" * 100)
    if not os.path.exists(args.python):
        print("synthetic rows: skipped: %s is absent" % args.python)
        return 0
    version = bench.python_info(args.python)[0]
    counts = [int(n) for n in args.rows.split(",")]
    print("synthetic rows: module target for Python %s (%s), rows added to %s, -j%d, limits %d s and %.0f GB"
          % (version, args.python, args.class_name, args.jobs, args.seconds_limit, args.gb_limit))
    print("machine: %d cores, load average %s when starting" % (os.cpu_count() or 1, bench.machine_load()))
    results = []
    for count in counts:
        result = measure(count, args, version)
        results.append(result)
        label = "today's rows" if count == 0 else "+%d rows" % count
        if result["stopped"]:
            print("%-16s stopped %s after %.0f s (all processes of the build: %s at most)"
                  % (label, result["stopped"], result["seconds"], bench.megabytes(result["peak_rss_sum"])))
        else:
            print("%-16s %s: %.1f s, peak compiler RSS %s; slowest source %s %.1f s; generator and shared tables "
                  "%.1f s" % (label, result["target"], result["seconds"], bench.megabytes(result["peak_rss"]),
                              result["slowest"], result["slowest_seconds"] or 0,
                              result["generator_and_shared_tables_seconds"]))
        sys.stdout.flush()
    report = {"python": version, "class": args.class_name, "jobs": args.jobs, "results": results,
              "load_average": bench.machine_load()}
    largest = max(counts)
    if any(r["stopped"] and r["rows"] == largest for r in results):
        guess = extrapolate(results, largest)
        report["extrapolated"] = guess
        if guess:
            print("+%d rows, extrapolated linearly from +%d and +%d: about %.0f s, peak compiler RSS about %s"
                  % (largest, guess["from_rows"][0], guess["from_rows"][1], guess.get("seconds", 0),
                     bench.megabytes(guess.get("peak_rss"))))
    print("SYNTHETIC_JSON " + json.dumps(report, sort_keys=True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
