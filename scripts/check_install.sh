#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a host program
# gets from it:
# - only public headers, each of which finds what it includes in the
#   installed tree; versioned libraries that export only what their export
#   macros mark (scripts/check_install.py);
# - the host program of tests/installed, copied out of the source tree and
#   built against the installed tree alone, once through the ZorvTV CMake
#   package and once through pkg-config, then run. With the test database's
#   ZORV_TEST_DB_* variables set it also opens the settings database.
#   scripts/check_install.sh [build folder]   (default build/test)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
builddir="$(cd "${1:-$root/build/test}" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/zorv-install.XXXXXX")"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$builddir" --prefix "$prefix" >/dev/null

python3 "$root/scripts/check_install.py" "$builddir" "$prefix"

cp -r "$root/tests/installed" "$work/host"
# Every installed header, compiled with the host program: a public header
# that includes one that is not installed fails the build.
( cd "$prefix/include/zorvtv" && find . -name '*.h' | sort ) |
    sed 's|^\./[^/]*/\(.*\)$|#include "\1"|' > "$work/host/allheaders.cpp"
libdir="$(dirname "$(find "$prefix" -name zorvtv.pc -path '*/pkgconfig/*')")/.."
libdir="$(cd "$libdir" && pwd)"

# Only the system and the prefix: nothing of the source or build tree.
cmake -S "$work/host" -B "$work/host-cmake" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/host-cmake" >/dev/null
echo "host program (CMake package):"
"$work/host-cmake/hostprogram"

# Qt's headers want position-independent code in programs too.
read -r -a pcflags <<<"$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs zorvtv zorvui)"
"${CXX:-c++}" -std=c++17 -fPIC -O1 -o "$work/host-pc" "$work/host/hostprogram.cpp" \
    "${pcflags[@]}" -Wl,-rpath,"$libdir"
echo "host program (pkg-config):"
"$work/host-pc"
