#!/bin/sh
# stage_vs_git.sh - "stage all" of 1,000 paths: ours against `git add` of the same paths, timed
# as whole processes in the same run, alternating, each from the same unstaged state.
#
# Usage: stage_vs_git.sh STAGING_BENCH GENERATOR WORK_DIR [RUNS]
#   STAGING_BENCH  the built bench/staging_bench executable
#   GENERATOR      make_synthetic_repo.sh (the shared synthetic repository generator)
#   WORK_DIR       where the 20,000-file repository goes (created if missing, reused if prepared)
#   RUNS           timed runs of each side per case (default 7)
#
# Two cases in one 20,000-file repository: 1,000 untracked files (new_files.list) and 1,000
# tracked files with one line appended (modified.list). Before every timed run the index is
# reset (`git reset -q`), so both sides start from the same state. Ours: `staging_bench --stage`
# (open the repository, stage_paths, write the index once). Theirs: `git add
# --pathspec-from-file` with literal pathspecs. Needs git >= 2.25, awk, sort, /usr/bin/time.
set -eu

BENCH=${1:?usage: stage_vs_git.sh STAGING_BENCH GENERATOR WORK_DIR [RUNS]}
GEN=${2:?generator}
WORK=${3:?work directory}
RUNS=${4:-7}
export LC_ALL=C GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null GIT_LITERAL_PATHSPECS=1
BENCH=$(cd "$(dirname "$BENCH")" && pwd)/$(basename "$BENCH")
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)

if [ ! -f "$WORK/.prepared" ]; then
  rm -rf "$WORK/repo"
  "$GEN" "$WORK/repo" 20000 50 > /dev/null
  cd "$WORK/repo"
  # Deterministic picks: the first 1,000 tracked text files in path order.
  git ls-files | grep -E '\.(c|h|md|txt|py|rs|go)$' | head -n 1000 > ../modified.list
  while IFS= read -r f; do
    printf 'appended by the benchmark\n' >> "$f"
  done < ../modified.list
  : > ../new_files.list
  i=0
  while [ "$i" -lt 1000 ]; do
    d="bench_new/d$((i % 20))"
    mkdir -p "$d"
    printf 'new file %d\n' "$i" > "$d/n$i.txt"
    echo "$d/n$i.txt" >> ../new_files.list
    i=$((i + 1))
  done
  git status --porcelain > /dev/null  # refresh the index's stat data once
  cd - > /dev/null
  : > "$WORK/.prepared"
fi

cd "$WORK/repo"
echo "repository: $(git ls-files | wc -l) tracked files"
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for case in new_files modified; do
  list="$WORK/$case.list"
  ours=$(mktemp) theirs=$(mktemp)
  git reset -q
  "$BENCH" --stage . "$list"  # warm-up, both sides
  git reset -q
  git add --pathspec-from-file="$list"
  r=0
  while [ "$r" -lt "$RUNS" ]; do
    git reset -q
    /usr/bin/time -f '%e %U %S' -a -o "$ours" "$BENCH" --stage . "$list"
    git reset -q
    /usr/bin/time -f '%e %U %S' -a -o "$theirs" git add --pathspec-from-file="$list"
    r=$((r + 1))
  done
  staged=$(git diff --cached --name-only | wc -l)
  git reset -q
  o=$(cut -d' ' -f1 "$ours" | median)
  t=$(cut -d' ' -f1 "$theirs" | median)
  oc=$(awk '{ print $2 + $3 }' "$ours" | median)
  tc=$(awk '{ print $2 + $3 }' "$theirs" | median)
  echo "$case ($staged paths staged): median wall seconds ours $o, git add $t, ratio" \
    "$(awk -v a="$o" -v b="$t" 'BEGIN { printf "%.2f", a / b }');" \
    "median cpu seconds ours $oc, git add $tc"
  rm -f "$ours" "$theirs"
done
