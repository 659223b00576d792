#!/usr/bin/env bash
# Makes the README's pictures in docs/: builds the release tools, generates
# the demo content (seed 1) and takes each picture with vornic-shot (the
# terminal also aspect-correct, and the map), then two contact sheets of
# places all over the island, labelled with their names, one in the
# window's look and one in an 80 x 24 terminal's. The same sources always give the same
# files.
#   tools/pictures.sh
# VORNIC_BUILD picks the build directory (default build/release, as ./play).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VORNIC_BUILD:-$root/build/release}"
docs="$root/docs"
work="$build/pictures"

"$root/tools/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=(--target vornic-gen vornic-shot vornic-sheet)
cmake --build "$build" "${targets[@]}" >/dev/null || cmake --build "$build" "${targets[@]}"

rm -rf "$work"
"$build/tools/gen/vornic-gen" --out "$work/content"
shot() { "$build/tools/shot/vornic-shot" --content "$work/content" "$@"; }
# The window game's light; the terminal game's is the tool's default.
window=(--window 800x600 --light 1,0,1,0.5)
mkdir -p "$docs"

# The window as it opens (800 x 600), at the start.
shot "${window[@]}" --png "$docs/window.png"
# The terminal: a 120 x 45 terminal with 8 x 16-pixel cells, and its text.
shot --terminal --size 120x45 --font "$work/content/fonts/cp437_16x16.png" \
  --png "$docs/terminal.png" --ansi "$work/terminal.ans"
# The same terminal with the aspect-correct picture and the hidden player's
# silhouette, and the map of the island as that terminal shows it.
shot --terminal --size 120x45 --font "$work/content/fonts/cp437_16x16.png" --aspect --silhouette \
  --png "$docs/terminal_aspect.png"
shot --terminal --size 120x45 --font "$work/content/fonts/cp437_16x16.png" --map --png "$docs/map.png"
# The pier, the lighthouse and the islet mirrored in the bay.
shot "${window[@]}" --pos -12,22 --yaw 135 --png "$docs/shore.png"
# Walking along the forest by the water.
shot "${window[@]}" --pos -42,-28 --yaw 45 --dir 225 --frame 1 --png "$docs/forest.png"

# Places along the paths, from the start round the island: name, where the
# player stands, camera yaw, and the label: the name of the place in view as
# vrn/places.txt has it.
places=(
  "start 0,15 45 The start, by the bay"  "bay -12,22 135 The pier"   "village 22,26 45 Bay village"
  "field 26,-22 45 The field"            "jetty 62,-50 45 The jetty" "clearing -67,-58 45 The clearing"
  "ruins 74,8 45 The ruins"              "mountain 55,30 315 The mountain" "ford 228,-28 45 The ford"
  "eastby 318,-18 45 Eastby"             "eastfarm 266,30 45 East farm"    "southfarm 100,-142 45 South farm"
  "southmoor 58,-246 45 Southmoor"       "plateau -78,-96 90 The plateau"  "eastisle 405,-150 45 East islet"
  "northcoast 150,196 20 The north coast"
)
window_tiles=() terminal_tiles=()
for place in "${places[@]}"; do
  read -r name pos yaw label <<<"$place"
  shot "${window[@]}" --pos "$pos" --yaw "$yaw" --png "$work/$name.png" >/dev/null
  shot --terminal --size 80x24 --font "$work/content/fonts/cp437_16x16.png" --pos "$pos" --yaw "$yaw" \
    --png "$work/${name}_terminal.png" >/dev/null
  window_tiles+=(--label "$label" "$work/$name.png") terminal_tiles+=(--label "$label" "$work/${name}_terminal.png")
done
sheet="$build/tools/gen/vornic-sheet"
"$sheet" "$docs/places.png" 4 400 "${window_tiles[@]}"
"$sheet" "$docs/places_terminal.png" 4 320 "${terminal_tiles[@]}"

echo "Pictures in $docs; 'cat $work/terminal.ans' shows the terminal frame."
