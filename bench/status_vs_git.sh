#!/bin/sh
# status_vs_git.sh - one status refresh of ours against the git command computing the same
# lists and line counts, timed as whole processes, alternating runs.
#
# Usage: status_vs_git.sh STATUS_BENCH SOURCE_REPO WORK_DIR [RUNS]
#        status_vs_git.sh --tree40k DIR
#   STATUS_BENCH  the built bench/status_bench executable
#   SOURCE_REPO   a repository made by make_synthetic_repo.sh, or by --tree40k (left untouched)
#   WORK_DIR      where the prepared copy goes (created if missing, reused if prepared)
#   RUNS          timed runs of each side (default 7)
#   --tree40k DIR makes DIR/tree, a 40,000-file repository of real source files: four copies
#                 of /usr/include topped up from /usr/share/doc (a different shape from the
#                 synthetic tree: wide folders, large headers).
#
# The copy gets 50 tracked text files modified in the working tree, 10 modified and staged,
# and 20 untracked files. Ours: `status_bench --once` (open, both lists with line counts,
# ahead/behind, branch). Theirs: git status --porcelain -uall, git diff --numstat and
# git diff --cached --numstat, one after the other. Needs git, awk, sort, /usr/bin/time.
set -eu

if [ "${1:-}" = "--tree40k" ]; then
  DIR=${2:?usage: status_vs_git.sh --tree40k DIR}
  [ ! -e "$DIR/tree" ] || { echo "$DIR/tree exists" >&2; exit 2; }
  mkdir -p "$DIR/tree"
  cd "$DIR/tree"
  for k in 1 2 3 4; do mkdir "include$k" && cp -a /usr/include/. "include$k/"; done
  need=$((40000 - $(find . -type f | wc -l)))
  if [ "$need" -gt 0 ]; then
    (cd /usr/share/doc && find . -type f | sort | head -n "$need") | while IFS= read -r f; do
      mkdir -p "doc/$(dirname "$f")" && cp "/usr/share/doc/$f" "doc/$f"
    done
  fi
  export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
  git init -q && git add -A && git -c user.name=bench -c user.email=bench@example.com commit -q -m tree
  echo "$DIR/tree: $(git ls-files | wc -l) tracked files"
  exit 0
fi

BENCH=${1:?usage: status_vs_git.sh STATUS_BENCH SOURCE_REPO WORK_DIR [RUNS]}
SRC=${2:?source repository}
WORK=${3:?work directory}
RUNS=${4:-7}
export LC_ALL=C GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
BENCH=$(cd "$(dirname "$BENCH")" && pwd)/$(basename "$BENCH")

if [ ! -f "$WORK/.prepared" ]; then
  rm -rf "$WORK"
  git clone -q --shared "$SRC" "$WORK"
  cd "$WORK"
  # Deterministic picks: the first 60 tracked text files in path order.
  git ls-files -- '*.c' '*.h' | head -n 60 > .git/bench-picks
  n=0
  while IFS= read -r f; do
    n=$((n + 1))
    # change the second line and append two
    awk 'NR == 2 { print "/* changed by the benchmark */"; next } { print } END { print "int bench_extra_a;"; print "int bench_extra_b;" }' "$f" > "$f.tmp"
    mv "$f.tmp" "$f"
    if [ "$n" -gt 50 ]; then git add -- "$f"; fi
  done < .git/bench-picks
  i=0
  while [ "$i" -lt 20 ]; do
    mkdir -p bench_untracked
    awk -v n=$((10 + i * 7)) 'BEGIN { for (k = 0; k < n; k++) print "untracked line " k }' > "bench_untracked/new_$i.txt"
    i=$((i + 1))
  done
  git status --porcelain -uall > /dev/null   # refresh the index's stat data once
  : > .prepared
  echo ".prepared" >> .git/info/exclude
  cd - > /dev/null
fi

cd "$WORK"
echo "ours:   $("$BENCH" --once .)"
echo "theirs: $(git status --porcelain -uall | wc -l) status lines," \
  "$(git diff --numstat | wc -l) unstaged numstat, $(git diff --cached --numstat | wc -l) staged numstat"

ours=$(mktemp) theirs=$(mktemp)
trap 'rm -f "$ours" "$theirs"' EXIT
"$BENCH" --once . > /dev/null                     # warm-up, both sides
sh -c 'git status --porcelain -uall; git diff --numstat; git diff --cached --numstat' > /dev/null
r=0
while [ "$r" -lt "$RUNS" ]; do
  /usr/bin/time -f '%e %M' -a -o "$ours" "$BENCH" --once . > /dev/null
  /usr/bin/time -f '%e %M' -a -o "$theirs" sh -c \
    'git status --porcelain -uall; git diff --numstat; git diff --cached --numstat' > /dev/null
  r=$((r + 1))
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
o=$(cut -d' ' -f1 "$ours" | median)
t=$(cut -d' ' -f1 "$theirs" | median)
om=$(cut -d' ' -f2 "$ours" | median)
tm=$(cut -d' ' -f2 "$theirs" | median)
echo "median wall seconds: ours $o, git commands $t, ratio $(awk -v a="$o" -v b="$t" 'BEGIN { printf "%.2f", a / b }')"
echo "median peak KiB (largest single process): ours $om, git commands $tm"
