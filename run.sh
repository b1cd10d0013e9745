#!/usr/bin/env bash
# Sets up, builds the probe alone, installs it below /usr/local (stripped),
# reserves its port as the package does and starts the installed copy;
# arguments go to the probe (e.g. --headless --port 47474).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
cmake --preset probe >/dev/null
cmake --build --preset probe -j "$(nproc)"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Stripped, as the package installs it.
$sudo cmake --install build/probe --strip >/dev/null
# The sysctl drop-in reserves the port from the next start; the package's own
# postinst reserves it now, and says so when it cannot.
$sudo sh packaging/debian/postinst configure
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' build/probe/CMakeCache.txt)
exec "$prefix/bin/kestrava-probe" "$@"
