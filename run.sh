#!/usr/bin/env bash
# Sets up, builds the probe alone, installs it below /usr/local and starts the
# installed copy; arguments go to the probe (e.g. --headless --port 47474).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
cmake --preset probe >/dev/null
cmake --build --preset probe -j "$(nproc)"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo cmake --install build/probe >/dev/null
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' build/probe/CMakeCache.txt)
exec "$prefix/bin/kestrava-probe" "$@"
