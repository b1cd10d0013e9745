#!/usr/bin/env bash
# Sets up, builds and runs every test: the default build (warnings are errors),
# the ASan+UBSan build, ThreadSanitizer over the Platform, LanCore, ProbeServer
# and SpeedTest tests, clang-tidy over Sources/, then the fuzz targets.
# Prints the time of each stage; stops at the first that fails.
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc)
times=()
report() {
  [ ${#times[@]} -gt 0 ] || return 0
  echo "=== stage times"
  printf '  %s\n' "${times[@]}"
}
trap report EXIT

stage() {
  local name=$1
  shift
  local started
  started=$(date +%s)
  echo "=== $name"
  "$@"
  times+=("$(printf '%-10s %5d s' "$name" $(( $(date +%s) - started )))")
}

# With KESTRAVA_PRUNE_BUILDS=1 (CI), a stage that passed leaves only what
# later stages read of its tree (tidy: the compile database and generated
# sources): the trees of every stage at once need more disk than CI has.
prune() {
  [ "${KESTRAVA_PRUNE_BUILDS:-0}" = 1 ] || return 0
  find "build/$1" -type f \( -name '*.o' -o -name '*.a' -o \( -perm -u+x -size +512k \) \) -delete
  echo "build/$1 pruned: $(du -sh "build/$1" | cut -f1) left"
}

preset() {
  cmake --preset "$1" >/dev/null
  python3 scripts/check-includes.py "build/$1"
  cmake --build --preset "$1" -j "$jobs"
  # Most tests wait on sockets and timers rather than compute: one per core,
  # but no more than eight at once, so timing-bound tests keep their margins.
  ctest --preset "$1" -j "$(( jobs < 8 ? jobs : 8 ))"
  prune "$1"
}

stage deps ./scripts/deps.sh --test
stage default preset default
stage sanitize preset sanitize
stage tsan preset tsan
stage tidy ./scripts/tidy.sh build/default
if [ -x scripts/fuzz.sh ]; then
  stage fuzz ./scripts/fuzz.sh
fi
