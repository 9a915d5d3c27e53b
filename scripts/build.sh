#!/usr/bin/env bash
# Configures and builds everything into ./build (or $BUILD_DIR) with all cores.
# TLX_TEST_HOOKS=ON builds the tests' hooks into the module (./test.sh sets it);
# TLX_SANITIZE=ON builds everything with the address and undefined-behaviour
# sanitizers (scripts/sanitize.sh sets it); TLX_PYTHONS and TLX_DEBUG_PYTHONS choose
# the interpreters (cmake/pythons.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
options=("-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-Release}")
for variable in TLX_TEST_HOOKS TLX_SANITIZE TLX_PYTHONS TLX_DEBUG_PYTHONS; do
  if [ -n "${!variable:-}" ]; then options+=("-D${variable}=${!variable}"); fi
done
cmake -S . -B "$build_dir" -G Ninja "${options[@]}"
cmake --build "$build_dir" -j "$(nproc)"
