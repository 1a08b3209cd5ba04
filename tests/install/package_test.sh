#!/usr/bin/env bash
# cpack in the build folder makes quor_<version>_<arch>.deb holding the program and its
# manual page under /usr, whose Depends name the Debian package of every library the program
# links, so that `apt install ./quor_*.deb` brings them in.
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=$1 version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
arch=$(dpkg --print-architecture)
log=$(cd "$build" && cpack -G DEB -B "$out" 2>&1) || fail "cpack: $log"
deb=$out/quor_${version}_${arch}.deb
[[ -f $deb ]] || fail "no $deb; cpack made: $(ls "$out")"

expect_eq "files" $'./usr/bin/quor\n./usr/share/man/man1/quor.1.gz' \
  "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)"
expect_eq "Package" quor "$(dpkg-deb -f "$deb" Package)"
expect_eq "Version" "$version" "$(dpkg-deb -f "$deb" Version)"
expect_eq "Architecture" "$arch" "$(dpkg-deb -f "$deb" Architecture)"

# Every shared library the binary names, by the package that holds it on this machine.
depends=$(dpkg-deb -f "$deb" Depends)
[[ -n $depends ]] || fail "no Depends"
depends_names=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
needed=$(objdump -p "$build/src/quor" | awk '$1 == "NEEDED" {print $2}')
[[ -n $needed ]] || fail "objdump found no libraries"
for lib in $needed; do
  # awk reads to the end: leaving early would cut ldconfig off with SIGPIPE, now and then.
  path=$(ldconfig -p | awk -v l="$lib" '$1 == l && !found {print $NF; found = 1}')
  [[ -n $path ]] || fail "$lib is not known to ldconfig"
  # The path as ldconfig has it, or the file it leads to (with /lib a link to /usr/lib, dpkg
  # knows each library under one of the two spellings).
  pkg=
  for p in "$path" "$(readlink -f "$path")" "${path/#\/usr\/lib\//\/lib\/}" "${path/#\/lib\//\/usr\/lib\/}"; do
    pkg=$(dpkg -S "$p" 2>/dev/null | sed -n '1s/:.*//p') && [[ -n $pkg ]] && break
  done
  [[ -n $pkg ]] || fail "no package holds $path"
  grep -qxF -- "$pkg" <<<"$depends_names" || fail "Depends [$depends] lacks $pkg (for $lib)"
done
echo "ok"
