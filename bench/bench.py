"""Measures tellurix.psd per interpreter: the cost of calls side by side with a
hand-written C-API binding (raw_binding.c) and a pybind11 module (pybind_binding.cpp),
the import time and memory of the module, and the compile time of its per-interpreter
target.

    python3 bench/bench.py --build BUILD_DIR [--parts calls,startup,compile] [PYTHON ...]

BUILD_DIR is a finished build (scripts/build.sh); its pythons.txt names the
interpreters it serves, and no PYTHON means all of them. The measuring subcommands
(_calls, _import, _memory) run inside the interpreter measured, so this file keeps to
the standard library of CPython 3.6.
"""
import argparse
import ctypes
import glob
import io
import itertools
import json
import os
import re
import shutil
import subprocess
import sys
import time
import timeit

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
PROJECT_ROOT = os.path.dirname(BENCH_DIR)
SUPPORTED_MINORS = range(6, 14)
# Many short repeats: their best is the figure least disturbed by other work on the machine.
NUMBER = 20000         # calls per repeat
SLOW_NUMBER = 4000     # for the calls that build an error text or read a long list
REPEATS = 25
IMPORT_RUNS = 11
PROPERTY_GETS = 10000000
LOG_CHUNK = 100000     # the engine's call log is emptied after each chunk

ENGINE_ASSEMBLY = "WrpInterop.Tellurix.PSD"
HOST_LIBRARY = "tellurix.embed.hostshim.dll"
IMAGE_KEY = "WrpNs_Tellurix.WrpNs_PSD.WrpCs_Image_F2A51E93"
PSD_IMAGE_KEY = "WrpNs_Tellurix.WrpNs_PSD.WrpNs_FileFormats.WrpNs_Psd.WrpCs_PsdImage_4E1B4E30"

# key, shape, statement, calls per repeat, exception the statement catches, and the
# tellurix member it uses. "Image" is the class, "o" and "o2" two instances, "New" a
# class with a constructor, "Options" one whose constructor takes an "opts" or a "psd"
# image, "stream" a stream argument and "ints" the list.
ROWS = [
    ("get_int", "property get: int", "o.width", NUMBER, None, "Image.width (int32, stored field)"),
    ("get_bool", "property get: bool", "o.use_palette", NUMBER, None, "Image.use_palette (bool, stored field)"),
    ("get_enum", "property get: enumeration", "o.file_format", NUMBER, None,
     "Image.file_format (FileFormat flags, stored field)"),
    ("get_str", "property get: str", "o.STR_PROPERTY", NUMBER, None, None),
    ("set_int", "property set: int", "o.buffer_size_hint = 5", NUMBER, None,
     "Image.buffer_size_hint = 5 (int32, stored field)"),
    ("method_2_ints", "method, two ints", "o.resize(1, 2)", NUMBER, RuntimeError,
     "Image.resize(1, 2), 1st of 3 overloads"),
    ("static_3_ints", "static method, three ints", "Image.get_proportional_width(4, 3, 6)", NUMBER, RuntimeError,
     "Image.get_proportional_width(4, 3, 6)"),
    ("third_overload", "call taking its 3rd overload", "Image.can_load(stream)", NUMBER, RuntimeError,
     "Image.can_load(io.BytesIO()), 3rd of 4"),
    ("no_overload", "call failing every overload", "Image.load(1)", SLOW_NUMBER, TypeError,
     "Image.load(1), 4 overloads"),
    ("ctor_release", "constructor + release", "New()", NUMBER, None, "DisposableObject() (engine ctor)"),
    ("ctor_1", "constructor, one argument", "Options(opts)", NUMBER, None, "PsdOptions(PsdOptions), 2nd of 3"),
    ("refuse_1", "one overload refusing a class", "Options(psd)", NUMBER, None,
     "PsdOptions(PsdImage), 3rd of 3: the 2nd asks once"),
    ("eq", "== of two wrappers", "o == o2", NUMBER, None, "Image == Image (two engine objects)"),
    ("hash", "hash of a wrapper", "hash(o)", NUMBER, None, "hash(Image)"),
    ("list_1000", "1,000-int list to an array", "o.get_default_options(ints)", SLOW_NUMBER, RuntimeError,
     "Image.get_default_options(list), array[AB001DF4]"),
]
BASELINES = ("raw", "pybind11")
BASELINE_MODULES = {"raw": "tlxbench_raw", "pybind11": "tlxbench_pybind"}


