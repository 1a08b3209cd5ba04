#!/usr/bin/env bash
# Builds quor optimised with its benchmarks and prints every figure beside a peer measured
# in the same run, on the synthetic repository (100,000 files, 2,000 commits).
#
#   scripts/bench.sh              everything
#   QUOR_SYNTH_REPO=DIR ...       use an existing synthetic repository instead of making one
#   QUOR_SYNTH_SCRIPT=FILE ...    the generator (default: ../shared/bench/make_synthetic_repo.sh)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/deps.sh" --bench
jobs=$(nproc 2>/dev/null || echo 2)
build=$here/build/bench
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=ON -DQUOR_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs"

synth=${QUOR_SYNTH_REPO:-$here/build/synth/repo}
if [[ ! -d "$synth/.git" ]]; then
  gen=${QUOR_SYNTH_SCRIPT:-$here/../shared/bench/make_synthetic_repo.sh}
  [[ -x "$gen" ]] || { echo "no synthetic repository generator at $gen (set QUOR_SYNTH_SCRIPT)" >&2; exit 1; }
  echo "==> making the synthetic repository (about a minute)"
  "$gen" "$synth" >/dev/null
fi
work=$here/build/synth/work

echo "==> one status refresh against git status + git diff --numstat + git diff --cached --numstat"
"$here/bench/status_vs_git.sh" "$build/bench/status_bench" "$synth" "$work" 7

echo "==> start-up and idle, against git status"
"$build/bench/program_measure" "$build/src/quor" "$work" 5 10

echo "==> in-process benchmarks"
for b in tui_bench git_status_panel_bench diff_panel_bench highlight_bench; do
  "$build/bench/$b" --benchmark_min_time=0.2
done
QUOR_BENCH_REPO=$work "$build/bench/status_bench"
