#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for a while (FUZZ_SECONDS,
# 20 by default), several at once (FUZZ_JOBS, the core count by default).
# Fails when any target finds an input that crashes, leaks, hangs or trips a
# sanitizer, and prints where that input was saved.
# Usage: scripts/fuzz.sh [target name...]   (all targets without arguments)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/deps.sh --fuzz

seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_JOBS:-$(nproc)}
build=build/fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

work="$build/runs"
rm -rf "$work"
mkdir -p "$work"

targets=()
for source in "$build"/Fuzzers/*.source; do
  [ -e "$source" ] || continue
  name=$(basename "$source" .source)
  if [ $# -gt 0 ]; then
    wanted=0
    for t in "$@"; do [ "$t" = "$name" ] && wanted=1; done
    [ $wanted -eq 1 ] || continue
  fi
  targets+=("$name")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets to run" >&2
  exit 1
fi

# One target: a fresh working corpus seeded from the folder's corpus/, so the
# inputs it grows stay in the build folder.
run_one() {
  local name=$1
  local dir; dir=$(head -n 1 "$build/Fuzzers/$name.source")
  local out="$work/$name"
  mkdir -p "$out/corpus" "$out/artifacts"
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$out/artifacts/")
  [ -f "$dir/$name.dict" ] && args+=(-dict="$dir/$name.dict")
  local seeds=()
  [ -d "$dir/corpus" ] && seeds+=("$dir/corpus")
  if ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}" \
     UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}" \
     "$build/Fuzzers/$name" "${args[@]}" "$out/corpus" "${seeds[@]}" >"$out/log" 2>&1; then
    echo ok >"$out/status"
  else
    echo failed >"$out/status"
  fi
}

running=0
for name in "${targets[@]}"; do
  if [ $running -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$name" &
  running=$((running + 1))
done
wait

status=0
printf '%-28s %-7s %12s %10s\n' target result runs runs/s
for name in "${targets[@]}"; do
  out="$work/$name"
  result=$(cat "$out/status" 2>/dev/null || echo failed)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out/log" | tail -n 1)
  printf '%-28s %-7s %12s %10s\n' "$name" "$result" "${runs:-?}" "${rate:-?}"
  if [ "$result" != ok ]; then
    status=1
    found=$(find "$out/artifacts" -type f 2>/dev/null)
    echo "--- $name failed; log: $root/$out/log" >&2
    grep -E 'ERROR:|SUMMARY:|runtime error:' "$out/log" | head -n 5 >&2 || true
    for f in $found; do
      echo "    input: $root/$f" >&2
      echo "    again: $root/$build/Fuzzers/$name $root/$f" >&2
    done
  fi
done
[ $status -eq 0 ] && echo "fuzz: no findings"
exit $status
