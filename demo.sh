#!/usr/bin/env bash
# Builds, then imports the module with host tracing on and shows what started.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
build_dir=$(cd "${BUILD_DIR:-build}" && pwd)
python=/usr/bin/python3
version=$("$python" -c 'import sys; print("%d.%d.%d" % sys.version_info[:3])')
export NETCORE_WRAPPER_NETCORE_DIR_tellurix="$build_dir/runtime"
export NETCORE_WRAPPER_ASSEMBLY_DIR_tellurix="$build_dir/assemblies"
export PYTHONPATH="$build_dir/py$version/site"
exec "$python" demo/demo.py "$@"
