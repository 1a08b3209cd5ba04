#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (not part of the main build).
#   fuzz/build.sh                 builds build/fuzz/input_decoder_fuzz
#   build/fuzz/input_decoder_fuzz -dict=fuzz/input_decoder.dict -max_total_time=300 \
#       build/fuzz/corpus fuzz/seeds
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="$here/build/fuzz"
mkdir -p "$out/corpus"
cxx=${CXX_FUZZ:-clang++}
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=all -I"$here/src")
"$cxx" "${flags[@]}" -o "$out/input_decoder_fuzz" \
  "$here/fuzz/input_decoder_fuzz.cpp" \
  "$here/src/term/input_decoder.cpp" "$here/src/term/csi.cpp" "$here/src/term/event.cpp" \
  "$here/src/core/utf8.cpp"
echo "built $out/input_decoder_fuzz"
