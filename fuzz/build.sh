#!/usr/bin/env bash
# Builds every libFuzzer target with clang through CMake, into build/fuzz/fuzz/.
#   fuzz/build.sh
#   fuzz/run.sh [SECONDS]           each target for SECONDS (default 8) on its seeds
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cmake -S "$here" -B "$here/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" -DQUOR_FUZZ=ON >/dev/null
targets=$(sed -n 's/^quor_fuzz_target(\([a-z_]*\).*/\1/p' "$here/fuzz/CMakeLists.txt")
# shellcheck disable=SC2086
cmake --build "$here/build/fuzz" --target $targets
echo "built:" $targets
