#!/usr/bin/env bash
# Builds the benchmarks and runs each one; the reference tools they compare
# against (iperf, iperf3, nginx, wrk) are installed when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh --bench
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
status=0
# Every executable below Benchmarks/, whatever its name.
for b in build/default/Benchmarks/*/*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "=== $(basename "$b")"
  "$b" "$@" || status=1
done
exit $status
