#!/usr/bin/env bash
# Builds the libFuzzer targets under fuzz/ with clang (address and
# undefined-behaviour sanitizers) and runs each for a number of seconds,
# printing one line per target: the runs made and the result.
#
#   scripts/fuzz.sh [seconds] [target ...]
#
# seconds defaults to 60; targets default to every fuzz/*_fuzzer.cpp
# (named fuzz_<name>). Each target starts from its corpus in
# build/fuzz/corpus/<target> (kept between runs) and from the seeds the
# tests leave in build/fuzz/seeds/<target>; the seeds are made once, by
# running the test programs of build/test with ZORV_FUZZ_CORPUS set, when
# that build exists. ZORV_FUZZ_PARALLEL=<n> runs n targets at a time.
# A finding leaves its input in build/fuzz/artifacts/ and its report in
# build/fuzz/logs/<target>.log; the exit status is then 1.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
[ $# -gt 0 ] && shift
parallel="${ZORV_FUZZ_PARALLEL:-1}"

builddir="$root/build/fuzz"
testdir="$root/build/test"
jobs="$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for src in "$root"/fuzz/*_fuzzer.cpp; do
        name="$(basename "$src" _fuzzer.cpp)"
        targets+=("fuzz_$name")
    done
fi

"$root/scripts/setup-debian.sh" "$root/scripts/debian-packages.txt" "$root/fuzz/debian-packages.txt"

cmake -S "$root" -B "$builddir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DZORV_BUILD_FUZZ=ON -DZORV_BUILD_TESTS=OFF >/dev/null
cmake --build "$builddir" --parallel "$jobs" --target "${targets[@]}" >/dev/null

# Seeds from the tests, made once: the suites write their inputs whether
# or not the database is there.
seeds="$builddir/seeds"
if [ ! -d "$seeds" ] && [ -d "$testdir" ]; then
    mkdir -p "$seeds"
    for prog in tests/base/test_base tests/tv/mpeg/test_tv_mpeg; do
        if [ -x "$testdir/$prog" ]; then
            ( cd "$testdir" && ZORV_FUZZ_CORPUS="$seeds" QT_QPA_PLATFORM=offscreen \
                "./$prog" >"$builddir/seeds-$(basename "$prog").log" 2>&1 ) || true
        fi
    done
fi

mkdir -p "$builddir/logs" "$builddir/artifacts"

# Runs one target; prints its line and returns 1 on a finding.
run_one() {
    local target="$1"
    local corpus="$builddir/corpus/$target"
    local log="$builddir/logs/$target.log"
    mkdir -p "$corpus"
    local dirs=("$corpus")
    [ -d "$seeds/$target" ] && dirs+=("$seeds/$target")
    local status=0
    "$builddir/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
        -max_len=4096 -rss_limit_mb=2048 -close_fd_mask=3 \
        -print_final_stats=1 -artifact_prefix="$builddir/artifacts/$target-" \
        "${dirs[@]}" >"$log" 2>&1 || status=$?
    local runs
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    if [ "$status" -eq 0 ]; then
        printf '%-26s %12s runs  ok\n' "$target" "${runs:-?}"
    else
        printf '%-26s %12s runs  FOUND (%s)\n' "$target" "${runs:-?}" "$log"
        return 1
    fi
}

failed=0
running=0
for target in "${targets[@]}"; do
    run_one "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit $failed
