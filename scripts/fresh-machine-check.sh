#!/usr/bin/env bash
# Follows the README on a machine where nothing was installed by hand: a
# minimal Debian 12 root (debootstrap), the commit under test cloned into it,
# `./run.sh --headless --port P` until the probe answers a hello with its
# welcome; then the Debian package from that same build (`cpack --preset deb`),
# installed with apt, its files checked, its probe welcoming a hello on another
# port, and removed again; then that package installed with apt alone on a
# second copy of the base root, without any build package, its probe welcoming
# a hello there too; then `./scripts/deps.sh --test` and the configure of
# both presets. Prints one line of outcome; stops at the first error. Needs root.
#
# The base root is cached as a tarball and the downloaded packages in a
# folder, both below /var/cache/kestrava, so a warm run skips the bootstrap
# and the downloads. KESTRAVA_FRESH_CACHE moves that cache.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$(pwd)
started=$(date +%s)

cache=${KESTRAVA_FRESH_CACHE:-/var/cache/kestrava}
base="$cache/bookworm-minbase.tar.gz"
archives="$cache/apt-archives"
log=$(mktemp /tmp/kestrava-fresh-machine.XXXXXX.log)
root=""
probe=""

outcome() {
  echo "fresh-machine check: $*"
}

fail() {
  outcome "FAILED: $1 (log: $log)"
  tail -n 30 "$log" >&2 || true
  exit 1
}

# Runs one step, its output to the log; the first failing step ends the check.
step() {
  local what=$1
  shift
  echo "=== $what ($(( $(date +%s) - started )) s in)" >>"$log"
  "$@" >>"$log" 2>&1 || fail "$what"
}

# A root unpacked from the cached base, with the mounts a root needs and the
# shared package cache; where names the root in the log's step lines.
prepare_root() {
  local dir=$1 where=$2
  step "unpacking the base root$where" tar -C "$dir" --numeric-owner -xzf "$base"
  step "copying the name resolution$where" cp -L /etc/resolv.conf "$dir/etc/resolv.conf"
  step "mounting /proc$where" mount -t proc proc "$dir/proc"
  step "mounting /sys$where" mount -t sysfs sysfs "$dir/sys"
  step "mounting /dev$where" mount --bind /dev "$dir/dev"
  step "mounting /dev/pts$where" mount --bind /dev/pts "$dir/dev/pts"
  step "mounting the package cache$where" mount --bind "$archives" "$dir/var/cache/apt/archives"
}

root_env=(/usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  LANG=C.UTF-8 TERM=dumb)
# Nothing started in a root inherits the cache lock: a process left behind
# would hold it for every later check.
in_root() {
  chroot "$root" "${root_env[@]}" "$@" 9>&-
}
# The second root: the base alone, where only the package gets installed.
clean=""
in_clean() {
  chroot "$clean" "${root_env[@]}" "$@" 9>&-
}

# Every process whose root is $1, whoever started it.
pids_in() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$1" ] && echo "${p#/proc/}"
  done
  return 0
}

mounted_below() {
  awk -v r="$1/" '{ gsub(/\\040/, " ", $2); if (index($2 "/", r) == 1) print $2 }' /proc/self/mounts | sort -r
}

# Ends every process in root $1, unmounts what is below it and removes it.
drop_root() {
  local r=$1 m pids
  [ -n "$r" ] && [ -d "$r" ] || return 0
  pids=$(pids_in "$r")
  if [ -n "$pids" ]; then
    # shellcheck disable=SC2086
    kill -TERM $pids 2>/dev/null || true
    sleep 2
    pids=$(pids_in "$r")
    # shellcheck disable=SC2086
    [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
  fi
  for m in $(mounted_below "$r"); do
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
  done
  if [ -z "$(mounted_below "$r")" ]; then
    # Never crosses into a file system that is still mounted below the root.
    rm -rf --one-file-system "$r"
  else
    echo "fresh-machine check: left $r, something is still mounted below it" >&2
    return 1
  fi
}

cleanup() {
  local status=$?
  if [ -n "$probe" ] && kill -0 "$probe" 2>/dev/null; then
    kill -TERM "$probe" 2>/dev/null || true
  fi
  drop_root "$clean" || true
  drop_root "$root" || true
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot, mounts)"
command -v debootstrap >/dev/null || step "installing debootstrap" \
  env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends debootstrap
commit=$(git rev-parse HEAD 2>>"$log") || fail "reading the commit under test"

# The mirror this machine's own apt uses for Debian itself (not the security archive).
mirror() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         /(^|\n)Types:[^\n]*deb([ \t]|$|\n)/ && /(^|\n)Suites:[^\n]*bookworm([ \t]|\n|$)/ {
           for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { sub(/^URIs:[ \t]*/, "", $i); split($i, u, /[ \t]+/); print u[1] }
         }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ } if ($(i + 1) == "bookworm") print $i }' "$f"
  done
}
url=$(mirror | grep -v -- '-security' | head -n 1 || true)
[ -n "$url" ] || fail "no bookworm mirror in this machine's apt sources"

