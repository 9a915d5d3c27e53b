#!/usr/bin/env bash
# Installs what is missing, builds for every interpreter with the tests' hooks, checks
# that the module as users get it has none, builds the sanitizer build, and runs every
# test: on every interpreter, then under the sanitizers (scripts/sanitize.sh) and
# over and over on the debug interpreter (scripts/refcount.sh), all side by side.
# Extra arguments select tests whose id contains one of them.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
TLX_TEST_HOOKS=ON scripts/build.sh
scripts/check-product.sh
scripts/sanitize.sh --build-only
exec python3 tests/driver.py --pass normal --pass sanitize --pass refcount "${BUILD_DIR:-build}" "$@"
