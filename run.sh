#!/usr/bin/env bash
# Sets up, builds and starts the probe.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
probe=build/default/ProbeApp/kestrava-probe
if [ ! -x "$probe" ]; then
  echo "The probe executable is not built yet." >&2
  exit 1
fi
exec "$probe" "$@"
