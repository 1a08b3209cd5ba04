#!/bin/sh
# watcher_vs_find.sh - the watcher's initial crawl against listing the same tree's folders with
# find, timed as whole processes, alternating runs.
#
# Usage: watcher_vs_find.sh WATCHER_BENCH DIR [RUNS]
#   WATCHER_BENCH  the built bench/watcher_bench executable
#   DIR            the tree to crawl (e.g. the synthetic repository; left untouched)
#   RUNS           timed runs of each side (default 7)
#
# Ours: `watcher_bench --crawl DIR` (start the watcher thread, crawl the tree with one watch per
# folder, skipping .git and the folders the root .gitignore ignores; exit when done). Theirs:
# `find . -type d | wc -l` in DIR (lists every folder, .git and ignored ones included, and
# watches nothing). Needs find, awk, sort, /usr/bin/time.
set -eu

BENCH=${1:?usage: watcher_vs_find.sh WATCHER_BENCH DIR [RUNS]}
DIR=${2:?tree to crawl}
RUNS=${3:-7}
export LC_ALL=C
BENCH=$(cd "$(dirname "$BENCH")" && pwd)/$(basename "$BENCH")
cd "$DIR"

echo "ours:   $("$BENCH" --crawl .)"
echo "theirs: $(find . -type d | wc -l) folders"

ours=$(mktemp) theirs=$(mktemp)
trap 'rm -f "$ours" "$theirs"' EXIT
"$BENCH" --crawl . > /dev/null                    # warm-up, both sides
find . -type d | wc -l > /dev/null
r=0
while [ "$r" -lt "$RUNS" ]; do
  /usr/bin/time -f '%e %M' -a -o "$ours" "$BENCH" --crawl . > /dev/null
  /usr/bin/time -f '%e %M' -a -o "$theirs" sh -c 'find . -type d | wc -l' > /dev/null
  r=$((r + 1))
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
o=$(cut -d' ' -f1 "$ours" | median)
t=$(cut -d' ' -f1 "$theirs" | median)
echo "median wall seconds: ours $o, find $t, ratio $(awk -v a="$o" -v b="$t" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')"
echo "median peak KiB (largest single process): ours $(cut -d' ' -f2 "$ours" | median), find $(cut -d' ' -f2 "$theirs" | median)"
