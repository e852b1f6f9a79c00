#!/usr/bin/env bash
# Builds the benchmarks in release mode and prints one line per figure:
# the figure's name, our time per item, the peer's time per item (both in
# ns) and their ratio (ours / peer; below 1 is faster than the peer).
#
# Usage: scripts/bench.sh [figure-name-pattern]
# With a pattern only the figures whose names match it (grep -E) print.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh" "$root/bench/debian-packages.txt"

builddir="$root/build/bench"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
pattern="${1:-.}"

# Each figure: benchmark program, benchmark filter, the peer's name in the
# benchmark names, and the name printed.
figures=(
    "bench_logging|EnabledCall.*threads:1$|Spdlog|log call enabled, 1 thread, vs spdlog async"
    "bench_logging|EnabledCall.*threads:16$|Spdlog|log call enabled, 16 threads, vs spdlog async"
    "bench_logging|LoggerLines|Spdlog|logger lines to a file, vs spdlog async file"
    "bench_logserver|FileSinkLine|Spdlog|log server file-sink line, vs spdlog file sink"
    "bench_logserver|EndToEnd.*/1/|RawZmq|log server 1 client end to end, vs raw ZeroMQ"
    "bench_logserver|EndToEnd.*/8/|RawZmq|log server 8 clients end to end, vs raw ZeroMQ"
)

targets=()
for figure in "${figures[@]}"; do
    IFS='|' read -r program _ _ name <<< "$figure"
    if echo "$name" | grep -Eq -- "$pattern"; then
        targets+=("$program")
    fi
done
[ ${#targets[@]} -eq 0 ] && { echo "no figure matches '$pattern'" >&2; exit 1; }
mapfile -t targets < <(printf '%s\n' "${targets[@]}" | sort -u)

cmake -S "$root" -B "$builddir" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DZORV_BUILD_BENCH=ON \
    "${launcher[@]}" > /dev/null
cmake --build "$builddir" --parallel "$(nproc)" --target "${targets[@]}" > /dev/null

printf '%-52s %12s %12s %8s\n' "figure" "ours ns" "peer ns" "ratio"
for figure in "${figures[@]}"; do
    IFS='|' read -r program filter peer name <<< "$figure"
    echo "$name" | grep -Eq -- "$pattern" || continue
    # The benchmarks end with "X Zorv <ns> ns" and "vs <peer> <ns> ns ratio <r>".
    "$builddir/bench/$program" --benchmark_filter="$filter" 2>/dev/null |
        sed 's/\x1b\[[0-9;]*m//g' |
        awk -v name="$name" -v peer="$peer" '
            / Zorv +[0-9.]+ ns$/ { ours = $(NF - 1) }
            $1 == "vs" && $2 == peer && ours != "" {
                printf "%-52s %12s %12s %8s\n", name, ours, $3, $NF
                ours = ""
            }'
done
