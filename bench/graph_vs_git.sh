#!/bin/sh
# graph_vs_git.sh - the history view's loads against the git command doing the same work,
# timed as whole processes, ours and git's runs alternating.
#
# Usage: graph_vs_git.sh GRAPH_BENCH WORK_DIR REPO [REPO ...] [-- RUNS]
#   GRAPH_BENCH  the built bench/graph_bench executable
#   WORK_DIR     where the prepared copies go (created if missing, reused if prepared)
#   REPO         repositories made by make_synthetic_repo.sh (left untouched)
#   RUNS         timed runs of each side (default 7)
#
# For each REPO two bare mirrors are made (objects hard-linked): NAME-plain.git, and
# NAME-graph.git with a commit-graph file (git commit-graph write --reachable). Then:
#   load     graph_bench --load (open, HEAD, labels and fingerprint, 500 commits, lanes)
#            against git log --all --date-order -500 --format='%H %P %an %at %s',
#            on both mirrors;
#   merge    the file list of a merge commit made for the purpose on the plain mirror (the
#            newest commit's tree, first parent the root commit, so it touches nearly every
#            file; not referenced by any ref) against git show --stat=1000 --format=%H;
#   range    the file list of the newest 1000 first-parent commits of HEAD (from the parent
#            of the oldest to HEAD) against git diff --name-status OLDEST^ HEAD;
#   repeated 20 range file lists in one process against 20 runs of that git diff; and
#   reloads  20 loads in one process (the running program reloads the graph every 5 s with
#            libgit2 started once) against 20 runs of the same git log, on both mirrors.
# The history's pages, cache and search (the cache under WORK/history-cache, filled by one
# untimed run first, as a second visit finds it):
#   quick      graph_bench --quick (the first screen before the exact order is known, as the
#              Graph tab loads it: HEAD, the labels, the check for graph data, then by date) against
#              git log --all -500 and git log --all --date-order -500, on the plain mirror;
#   second     the exact first page with the cache present, on the plain mirror, against
#              git log --all --date-order -500 on the commit-graph mirror;
#   deep page  the page at 50,000 (a walk from the cache to there) against git log
#              --all --date-order --skip=50000 -500 on the commit-graph mirror;
#   search     a whole-history search that finds nothing and one that finds many against
#              git log --all -i --grep=TEXT --format=%H on the plain mirror;
# and graph_bench --history prints resident memory after each step of one session.
# A last row times graph_bench --init against git rev-parse --git-dir: the fixed start-up of
# a process that loads libgit2 (whose initialisation parses the system's certificate bundle),
# which every single-load figure above includes and the program pays once.
# Needs git, awk, sort, /usr/bin/time.
set -eu

BENCH=${1:?usage: graph_vs_git.sh GRAPH_BENCH WORK_DIR REPO [REPO ...] [-- RUNS]}
WORK=${2:?work directory}
shift 2
REPOS=""
RUNS=7
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then RUNS=${2:?runs}; break; fi
  REPOS="$REPOS $(cd "$1" && pwd)"
  shift
done
[ -n "$REPOS" ] || { echo "no repository given" >&2; exit 2; }
export LC_ALL=C GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
BENCH=$(cd "$(dirname "$BENCH")" && pwd)/$(basename "$BENCH")
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare LABEL DIR OURS THEIRS: RUNS alternating runs of each (after one warm-up of each);
# prints the medians of wall time and peak memory, and the median of the paired ratios.
compare() {
  label=$1 dir=$2 ours_cmd=$3 theirs_cmd=$4
  o=$(mktemp) t=$(mktemp)
  (cd "$dir" && sh -c "$ours_cmd" > /dev/null && sh -c "$theirs_cmd" > /dev/null)
  r=0
  while [ "$r" -lt "$RUNS" ]; do
    (cd "$dir" && /usr/bin/time -f '%e %M' -a -o "$o" sh -c "exec $ours_cmd" > /dev/null)
    (cd "$dir" && /usr/bin/time -f '%e %M' -a -o "$t" sh -c "exec $theirs_cmd" > /dev/null)
    r=$((r + 1))
  done
  ratio=$(paste -d' ' "$o" "$t" | awk '{ print ($3 > 0) ? $1 / $3 : 0 }' | median)
  printf '%-28s ours %6.3f s %7d KiB   git %6.3f s %7d KiB   ratio %.2f\n' "$label" \
    "$(cut -d' ' -f1 "$o" | median)" "$(cut -d' ' -f2 "$o" | median)" \
    "$(cut -d' ' -f1 "$t" | median)" "$(cut -d' ' -f2 "$t" | median)" "$ratio"
  rm -f "$o" "$t"
}

