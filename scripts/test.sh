#!/usr/bin/env bash
# Installs what is missing, builds quor with its tests and benchmarks (warnings are errors),
# and runs every test:
#   plain   the whole suite (optimised build with debug info), with the layering check
#   lint    every source laid out as .clang-format says; the program's own clean under .clang-tidy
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
[[ ${#stages[@]} -eq 0 ]] && stages=(plain lint asan tsan fuzz)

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
    lint)
      # The layout first: it is quick and says exactly which file to reformat.
      (cd "$here" && find src tests bench fuzz doc -name '*.cpp' -o -name '*.h' | sort |
        xargs clang-format --dry-run --Werror)
      # clang-tidy over the program's own sources (the tests and benchmarks are checked for
      # layout only); it reads the compile commands and generated headers of the plain build.
      build test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOR_BENCH=ON
      run-clang-tidy -p "$here/build/test" -j "$jobs" -quiet "$here/src/" \
        > "$here/build/test/clang-tidy.log" 2>&1 || { grep -E "error:|warning:" -A3 "$here/build/test/clang-tidy.log" >&2; exit 1; } ;;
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
    *) echo "unknown stage: $stage (plain, lint, asan, tsan, fuzz)" >&2; exit 2 ;;
  esac
done
echo "==> all tests passed"
