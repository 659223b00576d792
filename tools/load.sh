#!/usr/bin/env bash
# Serves the demo world and measures it with vornic-load, one run per count:
#   tools/load.sh [--seconds S] [--threads T] [--fps F] [--round-trip MS] [--edit] N...
# Builds build/release, generates the demo content there, serves it on a
# unix socket in a fresh directory, with the world's journal there too, and
# stops the server at the end. With --round-trip the players reach it
# through vornic-delay, which holds every byte for half that many
# milliseconds each way; with --edit every player makes an edit a second.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"
seconds=20; threads=$(nproc); fps=30; round_trip=0; edit=(); counts=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    --fps) fps="$2"; shift 2 ;;
    --round-trip) round_trip="$2"; shift 2 ;;
    --edit) edit=(--edit); shift ;;
    *) counts+=("$1"); shift ;;
  esac
done
[[ ${#counts[@]} -gt 0 ]] || counts=(1 16 64 256)

"$root/tools/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" >/dev/null
content="$build/load-content"
[[ -f "$content/vrn/game.vrn" ]] || "$build/tools/gen/vornic-gen" --out "$content" >/dev/null

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
for n in "${counts[@]}"; do
  rm -f "$dir"/world.*
  (cd "$content" && exec "$build/app/vornic" -serve "unix:$dir/load.sock" --threads "$threads" --fps "$fps" \
    --max-players "$n" --world "$dir/world.db") >"$dir/server.log" 2>&1 &
  server=$!
  for _ in $(seq 100); do [[ -S "$dir/load.sock" ]] && break; sleep 0.1; done
  address="unix:$dir/load.sock"
  relay=""
  if [[ "$round_trip" != 0 ]]; then
    "$build/tools/delay/vornic-delay" "unix:$dir/delayed.sock" "$address" --round-trip "$round_trip" \
      2>>"$dir/server.log" &
    relay=$!
    for _ in $(seq 100); do [[ -S "$dir/delayed.sock" ]] && break; sleep 0.1; done
    address="unix:$dir/delayed.sock"
  fi
  "$build/tools/load/vornic-load" "$address" --players "$n" --seconds "$seconds" \
    --server-pid "$server" "${edit[@]}" || true
  [[ -n "$relay" ]] && { kill -TERM "$relay"; wait "$relay" || true; }
  kill -TERM "$server"; wait "$server" || true
done
