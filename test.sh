#!/usr/bin/env bash
# Installs what is missing, builds for every interpreter and runs every test.
# Extra arguments select tests whose id contains one of them.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
exec python3 tests/driver.py "${BUILD_DIR:-build}" "$@"
