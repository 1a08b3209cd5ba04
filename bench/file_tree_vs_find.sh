#!/bin/sh
# file_tree_vs_find.sh - the file tree rebuilt with every folder open, against find listing
# the same tree, timed as whole processes, alternating runs.
#
# Usage: file_tree_vs_find.sh FILE_TREE_BENCH TREE [RUNS]
#   FILE_TREE_BENCH  the built bench/file_tree_bench executable
#   TREE             a working tree, e.g. a repository made by make_synthetic_repo.sh (read only)
#   RUNS             timed runs of each side (default 7)
#
# Ours: `file_tree_bench --walk-all . DIRS --print` (one rebuild as the files worker does it,
# every row's path printed). Theirs: find . -path ./.git -prune -o -print. DIRS, the list of
# folders to open, is made once by find before the timed runs. Needs find, awk, sort,
# /usr/bin/time.
set -eu

BENCH=${1:?usage: file_tree_vs_find.sh FILE_TREE_BENCH TREE [RUNS]}
TREE=${2:?tree}
RUNS=${3:-7}
export LC_ALL=C
BENCH=$(cd "$(dirname "$BENCH")" && pwd)/$(basename "$BENCH")

dirs=$(mktemp) ours=$(mktemp) theirs=$(mktemp)
trap 'rm -f "$dirs" "$ours" "$theirs"' EXIT
cd "$TREE"
find . -path ./.git -prune -o -type d -print > "$dirs"

echo "ours:   $("$BENCH" --walk-all . "$dirs")"
echo "theirs: $(find . -path ./.git -prune -o -print | wc -l) lines (the root \".\" included)"

"$BENCH" --walk-all . "$dirs" --print > /dev/null   # warm-up, both sides
find . -path ./.git -prune -o -print > /dev/null
r=0
while [ "$r" -lt "$RUNS" ]; do
  /usr/bin/time -f '%e %U %S %M' -a -o "$ours" "$BENCH" --walk-all . "$dirs" --print > /dev/null
  /usr/bin/time -f '%e %U %S %M' -a -o "$theirs" find . -path ./.git -prune -o -print > /dev/null
  r=$((r + 1))
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# CPU seconds are counted in hundredths: the mean over the runs says more than the median.
cpu() { awk '{ s += $2 + $3 } END { printf "%.3f", s / NR }' "$1"; }
o=$(cut -d' ' -f1 "$ours" | median)
t=$(cut -d' ' -f1 "$theirs" | median)
oc=$(cpu "$ours")
tc=$(cpu "$theirs")
om=$(cut -d' ' -f4 "$ours" | median)
tm=$(cut -d' ' -f4 "$theirs" | median)
echo "median wall seconds: ours $o, find $t, ratio $(awk -v a="$o" -v b="$t" 'BEGIN { printf "%.2f", a / b }')"
echo "mean cpu seconds:    ours $oc, find $tc, ratio $(awk -v a="$oc" -v b="$tc" 'BEGIN { printf "%.2f", a / b }')"
echo "median peak KiB: ours $om, find $tm"
