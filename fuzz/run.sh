#!/usr/bin/env bash
# Runs every libFuzzer target built by fuzz/build.sh for SECONDS each (default 8) on its seeds
# (fuzz/seeds-<target>/, the input decoder's in fuzz/seeds/) and a corpus kept in
# build/fuzz/corpus/<target>/, with its dictionary (fuzz/<target>.dict) when there is one.
# Stops at the first finding, whose input libFuzzer leaves in build/fuzz/ (crash-*, leak-*,
# timeout-*, oom-*).
#   fuzz/run.sh [SECONDS] [TARGET...]        TARGET as in "glob" or "glob_fuzz"
#   QUOR_FUZZ_RUNS=N fuzz/run.sh 0 ...       N executions each instead of a time (0: no limit)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-8}
[[ $# -gt 0 ]] && shift
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  mapfile -t targets < <(sed -n 's/^quor_fuzz_target(\([a-z_]*\)_fuzz.*/\1/p' "$here/fuzz/CMakeLists.txt")
fi
for t in "${targets[@]}"; do
  t=${t%_fuzz}
  seeds="$here/fuzz/seeds-${t//_/-}"
  [[ $t == input_decoder ]] && seeds="$here/fuzz/seeds"
  corpus="$here/build/fuzz/corpus/$t"
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$here/build/fuzz/")
  [[ -f "$here/fuzz/$t.dict" ]] && args+=(-dict="$here/fuzz/$t.dict")
  # Real indexes are megabytes; libFuzzer grows its inputs towards this bound gradually.
  [[ $t == index_file ]] && args+=(-max_len=4194304)
  [[ $t == history_cache || $t == history_walk ]] && args+=(-max_len=65536)
  [[ -n ${QUOR_FUZZ_RUNS:-} ]] && args+=(-runs="$QUOR_FUZZ_RUNS")
  if [[ -n ${QUOR_FUZZ_RUNS:-} ]]; then echo "==> ${t}_fuzz (${QUOR_FUZZ_RUNS} executions)"
  else echo "==> ${t}_fuzz (${seconds} s)"; fi
  rc=0
  out=$("$here/build/fuzz/fuzz/${t}_fuzz" "${args[@]}" "$corpus" "$seeds" 2>&1) || rc=$?
  grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb' <<<"$out" || true
  if [[ $rc -ne 0 ]]; then
    tail -n 40 <<<"$out" >&2
    echo "${t}_fuzz found a fault (exit $rc); its input is in $here/build/fuzz/" >&2
    exit 1
  fi
done
