#!/usr/bin/env bash
# Benchmarks tellurix.psd for the interpreters given (default: every one the build
# serves): calls side by side with a hand-written C-API binding and a pybind11 module,
# import time and memory, the module's compile time, then its compile time with
# synthetic method rows (for the first interpreter given, else /usr/bin/python3).
# Builds into build-bench/ (or $BENCH_BUILD_DIR); $BENCH_PARTS picks the parts.
# --instructions first: instructions per call under callgrind instead (bench/instructions.py).
set -euo pipefail
cd "$(dirname "$0")/.."
instructions=no
if [ "${1:-}" = --instructions ]; then instructions=yes; shift; fi
scripts/install-deps.sh
missing=()
for package in pybind11-dev time; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "missing packages: ${missing[*]} (run as root to install them); measuring without them"
  fi
fi
build_dir=${BENCH_BUILD_DIR:-build-bench}
parts=${BENCH_PARTS:-calls,startup,compile,synthetic}
mkdir -p "$build_dir"
echo "building into $build_dir (log in $build_dir/build.log)"
# The bench wraps engine objects through the tests' hooks, outside the timed calls;
# it times the builds of the tested interpreters only, no debug one.
if ! TLX_TEST_HOOKS=ON TLX_DEBUG_PYTHONS=NONE BUILD_DIR="$build_dir" scripts/build.sh >"$build_dir/build.log" 2>&1; then
  tail -n 40 "$build_dir/build.log"
  exit 1
fi
if [ "$instructions" = yes ]; then
  exec python3 bench/instructions.py --build "$build_dir" "$@"
fi
python3 bench/bench.py --build "$build_dir" --parts "$parts" "$@"
case ",$parts," in
  *,synthetic,*) python3 bench/synthetic.py --python "${1:-/usr/bin/python3}" --work "$build_dir/synthetic" ;;
esac
