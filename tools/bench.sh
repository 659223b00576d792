#!/usr/bin/env bash
# Builds the benchmark suite in a plain Release build (build/bench) and runs
# it on one core, on the demo world generated into build/bench/bench/demo.
# Arguments pass through to vornic_bench (Google Benchmark flags, e.g.
# --benchmark_filter=Render/160x90, or --content DIR for other content).
# BENCH_CPU picks the core (default: the last one).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"

"$root/tools/setup.sh" --test
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVORNIC_SANITIZE=OFF -DVORNIC_TESTS=ON >/dev/null
cmake --build "$build" --target vornic_bench >/dev/null || cmake --build "$build" --target vornic_bench

cpu="${BENCH_CPU:-$(($(nproc) - 1))}"
pin=()
command -v taskset >/dev/null 2>&1 && pin=(taskset -c "$cpu")
exec "${pin[@]}" "$build/bench/vornic_bench" "$@"
