#!/bin/sh
# commit_vs_git.sh - a commit of 1,000 staged files in the 100,000-file synthetic repository:
# ours from the key press to the refreshed Git tab (commit_bench, in process) against
# `git commit -q -F msg` alone, timed in the same run, alternating, each from the same state.
#
# Usage: commit_vs_git.sh COMMIT_BENCH GENERATOR WORK_DIR [RUNS]
#   COMMIT_BENCH  the built bench/commit_bench executable
#   GENERATOR     make_synthetic_repo.sh (the shared synthetic repository generator)
#   WORK_DIR      where the repository goes (created if missing, reused if prepared)
#   RUNS          timed runs of each side (default 7)
#
# Before every timed run HEAD is put back on the commit before the benchmark's own with
# `git reset -q --soft BASE`, so the same 1,000 changes are staged again and both sides commit
# the same thing; BASE is recorded once, so a run stopped half-way leaves nothing to undo twice. Ours also prints
# the longest tick of the interface during the commit (the UI thread must never wait for git).
# FILES=100000 changes the repository's size. Needs awk, sort and GNU date.
set -eu

BENCH=${1:?usage: commit_vs_git.sh COMMIT_BENCH GENERATOR WORK_DIR [RUNS]}
GEN=${2:?generator}
WORK=${3:?work directory}
RUNS=${4:-7}
FILES=${FILES:-100000}
export LC_ALL=C GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
export GIT_AUTHOR_NAME=Bench GIT_AUTHOR_EMAIL=bench@quor.invalid GIT_COMMITTER_NAME=Bench GIT_COMMITTER_EMAIL=bench@quor.invalid
[ -x "$BENCH" ] || { echo "no benchmark executable at $BENCH" >&2; exit 2; }
BENCH=$(cd "$(dirname "$BENCH")" && pwd)/$(basename "$BENCH")
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)

if [ ! -f "$WORK/.prepared-$FILES" ]; then
  rm -rf "$WORK/repo"
  "$GEN" "$WORK/repo" "$FILES" 50 > /dev/null
  cd "$WORK/repo"
  git config user.name Bench
  git config user.email bench@quor.invalid
  git ls-files | grep -E '\.(c|h|md|txt|py|rs|go)$' | head -n 1000 > ../modified.list
  while IFS= read -r f; do
    printf 'appended by the benchmark\n' >> "$f"
  done < ../modified.list
  git add --pathspec-from-file=../modified.list
  git rev-parse HEAD > ../base
  git commit -q -m "benchmark base"  # undone before every run
  cd - > /dev/null
  : > "$WORK/.prepared-$FILES"
fi

cd "$WORK/repo"
if [ ! -f "$WORK/base" ]; then  # prepared before the base was recorded
  case $(git log -1 --format=%s) in "benchmark base" | "Benchmark commit") git rev-parse HEAD~1 ;; *) git rev-parse HEAD ;; esac > "$WORK/base"
fi
base=$(cat "$WORK/base")
printf 'Benchmark commit\n\nOne thousand files.\n' > "$WORK/msg"
echo "repository: $(git ls-files | wc -l) tracked files"
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ours=$(mktemp) theirs=$(mktemp) ticks=$(mktemp)
git reset -q --soft "$base" && git commit -q -F "$WORK/msg"  # warm-up, both sides
git reset -q --soft "$base" && "$BENCH" . "$WORK/msg" > /dev/null
r=0
while [ "$r" -lt "$RUNS" ]; do
  git reset -q --soft "$base"
  "$BENCH" . "$WORK/msg" > "$WORK/out"
  read -r secs tick before after < "$WORK/out"
  echo "$secs" >> "$ours"
  echo "$tick" >> "$ticks"
  [ "$before" -eq 1000 ] && [ "$after" -eq 0 ] || { echo "ours staged $before, left $after" >&2; exit 1; }
  git reset -q --soft "$base"
  # Nanoseconds: /usr/bin/time's hundredths are too coarse for a commit of a tenth of a second.
  start=$(date +%s%N)
  git commit -q -F "$WORK/msg"
  end=$(date +%s%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", (e - s) / 1e9 }' >> "$theirs"
  r=$((r + 1))
done
o=$(median < "$ours")
t=$(median < "$theirs")
echo "commit of 1000 staged files: median wall seconds ours (key to refreshed tab) $o," \
  "git commit alone $t, ratio $(awk -v a="$o" -v b="$t" 'BEGIN { printf "%.2f", a / b }');" \
  "longest interface tick $(sort -n "$ticks" | tail -n 1) ms"
rm -f "$ours" "$theirs" "$ticks"
