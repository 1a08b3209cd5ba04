#!/usr/bin/env bash
# Builds the libFuzzer targets with clang through CMake, into build/fuzz.
#   fuzz/build.sh
#   build/fuzz/fuzz/input_decoder_fuzz -dict=fuzz/input_decoder.dict -max_total_time=300 \
#       build/fuzz/corpus fuzz/seeds
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cmake -S "$here" -B "$here/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" -DQUOR_FUZZ=ON >/dev/null
cmake --build "$here/build/fuzz" --target input_decoder_fuzz
mkdir -p "$here/build/fuzz/corpus"
echo "built $here/build/fuzz/fuzz/input_decoder_fuzz"
