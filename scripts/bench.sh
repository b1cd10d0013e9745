#!/usr/bin/env bash
# Builds the benchmarks and runs each one; the reference tools they compare
# against (iperf3, nginx, wrk) are installed when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
need=()
for p in iperf3 nginx-light wrk; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
status=0
for b in build/default/Benchmarks/*/*Benchmark; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b")"
  "$b" "$@" || status=1
done
exit $status
