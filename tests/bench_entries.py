"""Cost of a member call through the whole stack: an instance property read, a static
method of the base-type protocol (a handle in, a bool out), a static method the
engine has no implementation of (so each call raises), an answered static method (the
instrumented path) and an object-service hash, in nanoseconds per call, on one
interpreter of a build.

    python tests/bench_entries.py [BUILD_DIR] [INTERPRETER_VERSION]

With no version it runs with the interpreter running it, whose build must exist.
Not a test: the runner only collects test_*.py.
"""
import ctypes
import os
import platform
import sys
import time

ROUNDS = 5


def configure(build_dir, version):
    with open(os.path.join(build_dir, "pythons.txt")) as manifest:
        for line in manifest:
            found, python, site = line.rstrip("\n").split("\t")
            if found == version:
                os.environ["TLX_BUILD_DIR"] = os.path.abspath(build_dir)
                os.environ["TLX_SITE_DIR"] = site
                return python
    raise SystemExit("no build for Python %s in %s" % (version, build_dir))


def per_call(loop, count):
    """The best of a few rounds, in ns per call."""
    best = None
    for _ in range(ROUNDS):
        start = time.perf_counter()
        loop(count)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best / count * 1e9


def main():
    build_dir = sys.argv[1] if len(sys.argv) > 1 else "build"
    version = sys.argv[2] if len(sys.argv) > 2 else platform.python_version()
    python = configure(build_dir, version)
    if os.path.realpath(python) != os.path.realpath(sys.executable):
        os.execv(python, [python, os.path.abspath(__file__), build_dir, version])
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    sys.path.insert(0, os.environ["TLX_SITE_DIR"])
    from frame_hooks import IMAGE, controls, hooks
    from test_runtime_services import GET_HASH, bridge

    b, h = bridge(), hooks()
    import tellurix.psd as psd
    image = h.module.tlx_psd_test_wrap_handle(b.new_object(IMAGE), psd.Image)
    instrument = getattr(b.engine, "tlx_engine_test_instrument", None)
    if instrument is not None:
        instrument.restype = ctypes.c_int
        instrument.argtypes = [ctypes.c_int]
        instrument(0)
    e = controls().engine

    def widths(count):
        for _ in range(count):
            image.width

    def assignable(count):
        is_assignable = psd.Image._is_assignable
        for _ in range(count):
            is_assignable(image)

    def proportional(count):
        get = psd.Image.get_proportional_width
        for _ in range(count):
            try:
                get(4, 3, 6)
            except RuntimeError:
                pass

    def answered(count):
        get = psd.Image.get_proportional_width
        for _ in range(count):
            get(4, 3, 6)

    get_hash = b.obj("GetHashOfObj", GET_HASH)
    handle = b.new_object()

    def hashes(count):
        for _ in range(count):
            get_hash(handle)

    results = [("property get (image.width)", per_call(widths, 200000)),
               ("static method (Image._is_assignable(image))", per_call(assignable, 200000)),
               ("static method, not implemented (raises)", per_call(proportional, 100000)),
               ("object-service hash (ctypes call)", per_call(hashes, 200000))]
    if instrument is not None:
        instrument(1)
    e.tlx_engine_test_answer_number(IMAGE.encode(), b"call_000_GetProportionalWidth", 5)
    results.append(("static method, answered (instrumented)", per_call(answered, 100000)))
    e.tlx_engine_test_clear_entry_controls()
    e.tlx_engine_test_clear_entry_calls()
    print("Python %s" % platform.python_version())
    for name, ns in results:
        print("  %-42s %8.0f ns" % (name, ns))


if __name__ == "__main__":
    main()
