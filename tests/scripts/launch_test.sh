#!/usr/bin/env bash
# tools/launch.sh on a stand-in game that records its process id and its
# arguments: where nothing follows the game the script becomes it, so a
# signal sent to the script's process reaches the game; the server starts
# as given, with no word about the display.
set -euo pipefail
launch="$1"
dir="$(mktemp -d)"
games=()
cleanup() {
  for p in "${games[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT

# The stand-in writes "PID ARGS" to $RECORD and waits to be killed; without
# -term (a window) and with STANDIN_NO_WINDOW set it ends at once with the
# game's status for a window that cannot open.
cat >"$dir/game" <<'GAME'
#!/usr/bin/env bash
echo "$$ $*" >"$RECORD"
if [[ -n "${STANDIN_NO_WINDOW:-}" && " $* " != *" -term "* ]]; then exit 3; fi
exec sleep infinity
GAME
chmod +x "$dir/game"

# name | DISPLAY ("-" unset) | no window | arguments | what the script says | the game's last arguments
cases=(
  "the server without a display|-||-serve||-serve"
  "the server with its options|:none||-serve unix:$dir/s --threads 2||-serve unix:$dir/s --threads 2"
  "the terminal game|:none||-term -delta||-term -delta"
  "the usage|-||--help||--help"
  "no display|-|||No X display: starting in the terminal.|-term"
  "no window|:none|1||./play: no window could open (see above): playing in this terminal.|-term"
)
failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r name display no_window args said wanted <<<"$c"
  fail() {
    echo "$name: $*"
    failed=1
  }
  rm -f "$dir/record"
  mkfifo "$dir/record"
  # Read and write, so that opening it waits for nobody.
  exec 3<>"$dir/record"
  env_args=(RECORD="$dir/record" STANDIN_NO_WINDOW="$no_window")
  if [[ "$display" == "-" ]]; then env_args=(-u DISPLAY "${env_args[@]}"); else env_args+=(DISPLAY="$display"); fi
  # shellcheck disable=SC2086 # the arguments are words
  env "${env_args[@]}" "$launch" "$dir/game" $args >"$dir/said" 2>&1 &
  launcher=$!
  record=""
  # The window that cannot open records once more, from the terminal game.
  for _ in $(seq "$([[ -n "$no_window" ]] && echo 2 || echo 1)"); do
    # A guard against a script that never starts the game, not a pace.
    read -r -t 60 -u 3 record || break
    games+=("${record%% *}")
  done
  exec 3<&-
  game="${record%% *}"
  [[ -n "$record" ]] || fail "the game never started"
  [[ "$game" == "$launcher" ]] || fail "the game ($game) is not the script's process ($launcher)"
  [[ "${record#* }" == "$wanted" ]] || fail "the game got \"${record#* }\", not \"$wanted\""
  kill -TERM "$launcher"
  wait "$launcher" || true
  if [[ -n "$game" ]] && kill -0 "$game" 2>/dev/null; then fail "the signal did not reach the game"; fi
  [[ "$(cat "$dir/said")" == "$said" ]] || fail "the script said \"$(cat "$dir/said")\", not \"$said\""
done
[[ $failed -eq 0 ]] && echo "ok"
exit $failed
