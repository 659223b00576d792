#!/usr/bin/env bash
# tools/layers.sh on a small tree: the includes the layers allow pass, and
# each wrong one is named with its file, line and header.
set -euo pipefail
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

# put FILE LINE...: a file of the tree with these lines.
put() {
  mkdir -p "$tree/$(dirname "$1")"
  printf '%s\n' "${@:2}" >"$tree/$1"
}

put core/check.h '#pragma once'
put world/mesh.h '#pragma once' '#include "core/check.h"'
put world/world_internal.h '#pragma once' '#include "world/mesh.h"'
put world/mesh.cpp '#include "world_internal.h"' '#include "world/world_internal.h"' '#include <vector>'
put render/render.h '#pragma once' '#include "world/mesh.h"'
put app/app.h '#pragma once' '#include "render/render.h"'
put tests/world/fixture.h '#pragma once'
put tests/world/sub/case.cpp '#include "fixture.h"' '#include "tests/world/fixture.h"' '#include "app/app.h"'
"$check" "$tree" || { echo "allowed includes were refused"; exit 1; }

put world/bad.cpp '#include "world/mesh.h"' '  #  include "render/render.h"'
put render/bad.cpp '// a comment' '#include "world/world_internal.h"'
put core/bad.cpp '#include "app/app.h"'
put tests/bad.cpp '#include "render/missing.h"'
expected='core/bad.cpp:1: #include "app/app.h": core/ may use only nothing
render/bad.cpp:2: #include "world/world_internal.h": an internal header of world/
tests/bad.cpp:1: #include "render/missing.h": no header of the project
world/bad.cpp:2: #include "render/render.h": world/ may use only core'
status=0
out="$("$check" "$tree")" || status=$?
if [[ "$status" != 1 || "$out" != "$expected" ]]; then
  echo "status $status (1 wanted), output:"
  echo "$out"
  echo "wanted:"
  echo "$expected"
  exit 1
fi
echo "ok"
