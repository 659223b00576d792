#!/usr/bin/env bash
# Serves the demo world and measures it with vornic-load, one run per count:
#   tools/load.sh [--seconds S] [--threads T] [--fps F] [--round-trip MS] [--edit]
#                 [--build DIR] [--serve-args "ARGS"] N...
# Builds build/release (or takes the built tree DIR as it is, so that two
# builds can be alternated), generates the demo content there, serves it on
# a unix socket in a fresh directory, with the world's journal there too,
# and stops the server at the end. With --round-trip the players reach it
# through vornic-link, which holds every byte for half that many
# milliseconds each way; with --edit every player makes an edit a second.
# --serve-args go to the server's command line. Each run is told with the
# machine's load average before it and, where the build has vornic_bench (a
# build with VORNIC_TESTS=ON), with a warm Render/160x90 frame measured on
# one core right after it, the five places' mean, and the server's CPU per
# frame against that.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"
seconds=20; threads=$(nproc); fps=30; round_trip=0; edit=(); counts=(); given=""; serve_args=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    --fps) fps="$2"; shift 2 ;;
    --round-trip) round_trip="$2"; shift 2 ;;
    --edit) edit=(--edit); shift ;;
    --build) given="$(cd "$2" && pwd)"; shift 2 ;;
    --serve-args) serve_args="$2"; shift 2 ;;
    *) counts+=("$1"); shift ;;
  esac
done
[[ ${#counts[@]} -gt 0 ]] || counts=(1 16 64 256)

if [[ -n "$given" ]]; then
  build="$given"
else
  "$root/tools/setup.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" >/dev/null
fi
content="$build/load-content"
[[ -f "$content/vrn/game.vrn" ]] || "$build/tools/gen/vornic-gen" --out "$content" >/dev/null

# The mean time of a warm Render/160x90 frame at the five places, in ms.
warm_frame() {
  local bench="$build/bench/vornic_bench" pin=()
  command -v taskset >/dev/null 2>&1 && pin=(taskset -c "$(($(nproc) - 1))")
  "${pin[@]}" "$bench" --content "$content" --benchmark_filter='^Render/160x90/' --benchmark_min_time=0.5 \
    --benchmark_format=csv 2>/dev/null |
    awk -F, '/^"Render\/160x90\// { sum += $4; n++ } END { if (n) printf "%.3f", sum / n / 1000 }'
}

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
for n in "${counts[@]}"; do
  rm -f "$dir"/world.*
  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  # shellcheck disable=SC2086 # the server's extra arguments are words
  (cd "$content" && exec "$build/app/vornic" -serve "unix:$dir/load.sock" --threads "$threads" --fps "$fps" \
    --max-players "$n" --world "$dir/world.db" $serve_args) >"$dir/server.log" 2>&1 &
  server=$!
  for _ in $(seq 100); do [[ -S "$dir/load.sock" ]] && break; sleep 0.1; done
  address="unix:$dir/load.sock"
  relay=""
  if [[ "$round_trip" != 0 ]]; then
    # Half the round trip each way, at no rate limit: a long link, not a slow one.
    "$build/tools/link/vornic-link" --delay "$((round_trip / 2))ms" --listen "unix:$dir/delayed.sock" "$address" \
      2>>"$dir/server.log" &
    relay=$!
    for _ in $(seq 100); do [[ -S "$dir/delayed.sock" ]] && break; sleep 0.1; done
    address="unix:$dir/delayed.sock"
  fi
  "$build/tools/load/vornic-load" "$address" --players "$n" --seconds "$seconds" \
    --server-pid "$server" "${edit[@]}" | tee "$dir/load.out" || true
  [[ -n "$relay" ]] && { kill -TERM "$relay"; wait "$relay" || true; }
  kill -TERM "$server"; wait "$server" || true
  if [[ -x "$build/bench/vornic_bench" ]]; then
    warm="$(warm_frame)"
    cpu="$(sed -n 's/.*server CPU \([0-9.]*\) ms per frame.*/\1/p' "$dir/load.out")"
    if [[ -n "$warm" && -n "$cpu" ]]; then
      echo "warm Render/160x90 frame $warm ms; server CPU per frame $(awk -v c="$cpu" -v w="$warm" \
        'BEGIN { printf "%.2f", c / w }') times that"
    fi
  fi
done
