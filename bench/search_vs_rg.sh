#!/bin/sh
# search_vs_rg.sh - the content search of ours against rg and git grep, timed as whole
# processes with alternating runs, on the same files.
#
# Usage: search_vs_rg.sh SEARCHER_BENCH REPO WORK_DIR [RUNS]
#   SEARCHER_BENCH  the built bench/searcher_bench executable
#   REPO            a repository made by make_synthetic_repo.sh (or any checkout); read only
#   WORK_DIR        scratch space for the large-file tree (about 1.1 GB, created if missing)
#   RUNS            timed runs of each side (default 5)
#
# 1. Full scans (no hit limit) for a common literal, a caseless one and one with no hits:
#    ours `searcher_bench --print QUERY .` against `rg -F -S -n --hidden -g '!.git' QUERY`
#    (-S: the same smart case as ours) and `git grep -F -n [-i] QUERY`. The hit lists of
#    ours and rg are compared first.
# 2. The first 1000 hits: `--limit 1000` against `rg ... | head -n 1000`.
# 3. Cancellation latency of a running search (in process).
# 4. Peak memory over a tree with a 1 GB text file and a 50 MB file of one line.
# Needs rg, git, awk, sort, /usr/bin/time.
set -eu

BENCH=${1:?usage: search_vs_rg.sh SEARCHER_BENCH REPO WORK_DIR [RUNS]}
REPO=${2:?repository}
WORK=${3:?work directory}
RUNS=${4:-5}
export LC_ALL=C GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
BENCH=$(cd "$(dirname "$BENCH")" && pwd)/$(basename "$BENCH")
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }

# time_pair NAME_A CMD_A NAME_B CMD_B: alternating runs after one warm-up each; prints the
# median wall seconds and peak KiB of both and the ratio A/B.
time_pair() {
  : > "$tmp/a"
  : > "$tmp/b"
  sh -c "$2" > /dev/null 2>&1 || true
  sh -c "$4" > /dev/null 2>&1 || true
  r=0
  while [ "$r" -lt "$RUNS" ]; do
    /usr/bin/time -f '%e %M' -a -o "$tmp/a" sh -c "$2" > /dev/null 2>&1 || true
    /usr/bin/time -f '%e %M' -a -o "$tmp/b" sh -c "$4" > /dev/null 2>&1 || true
    r=$((r + 1))
  done
  a=$(grep -v '^Command' "$tmp/a" | cut -d' ' -f1 | median)
  b=$(grep -v '^Command' "$tmp/b" | cut -d' ' -f1 | median)
  am=$(grep -v '^Command' "$tmp/a" | cut -d' ' -f2 | median)
  bm=$(grep -v '^Command' "$tmp/b" | cut -d' ' -f2 | median)
  echo "  $1 ${a}s ${am}KiB | $3 ${b}s ${bm}KiB | ratio $(ratio "$a" "$b")"
}

has_upper() { printf '%s' "$1" | grep -q '[A-Z]'; }

cd "$REPO"
echo "== full scans over $REPO"
for q in "static int" "todo" "zqxjv"; do
  i=""
  has_upper "$q" || i="-i"
  "$BENCH" --print "$q" . 2> "$tmp/ours.err" | sort > "$tmp/ours"
  rg -F -S -n --hidden -g '!.git' -- "$q" | sort > "$tmp/rg" || true
  echo "query \"$q\": ours $(wc -l < "$tmp/ours") hits, rg $(wc -l < "$tmp/rg") lines;" \
    "differing lines: $(sort "$tmp/ours" "$tmp/rg" | uniq -u | wc -l)"
  time_pair ours "'$BENCH' --print '$q' ." rg "rg -F -S -n --hidden -g '!.git' -- '$q'"
  time_pair ours "'$BENCH' --print '$q' ." "git-grep" "git grep -F -n $i -- '$q'"
done

echo "== the first 1000 hits"
for q in "static int" "todo"; do
  echo "query \"$q\""
  time_pair ours "'$BENCH' --print --limit 1000 '$q' ." rg \
    "rg -F -S -n --hidden -g '!.git' -- '$q' | head -n 1000"
done

echo "== cancellation latency (search for a text that is nowhere, cancelled after 200 ms)"
for k in 1 2 3; do "$BENCH" --cancel zqxjv . 200; done

echo "== peak memory: a 1 GB text file and a 50 MB file of one line"
big="$WORK/bigtree"
if [ ! -f "$big/.prepared" ]; then
  rm -rf "$big"
  mkdir -p "$big"
  yes 'an ordinary line of text in a very large log file, with nothing to find' |
    head -c 1073741824 > "$big/huge.log"
  awk 'BEGIN { s = "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz";
               for (i = 0; i < 700000; i++) printf "%s", s; printf "needle\n" }' > "$big/one_line.txt"
  printf 'a needle here\n' > "$big/small.txt"
  : > "$big/.prepared"
fi
cd "$big"
"$BENCH" --print needle . 2> "$tmp/ours.err" > /dev/null
echo "ours: $(cat "$tmp/ours.err")"
time_pair ours "'$BENCH' --print needle ." rg "rg -F -S -n --hidden -- needle"
