#!/usr/bin/env bash
# Builds the benchmarks in release mode and prints one line per figure:
# name, ours and the peer (ns an item, measured in the same run) and the
# ratio of the peer's time to ours (above 1 we are faster).
#
#   scripts/bench.sh                 every benchmark below
#   scripts/bench.sh bench_streamdata  only the ones named
#
# The machine is usually shared, so each benchmark runs several times
# (ZORV_BENCH_REPETITIONS, 3 by default) and the medians are compared.
#
# A benchmark takes part by recording its figures with RecordFigure()
# (bench/benchratio.h) and by being listed in "benches" below.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh" "$root/scripts/debian-packages.txt" "$root/bench/debian-packages.txt"

builddir="${ZORV_BENCH_BUILD_DIR:-$root/build/bench}"
jobs="${ZORV_BENCH_JOBS:-4}"
repetitions="${ZORV_BENCH_REPETITIONS:-3}"
benches=(bench_streamdata bench_logging bench_logserver bench_core bench_downloadmanager bench_audio bench_ui bench_iptvrecord bench_pixels)
[ $# -gt 0 ] && benches=("$@")

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZORV_BUILD_BENCH=ON -DZORV_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$builddir" --parallel "$jobs" --target "${benches[@]}"

printf '%-52s %12s %12s %8s\n' name project peer ratio
for bench in "${benches[@]}"; do
    exe="$(find "$builddir" -type f -name "$bench" -perm -u+x | head -n 1)"
    if [ -z "$exe" ]; then
        echo "$bench: not built" >&2
        exit 1
    fi
    "$exe" --benchmark_min_time=0.5 --benchmark_repetitions="$repetitions" \
        --benchmark_color=false 2>/dev/null |
        awk -F '\t' '$1 == "figure" { printf "%-52s %9.2f ns %9.2f ns %8.2f\n", $2, $3, $4, $5 }'
done
