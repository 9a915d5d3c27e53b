#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when run as root and
# something is missing. The debug interpreter (headers and all) serves the reference
# pass (scripts/refcount.sh); g++ brings the sanitizers' runtimes (scripts/sanitize.sh).
set -euo pipefail
packages=(cmake ninja-build g++ python3 python3-dev python3.11-dbg libpython3.11-dbg)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
