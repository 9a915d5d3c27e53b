#!/usr/bin/env bash
# Installs what is missing, builds for every interpreter with the tests' hooks, checks
# that the module as users get it has none, and runs every test.
# Extra arguments select tests whose id contains one of them.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
TLX_TEST_HOOKS=ON scripts/build.sh
scripts/check-product.sh
exec python3 tests/driver.py "${BUILD_DIR:-build}" "$@"