mkdir -p "$cache" "$archives"
# One check at a time: they share the cached root and the package folder.
exec 9>"$cache/.lock"
flock -w 3600 9 || fail "another fresh-machine check held $cache for an hour"
if [ ! -s "$base" ]; then
  fresh=$(mktemp -d /var/tmp/kestrava-bootstrap.XXXXXX)
  root=$fresh
  step "debootstrap --variant=minbase bookworm from $url" debootstrap --variant=minbase bookworm "$fresh" "$url"
  step "caching the base root" tar -C "$fresh" --numeric-owner -czf "$base.part" .
  mv "$base.part" "$base"
  rm -rf --one-file-system "$fresh"
  root=""
fi

root=$(mktemp -d /var/tmp/kestrava-fresh.XXXXXX)
prepare_root "$root" ""

# The tree as a user gets it: the commit alone, no build folder, no local changes.
step "cloning $commit" git clone -q --no-hardlinks "$source" "$root/root/kestrava"
step "checking out $commit" git -C "$root/root/kestrava" checkout -q "$commit"

# A loopback port nobody listens on, other than the ones given.
free_port() {
  python3 - "$@" <<'EOF'
import random, socket, sys
taken = {int(p) for p in sys.argv[1:]}
for _ in range(200):
    p = random.randrange(20000, 32000)
    if p in taken:
        continue
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", p))
        except OSError:
            continue
        print(p)
        break
EOF
}

# Waits up to $3 s for process $2 to listen on 127.0.0.1:$1, then sends a hello
# and expects the welcome. With a file as $4, the $3 s start once that file
# exists: a build before it takes what the machine gives it (on a busy one,
# at this check's low priority, far more than the usual minutes), so only a
# hang bounds it, after $5 s.
welcomes() {
  python3 - "$@" <<'EOF'
import json, os, socket, struct, sys, time
port, pid, wait = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
ready = sys.argv[4] if len(sys.argv) > 4 else None
guard = int(sys.argv[5]) if len(sys.argv) > 5 else wait
started = time.monotonic()
deadline = None if ready else started + wait
while True:
    try:
        os.kill(pid, 0)
    except OSError:
        sys.exit("the probe ended before it listened")
    now = time.monotonic()
    if deadline is None:
        if os.path.exists(ready):
            deadline = now + wait
            print(f"{ready} there after {now - started:.0f} s")
        elif now - started > guard:
            sys.exit(f"{ready} was not there within {guard} s")
    if deadline is not None and now > deadline:
        sys.exit(f"the probe did not listen within {wait} s")
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=2)
        break
    except OSError:
        time.sleep(1)
s.settimeout(30)
body = json.dumps({"type": "hello", "protocol": 1, "client": "fresh-machine check"}).encode()
s.sendall(b"KVTP/1\r\nC" + struct.pack(">I", len(body)) + body)
def exactly(n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            sys.exit("the probe closed the connection")
        data += chunk
    return data
(length,) = struct.unpack(">I", exactly(4))
welcome = json.loads(exactly(length))
print("welcome:", welcome)
if welcome.get("type") != "welcome" or len(welcome.get("session", "")) != 32:
    sys.exit("not a welcome")
EOF
}

stop_probe() {
  kill -TERM "$probe" 2>/dev/null || true
  for _ in $(seq 1 20); do
    kill -0 "$probe" 2>/dev/null || break
    sleep 0.5
  done
  kill -0 "$probe" 2>/dev/null && fail "$1 did not stop on SIGTERM within 10 s"
  wait "$probe" 2>/dev/null || true
  probe=""
}

port=$(free_port)
[ -n "$port" ] || fail "no free port"

# run.sh reserves the port in the running kernel as the postinst does, and the
# root shares this machine's network: it writes to a copy instead, which
# then shows it did.
run_reserved="$root/tmp/run_reserved_ports"
cat /proc/sys/net/ipv4/ip_local_reserved_ports >"$run_reserved" 2>>"$log" || fail "reading the reserved ports"
step "mounting a copy of the reserved ports for run.sh" \
  mount --bind "$run_reserved" "$root/proc/sys/net/ipv4/ip_local_reserved_ports"
