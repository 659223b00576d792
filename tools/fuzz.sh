#!/usr/bin/env bash
# Runs one libFuzzer harness for a bounded time.
#   tools/fuzz.sh FUZZ_BIN_DIR NAME SECONDS [WORK_DIR] [GENERATOR]
# VORNIC_FUZZ_SECONDS, when set, overrides SECONDS (so a long run through
# ctest needs no new configuration).
# Seeds come from fuzz/corpus/NAME and, when a content generator is given,
# from the demo content it writes. Crashes are kept in WORK_DIR/NAME/crashes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin_dir="$1"; name="$2"; seconds="${VORNIC_FUZZ_SECONDS:-$3}"
work="${4:-$root/build/fuzz/work}"; gen="${5:-}"
corpus="$work/$name/corpus"; crashes="$work/$name/crashes"
mkdir -p "$corpus" "$crashes"
[[ -d "$root/fuzz/corpus/$name" ]] && cp -n "$root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true

if [[ -n "$gen" && -x "$gen" ]]; then
  content="$work/$name/content"
  [[ -d "$content" ]] || "$gen" --out "$content" >/dev/null
  case "$name" in
    game_data) cp -n "$content/vrn/game.vrn" "$corpus/" 2>/dev/null || true ;;
    places) cp -n "$content/vrn/places.txt" "$corpus/" 2>/dev/null || true ;;
    scene)
      # The demo's two sections without the 256 x 512-byte material table.
      vrn="$content/vrn/game.vrn"
      if [[ -f "$vrn" && ! -f "$corpus/demo" ]]; then
        patches=$(od -An -tu4 -j8 -N4 "$vrn" | tr -d ' ')
        terrain_bytes=$((16 + 188 * patches))
        { head -c "$terrain_bytes" "$vrn"; tail -c +$((terrain_bytes + 131072 + 1)) "$vrn"; } >"$corpus/demo"
      fi ;;
    ply) for f in "$content"/meshes/*; do cp -n "$f" "$corpus/" 2>/dev/null || true; done ;;
    sprite) cp -n "$content/sprites/player.xp" "$corpus/" 2>/dev/null || true ;;
    png) for f in "$content"/fonts/*.png "$content"/icons/*.png; do cp -n "$f" "$corpus/" 2>/dev/null || true; done ;;
  esac
fi

# A harness may come with a dictionary of the words its format is made of.
dict=()
[[ -f "$root/fuzz/$name.dict" ]] && dict=(-dict="$root/fuzz/$name.dict")

# One allocation of more than 2 GiB is a finding; the process as a whole may
# grow larger over a long run, its corpus of game data files held in memory.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=64}"
exec "$bin_dir/fuzz_$name" -max_total_time="$seconds" -timeout=10 -malloc_limit_mb=2048 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix="$crashes/" "${dict[@]}" "$corpus"
