#!/usr/bin/env bash
# Checks that every #include "layer/..." in src/ points down the layers (or within its own
# layer): a header or source of layer X may use only the layers X is built on.
#   scripts/check_layers.sh [SRC_DIR]
set -euo pipefail
src=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../src" && pwd)}

# What each layer may include besides itself (the closure of its CMake dependencies).
declare -A allowed=(
  [core]=""
  [term]="core"
  [tui]="term core"
  [git]="core"
  [highlight]="tui term core"
  [walk]="core"
  [files]="git walk highlight tui term core"
  [search]="walk core"
  [app]="files search walk git highlight tui term core"
  [ui]="app files search walk git highlight tui term core"
  [input]="ui app files search walk git highlight tui term core"
)

status=0
for layer in "${!allowed[@]}"; do
  [[ -d "$src/$layer" ]] || continue
  ok=" $layer ${allowed[$layer]} "
  while IFS= read -r line; do
    file=${line%%:*}
    inc=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"${line#*:}")
    [[ -d "$src/$inc" ]] || continue  # not a layer (a header next to the file)
    if [[ "$ok" != *" $inc "* ]]; then
      echo "${file#$src/}: $layer must not include $inc/ (${line#*:})" >&2
      status=1
    fi
  done < <(grep -rEn --include='*.h' --include='*.cpp' '^[[:space:]]*#include "[^/"]+/' "$src/$layer" | sed -E 's/^([^:]+):[0-9]+:/\1:/' || true)
done
for layer_dir in "$src"/*/; do
  name=$(basename "$layer_dir")
  [[ -n "${allowed[$name]+x}" ]] || { echo "unknown layer $name: add it to scripts/check_layers.sh" >&2; status=1; }
done
exit $status
