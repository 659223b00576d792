#!/usr/bin/env bash
# Starts the game binary given first with the other arguments, in the
# current directory. The game takes this process's place, so that a signal
# sent to it reaches the game, except where it may have to start again:
# the window game ends with status 3 after saying why when the window cannot
# open, and then plays in the terminal. Without an X display it plays in the
# terminal at once; the server opens no window and starts as given.
set -uo pipefail
bin="$1"
shift
args=("$@")
window=1
for a in "${args[@]}"; do
  case "$a" in -term | --help | -h | -serve) window=0 ;; esac
done
[[ $window -eq 0 ]] && exec "$bin" "${args[@]}"
if [[ -z "${DISPLAY:-}" ]]; then
  echo "No X display: starting in the terminal."
  exec "$bin" "${args[@]}" -term
fi
"$bin" "${args[@]}"
status=$?
if [[ $status -eq 3 ]]; then
  echo "./play: no window could open (see above): playing in this terminal."
  exec "$bin" "${args[@]}" -term
fi
exit $status
