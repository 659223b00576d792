#!/usr/bin/env bash
# Builds the Debian package from a plain Release build installed under /usr
# and prints the package's path:
#   dist/package.sh [BUILD_DIR]      (default build/package)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/package}"

# Debian's hardening flags (stack protector, fortified calls, read-only
# relocations bound at start), as its own packages are built.
flags=()
if command -v dpkg-buildflags >/dev/null 2>&1; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cppflags="$(dpkg-buildflags --get CPPFLAGS)"
  flags=(-DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags"
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)")
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr "${flags[@]}" >/dev/null
cmake --build "$build" >/dev/null || cmake --build "$build"
log="$build/cpack.log"
if ! (cd "$build" && cpack -G DEB) >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
# CPack: - package: /path/vornic_VERSION_ARCH.deb generated.
sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' "$log"
