#!/usr/bin/env bash
# Builds everything with the tests, starts a private MariaDB server for them,
# runs the whole suite and stops the server again, whatever the outcome.
# Exits with ctest's status.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh"

# The committed code tables against their data, when the data are there.
"$root/scripts/check_text_code_tables.sh"

# The compiled-in colour names against the X11 list, when it is installed.
if [ -f /etc/X11/rgb.txt ]; then
    python3 "$root/scripts/gen_x11_colors.py" --check
else
    echo "gen_x11_colors: skipped, no /etc/X11/rgb.txt (package x11-common)"
fi

# The committed OSD dither matrix against its generator.
python3 "$root/scripts/gen_osd_dither.py" --check

# The base library's folders include one another one way only.
python3 "$root/scripts/check_include_graph.py" "$root/base"

builddir="$root/build/test"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
jobs="$(nproc)"

cmake -S "$root" -B "$builddir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZORV_BUILD_TESTS=ON \
    "${launcher[@]}"
cmake --build "$builddir" --parallel "$jobs"

envfile="$root/build/testdb/env.sh"
xvfb_pid=""
cleanup() {
    "$root/scripts/testdb.sh" stop || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
"$root/scripts/testdb.sh" start
# shellcheck disable=SC1090
source "$envfile"

# The suites that draw with OpenGL get a display of their own: Xvfb with
# Mesa's software rasteriser, on the first free display number from 90
# (colleagues' runs may hold others), with its own authority file.
start_xvfb() {
    local auth="$root/build/test/Xauthority" n
    mkdir -p "$(dirname "$auth")"
    for n in $(seq 90 130); do
        [ -e "/tmp/.X$n-lock" ] && continue
        rm -f "$auth"
        xauth -q -f "$auth" add ":$n" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
        Xvfb ":$n" -auth "$auth" -screen 0 1280x1024x24 -nolisten tcp \
            >"$root/build/test/xvfb.log" 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 1 100); do
            [ -S "/tmp/.X11-unix/X$n" ] && break
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        if [ -S "/tmp/.X11-unix/X$n" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
            export ZORV_TEST_DISPLAY=":$n" XAUTHORITY="$auth"
            echo "Xvfb: display :$n"
            return 0
        fi
        kill "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    done
    echo "Xvfb: no display could be started; the display suites will skip"
    return 1
}
start_xvfb || true

status=0
( cd "$builddir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$jobs" --timeout 600 ) || status=$?
# What a host program gets from an install: headers and exported symbols.
"$root/scripts/check_install.sh" "$builddir" || status=$?
exit $status