# ---- in the interpreter measured ----

def rss_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def mapped_path(file_name):
    """The path this process has a library mapped from."""
    with open("/proc/self/maps") as maps:
        for line in maps:
            path = line.rstrip("\n").split(None, 5)[-1]
            if os.path.basename(path) == file_name:
                return path
    raise RuntimeError("%s is not loaded" % file_name)


class Tellurix(object):
    """tellurix.psd with the engine's test controls, to make engine objects of described classes."""

    def __init__(self):
        import tellurix.psd as psd
        self.psd = psd
        P, O, S = ctypes.c_void_p, ctypes.py_object, ctypes.c_char_p
        self.module = ctypes.PyDLL(psd.__file__)
        self.engine = ctypes.PyDLL(mapped_path(ENGINE_ASSEMBLY + ".dll"))
        self.shim = ctypes.PyDLL(mapped_path(HOST_LIBRARY))
        for function, result, arguments in (
                (self.module.tlx_psd_test_wrap_handle, O, [P, O]),
                (self.engine.tlx_engine_test_new_object, P, [S]),
                (self.engine.tlx_engine_test_clear_entry_calls, None, []),
                (self.engine.tlx_engine_test_clear_object_calls, None, []),
                (self.engine.tlx_engine_test_answer_methods_at_once, None, [ctypes.c_int]),
                (self.shim.host_shim_create_delegate, ctypes.c_int, [S, S, S, ctypes.POINTER(P)])):
            function.restype, function.argtypes = result, arguments

    def env(self):
        """The names the statements use; the engine's methods and constructors answer
        at once, so that the calls measured are the ones that succeed."""
        options = self.psd.imageoptions
        self.engine.tlx_engine_test_answer_methods_at_once(1)
        image, self.image_handle = self.new(self.psd.Image, IMAGE_KEY)
        other, _ = self.new(self.psd.Image, IMAGE_KEY)
        psd, _ = self.new(self.psd.fileformats.psd.PsdImage, PSD_IMAGE_KEY)
        return {"o": image, "o2": other, "Image": self.psd.Image, "New": self.psd.DisposableObject,
                "Options": options.PsdOptions, "opts": options.PsdOptions(), "psd": psd,
                "stream": io.BytesIO(b""), "ints": list(range(1000))}

    def new(self, cls, key):
        handle = self.engine.tlx_engine_test_new_object(key.encode())
        return self.module.tlx_psd_test_wrap_handle(handle, cls), handle

    def clear_log(self):
        """Empties the engine's logs of entry and object-service calls, kept for the tests."""
        self.engine.tlx_engine_test_clear_entry_calls()
        self.engine.tlx_engine_test_clear_object_calls()

    def entry(self, key, member):
        address = ctypes.c_void_p()
        code = self.shim.host_shim_create_delegate(ENGINE_ASSEMBLY.encode(), key.encode(), member.encode(),
                                                   ctypes.byref(address))
        if code != 0 or not address.value:
            raise RuntimeError("cannot bind %s %s: %d" % (key, member, code))
        return address.value


def baseline_env(module):
    """The names the statements use, for a baseline module."""
    return {"o": module.Image(), "o2": module.Image(), "Image": module.Image, "New": module.Image,
            "Options": module.Options, "opts": module.Options(), "psd": module.Image(), "stream": module.Stream(),
            "ints": list(range(1000))}


