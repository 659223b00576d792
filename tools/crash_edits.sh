#!/usr/bin/env bash
# Kills a server under the edit load with SIGKILL at random moments and
# checks that no edit a player was told was kept is lost:
#   tools/crash_edits.sh [--kills N] [--players N] [--compact-at N] [--seed S]
# Builds build/release and generates the demo content there; then, in a
# fresh directory, N times: serves the content with its journal in that
# directory, runs `vornic-load --edit` against it, kills the server with
# SIGKILL after 2 to 9 s and copies the journal as the kill left it. Every
# start after a kill must succeed (no file damaged). At the end the server
# starts once more and stops; the world is compacted from a copy of its
# files (`vornic -serve --compact`), and vornic-replay, a process of its
# own, applies the edits the players were told about, in the server's
# order, to the content: both game data files must hold the same bytes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"
kills=20; players=64; compact_at=200; seed=$RANDOM
while [[ $# -gt 0 ]]; do
  case "$1" in
    --kills) kills="$2"; shift 2 ;;
    --players) players="$2"; shift 2 ;;
    --compact-at) compact_at="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    *) echo "usage: tools/crash_edits.sh [--kills N] [--players N] [--compact-at N] [--seed S]" >&2; exit 2 ;;
  esac
done

"$root/tools/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target vornic vornic-gen vornic-load vornic-replay >/dev/null
content="$build/load-content"
[[ -f "$content/vrn/game.vrn" ]] || "$build/tools/gen/vornic-gen" --out "$content" >/dev/null
vornic="$build/app/vornic"

dir="$(mktemp -d)"
server=""; load=""
cleanup() {
  [[ -n "$load" ]] && kill -TERM "$load" 2>/dev/null
  [[ -n "$server" ]] && kill -KILL "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
world="$dir/world"
mkdir -p "$world" "$dir/logs" "$dir/snap"
log="$dir/server.log"
RANDOM=$seed

# Starts the server and waits until it serves: false when it ends instead
# (a file it could not take).
starts=0
start_server() {
  "$vornic" -serve "unix:$dir/game.sock" --content "$content" --world "$world/world.db" \
    --compact-at "$compact_at" --threads "$(nproc)" >>"$log" 2>&1 &
  server=$!
  starts=$((starts + 1))
  for _ in $(seq 600); do
    [[ "$(grep -c '^vornic: serving' "$log" || true)" -ge "$starts" ]] && return 0
    kill -0 "$server" 2>/dev/null || { wait "$server" || true; server=""; return 1; }
    sleep 0.05
  done
  return 1
}

damaged=0; most_rows=0; most_bytes=0
for k in $(seq "$kills"); do
  if ! start_server; then
    damaged=$((damaged + 1))
    echo "start $k failed:"; tail -5 "$log"
    break
  fi
  rows="$(grep '^vornic: [0-9]* edits replayed' "$log" | tail -1 | sed -E 's/^vornic: ([0-9]+) .*/\1/')"
  (( rows > most_rows )) && most_rows=$rows
  "$build/tools/load/vornic-load" "unix:$dir/game.sock" --players "$players" --seconds 600 --warmup 0 \
    --edit --edit-log "$dir/logs/$k.log" >"$dir/load-$k.txt" 2>&1 &
  load=$!
  sleep "$((2 + RANDOM % 7)).$((RANDOM % 10))"
  kill -KILL "$server"
  wait "$server" 2>/dev/null || true
  server=""
  wait "$load" || true
  load=""
  # The journal as the kill left it, with the game data it follows.
  mkdir -p "$dir/snap/$k"
  cp "$world"/world.db* "$dir/snap/$k/"
  if [[ -f "$world/world.vrn" ]]; then cp "$world/world.vrn" "$dir/snap/$k/"
  else cp "$content/vrn/game.vrn" "$dir/snap/$k/world.vrn"; fi
  bytes="$(cat "$world"/world.db* | wc -c)"
  (( bytes > most_bytes )) && most_bytes=$bytes
  echo "kill $k: $(grep -c . "$dir/logs/$k.log" || true) edits logged; journal $bytes bytes; $(head -1 "$dir/load-$k.txt" | cut -c1-60)..."
done

if (( damaged == 0 )); then
  start_server || damaged=$((damaged + 1))
  rows="$(grep '^vornic: [0-9]* edits replayed' "$log" | tail -1 | sed -E 's/^vornic: ([0-9]+) .*/\1/')"
  (( rows > most_rows )) && most_rows=$rows
  kill -TERM "$server"; wait "$server" || true; server=""
fi

# The server's world, written out from a copy of its files.
mkdir -p "$dir/check"
cp "$world"/world.* "$dir/check/"
"$vornic" -serve --compact --content "$content" --world "$dir/check/world.db" 2>"$dir/compact.txt" ||
  { cat "$dir/compact.txt"; damaged=$((damaged + 1)); }
journals=()
for k in $(seq "$kills"); do
  [[ -d "$dir/snap/$k" ]] && journals+=(--journal "$dir/snap/$k/world.db" "$dir/snap/$k/world.vrn")
done
replayed="$("$build/tools/replay/vornic-replay" --content "$content" --out "$dir/replayed.vrn" "${journals[@]}" \
  "$dir"/logs/*.log)" || { echo "$replayed"; exit 1; }
accepted="$(cat "$dir"/logs/*.log | grep -vc '^?' || true)"
refused="$(grep -h '^edits' "$dir"/load-*.txt | sed -E 's/.* ([0-9]+) refused.*/\1/' | awk '{s += $1} END {print s + 0}')"
compactions="$(grep -c 'edits compacted into' "$log" || true)"
lost=0
if cmp -s "$dir/replayed.vrn" "$dir/check/world.vrn"; then same=yes; else same=no; lost="?"; fi

echo
echo "$replayed"
echo
echo "| Kills | Edits accepted | Refused | Kept without an answer | Lost | Damaged files | Compactions | Journal at most | Worlds the same |"
echo "|---|---|---|---|---|---|---|---|---|"
echo "| $kills | $accepted | $refused | $(sed -E 's/.*told accepted, ([0-9]+) kept.*/\1/' <<<"$replayed") | $lost | $damaged | $compactions | $most_rows edits, $((most_bytes / 1024)) KiB | $same |"
[[ "$same" == yes && "$damaged" == 0 ]]
