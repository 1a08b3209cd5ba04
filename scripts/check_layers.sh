#!/usr/bin/env bash
# Checks that every #include "..." in src/ points down the layers, at the granularity of
# sub-folders: a file may include its own folder and the places its folder is allowed, nothing
# else. Every folder down to two levels (src/app/git, src/ui/graph) must have a rule; deeper
# folders follow their nearest parent's rule.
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
#   ui/widgets                shared drawing (lists, text, diffs); no feature's state
#   ui/find                   the in-view find's drawing: its marks on rows, its status line
#   ui/<feature>              its panels and action table: ui/base, ui/widgets, ui/find, its own feature
#   ui/chrome                 the frame around the tabs (title, tab bar, status line, help)
#   ui                        the tab table and the frame: wires the tabs' drawing
#   input                     event routing (everything above)
# A new feature's folders (app/<name>, ui/<name>) get the feature rules without an edit here;
# a feature that needs another place names it in `extra` below.
set -euo pipefail
src=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../src" && pwd)}

lower_app="files search walk git highlight tui core"
app_features=() ui_features=()
for d in "$src"/app/*/; do
  d=${d%/}; d=${d#"$src"/}
  [[ $d == app/base ]] || app_features+=("$d")
done
for d in "$src"/ui/*/; do
  d=${d%/}; d=${d#"$src"/}
  [[ $d == ui/base || $d == ui/widgets || $d == ui/find || $d == ui/chrome ]] || ui_features+=("$d")
done

# What each folder may include besides itself. Entries are folders (a file of that folder or
# of any folder under it that has no rule of its own) or single headers.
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
  [app]="app/base ${app_features[*]} $lower_app"
  [ui/base]="app/base $lower_app term"
  [ui/widgets]="ui/base app/base $lower_app term"
  [ui/find]="ui/base ui/widgets app/base app/find $lower_app term"
  [ui/chrome]="ui/base ui/widgets ui/find app $lower_app term"
  [ui]="ui/base ui/widgets ui/find ui/chrome ${ui_features[*]} app app/base ${app_features[*]} $lower_app term"
  [input]="ui ui/base ui/widgets ui/find ui/chrome ${ui_features[*]} app app/base ${app_features[*]} $lower_app term"
)
# What a feature needs beyond the feature rule.
declare -A extra=(
  [app/editor]="term"
  [app/commit]="app/editor term"
  [ui/search]="app/files ui/files"
)
for f in "${app_features[@]}"; do
  allowed[$f]="app/base $lower_app ${extra[$f]:-}"
done
for f in "${ui_features[@]}"; do
  allowed[$f]="ui/base ui/widgets ui/find app/base app/${f#ui/} app/find $lower_app term ${extra[$f]:-}"
done

# Every folder down to two levels has a rule.
status=0
while IFS= read -r d; do
  d=${d#"$src"/}
  if [[ -z "${allowed[$d]+x}" ]]; then
    echo "$d: no layer rule for this folder: add one to scripts/check_layers.sh" >&2
    status=1
  fi
done < <(find "$src" -mindepth 1 -maxdepth 2 -type d | sort)

# One pass over every include: the rules go to awk as "folder<TAB>place place ..." lines.
rules=$(for k in "${!allowed[@]}"; do printf '%s\t%s\n' "$k" "${allowed[$k]}"; done)
tops=$(find "$src" -mindepth 1 -maxdepth 1 -type d -printf '%f\n')
grep -rEn --include='*.h' --include='*.cpp' '^[[:space:]]*#include "[^"]+"' "$src" |
  awk -v src="$src/" -v rules="$rules" -v tops="$tops" '
  function rule_of(dir) {   # the folder whose rule applies to `dir`, or ""
    while (dir != "" && dir != ".") {
      if (dir in places) return dir
      if (index(dir, "/") == 0) return ""
      sub(/\/[^\/]*$/, "", dir)
    }
    return ""
  }
  function dirname(p) { if (index(p, "/") == 0) return "."; sub(/\/[^\/]*$/, "", p); return p }
  function inside(inc, place) { return inc == place || index(inc, place "/") == 1 }
  BEGIN {
    n = split(rules, lines, "\n")
    for (i = 1; i <= n; i++) { split(lines[i], kv, "\t"); places[kv[1]] = kv[2] }
    n = split(tops, t, "\n")
    for (i = 1; i <= n; i++) top_dirs[t[i]] = 1
    status = 0
  }
  {
    file = $0; sub(/:[0-9]+:.*/, "", file)
    rel = substr(file, length(src) + 1)
    if (index(rel, "/") == 0) next                      # main.cpp wires everything
    inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
    top = inc; sub(/\/.*$/, "", top)
    if (index(inc, "/") == 0 || !(top in top_dirs)) next  # a header next to the file
    folder = rule_of(dirname(rel))
    if (folder == "") { print rel ": no layer rule for its folder" > "/dev/stderr"; status = 1; next }
    inc_rule = rule_of(dirname(inc))
    # A file s own folder is always allowed, except folders below it with a rule of their own.
    if (inside(inc, folder) && inc_rule == folder) next
    ok = 0
    m = split(places[folder], allowed_places, " ")
    for (j = 1; j <= m; j++) {
      p = allowed_places[j]
      # A folder names only itself and the folders below it without a rule of their own.
      if (inside(inc, p) && (p ~ /\.h$/ || inc_rule == p)) { ok = 1; break }
    }
    if (!ok) { print rel ": " folder " must not include " inc > "/dev/stderr"; status = 1 }
  }
  END { exit status }' || status=1
exit $status
