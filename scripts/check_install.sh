#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a host program
# gets from it: only public headers, each of which finds what it includes
# in the installed tree, and libraries that export only what their export
# macros mark.
#   scripts/check_install.sh [build folder]   (default build/test)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
builddir="$(cd "${1:-$root/build/test}" && pwd)"

prefix="$(mktemp -d "${TMPDIR:-/tmp}/zorv-install.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$builddir" --prefix "$prefix" >/dev/null

python3 "$root/scripts/check_install.py" "$builddir" "$prefix"
