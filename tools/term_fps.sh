#!/usr/bin/env bash
# The frame rate real terminals show: the terminal game walks the demo world
# for 10 seconds (Up held) in a 160 x 90 xterm under Xvfb and in a detached
# 160 x 90 tmux pane, with each output (Print's, -delta, -delta -colors 256),
# and the FPS: line it prints at the end is reported.
#   tools/term_fps.sh [SECONDS]
# Builds build/release and the demo content into build/release/fps-content.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"
seconds="${1:-10}"

"$root/tools/setup.sh" --test
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target vornic vornic-gen >/dev/null
content="$build/fps-content"
gen="$build/tools/gen/vornic-gen"
if [[ ! -f "$content/vrn/game.vrn" || "$gen" -nt "$content/vrn/game.vrn" ]]; then
  "$gen" --out "$content" >/dev/null
fi
game="$build/app/vornic"
work="$(mktemp -d)"
trap 'kill "${xvfb:-0}" 2>/dev/null || true; for s in "$work"/tmux*; do tmux -S "$s" kill-server 2>/dev/null || true; done; rm -rf "$work"' EXIT

# Waits up to a minute for a file to hold a text.
wait_for() {
  for _ in $(seq 600); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "term_fps: no $2 in $1" >&2
  return 1
}

modes=("" "-delta" "-delta -colors 256")

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 2560x1600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

for mode in "${modes[@]}"; do
  # xterm prints its screen into a file when asked (CSI 0 i) once the game
  # has ended and written its report. Ctrl-C ends the game, not the shell.
  out="$work/xterm.txt"
  rm -f "$out"
  DISPLAY="$display" xterm -geometry 160x90+0+0 -fa 'DejaVu Sans Mono' -fs 7 \
    -xrm "XTerm*printerCommand: cat > $out" \
    -e sh -c "trap : INT; cd '$content' && '$game' -term $mode; printf '\033[0i'; sleep 1" &
  term=$!
  wid=""
  for _ in $(seq 100); do
    wid="$(DISPLAY="$display" xdotool search --pid "$term" 2>/dev/null | head -1)" && [[ -n "$wid" ]] && break
    sleep 0.1
  done
  DISPLAY="$display" xdotool mousemove --window "$wid" 20 20
  sleep 1  # the game's start; the walk is timed by the keys below
  DISPLAY="$display" xdotool key --delay 20 --repeat $((seconds * 50)) Up
  DISPLAY="$display" xdotool key ctrl+c
  wait_for "$out" "FPS:"
  wait "$term" || true
  printf 'xterm %-20s %s\n' "${mode:-(Print)}" "$(grep -ao 'FPS: [0-9.]* ([0-9x-]*)' "$out" | head -1)"
done
kill "$xvfb"
xvfb=""

for i in "${!modes[@]}"; do
  mode="${modes[$i]}"
  sock="$work/tmux$i"
  tmux -S "$sock" -f /dev/null new-session -d -s fps -x 160 -y 90 \
    "trap : INT; cd '$content' && '$game' -term $mode; tmux wait-for -S ended; exec sleep 1000"
  sleep 1
  end=$((SECONDS + seconds))
  while ((SECONDS < end)); do
    tmux -S "$sock" send-keys -t fps Up
    sleep 0.02
  done
  tmux -S "$sock" send-keys -t fps C-c
  timeout 60 tmux -S "$sock" wait-for ended
  printf 'tmux  %-20s %s\n' "${mode:-(Print)}" "$(tmux -S "$sock" capture-pane -p -t fps | grep -o 'FPS: [0-9.]* ([0-9x-]*)' | head -1)"
  tmux -S "$sock" kill-server
done