def described_str_property():
    """The first readable str property of a described class: (module, class, key,
    property, writable), or None."""
    for path in sorted(glob.glob(os.path.join(PROJECT_ROOT, "api", "**", "*.api"), recursive=True)):
        module = cls = key = None
        with open(path, encoding="utf-8") as source:
            for raw in source:
                line = raw.split("#", 1)[0].rstrip()
                head = line.split()
                if not head:
                    continue
                if not line[0].isspace():
                    cls = key = None
                    if head[0] == "module":
                        module = head[1]
                    elif head[0] == "class":
                        cls = re.match(r"class\s+(\w+)", line).group(1)
                elif cls and head[0] == "key":
                    key = head[1]
                elif cls and key:
                    found = re.match(r"\s+prop\s+(\w+):\s*str\s+get(\s+set)?\s*=", line)
                    if found:
                        return module, cls, key, found.group(1), bool(found.group(2))
    return None


def statement(row):
    _, _, text, _, catches, _ = row
    if catches is None:
        return text
    return "try:\n    %s\nexcept %s:\n    pass" % (text, catches.__name__)


def best_ns(text, env, number, between=None):
    timer = timeit.Timer(text, globals=env)
    best = None
    for _ in range(REPEATS):
        if between is not None:
            between()
        seconds = timer.timeit(number)
        best = seconds if best is None else min(best, seconds)
    if between is not None:
        between()
    return best / number * 1e9


def raises(text, env, exception):
    try:
        exec(text, env)
    except exception:
        return True
    return False


def measure_calls():
    t = Tellurix()
    tellurix_env = t.env()
    image_handle = t.image_handle
    members, notes = {}, []
    found = described_str_property()
    if found:
        module_name, class_name, key, name, writable = found
        owner = t.psd  # the submodules are attributes of the package, not importable modules
        for part in module_name.split(".")[2:] + [class_name]:
            owner = getattr(owner, part)
        tellurix_env["s"], _ = t.new(owner, key)
        if writable:
            setattr(tellurix_env["s"], name, "image.psd")
        members["get_str"] = ("s.%s" % name, "%s.%s (str, stored field)" % (class_name, name))
    else:
        notes.append("property get: str: n/a for tellurix: no described class has a str property today")

    baselines = {}
    for label in BASELINES:
        try:
            module = __import__(BASELINE_MODULES[label])
        except ImportError as error:
            notes.append("%s: not measured: %s" % (label, error))
            continue
        baselines[label] = (module, baseline_env(module))

    rows = []
    for row in ROWS:
        key, shape, text, number, catches, member = row
        result = {"key": key, "shape": shape, "number": number, "raises": False}
        own = text.replace("o.STR_PROPERTY", "o.name")
        tellurix_text = statement(row).replace("o.STR_PROPERTY", members.get(key, ("",))[0])
        member = members.get(key, (None, member))[1]
        result["tellurix_member"] = member
        if member is None:
            result["tellurix_ns"] = None
        else:
            if catches is RuntimeError:
                result["raises"] = raises(text, tellurix_env, RuntimeError)
            result["tellurix_ns"] = best_ns(tellurix_text, tellurix_env, number, t.clear_log)
        for label in BASELINES:
            result[label + "_ns"] = None
            if label in baselines:
                module, env = baselines[label]
                module.set_methods_raise(result["raises"])
                result[label + "_ns"] = best_ns(statement((key, shape, own, number, catches, member)), env, number)
                module.set_methods_raise(False)
        rows.append(result)

    entry_ns = None
    if "raw" in baselines:
        address = t.entry(IMAGE_KEY, "get_Width")
        seconds = []
        for _ in range(REPEATS):
            t.clear_log()
            seconds.append(baselines["raw"][0].time_handle_entry(address, image_handle, NUMBER))
        t.clear_log()
        entry_ns = min(seconds) / NUMBER * 1e9
    return {"python": "%d.%d.%d" % sys.version_info[:3], "rows": rows, "notes": notes,
            "engine_get_width_entry_ns": entry_ns}


def measure_import():
    before = rss_bytes()
    start = time.perf_counter()
    import tellurix.psd  # noqa: F401
    seconds = time.perf_counter() - start
    return {"seconds": seconds, "rss_before": before, "rss_after": rss_bytes()}


