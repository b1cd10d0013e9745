#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the sources below Sources/ with the
# compile database of a build (default: build/default, configured first when
# missing); fails on any finding. Bounded: 20 minutes for the whole run.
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
printf '%s\0' "${files[@]}" |
  timeout 1200 xargs -0 -n 4 -P "$(nproc)" "$tidy" -p "$build" --quiet >"$log" 2>&1 || status=$?
grep -E '(warning|error): ' "$log" | sort -u || true
if [ $status -ne 0 ]; then
  [ $status -eq 124 ] && echo "clang-tidy: ran out of its 20 minutes" >&2
  echo "clang-tidy: findings above (${#files[@]} files)" >&2
  exit 1
fi
echo "clang-tidy: no findings in ${#files[@]} files"
