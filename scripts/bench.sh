#!/usr/bin/env bash
# Builds quor optimised with its benchmarks and prints every figure beside a peer measured
# in the same run, on the synthetic repository (100,000 files, 2,000 commits).
#
#   scripts/bench.sh                 every group below (long: the status soak alone is 10 min)
#   scripts/bench.sh GROUP...        only these groups
#   QUOR_SYNTH_REPO=DIR ...          use an existing synthetic repository instead of making one
#   QUOR_HIST_REPO=DIR ...           the graph group's 100,000-commit history (made when absent)
#   QUOR_SYNTH_SCRIPT=FILE ...       the generator (default: ../shared/bench/make_synthetic_repo.sh)
#   QUOR_SOAK_MINUTES=N ...          length of the status soak (default 10)
#   QUOR_STATUS_STEPS=N ...          steps of the random-change status check (default 3000)
#   QUOR_FUZZ_EXECUTIONS=N ...       executions of each fuzz target (default 10 million)
#
# Groups: status stage program graph walk fuzzy search tree watcher fileops soak inprocess
#         fuzz (only when named: clang's libFuzzer targets, each for 10 million executions)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The fuzz group needs neither the optimised build nor the synthetic repository: clang builds
# the targets (fuzz/build.sh) and each runs QUOR_FUZZ_EXECUTIONS times (default 10 million) on
# its seeds, printing its executions per second.
fuzz_group() {
  echo "==> each fuzz target for ${QUOR_FUZZ_EXECUTIONS:-10000000} executions"
  "$here/fuzz/build.sh"
  QUOR_FUZZ_RUNS=${QUOR_FUZZ_EXECUTIONS:-10000000} "$here/fuzz/run.sh" 0
}
if [[ $# -gt 0 ]] && [[ " $* " == *" fuzz "* ]]; then
  rest=()
  for g in "$@"; do [[ $g == fuzz ]] || rest+=("$g"); done
  fuzz_group
  [[ ${#rest[@]} -eq 0 ]] && exit 0
  set -- "${rest[@]}"
fi

"$here/scripts/deps.sh" --bench
jobs=$(nproc 2>/dev/null || echo 2)
build=$here/build/bench
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=ON -DQUOR_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs"

gen=${QUOR_SYNTH_SCRIPT:-$here/../shared/bench/make_synthetic_repo.sh}
synth=${QUOR_SYNTH_REPO:-$here/build/synth/repo}
if [[ ! -d "$synth/.git" ]]; then
  [[ -x "$gen" ]] || { echo "no synthetic repository generator at $gen (set QUOR_SYNTH_SCRIPT)" >&2; exit 1; }
  echo "==> making the synthetic repository (about a minute)"
  "$gen" "$synth" >/dev/null
fi
work=$here/build/synth/work
scratch=$here/build/bench-scratch
mkdir -p "$scratch"
b=$build/bench

groups=("$@")
[[ ${#groups[@]} -eq 0 ]] &&
  groups=(status stage hunk commit program graph walk fuzzy search tree watcher fileops soak inprocess)

for group in "${groups[@]}"; do
  case $group in
    status)
      echo "==> one status refresh against git status + git diff --numstat + git diff --cached --numstat"
      "$here/bench/status_vs_git.sh" "$b/status_bench" "$synth" "$work" 7
      echo "==> a refresh told which files changed, against a full status and git status --porcelain -uall"
      "$b/status_bench" --changes "$work" 15
      echo "==> the same in the program, through its watcher, to the lists installed"
      "$b/status_program_bench" --edits "$work" 9
      echo "==> a checkout of a branch differing in 10,000 files, against git status --porcelain -uall"
      [[ -d "$scratch/checkout/.git" ]] || git clone -q "$synth" "$scratch/checkout"
      "$b/status_program_bench" --checkout "$scratch/checkout" 3
      echo "==> random changes, every refresh against a full status and git (a longer run than the suite's)"
      QUOR_STATUS_STEPS=${QUOR_STATUS_STEPS:-3000} "$build/tests/git/quor_git_tests" --gtest_filter='StatusUpdate.Random*'
      QUOR_BENCH_REPO=$work "$b/status_bench" ;;
    stage)
      echo "==> stage all of 1,000 paths against git add"
      "$here/bench/stage_vs_git.sh" "$b/staging_bench" "$gen" "$scratch/stage" 5 ;;
    hunk)
      echo "==> one hunk of a 10,000-line file staged, against git apply --cached"
      "$b/partial_stage_bench" --benchmark_min_time=0.2
      echo "==> the UI thread's steps while a hunk of a 50,000-line file is staged, against the same steps idle"
      "$b/hunk_stage_ui_bench"
      echo "==> a 10 MB file's diff loaded and one of its hunks staged, against git diff and git apply --cached"
      "$b/large_diff_bench" --benchmark_min_time=0.5 ;;
    commit)
      echo "==> a commit of 1,000 staged files to the refreshed Git tab, against git commit"
      "$here/bench/commit_vs_git.sh" "$b/commit_bench" "$gen" "$scratch/commit" 7 ;;
    program)
      echo "==> start-up and idle, against git status"
      "$b/program_measure" "$build/src/quor" "$work" 5 10
      echo "==> the Files tab's first frame against git status"
      "$b/files_tab_bench" --first-frame "$build/src/quor" "$synth" 7
      if command -v tmux >/dev/null; then
        echo "==> idle on the Graph tab against the Files tab"
        "$here/bench/graph_idle.sh" "$build/src/quor" "$synth" 20
      fi ;;
    graph)
      echo "==> history loads against git log"
      "$here/bench/graph_vs_git.sh" "$b/graph_bench" "$scratch/graph" "$synth"
      hist=${QUOR_HIST_REPO:-$here/build/synth/hist100k}
      if [[ ! -d "$hist/.git" ]]; then
        echo "==> making the 100,000-commit synthetic repository (several minutes)"
        "$gen" "$hist" 5000 100000 >/dev/null
      fi
      echo "==> the whole history of 100,000 commits: pages, cache, search against git log"
      "$here/bench/graph_vs_git.sh" "$b/graph_bench" "$scratch/graph" "$hist"
      echo "==> the Graph tab's resident memory in the program, the same history"
      "$b/graph_program_bench" --memory "$hist" "$scratch/graph/program-cache" ;;
    walk)
      echo "==> the quick-open index against rg --files and git ls-files"
      "$here/bench/walk_vs_rg.sh" "$b/walk_bench" "$synth" ;;
    fuzzy)
      echo "==> quick-open filtering against fzf --filter"
      "$here/bench/fuzzy_vs_fzf.sh" "$b/fuzzy_bench" "$synth" ;;
    search)
      echo "==> content search against rg and git grep"
      "$here/bench/search_vs_rg.sh" "$b/searcher_bench" "$synth" "$scratch/search" ;;
    tree)
      echo "==> the file tree against find"
      "$here/bench/file_tree_vs_find.sh" "$b/file_tree_bench" "$synth" ;;
    watcher)
      echo "==> the watcher's crawl against find, and its signals for a checkout"
      "$here/bench/watcher_vs_find.sh" "$b/watcher_bench" "$synth"
      "$here/bench/watcher_signals.sh" "$b/watcher_bench" "$synth" "$scratch/watcher" ;;
    fileops)
      echo "==> delete, Trash and copy against rm -rf, gio trash and cp -r"
      "$here/bench/fileops_vs_tools.sh" "$b/fileops_bench" "$scratch/fileops" ;;
    soak)
      echo "==> memory of an idle Git tab's status refresh (repository with a submodule)"
      "$b/status_soak" --minutes "${QUOR_SOAK_MINUTES:-10}" ;;
    inprocess)
      echo "==> in-process benchmarks"
      for x in tui_bench git_status_panel_bench diff_panel_bench highlight_bench graph_panel_bench \
               find_bench place_bench fileops_ui_bench; do
        [[ -x "$b/$x" ]] && QUOR_BENCH_DIR=$scratch "$b/$x" --benchmark_min_time=0.2
      done
      QUOR_BENCH_REPO=$synth "$b/files_tab_bench" --benchmark_min_time=0.2
      "$b/preview_bench" --benchmark_min_time=0.2 ;;
    *) echo "unknown group: $group" >&2; exit 2 ;;
  esac
done