def measure_memory(count, time_limit):
    t = Tellurix()
    image, _ = t.new(t.psd.Image, IMAGE_KEY)

    def gets(n):
        for _ in itertools.repeat(None, n):
            image.width
        t.clear_log()

    gets(LOG_CHUNK)  # the first calls allocate what every later call reuses
    before = rss_bytes()
    start = time.perf_counter()
    done = 0
    while done < count:
        gets(LOG_CHUNK)
        done += LOG_CHUNK
        if done == count // 10 and (time.perf_counter() - start) * 10 > time_limit:
            break  # the rest would take too long: the growth is scaled
    seconds = time.perf_counter() - start
    growth = rss_bytes() - before
    return {"gets": done, "seconds": seconds, "rss_before": before, "growth": growth,
            "growth_scaled": growth * count // done, "scaled_to": count}


# ---- the driver ----

def read_manifest(build):
    builds = []
    with open(os.path.join(build, "pythons.txt")) as manifest:
        for line in manifest:
            if line.strip():
                version, python, site = line.rstrip("\n").split("\t")
                builds.append({"version": version, "python": python, "site": site,
                               "tag": version.replace(".", "_")})
    return builds


def run_json(command, env=None, timeout=1800):
    process = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                             env=env, timeout=timeout, universal_newlines=True)
    lines = process.stdout.strip().splitlines()
    if process.returncode != 0 or not lines:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(command[:3]), process.returncode,
                                                   (process.stderr.strip() or process.stdout.strip())[-2000:]))
    return json.loads(lines[-1])


def python_info(python):
    code = ("import sys, sysconfig, json; print(json.dumps(['%d.%d.%d' % sys.version_info[:3], "
            "sysconfig.get_paths()['include'], sysconfig.get_config_var('EXT_SUFFIX') or '.so']))")
    return run_json([python, "-c", code])


def build_baselines(build, entry, out):
    """Builds the two baseline modules for one interpreter; the notes of those that did not build."""
    _, include, suffix = python_info(entry["python"])
    os.makedirs(out, exist_ok=True)
    notes = []
    common = ["-O3", "-DNDEBUG", "-fPIC", "-shared", "-Wall", "-Wextra", "-Werror", "-isystem", include]
    jobs = [("raw", ["cc"] + common, "raw_binding.c", "tlxbench_raw", None),
            ("pybind11", ["c++", "-std=c++17", "-fvisibility=hidden"] + common, "pybind_binding.cpp",
             "tlxbench_pybind", "/usr/include/pybind11/pybind11.h")]
    for label, compiler, source, name, needs in jobs:
        source_path = os.path.join(BENCH_DIR, source)
        target = os.path.join(out, name + suffix)
        if needs and not os.path.exists(needs):
            notes.append("%s: not built: %s is missing (Debian package pybind11-dev)" % (label, needs))
            continue
        if os.path.exists(target) and os.path.getmtime(target) > os.path.getmtime(source_path):
            continue
        if not os.path.exists(os.path.join(include, "Python.h")):
            notes.append("%s: not built: no Python.h in %s" % (label, include))
            continue
        process = subprocess.run(compiler + [source_path, "-o", target], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, universal_newlines=True)
        if process.returncode != 0:
            first = [l for l in process.stdout.splitlines() if "error" in l][:1] or process.stdout.splitlines()[:1]
            notes.append("%s: not built for Python %s: %s" % (label, entry["version"], " ".join(first)))
    return notes


def host_env(build, *paths):
    env = dict(os.environ)
    env.pop("COREHOST_TRACE", None)
    env["NETCORE_WRAPPER_NETCORE_DIR_tellurix"] = os.path.join(build, "runtime")
    env["NETCORE_WRAPPER_ASSEMBLY_DIR_tellurix"] = os.path.join(build, "assemblies")
    env["PYTHONPATH"] = os.pathsep.join(paths)
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    return env


def number(value, digits=1):
    return "n/a" if value is None else "%.*f" % (digits, value)


def ratio(value, base):
    return "n/a" if value is None or not base else "%.1fx" % (value / base)


