#!/usr/bin/env bash
# Starts the game binary given first with the other arguments, in the
# current directory: in the terminal when there is no X display, and again
# in the terminal when the window cannot open (the game ends with status 3
# after saying why).
set -uo pipefail
bin="$1"
shift
args=("$@")
term=0
for a in "${args[@]}"; do [[ "$a" == "-term" || "$a" == "--help" || "$a" == "-h" ]] && term=1; done
if [[ $term -eq 0 && -z "${DISPLAY:-}" ]]; then
  echo "No X display: starting in the terminal."
  exec "$bin" "${args[@]}" -term
fi
"$bin" "${args[@]}"
status=$?
if [[ $status -eq 3 && $term -eq 0 ]]; then
  echo "./play: no window could open (see above): playing in this terminal."
  exec "$bin" "${args[@]}" -term
fi
exit $status
