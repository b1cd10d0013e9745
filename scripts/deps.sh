#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev libssl-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6
  qt6-qpa-plugins
  ieee-data fonts-inter fonts-material-design-icons-iconfont
  iproute2 lsof procps locales
  file  # cpack --preset deb reads the executable's libraries with it
)
if [ "${1:-}" = "--test" ]; then
  # The load report's PDF (its library is left out of a build without them),
  # pdfinfo/pdftotext that read the printed reports in the tests, and the
  # private session bus of the desktop tests; lld links the test programs.
  packages+=(imagemagick nftables xvfb xauth python3 openbox nginx clang-tidy-14
    qt6-webengine-dev libqpdf-dev poppler-utils dbus-daemon lld)
fi
[ "${1:-}" != "--bench" ] || packages+=(iperf iperf3 nginx wrk nghttp2-client curl openssl)  # the benchmarks' reference tools
[ "${1:-}" != "--fuzz" ] || packages+=(clang libclang-rt-dev)  # libFuzzer

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  # Waits for another apt (CI runs the fresh-machine check beside this) instead of failing.
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

# The formatters are checked under a comma-decimal locale.
if ! locale -a 2>/dev/null | grep -qi '^pt_BR\.utf-\?8$'; then
  $sudo localedef -i pt_BR -f UTF-8 pt_BR.UTF-8 || echo "pt_BR.UTF-8 could not be generated" >&2
fi