def print_calls(calls):
    widths = (30, 12, 9, 12, 8, 8)

    def line(cells):
        shape, numbers, member = cells[0], cells[1:-1], cells[-1]
        return "  ".join(["%-*s" % (widths[0], shape)] + ["%*s" % (w, c) for w, c in zip(widths[1:], numbers)] +
                         [member])

    print(line(("shape", "tellurix ns", "raw ns", "pybind11 ns", "tlx/raw", "pyb/raw", "tellurix member")))
    for row in calls["rows"]:
        member = row["tellurix_member"] or "n/a"
        if row["raises"]:
            member += "; raises NotImplementedException (caught, in every column)"
        print(line((row["shape"], number(row["tellurix_ns"]), number(row["raw_ns"]), number(row["pybind11_ns"]),
                    ratio(row["tellurix_ns"], row["raw_ns"]), ratio(row["pybind11_ns"], row["raw_ns"]), member)))
    print("ns per call: best of %d repeats of %d calls (%d for the slow rows), timeit, nothing subtracted"
          % (REPEATS, NUMBER, SLOW_NUMBER))
    for note in calls["notes"]:
        print("note: " + note)
    if calls["engine_get_width_entry_ns"] is not None:
        print("note: the stand-in engine's get_Width entry alone, called from C: %.1f ns a call (the tellurix "
              "column includes it); the engine's methods and constructors answer at once"
              % calls["engine_get_width_entry_ns"])
    print("note: tellurix passes the list by reference (the engine reads it); raw reads it into an int32 array, "
          "pybind11 into a std::vector<int32_t>")


def time_tool():
    return "/usr/bin/time" if os.path.exists("/usr/bin/time") else None


def timed_build(build, target, jobs):
    """Runs ninja for a target; returns seconds, the peak RSS in bytes of its largest
    process (the compiler) and the number of build steps."""
    command = ["ninja", "-C", build, "-j", str(jobs), target]
    tool = time_tool()
    if tool:
        command = [tool, "-v"] + command
    start = time.perf_counter()
    process = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    seconds = time.perf_counter() - start
    if process.returncode != 0:
        raise RuntimeError("ninja %s failed: %s" % (target, (process.stdout + process.stderr)[-3000:]))
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", process.stderr)
    steps = re.findall(r"^\[(\d+)/\d+\]", process.stdout, re.M)
    return {"seconds": seconds, "peak_rss": int(peak.group(1)) * 1024 if peak else None,
            "steps": int(steps[-1]) if steps else 0}


def clean_target(build, target):
    """Removes a target's objects and its output, so that it builds from scratch."""
    for path in glob.glob(os.path.join(build, "CMakeFiles", target + ".dir", "**", "*.o"), recursive=True):
        os.remove(path)


def slowest_object(build, target):
    """The object of the target that took longest in the last build, from ninja's log."""
    durations = {}
    with open(os.path.join(build, ".ninja_log")) as log:
        for line in log:
            parts = line.split("\t")
            if len(parts) >= 4 and "/" + target + ".dir/" in "/" + parts[3]:
                durations[parts[3]] = (int(parts[1]) - int(parts[0])) / 1000.0
    if not durations:
        return None, None
    path = max(durations, key=durations.get)
    return path.split(".dir/", 1)[1][:-2], durations[path]


def measure_compile(build, target, jobs_list):
    subprocess.run(["ninja", "-C", build, target], stdout=subprocess.DEVNULL, check=True)
    results = {}
    for jobs in jobs_list:
        clean_target(build, target)
        result = timed_build(build, target, jobs)
        result["slowest"], result["slowest_seconds"] = slowest_object(build, target)
        results[str(jobs)] = result
    return results


def megabytes(value):
    return "n/a" if value is None else "%.0f MB" % (value / 1e6)


def print_compile(target, results):
    for jobs, result in results.items():
        print("compile %s from scratch, -j%s: %.1f s (%d steps), peak compiler RSS %s; slowest source %s %.1f s"
              % (target, jobs, result["seconds"], result["steps"], megabytes(result["peak_rss"]),
                 result["slowest"], result["slowest_seconds"] or 0))


def machine_load():
    """The load averages over 1, 5 and 15 minutes: other work on the machine skews the figures."""
    with open("/proc/loadavg") as loadavg:
        return " ".join(loadavg.read().split()[:3])


