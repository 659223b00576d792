#!/usr/bin/env bash
# Checks the layering of the code: a file includes the headers of its own
# folder, and of other folders only their public headers, and only of the
# folders below its own. Every offending include is named with its file and
# line; the status is 1 when there is one.
#
#   tools/layers.sh [--graph] [ROOT]   (default: the source tree this script is in)
#
# --graph prints instead the folders each folder's code includes headers
# of, one folder a line ("render: core sprite terrain world"), from the
# bottom layer up.
set -euo pipefail
graph=0
if [[ "${1:-}" == --graph ]]; then
  graph=1
  shift
fi
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

# The public headers of each folder; everything else in a folder is its own.
declare -A public=(
  [core]="core/check.h core/content.h core/cp437.h core/game.h core/list.h core/matrix.h core/presentation.h core/stream.h"
  [image]="image/image.h"
  [terrain]="terrain/terrain.h"
  [world]="world/mesh.h"
  [sprite]="sprite/sprite.h"
  [platform]="platform/platform.h"
  [physics]="physics/physics.h"
  [render]="render/render.h"
  [edit]="edit/edit.h"
  [editor]="editor/editor.h"
  [store]="store/store.h"
  [net]="net/net.h"
  [server]="server/server.h"
  [view]="view/term_view.h"
  [term]="term/term.h"
  [load]="load/load.h"
  [game]="game/game.h"
  [app]="app/app.h"
  [tools/gen]="tools/gen/gen.h"
  [tools/shot]="tools/shot/shot.h"
  [tools/link]="tools/link/link.h"
)

# Internal headers that the tests, benchmarks and fuzz harnesses may use too:
# the stages they drive one by one.
declare -A staged=(
  [render]="render/stages.h render/dispatch.h render/pipeline.h"
  [tools/link]="tools/link/player_screen.h"
)
testers="tests bench fuzz"

# The layers, from the bottom: the folders each folder may use.
subsystems="core image terrain world sprite platform physics render edit editor store net server view term load game app"
declare -A below=(
  [core]=""
  [image]="core"
  [terrain]="core"
  [world]="core"
  [sprite]="core"
  [platform]="core image"
  [physics]="core terrain world"
  [render]="core sprite terrain world"
  [edit]="core terrain world"
  [editor]="core edit render terrain world"
  [store]="core edit terrain world"
  [net]="core edit render"
  [server]="core edit editor net physics platform render sprite store"
  [view]="core image physics platform render"
  [term]="core render"
  [load]="core sprite terrain world"
  [game]="core edit editor load net physics platform render term view"
  [app]="core game load net physics render server term"
  [tools/gen]="$subsystems"
  [tools/shot]="$subsystems tools/gen"
  [tools/load]="core edit net render"
  [tools/replay]="$subsystems"
  [tools/link]="core net"
  [bench]="$subsystems tools/gen tools/shot"
  [fuzz]="$subsystems tools/gen tools/shot"
  [tests]="$subsystems tools/gen tools/shot tools/link"
)

# The folder a path belongs to: its first part, the tool for tools/, and
# all of tests/ as one (the test programs share their support files).
folder_of() {
  case "$1" in
    tools/*/*) local rest="${1#tools/}"; echo "tools/${rest%%/*}" ;;
    tests/*) echo tests ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

has_word() {
  local w
  for w in $2; do
    [[ "$w" == "$1" ]] && return 0
  done
  return 1
}

bad=0
declare -A uses=()
report() {
  echo "$1:$2: #include \"$3\": $4"
  bad=1
}

while IFS= read -r file; do
  own="$(folder_of "$file")"
  [[ -n "${below[$own]+set}" ]] || continue
  while IFS=: read -r line header; do
    # Beside the including file, or a bare name found through an include
    # path within its folder: its own.
    [[ -e "$(dirname "$file")/$header" ]] && continue
    [[ "$header" != */* && -n "$(find "$own" -name "$header" -print -quit)" ]] && continue
    target="$(folder_of "$header")"
    if [[ -z "$target" || ! -e "$header" ]]; then
      report "$file" "$line" "$header" "no header of the project"
      continue
    fi
    [[ "$target" == "$own" ]] && continue
    has_word "$target" "${uses[$own]:-}" || uses[$own]="${uses[$own]:-} $target"
    if [[ $graph == 1 ]]; then
      continue
    elif ! has_word "$header" "${public[$target]:-}" &&
         ! { has_word "$own" "$testers" && has_word "$header" "${staged[$target]:-}"; }; then
      report "$file" "$line" "$header" "an internal header of $target/"
    elif ! has_word "$target" "${below[$own]}"; then
      report "$file" "$line" "$header" "$own/ may use only ${below[$own]:-nothing}"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
           sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
done < <(find . \( -path ./build -o -path ./.git \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) -print |
         sed 's|^\./||' | sort)

if [[ $graph == 1 ]]; then
  for f in $subsystems tools/gen tools/shot tools/load tools/replay tools/delay tools/link bench fuzz tests; do
    echo "$f: $(tr ' ' '\n' <<<"${uses[$f]:-}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')"
  done
  exit 0
fi
exit "$bad"
