#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Used by ./play (runtime set) and ./test (runtime and test sets):
#   tools/setup.sh [--test]
# VORNIC_NO_SETUP=1 skips it all (the packages are there some other way);
# VORNIC_CROSS=1 adds the aarch64 cross build's packages, which take arm64
# into dpkg's architectures. On a machine without apt it names the Debian
# packages the build needs and fails.
set -euo pipefail

if [[ -n "${VORNIC_NO_SETUP:-}" && "${VORNIC_NO_SETUP}" != 0 ]]; then
  exit 0
fi

runtime_pkgs=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libpng-dev libsqlite3-dev
  libx11-dev libxinerama-dev libgl-dev libglx-dev libepoxy-dev libgl1-mesa-dri
  libfreetype-dev fonts-dejavu-core
)
test_pkgs=(
  libgtest-dev libgmock-dev libbenchmark-dev
  tmux xvfb xauth libxtst-dev x11-utils kitty xterm xdotool
  clang libclang-rt-14-dev clang-format
  dpkg-dev lintian man-db
  openssh-server openssh-client mosh libvterm-dev
)
# The aarch64 build of the portable libraries, run under qemu-user.
cross_pkgs=(
  g++-aarch64-linux-gnu qemu-user zlib1g-dev:arm64
)

pkgs=("${runtime_pkgs[@]}")
if [[ "${1:-}" == "--test" ]]; then
  pkgs+=("${test_pkgs[@]}")
fi
if [[ "${VORNIC_CROSS:-}" == 1 ]]; then
  pkgs+=("${cross_pkgs[@]}")
fi

# Without dpkg every package counts as missing: nothing can tell.
missing=()
for p in "${pkgs[@]}"; do
  if ! command -v dpkg-query >/dev/null 2>&1 ||
    ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "tools/setup.sh: no apt-get here to install what the build needs. By their Debian names:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them (or this system's equivalents), then run again with VORNIC_NO_SETUP=1," >&2
  echo "which skips this check." >&2
  exit 1
fi

echo "Installing missing packages: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  apt=(apt-get)
elif command -v sudo >/dev/null 2>&1; then
  apt=(sudo apt-get)
else
  echo "Cannot install packages without root. Run:"
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}"
  echo "or set VORNIC_NO_SETUP=1 to skip this check."
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Libraries for aarch64 (zlib1g-dev:arm64) come from Debian's multiarch,
# asked for with VORNIC_CROSS=1 alone.
if [[ " ${missing[*]} " == *":arm64 "* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  dpkg_cmd=(dpkg)
  [[ ${apt[0]} == sudo ]] && dpkg_cmd=(sudo dpkg)
  "${dpkg_cmd[@]}" --add-architecture arm64
fi
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