def bench_one(build, entry, parts):
    version, python, site = entry["version"], entry["python"], entry["site"]
    print("=" * 100)
    print("Python %s (%s)" % (version, python))
    load = machine_load()
    print("machine: %d cores, load average %s when starting" % (os.cpu_count() or 1, load))
    report = {"python": version, "executable": python, "cores": os.cpu_count(), "load_average": load}
    if "calls" in parts:
        baseline_site = os.path.join(build, "bench", "py" + version)
        notes = build_baselines(build, entry, baseline_site)
        env = host_env(build, site, baseline_site)
        calls = run_json([python, os.path.join(BENCH_DIR, "bench.py"), "_calls"], env)
        calls["notes"] = notes + calls["notes"]
        print_calls(calls)
        report["calls"] = calls
    if "startup" in parts:
        env = host_env(build, site)
        runs = [run_json([python, os.path.join(BENCH_DIR, "bench.py"), "_import"], env)
                for _ in range(IMPORT_RUNS)]
        imported = {"seconds": min(r["seconds"] for r in runs), "rss_before": min(r["rss_before"] for r in runs),
                    "rss_after": min(r["rss_after"] for r in runs), "runs": IMPORT_RUNS}
        print("import tellurix.psd: %.1f ms (best of %d fresh processes); RSS %.1f MB after the import "
              "(%.1f MB before it)" % (imported["seconds"] * 1e3, IMPORT_RUNS, imported["rss_after"] / 1e6,
                                       imported["rss_before"] / 1e6))
        memory = run_json([python, os.path.join(BENCH_DIR, "bench.py"), "_memory"], env)
        scaled = "" if memory["gets"] == memory["scaled_to"] else (", %d KiB scaled to %d gets"
                                                                   % (memory["growth_scaled"] // 1024,
                                                                      memory["scaled_to"]))
        print("RSS growth over %d gets of Image.width: %d KiB%s (%.1f s; the engine's call logs emptied every %d)"
              % (memory["gets"], memory["growth"] // 1024, scaled, memory["seconds"], LOG_CHUNK))
        report["import"], report["memory"] = imported, memory
    if "compile" in parts:
        target = "psd_" + entry["tag"]
        if not shutil.which("ninja"):
            print("compile: skipped: ninja is missing")
        else:
            results = measure_compile(build, target, [1, os.cpu_count() or 1])
            print_compile(target, results)
            report["compile"] = {"target": target, "by_jobs": results}
    print("BENCH_JSON " + json.dumps(report, sort_keys=True))
    sys.stdout.flush()


def choose(build, pythons):
    """The builds to measure, with a line for each interpreter left out."""
    builds = read_manifest(build)
    if not pythons:
        served = {tuple(int(p) for p in b["version"].split(".")[:2]) for b in builds}
        for minor in SUPPORTED_MINORS:
            if (3, minor) not in served:
                print("skipped: no CPython 3.%d that the build serves" % minor)
        return builds
    chosen = []
    for python in pythons:
        if not (os.path.isfile(python) and os.access(python, os.X_OK)):
            print("skipped: %s is absent" % python)
            continue
        try:
            version = python_info(python)[0]
        except RuntimeError:
            print("skipped: %s does not run" % python)
            continue
        found = [b for b in builds if b["version"] == version]
        if not found:
            print("skipped: %s (%s) is not served by the build (no C headers, or not a 3.x it builds for)"
                  % (python, version))
            continue
        chosen.append(found[0])
    return chosen


def main():
    if len(sys.argv) > 1 and sys.argv[1] in ("_calls", "_import", "_memory"):
        command = sys.argv[1]
        if command == "_calls":
            result = measure_calls()
        elif command == "_import":
            result = measure_import()
        else:
            result = measure_memory(PROPERTY_GETS, time_limit=300)
        sys.stdout.write("\n" + json.dumps(result) + "\n")
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--parts", default="calls,startup,compile")
    parser.add_argument("pythons", nargs="*")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    parts = set(args.parts.split(","))
    if "compile" in parts and not time_tool():
        print("note: /usr/bin/time is missing (Debian package time): no peak RSS of the compiler")
    for entry in choose(build, args.pythons):
        bench_one(build, entry, parts)
    return 0


if __name__ == "__main__":
    sys.exit(main())
