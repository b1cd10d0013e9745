#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the sources below Sources/ with the
# compile database of a build (default: build/default, configured first when
# missing); fails on any finding. Each run of four files is bounded by 15
# minutes, a hang and not a slow machine: the whole run takes what the
# machine gives it (about 16 minutes on a quiet 15-core one, three times that
# beside two busy loops per core).
#
# A file that passed is remembered by what clang-tidy reads of it: its
# preprocessed text with its comments (every header it includes and every
# NOLINT mark, with the tree's own folder written out of it), its flags, the
# configuration and clang-tidy's version.
# Only a file whose text differs is looked at again. The cache is in
# $KESTRAVA_TIDY_CACHE (default ~/.cache/kestrava/tidy); "off" turns it off.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
[ -n "$tidy" ] || { echo "clang-tidy is not installed (apt-get install clang-tidy-14)" >&2; exit 1; }
[ -f "$build/compile_commands.json" ] || cmake --preset default >/dev/null
cache=${KESTRAVA_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrava/tidy}
clang=$(command -v clang++-14 || command -v clang++ || true)
[ -n "$clang" ] || cache=off
[ "$cache" = off ] || mkdir -p "$cache"
keys=$(mktemp)
log=$(mktemp)
count=$(mktemp)
trap 'rm -f "$log" "$keys" "$count"' EXIT
# Generated sources (moc, rcc) lie in the build folder and are left out. Prints
# the files to look at; writes "file<TAB>key" to $keys for each, and how many
# sources there are to $count.
mapfile -t files < <(python3 - "$build/compile_commands.json" "$PWD" "$cache" "$clang" "$tidy" "$keys" "$count" <<'PY'
import concurrent.futures, glob, hashlib, json, os, shlex, subprocess, sys
database, root, cache, clang, tidy, keys, count = sys.argv[1:8]
sources = root + "/Sources/"
entries, seen = [], set()
for entry in json.load(open(database)):
    if entry["file"].startswith(sources) and entry["file"] not in seen:
        seen.add(entry["file"])
        entries.append(entry)
with open(count, "w") as out:
    out.write(f"{len(entries)}\n")
if cache == "off":
    for e in entries:
        print(e["file"])
    sys.exit(0)
common = hashlib.sha256()
common.update(subprocess.run([tidy, "--version"], capture_output=True).stdout)
for config in sorted(glob.glob(root + "/**/.clang-tidy", recursive=True)):
    if "/build/" not in config[len(root):]:
        common.update(config[len(root):].encode() + b"\0" + open(config, "rb").read())
def key(entry):
    args = shlex.split(entry["command"])
    if "-o" in args:
        i = args.index("-o")
        del args[i:i + 2]
    args = [a for a in args[1:] if a not in ("-c", "-Werror")]
    run = subprocess.run([clang, *args, "-E", "-P", "-C", "-Wno-unknown-warning-option"], cwd=entry["directory"],
                         capture_output=True)
    if run.returncode != 0:
        return None  # clang-tidy itself then says what is wrong
    h = common.copy()
    h.update(" ".join(args).replace(root, "@").encode() + b"\0")
    h.update(run.stdout.replace(root.encode(), b"@"))
    return h.hexdigest()
with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 4) as pool:
    found = list(pool.map(key, entries))
with open(keys, "w") as out:
    for e, k in zip(entries, found):
        if k and os.path.exists(os.path.join(cache, k)):
            continue
        if k:
            out.write(f"{e['file']}\t{k}\n")
        print(e["file"])
PY
)
total=$(cat "$count")
if [ ${#files[@]} -eq 0 ]; then
  echo "clang-tidy: no findings in $total files (all as they passed before)"
  exit 0
fi
status=0
# shellcheck disable=SC2016
printf '%s\0' "${files[@]}" |
  xargs -0 -n 4 -P "$(nproc)" bash -c '
    tidy=$1 build=$2 cache=$3 keys=$4
    shift 4
    status=0
    timeout 900 "$tidy" -p "$build" --quiet "$@" || status=$?
    [ $status -ne 124 ] || echo "clang-tidy: over 15 minutes on $* (hung)"
    if [ $status -eq 0 ] && [ "$cache" != off ]; then
      for f; do
        k=$(awk -F "\t" -v f="$f" "\$1 == f { print \$2 }" "$keys")
        [ -z "$k" ] || : >"$cache/$k"
      done
    fi
    exit $status' tidy "$tidy" "$build" "$cache" "$keys" >"$log" 2>&1 || status=$?
grep -E '(warning|error): |\(hung\)$' "$log" | sort -u || true
if [ $status -ne 0 ]; then
  echo "clang-tidy: findings above (${#files[@]} of $total files looked at)" >&2
  exit 1
fi
if [ ${#files[@]} -eq "$total" ]; then
  echo "clang-tidy: no findings in $total files"
else
  echo "clang-tidy: no findings in $total files (${#files[@]} looked at, the others as they passed before)"
fi
