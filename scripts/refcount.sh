#!/usr/bin/env bash
# The reference pass alone: builds (the debug interpreter's module comes with the
# normal build) and runs the member frame's tests over and over on each debug
# interpreter, failing those that leak references (tests/refcount.py says how).
# Extra arguments select tests whose id contains one of them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
TLX_TEST_HOOKS=ON scripts/build.sh > /dev/null
exec python3 tests/driver.py --pass refcount "${BUILD_DIR:-build}" "$@"
