#!/usr/bin/env bash
# Checks that every #include "..." in src/ points down the layers, at the granularity of
# sub-folders: a file may include its own folder and the places its folder is allowed, nothing
# else. A folder without a rule of its own follows its nearest parent's rule.
#   scripts/check_layers.sh [SRC_DIR]
#
# The layers, bottom to top (each may use those below it that its rule names):
#   core                      std only
#   term, git, walk           core (term: the terminal; git: libgit2; walk: ignore-aware walking)
#   tui                       term core (drawing toolkit)
#   highlight                 tui core
#   files, search             walk git core / walk core (no highlighting, no terminal)
#   app/base                  what every feature shares (context, clock, slots, click regions)
#   app/<feature>             app/base and the layers below; never App, never another feature
#   app                       App and its tables: wires the features
#   ui/base                   action rows, key table, panel look, the line input
#   ui/widgets                shared drawing (lists, text, diffs, find marks)
#   ui/<feature>              its panels and action table: ui/base, ui/widgets, its own feature
#   ui/chrome                 the frame around the tabs (title, tab bar, status line, help)
#   ui                        the tab table and the frame: wires the tabs' drawing
#   input                     event routing (everything above)
set -euo pipefail
src=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../src" && pwd)}

lower_app="files search walk git highlight tui core"
features="app/git app/graph app/files app/search app/find"
ui_features="ui/git ui/graph ui/files ui/search ui/find"

# What each folder may include besides itself. Entries are folders (a file of that folder or
# of any folder under it) or single headers.
declare -A allowed=(
  [core]=""
  [term]="core"
  [git]="core"
  [walk]="core"
  [tui]="term core"
  [highlight]="tui core"
  [files]="git walk core tui/width.h"
  [search]="walk core"
  [app/base]="$lower_app"
  [app/git]="app/base $lower_app"
  [app/graph]="app/base $lower_app"
  [app/files]="app/base $lower_app"
  [app/search]="app/base $lower_app"
  [app/find]="app/base $lower_app"
  [app/editor]="app/base $lower_app term"
  [app]="app/base $features $lower_app"
  [ui/base]="app/base $lower_app term"
  [ui/widgets]="ui/base app/base $features $lower_app term"
  [ui/git]="ui/base ui/widgets app/base app/git app/find $lower_app term"
  [ui/graph]="ui/base ui/widgets app/base app/graph app/find $lower_app term"
  [ui/files]="ui/base ui/widgets app/base app/files app/find $lower_app term"
  [ui/search]="ui/base ui/widgets app/base app/search app/files app/find $lower_app term"
  [ui/find]="ui/base ui/widgets app/base app/find $lower_app term"
  [ui/chrome]="ui/base ui/widgets app $lower_app term"
  [ui]="ui/base ui/widgets ui/chrome $ui_features app app/base $features $lower_app term"
  [input]="ui ui/base ui/widgets ui/chrome $ui_features app app/base $features $lower_app term"
)

# The rule of the folder a file is in: its own, or its nearest parent's.
rule_of() {
  local dir=$1
  while [[ -n "$dir" && "$dir" != "." ]]; do
    if [[ -n "${allowed[$dir]+x}" ]]; then
      echo "$dir"
      return
    fi
    [[ "$dir" == */* ]] && dir=${dir%/*} || dir=""
  done
}

# Whether `inc` (a path under src/) lies in `place` (a folder, or one header).
inside() {
  local inc=$1 place=$2
  [[ "$inc" == "$place" || "$inc" == "$place"/* ]]
}

status=0
while IFS= read -r line; do
  file=${line%%:*}
  rel=${file#"$src"/}
  [[ "$rel" == */* ]] || continue  # main.cpp wires everything
  inc=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${line#*:}")
  top=${inc%%/*}
  [[ "$inc" == */* && -d "$src/$top" ]] || continue  # not a layer (a header next to the file)
  folder=$(rule_of "$(dirname "$rel")")
  if [[ -z "$folder" ]]; then
    echo "$rel: no layer rule for its folder: add one to scripts/check_layers.sh" >&2
    status=1
    continue
  fi
  # A file's own folder (its rule's folder and everything under it) is always allowed, except
  # that a folder with a rule of its own below it is a different layer.
  own=0
  if inside "$inc" "$folder"; then
    inc_rule=$(rule_of "$(dirname "$inc")")
    [[ "$inc_rule" == "$folder" ]] && own=1
  fi
  ok=$own
  if [[ $ok -eq 0 ]]; then
    for place in ${allowed[$folder]}; do
      if inside "$inc" "$place"; then
        # A folder names only itself and folders without a rule of their own below it.
        inc_rule=$(rule_of "$(dirname "$inc")")
        if [[ "$place" == *.h || "$inc_rule" == "$place" ]]; then
          ok=1
          break
        fi
      fi
    done
  fi
  if [[ $ok -eq 0 ]]; then
    echo "$rel: $folder must not include $inc" >&2
    status=1
  fi
done < <(grep -rEn --include='*.h' --include='*.cpp' '^[[:space:]]*#include "[^"]+"' "$src" | sed -E 's/^([^:]+):[0-9]+:/\1:/' || true)
exit $status
