#!/usr/bin/env bash
# Installs what is missing, builds quor with its tests and benchmarks (warnings are errors),
# and runs every test:
#   plain   the whole suite (optimised build with debug info), with the layering check
#   asan    the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan    the whole suite under ThreadSanitizer (every test that starts a worker thread)
#   fuzz    every libFuzzer target (the input decoder and the parsers of untrusted bytes), built
#           with clang, for a few seconds each on its seeds
# With arguments, only the named stages run (for example: scripts/test.sh plain).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/deps.sh" --test
jobs=$(nproc 2>/dev/null || echo 2)
stages=("$@")
[[ ${#stages[@]} -eq 0 ]] && stages=(plain asan tsan fuzz)

build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$here" -B "$here/build/$dir" -G Ninja -DQUOR_TESTS=ON -DQUOR_WERROR=ON "$@" >/dev/null
  cmake --build "$here/build/$dir" -j "$jobs"
}
run_ctest() { # dir, extra ctest args...
  local dir=$1; shift
  ctest --test-dir "$here/build/$dir" --output-on-failure -j "$jobs" "$@"
}

for stage in "${stages[@]}"; do
  echo "==> $stage"
  case $stage in
    plain)
      build test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOR_BENCH=ON
      run_ctest test ;;
    asan)
      build asan -DCMAKE_BUILD_TYPE=Debug -DQUOR_SANITIZE=address,undefined
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$here/scripts/lsan.supp \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest asan ;;
    tsan)
      build tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOR_SANITIZE=thread
      # ThreadSanitizer cannot map its shadow memory under the kernel's widest address
      # randomisation; run without it.
      TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        setarch "$(uname -m)" -R ctest --test-dir "$here/build/tsan" --output-on-failure -j "$jobs" ;;
    fuzz)
      "$here/fuzz/build.sh"
      "$here/fuzz/run.sh" 8 ;;
    *) echo "unknown stage: $stage (plain, asan, tsan, fuzz)" >&2; exit 2 ;;
  esac
done
echo "==> all tests passed"
