#!/usr/bin/env bash
# The sanitizer pass alone: builds every native part with the address and
# undefined-behaviour sanitizers and the tests' hooks, for one interpreter
# ($TLX_SANITIZE_PYTHON, /usr/bin/python3 otherwise), into build/sanitize, and runs
# every test on it (tests/sanitizer.py says how). Extra arguments select tests whose
# id contains one of them. --build-only builds and stops (./test.sh runs the pass
# beside the others).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
python=${TLX_SANITIZE_PYTHON:-/usr/bin/python3}
mkdir -p "$build_dir/sanitize"
BUILD_DIR="$build_dir/sanitize" CMAKE_BUILD_TYPE=RelWithDebInfo TLX_SANITIZE=ON TLX_TEST_HOOKS=ON \
  TLX_PYTHONS="$python" TLX_DEBUG_PYTHONS=NONE scripts/build.sh > "$build_dir/sanitize/build.log" 2>&1 ||
  { cat "$build_dir/sanitize/build.log"; exit 1; }
echo "sanitizer build: $build_dir/sanitize ($python)"
if [ "${1:-}" = --build-only ]; then exit 0; fi
exec python3 tests/driver.py --pass sanitize "$build_dir" "$@"
