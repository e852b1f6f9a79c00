#!/usr/bin/env bash
# Builds every library in release mode and installs the versioned libraries,
# their public headers, the ZorvTV CMake package (lib/cmake/ZorvTV) and one
# pkg-config file per library (lib/pkgconfig) under build/install (or the
# prefix given as the first argument).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh"

prefix="${1:-$root/build/install}"
builddir="$root/build/release"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

cmake -S "$root" -B "$builddir" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DZORV_BUILD_TESTS=OFF \
    "${launcher[@]}"
cmake --build "$builddir" --parallel "$(nproc)"
cmake --install "$builddir"
echo "Installed under $prefix"