for src in $REPOS; do
  name=$(basename "$src")
  [ "$name" = repo ] && name=$(basename "$(dirname "$src")")
  plain=$WORK/$name-plain.git graph=$WORK/$name-graph.git
  if [ ! -f "$plain/bench-picks" ]; then
    rm -rf "$plain" "$graph"
    git clone -q --mirror --local "$src" "$plain"
    git clone -q --mirror --local "$src" "$graph"
    git -C "$graph" commit-graph write --reachable
    root=$(git -C "$plain" rev-list --max-parents=0 HEAD | tail -n 1)
    merge=$(GIT_AUTHOR_NAME=bench GIT_AUTHOR_EMAIL=bench@example.com GIT_COMMITTER_NAME=bench \
      GIT_COMMITTER_EMAIL=bench@example.com GIT_AUTHOR_DATE='@1700000000 +0000' \
      GIT_COMMITTER_DATE='@1700000000 +0000' \
      git -C "$plain" commit-tree "HEAD^{tree}" -p "$root" -p HEAD -m "benchmark merge")
    oldest=$(git -C "$plain" rev-list --first-parent -n 1000 HEAD | tail -n 1)
    newest=$(git -C "$plain" rev-parse HEAD)
    echo "$merge $oldest $newest" > "$plain/bench-picks"
  fi
  read -r merge oldest newest < "$plain/bench-picks"
  echo "== $name: $(git -C "$plain" rev-list --all --count) commits, $(git -C "$plain" for-each-ref | wc -l) refs"
  log="git log --all --date-order -500 --format='%H %P %an %at %s'"
  compare "load, no commit-graph" "$plain" "$BENCH --load ." "$log"
  compare "load, commit-graph" "$graph" "$BENCH --load ." "$log"
  printf 'i=0\nwhile [ "$i" -lt 20 ]; do %s; i=$((i + 1)); done\n' "$log" > "$WORK/log20.sh"
  compare "20 reloads, no commit-graph" "$plain" "$BENCH --load . 20" "sh $WORK/log20.sh"
  compare "20 reloads, commit-graph" "$graph" "$BENCH --load . 20" "sh $WORK/log20.sh"
  echo "   merge $merge: $("$BENCH" --detail "$plain" "$merge" | wc -l) files;" \
    "range $oldest..$newest: $("$BENCH" --range "$plain" "$oldest" "$newest" | wc -l) files"
  compare "merge file list" "$plain" "$BENCH --detail . $merge" "git show --stat=1000 --format=%H $merge"
  compare "range file list" "$plain" "$BENCH --range . $oldest $newest" \
    "git diff --name-status $oldest^ $newest"
  printf 'i=0\nwhile [ "$i" -lt 20 ]; do git diff --name-status %s^ %s; i=$((i + 1)); done\n' \
    "$oldest" "$newest" > "$WORK/range20.sh"
  compare "20 range file lists" "$plain" "$BENCH --range . $oldest $newest 20" "sh $WORK/range20.sh"
  cache=$WORK/history-cache
  fmt="--format='%H %P %an %at %s'"
  compare "quick screen vs log -500" "$plain" "$BENCH --quick ." "git log --all -500 $fmt"
  compare "quick vs --date-order -500" "$plain" "$BENCH --quick ." "git log --all --date-order -500 $fmt"
  "$BENCH" --page "$plain" "$cache" 0 > /dev/null
  compare "second visit (cache)" "$plain" "$BENCH --page . $cache 0" \
    "git -C $graph log --all --date-order -500 $fmt"
  compare "page at 50,000 (cache)" "$plain" "$BENCH --page . $cache 50000" \
    "git -C $graph log --all --date-order --skip=50000 -500 $fmt"
  compare "search, no hit" "$plain" "$BENCH --search . $cache zzyzx-no-such-text" \
    "git log --all -i --grep=zzyzx-no-such-text --format=%H"
  compare "search, many hits" "$plain" "$BENCH --search . $cache fix" "git log --all -i --grep=fix --format=%H"
  echo "   one session, in process (resident memory after each step; a fresh cache):"
  rm -rf "$WORK/history-cache-session"
  "$BENCH" --history "$plain" "$WORK/history-cache-session" | sed 's/^/   /'
done
compare "start-up only" "$plain" "$BENCH --init" "git rev-parse --git-dir"
