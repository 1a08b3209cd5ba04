#!/usr/bin/env bash
# clang-tidy over the program's own sources (src/), with the compile commands of a configured
# and built tree:
#   scripts/tidy.sh BUILD_DIR [JOBS]
# A source is analysed again only when something it was analysed with changed: clang-tidy's
# version, .clang-tidy, its compile command, or the bytes of the source or of any header it
# includes (from the build's own dependency records). Sources that passed are remembered in
# ${XDG_CACHE_HOME:-~/.cache}/quor/tidy; QUOR_TIDY_CACHE=off analyses every source.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
jobs=${2:-$(nproc 2>/dev/null || echo 2)}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/quor/tidy
mkdir -p "$cache"
log="$build/clang-tidy.log"
: > "$log"

tool_key=$( { clang-tidy --version; cat "$here/.clang-tidy"; } | sha256sum | cut -c1-64)
# Every header each object was compiled with, as ninja recorded it.
deps_file=$(mktemp)
trap 'rm -f "$deps_file"' EXIT
ninja -C "$build" -t deps > "$deps_file" 2>/dev/null || true

# One line per source of src/: "<source>|<object>|<command>" (fields split by \x1f). CMake
# writes one field per line ("directory", "command", "file"); the object is the command's -o.
# In a unity build the sources are the batches CMake writes under the build's src/ (each
# includes a few of the program's .cpp files, whose findings are reported as theirs).
sep=$'\x1f'
mapfile -t entries < <(awk -v root="$here/src/" -v unity="$build/src/" -v sep="$sep" '
  function value(line) { sub(/^[^:]*: "/, "", line); sub(/",?$/, "", line); return line }
  /^ *"command":/ { cmd = value($0) }
  /^ *"file":/    { file = value($0) }
  /^ *}/ {
    out = ""
    if (match(cmd, / -o [^ ]+/)) out = substr(cmd, RSTART + 4, RLENGTH - 4)
    ours = index(file, root) == 1 || (index(file, unity) == 1 && file ~ /\/Unity\/unity_[0-9]+_cxx\.cxx$/)
    if (ours && !(file in seen)) { seen[file] = 1; print file sep out sep cmd }
    cmd = file = ""
  }' "$build/compile_commands.json")

# Every header each object was compiled with, as one line: "<object>\t<header> <header> ..."
declare -A headers_of=()
while IFS=$'\t' read -r obj hs; do
  headers_of[$obj]=$hs
done < <(awk '
  /^[^ ].*: #deps/ { if (obj != "") print obj "\t" hs; obj = $1; sub(/:$/, "", obj); hs = ""; next }
  /^    / { h = $0; sub(/^ +/, "", h); hs = hs " " h }
  END { if (obj != "") print obj "\t" hs }' "$deps_file")

todo=()
keys=()
for e in "${entries[@]}"; do
  IFS=$sep read -r src obj cmd <<<"$e"
  # The project's own and generated headers; the system's change only with its packages.
  headers=$(tr ' ' '\n' <<<"${headers_of[$obj]:-}" | sed -e '/^$/d' -e '\#^/usr/#d' | sort -u)
  key=$( {
    echo "$tool_key"; echo "$cmd"
    sha256sum "$src"
    if [[ -n "$headers" ]]; then (cd "$build" && xargs -r sha256sum <<<"$headers" 2>/dev/null) || true; fi
  } | sha256sum | cut -c1-64)
  if [[ "${QUOR_TIDY_CACHE:-on}" == off || ! -e "$cache/$key" ]]; then
    todo+=("$src")
    keys+=("$key")
  fi
done
echo "clang-tidy: ${#todo[@]} of ${#entries[@]} sources to analyse"
[[ ${#todo[@]} -eq 0 ]] && exit 0

# One clang-tidy per source, JOBS at a time; a source that passes is remembered.
status=0
printf '%s\n' "${!todo[@]}" | xargs -P "$jobs" -I{} bash -c '
  i=$1; shift
  srcs=("${@:1:$#/2}"); ks=("${@:$#/2+1}")
  # A unity batch is nothing but #includes of .cpp files, which is what it is for.
  extra=(); [[ ${srcs[$i]} == */Unity/* ]] && extra=(--checks=-bugprone-suspicious-include)
  out=$(clang-tidy -p "'"$build"'" --quiet "${extra[@]}" "${srcs[$i]}" 2>&1) && rc=0 || rc=$?
  if [[ $rc -eq 0 ]] && ! grep -qE "(error|warning):" <<<"$out"; then
    : > "'"$cache"'/${ks[$i]}"
  else
    printf "%s\n" "$out" >> "'"$log"'"
    exit 1
  fi' _ {} "${todo[@]}" "${keys[@]}" || status=1
if [[ $status -ne 0 ]]; then
  grep -E "error:|warning:" -A3 "$log" >&2
  exit 1
fi
