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

# A compiler cache outside the clone (deps.sh --test installs ccache): a second run, another
# clone or another stage compiling the same source with the same flags reuses the object.
# Paths are taken relative to the clone, so clones in different folders share their objects.
launcher=()
if command -v ccache >/dev/null 2>&1 && [[ "${QUOR_CCACHE:-on}" != off ]]; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache # fuzz/build.sh's first configure reads it
  export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi

build() { # dir, extra cmake args...
  local dir=$1; shift
  # Tests and benchmarks: -Og with precompiled framework headers (the program keeps its flags).
  cmake -S "$here" -B "$here/build/$dir" -G Ninja -DQUOR_TESTS=ON -DQUOR_WERROR=ON \
    -DQUOR_LEAN_TEST_CODE=ON "${launcher[@]}" "$@" >/dev/null
  cmake --build "$here/build/$dir" -j "$jobs"
}
# CPU seconds used so far by this script's finished children (user + system).
cpu_seconds() {
  local f; read -ra f < /proc/$$/stat
  echo $(( (f[15] + f[16]) / $(getconf CLK_TCK) ))
}
# A test that hangs is stopped after ten minutes (every wait in the suite gives up within one),
# rather than ctest's default of twenty-five.
run_ctest() { # dir, extra ctest args...
  local dir=$1; shift
  ctest --test-dir "$here/build/$dir" --output-on-failure --timeout 600 -j "$jobs" "$@"
}

# Every build has line tables only (-g1): enough for a sanitizer's or debugger's stack, and
# far quicker to compile and link than full debug information.
plain_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DQUOR_BENCH=ON)
for stage in "${stages[@]}"; do
  echo "==> $stage"
  started=$SECONDS cpu_before=$(cpu_seconds)
  case $stage in
    plain)
      build test "${plain_flags[@]}"
      run_ctest test ;;
    lint)
      # The layout first: it is quick and says exactly which file to reformat.
      (cd "$here" && find src tests bench fuzz doc -name '*.cpp' -o -name '*.h' | sort |
        xargs clang-format --dry-run --Werror)
      # clang-tidy over the program's own sources (the tests and benchmarks are checked for
      # layout only); it reads the compile commands and generated headers of the plain build,
      # and skips a source whose every input passed before (scripts/tidy.sh).
      build test "${plain_flags[@]}"
      "$here/scripts/tidy.sh" "$here/build/test" "$jobs" ;;
    asan)
      build asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-Og -g1" -DQUOR_SANITIZE=address,undefined
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$here/scripts/lsan.supp \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest asan ;;
    tsan)
      build tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
        -DQUOR_SANITIZE=thread
      # ThreadSanitizer cannot map its shadow memory under the kernel's widest address
      # randomisation; run without it.
      TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        setarch "$(uname -m)" -R ctest --test-dir "$here/build/tsan" --output-on-failure --timeout 600 -j "$jobs" ;;
    fuzz)
      "$here/fuzz/build.sh"
      "$here/fuzz/run.sh" 8 ;;
    *) echo "unknown stage: $stage (plain, lint, asan, tsan, fuzz)" >&2; exit 2 ;;
  esac
  echo "==> $stage passed in $((SECONDS - started)) s ($(( $(cpu_seconds) - cpu_before )) s of CPU)"
done
echo "==> all tests passed"
