#!/bin/sh
# walk_vs_rg.sh - the quick-open index (every file through the ignore rules, sorted) against
# two other listers of the same tree, timed as whole processes, alternating runs; then the
# three lists compared.
#
# Usage: walk_vs_rg.sh WALK_BENCH DIR [RUNS]
#   WALK_BENCH  the built bench/walk_bench executable (its --list mode)
#   DIR         the tree to list, e.g. the synthetic repository (left untouched)
#   RUNS        timed runs of each command (default 7)
#
# Ours:   walk_bench --list .            sorted, one path per line
# rg:     rg --files --hidden -g '!.git'  unsorted (sorting would make it single-threaded)
# git:    git ls-files -co --exclude-standard
# All three run in DIR and print paths relative to it. Needs rg, git, awk, sort, comm,
# /usr/bin/time.
#
# Where the lists may differ, and why:
#   - git lists tracked files even when an ignore rule matches them, lists symbolic links
#     (as files), lists index entries deleted from the working tree, and shows a nested
#     repository as "dir/". We list what is on disk and not ignored, never links.
#   - .ignore files are honoured by us and rg, not by git.
#   - rg lists every file of a nested repository with the outer rules applied; we apply the
#     nested repository's own rules there (as git run inside it would).
#   - Names holding a line feed cannot be told apart in line-based lists (none in the
#     synthetic repository).
set -eu

BENCH=${1:?usage: walk_vs_rg.sh WALK_BENCH DIR [RUNS]}
DIR=${2:?tree to list}
RUNS=${3:-7}
export LC_ALL=C GIT_CONFIG_NOSYSTEM=1
BENCH=$(cd "$(dirname "$BENCH")" && pwd)/$(basename "$BENCH")
cd "$DIR"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$BENCH" --list . > "$tmp/ours"
rg --files --hidden -g '!.git' | sort > "$tmp/rg"
git -c core.quotepath=false ls-files -co --exclude-standard 2>/dev/null | sort -u > "$tmp/git" || : > "$tmp/git"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for side in ours rg git; do : > "$tmp/time.$side"; done
r=0
while [ "$r" -le "$RUNS" ]; do   # the first round warms the caches and is not counted
  /usr/bin/time -f '%e %U %S %M' -a -o "$tmp/time.ours" "$BENCH" --list . > /dev/null
  /usr/bin/time -f '%e %U %S %M' -a -o "$tmp/time.rg" rg --files --hidden -g '!.git' > /dev/null
  /usr/bin/time -f '%e %U %S %M' -a -o "$tmp/time.git" git ls-files -co --exclude-standard > /dev/null 2>&1 || :
  if [ "$r" -eq 0 ]; then for side in ours rg git; do : > "$tmp/time.$side"; done; fi
  r=$((r + 1))
done

echo "files listed: ours $(wc -l < "$tmp/ours"), rg $(wc -l < "$tmp/rg"), git $(wc -l < "$tmp/git")"
printf '%-6s %10s %10s %10s %10s\n' "" "wall s" "user s" "sys s" "peak KiB"
for side in ours rg git; do
  printf '%-6s %10s %10s %10s %10s\n' "$side" \
    "$(cut -d' ' -f1 "$tmp/time.$side" | median)" "$(cut -d' ' -f2 "$tmp/time.$side" | median)" \
    "$(cut -d' ' -f3 "$tmp/time.$side" | median)" "$(cut -d' ' -f4 "$tmp/time.$side" | median)"
done
o=$(cut -d' ' -f1 "$tmp/time.ours" | median)
for side in rg git; do
  t=$(cut -d' ' -f1 "$tmp/time.$side" | median)
  echo "median wall ratio ours/$side: $(awk -v a="$o" -v b="$t" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }')"
done

# The differences, each with the reason it is allowed.
nested_top() {  # the nearest folder above $1 (below DIR) holding .git, if any
  d=$(dirname "$1")
  while [ "$d" != . ]; do
    if [ -e "$d/.git" ]; then echo "$d"; return; fi
    d=$(dirname "$d")
  done
}
explain() {  # $1: a path listed by only one side
  if [ -L "$1" ]; then echo "symbolic link"
  elif [ ! -e "$1" ]; then echo "in git's index, not on disk"
  elif [ -d "$1" ]; then echo "a nested repository, shown by git as a folder"
  elif [ -n "$(nested_top "$1")" ]; then echo "inside a nested repository"
  elif git check-ignore -q --no-index -- "$1" 2>/dev/null; then echo "tracked although an ignore rule matches it"
  else echo "UNEXPLAINED"; fi
}
report() {  # $1 $2: names; $3 $4: sorted lists
  comm -23 "$3" "$4" > "$tmp/only"
  n=$(wc -l < "$tmp/only")
  echo "only in $1, not in $2: $n"
  head -n 20 "$tmp/only" | while IFS= read -r p; do echo "  $p  ($(explain "$p"))"; done
  [ "$n" -le 20 ] || echo "  ..."
  awk 1 "$tmp/only" | while IFS= read -r p; do explain "$p"; done | sort | uniq -c | sed 's/^/  reasons: /'
}
report ours rg "$tmp/ours" "$tmp/rg"
report rg ours "$tmp/rg" "$tmp/ours"
report ours git "$tmp/ours" "$tmp/git"
report git ours "$tmp/git" "$tmp/ours"
