#!/usr/bin/env bash
# Builds the module as users get it (no test hooks) for one interpreter into
# build/product and checks that it exports its entry point and no test hook.
set -euo pipefail
cd "$(dirname "$0")/.."
python=${1:-/usr/bin/python3}
mkdir -p build/product
BUILD_DIR=build/product TLX_TEST_HOOKS=OFF TLX_PYTHONS="$python" TLX_DEBUG_PYTHONS=NONE scripts/build.sh > build/product/build.log 2>&1 ||
  { cat build/product/build.log; exit 1; }
module=$(find build/product -name 'psd*.so' -path '*/site/tellurix/*' | head -1)
exports=$(nm -D --defined-only "$module")
if grep -q tlx_psd_test <<< "$exports"; then
  echo "the product module exports test hooks:" >&2
  grep tlx_psd_test <<< "$exports" >&2
  exit 1
fi
grep -q ' PyInit_psd$' <<< "$exports" || { echo "the product module does not export PyInit_psd" >&2; exit 1; }
echo "product module: no test hook in $(basename "$module")"
