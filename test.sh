#!/usr/bin/env bash
# Sets up, builds and runs every test: the default build, then the ASan+UBSan build.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh --test

jobs=$(nproc)
for preset in default sanitize; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  python3 scripts/check-includes.py "build/$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$(( jobs > 2 ? jobs / 2 : 1 ))"
done
./scripts/fuzz.sh
