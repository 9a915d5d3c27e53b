#!/usr/bin/env bash
# Configures and builds everything into ./build (or $BUILD_DIR) with all cores.
# TLX_TEST_HOOKS=ON builds the tests' hooks into the module (./test.sh sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
options=(-DCMAKE_BUILD_TYPE=Release)
if [ -n "${TLX_TEST_HOOKS:-}" ]; then options+=("-DTLX_TEST_HOOKS=${TLX_TEST_HOOKS}"); fi
if [ -n "${TLX_PYTHONS:-}" ]; then options+=("-DTLX_PYTHONS=${TLX_PYTHONS}"); fi
cmake -S . -B "$build_dir" -G Ninja "${options[@]}"
cmake --build "$build_dir" -j "$(nproc)"