# run.sh installs what is missing, builds and installs the probe and execs it:
# the process started here becomes the probe.
echo "=== ./run.sh --headless --port $port" >>"$log"
# A plain command, not the function: $! is then the probe's pid, not a subshell's.
chroot "$root" "${root_env[@]}" /bin/bash -c 'cd /root/kestrava && exec ./run.sh --headless --port "$1"' run "$port" \
  >>"$log" 2>&1 9>&- &
probe=$!
# The build takes minutes; the hello is answered within seconds of the
# install. Only a hang bounds the build: 4 h.
welcomes "$port" "$probe" 120 "$root/usr/local/bin/kestrava-probe" 14400 >>"$log" 2>&1 ||
  fail "the installed probe did not welcome a hello on port $port"
stop_probe "the probe"
step "unmounting the copy of the reserved ports for run.sh" umount "$root/proc/sys/net/ipv4/ip_local_reserved_ports"
grep -Eq '(^|,)47474(,|$)' "$run_reserved" || fail "run.sh did not reserve port 47474"
in_root test -x /usr/local/bin/kestrava-probe || fail "the probe is not installed in /usr/local/bin"
sections=$(in_root readelf -S --wide /usr/local/bin/kestrava-probe 2>>"$log") || fail "readelf -S of the installed probe"
! grep -q '\.debug_' <<<"$sections" || fail "run.sh installed the probe with debug information"

# The Debian package. The deb preset packages the probe preset's build folder,
# which run.sh has just built: nothing may be compiled again.
echo "=== cmake --build --preset probe" >>"$log"
rebuilt=$(in_root /bin/bash -c 'cd /root/kestrava && cmake --build --preset probe' 2>&1) ||
  { echo "$rebuilt" >>"$log"; fail "cmake --build --preset probe"; }
echo "$rebuilt" >>"$log"
grep -q '^ninja: no work to do' <<<"$rebuilt" || fail "the deb preset built again what run.sh had built"
step "cpack --preset deb" in_root /bin/bash -c 'cd /root/kestrava && cpack --preset deb'
arch=$(in_root dpkg --print-architecture 2>>"$log") || fail "dpkg --print-architecture"
debs=("$root"/root/kestrava/build/probe/kestrava-probe_*_"$arch".deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack wrote no single build/probe/kestrava-probe_<version>_$arch.deb"
deb=$(basename "${debs[0]}")
step "dpkg-deb --field $deb" in_root dpkg-deb --field "/root/kestrava/build/probe/$deb" Version Depends Recommends

# The postinst reserves the port in the running kernel, and the root shares
# this machine's network: it writes to a copy instead, which then shows it did.
reserved="$root/tmp/ip_local_reserved_ports"
cat /proc/sys/net/ipv4/ip_local_reserved_ports >"$reserved" 2>>"$log" || fail "reading the reserved ports"
step "mounting a copy of the reserved ports" mount --bind "$reserved" "$root/proc/sys/net/ipv4/ip_local_reserved_ports"
# apt, not dpkg: a dependency apt cannot satisfy fails the install.
step "apt-get install ./$deb" in_root /bin/bash -c \
  'cd /root/kestrava/build/probe && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "./$1"' \
  install "$deb"
step "unmounting the copy of the reserved ports" umount "$root/proc/sys/net/ipv4/ip_local_reserved_ports"
grep -Eq '(^|,)47474(,|$)' "$reserved" || fail "the package's postinst did not reserve port 47474"
status=$(in_root dpkg-query -W -f='${Status}' kestrava-probe 2>>"$log") || true
[ "$status" = "install ok installed" ] || fail "apt left kestrava-probe as \"$status\""

packaged=(/usr/bin/kestrava-probe /usr/share/applications/kestrava-probe.desktop
  /usr/share/icons/hicolor/scalable/apps/kestrava-probe.svg /usr/lib/sysctl.d/60-kestrava-probe.conf
  /usr/share/kestrava/oui.tsv)
listed=$(in_root dpkg -L kestrava-probe 2>>"$log") || fail "dpkg -L kestrava-probe"
echo "=== dpkg -L kestrava-probe" >>"$log"
echo "$listed" >>"$log"
for f in "${packaged[@]}"; do
  grep -qxF "$f" <<<"$listed" && [ -s "$root$f" ] || fail "the package does not install $f"
done
[ -x "$root/usr/bin/kestrava-probe" ] || fail "/usr/bin/kestrava-probe is not executable"
entry="$root/usr/share/applications/kestrava-probe.desktop"
[ "$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")" = kestrava-probe ] ||
  fail "the desktop entry does not start kestrava-probe"
[ "$(sed -n 's/^Icon=//p' "$entry")" = kestrava-probe ] || fail "the desktop entry does not name the packaged icon"

# run.sh's copy in /usr/local/bin comes first in PATH: the packaged one by its path.
port2=$(free_port "$port")
[ -n "$port2" ] || fail "no second free port"
echo "=== /usr/bin/kestrava-probe --headless --port $port2" >>"$log"
chroot "$root" "${root_env[@]}" /usr/bin/kestrava-probe --headless --port "$port2" >>"$log" 2>&1 9>&- &
probe=$!
welcomes "$port2" "$probe" 120 >>"$log" 2>&1 || fail "the packaged probe did not welcome a hello on port $port2"
stop_probe "the packaged probe"

step "apt-get remove kestrava-probe" in_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y kestrava-probe
status=$(in_root dpkg-query -W -f='${Status}' kestrava-probe 2>/dev/null) || true
case "$status" in
  "" | *" not-installed") ;;
  *) fail "apt-get remove left kestrava-probe as \"$status\"" ;;
