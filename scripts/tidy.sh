#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the sources below Sources/ with the
# compile database of a build (default: build/default, configured first when
# missing); fails on any finding. Each run of four files is bounded by 15
# minutes, a hang and not a slow machine: the whole run takes what the
# machine gives it (about 16 minutes on a quiet 15-core one, three times that
# beside two busy loops per core).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
[ -n "$tidy" ] || { echo "clang-tidy is not installed (apt-get install clang-tidy-14)" >&2; exit 1; }
[ -f "$build/compile_commands.json" ] || cmake --preset default >/dev/null
# Generated sources (moc, rcc) lie in the build folder and are left out.
mapfile -t files < <(python3 - "$build/compile_commands.json" "$PWD/Sources/" <<'PY'
import json, sys
seen = set()
for entry in json.load(open(sys.argv[1])):
    f = entry["file"]
    if f.startswith(sys.argv[2]) and f not in seen:
        seen.add(f)
        print(f)
PY
)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
# shellcheck disable=SC2016
printf '%s\0' "${files[@]}" |
  xargs -0 -n 4 -P "$(nproc)" bash -c '
    tidy=$1 build=$2
    shift 2
    status=0
    timeout 900 "$tidy" -p "$build" --quiet "$@" || status=$?
    [ $status -ne 124 ] || echo "clang-tidy: over 15 minutes on $* (hung)"
    exit $status' tidy "$tidy" "$build" >"$log" 2>&1 || status=$?
grep -E '(warning|error): |\(hung\)$' "$log" | sort -u || true
if [ $status -ne 0 ]; then
  echo "clang-tidy: findings above (${#files[@]} files)" >&2
  exit 1
fi
echo "clang-tidy: no findings in ${#files[@]} files"
