#!/bin/sh
# fuzzy_vs_fzf.sh - quick-open filtering against `fzf --filter` on the same path list.
#
# Usage: fuzzy_vs_fzf.sh FUZZY_BENCH [ROOT] [RUNS]
#   FUZZY_BENCH  the built bench/fuzzy_bench executable
#   ROOT         a tree whose files make the list (e.g. the synthetic repository); without
#                it, 100,000 generated paths
#   RUNS         timed runs of each whole process (default 7)
#
# For each query it prints
#   - ours in process: the median time of one keystroke (parse, score every path, rank),
#     which is what the user waits for; the list is read and prepared once before;
#   - ours and fzf as whole processes (read the list, filter, print), medians of
#     alternating runs, and their ratio; fzf is the reference, it does the same work;
#   - agreement of the top 20: how many of fzf's first 20 are among ours, and how many sit
#     at the same rank.
# Needs fzf, awk, sort, /usr/bin/time.
set -eu

BENCH=${1:?usage: fuzzy_vs_fzf.sh FUZZY_BENCH [ROOT] [RUNS]}
ROOT=${2:-}
RUNS=${3:-7}
export LC_ALL=C

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ -n "$ROOT" ]; then "$BENCH" --list "$ROOT" > "$tmp/list"; else "$BENCH" --list > "$tmp/list"; fi
echo "paths: $(wc -l < "$tmp/list")"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for q in "main" "srcutilstr" "ui widget"; do
  echo "== query \"$q\""
  echo "ours in process per keystroke: $("$BENCH" --time "$q" "$tmp/list" 21)"
  : > "$tmp/ours.t"
  : > "$tmp/fzf.t"
  "$BENCH" --filter "$q" "$tmp/list" > /dev/null   # warm-up, both sides
  fzf --filter "$q" < "$tmp/list" > /dev/null
  r=0
  while [ "$r" -lt "$RUNS" ]; do
    /usr/bin/time -f '%e %M' -a -o "$tmp/ours.t" "$BENCH" --filter "$q" "$tmp/list" > /dev/null
    /usr/bin/time -f '%e %M' -a -o "$tmp/fzf.t" sh -c 'fzf --filter "$1" < "$2"' sh "$q" "$tmp/list" > /dev/null
    r=$((r + 1))
  done
  o=$(cut -d' ' -f1 "$tmp/ours.t" | median)
  f=$(cut -d' ' -f1 "$tmp/fzf.t" | median)
  echo "whole process, median wall seconds: ours $o, fzf $f, ratio $(awk -v a="$o" -v b="$f" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
  echo "whole process, median peak KiB: ours $(cut -d' ' -f2 "$tmp/ours.t" | median), fzf $(cut -d' ' -f2 "$tmp/fzf.t" | median)"
done

echo "== top-20 agreement with fzf"
for q in "main" "srcutilstr" "ui widget" "readme" "test util" "cfg" "mainh"; do
  "$BENCH" --filter "$q" "$tmp/list" | head -n 20 > "$tmp/ours.top"
  fzf --filter "$q" < "$tmp/list" | head -n 20 > "$tmp/fzf.top"
  common=$(sort "$tmp/ours.top" > "$tmp/a"; sort "$tmp/fzf.top" > "$tmp/b"; comm -12 "$tmp/a" "$tmp/b" | wc -l)
  same=$(paste -d '\n' "$tmp/ours.top" "$tmp/fzf.top" | awk 'NR % 2 { a = $0; next } a == $0 { n++ } END { print n + 0 }')
  printf '%-12s matches ours %6s fzf %6s; of fzf top %2s: %2s in ours, %2s at the same rank\n' "\"$q\"" \
    "$("$BENCH" --filter "$q" "$tmp/list" | wc -l)" "$(fzf --filter "$q" < "$tmp/list" | wc -l)" \
    "$(wc -l < "$tmp/fzf.top")" "$common" "$same"
done