esac
for f in "${packaged[@]}"; do
  [ ! -e "$root$f" ] || fail "apt-get remove left $f"
done

# The package on a machine that has only the base system: the build root has
# every -dev package, so a library missing from Depends only shows here.
clean_started=$(date +%s)
clean=$(mktemp -d /var/tmp/kestrava-clean.XXXXXX)
prepare_root "$clean" " in the clean root"
# The lists the build root fetched minutes ago from the same sources: the
# versions the package was built against, without a second download.
step "copying the package lists into the clean root" \
  cp -a --remove-destination "$root/var/lib/apt/lists/." "$clean/var/lib/apt/lists/"
step "copying $deb into the clean root" cp "$root/root/kestrava/build/probe/$deb" "$clean/root/$deb"
clean_reserved="$clean/tmp/ip_local_reserved_ports"
cat /proc/sys/net/ipv4/ip_local_reserved_ports >"$clean_reserved" 2>>"$log" || fail "reading the reserved ports"
step "mounting a copy of the reserved ports in the clean root" \
  mount --bind "$clean_reserved" "$clean/proc/sys/net/ipv4/ip_local_reserved_ports"
step "apt-get install ./$deb in the clean root" in_clean /bin/bash -c \
  'cd /root && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
     -o Dpkg::Options::=--force-unsafe-io "./$1"' install "$deb"
step "unmounting the copy of the reserved ports in the clean root" umount "$clean/proc/sys/net/ipv4/ip_local_reserved_ports"
grep -Eq '(^|,)47474(,|$)' "$clean_reserved" || fail "the package's postinst did not reserve port 47474 in the clean root"
status=$(in_clean dpkg-query -W -f='${Status}' kestrava-probe 2>>"$log") || true
[ "$status" = "install ok installed" ] || fail "apt left kestrava-probe as \"$status\" in the clean root"
# A library the package's Depends do not bring, by name.
unresolved=$(in_clean ldd /usr/bin/kestrava-probe 2>>"$log" | awk '/not found/ { print $1 }' | paste -sd ' ') || true
[ -z "$unresolved" ] || fail "the package's Depends do not bring $unresolved (clean root)"
port3=$(free_port "$port" "$port2")
[ -n "$port3" ] || fail "no third free port"
echo "=== /usr/bin/kestrava-probe --headless --port $port3 in the clean root" >>"$log"
chroot "$clean" "${root_env[@]}" /usr/bin/kestrava-probe --headless --port "$port3" >>"$log" 2>&1 9>&- &
probe=$!
welcomes "$port3" "$probe" 120 >>"$log" 2>&1 ||
  fail "the packaged probe did not welcome a hello on port $port3 in the clean root"
stop_probe "the packaged probe in the clean root"
drop_root "$clean" >>"$log" 2>&1 || fail "removing the clean root"
clean=""
clean_took=$(( $(date +%s) - clean_started ))

step "./scripts/deps.sh --test" in_root /bin/bash -c 'cd /root/kestrava && ./scripts/deps.sh --test'
for preset in default sanitize; do
  step "cmake --preset $preset" in_root /bin/bash -c "cd /root/kestrava && cmake --preset $preset"
done

outcome "passed (commit ${commit:0:12}, probe welcomed a hello on port $port, $deb installed, welcomed a hello on port $port2 and was removed, installed alone on the base root and welcomed a hello on port $port3 (${clean_took} s), both presets configure; $(( $(date +%s) - started )) s)"
rm -f "$log"
