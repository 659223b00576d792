#!/usr/bin/env bash
# ./play's content step on a copy of the script whose build is already done
# (stand-ins for setup.sh, cmake and the game; the real generator): the
# content is written when it is not whole, game data cut short included,
# and left alone when it is.
set -euo pipefail
play="$1"
gen="$2"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT

mkdir -p "$root/tools" "$root/bin" "$root/build/release/tools/gen" "$root/build/release/app"
cp "$play" "$root/play"
cp "$(dirname "$play")/tools/launch.sh" "$root/tools/launch.sh"
printf '#!/bin/sh\nexit 0\n' >"$root/tools/setup.sh"
printf '#!/bin/sh\nexit 0\n' >"$root/bin/cmake"
printf '#!/bin/sh\necho "the game in $PWD: $*"\n' >"$root/build/release/app/vornic"
chmod +x "$root/tools/setup.sh" "$root/bin/cmake" "$root/build/release/app/vornic"
ln -s "$gen" "$root/build/release/tools/gen/vornic-gen"
content="$root/content"

failed=0
# expect NAME WANTED [ARGS...]: ./play ARGS (--help without) says exactly
# WANTED.
expect() {
  local name="$1" wanted="$2" said
  shift 2
  [[ $# -gt 0 ]] || set -- --help
  said="$(PATH="$root/bin:$PATH" "$root/play" "$@" 2>&1)" || true
  set -- "$name" "$wanted"
  if [[ "$said" != "$2" ]]; then
    printf '%s: ./play said\n%s\nnot\n%s\n' "$1" "$said" "$2"
    failed=1
  fi
}
game="the game in $content: --help"

expect "no content" "vornic-gen: writing the content into $content ($content/vornic-gen.stamp: No such file or directory)
$game"
cp "$content/vrn/game.vrn" "$root/game.vrn"
expect "whole content" "$game"
truncate -s 1M "$content/vrn/game.vrn"
expect "the game data cut short" "vornic-gen: writing the content into $content ($content/vrn/game.vrn is not what was written)
$game"
cmp -s "$content/vrn/game.vrn" "$root/game.vrn" || { echo "the game data is not whole again"; failed=1; }
# The local game is capped at 60 frames a second unless the player gives
# --fps, and in the terminal drawn for its cells; the server and the joined
# game are left as asked.
expect "the cap" "the game in $content: -term --fps 60 -aspect" -term
expect "the player's cap" "the game in $content: -term --fps 0 -aspect" -term --fps 0
expect "the server" "the game in $content: -serve" -serve
expect "the joined game" "the game in $content: -join -term" -join -term
[[ $failed -eq 0 ]] && echo "ok"
exit $failed
