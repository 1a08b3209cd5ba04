#!/usr/bin/env bash
# cpack in the build folder makes quor_<version>_<arch>.deb holding the program, its manual
# page, its copyright file and changelog under /usr, whose Depends name the Debian package of
# every library the program links and git (committing and pushing run it), so that
# `apt install ./quor_*.deb` brings them in. Where lintian is installed, it finds nothing to
# say but about the build's own flags (a test build is not hardened; the Release build is).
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

expect_eq "files" $'./usr/bin/quor\n./usr/share/doc/quor/changelog.gz\n./usr/share/doc/quor/copyright\n./usr/share/man/man1/quor.1.gz' \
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
grep -qxF git <<<"$depends_names" || fail "Depends [$depends] lacks git"

# The description: a summary, then lines of one leading space (two would show them verbatim),
# none wider than 80 columns.
description=$(dpkg-deb -f "$deb" Description)
[[ -n $description ]] || fail "no Description"
while IFS= read -r line; do
  (( ${#line} <= 80 )) || fail "Description line over 80 columns: [$line]"
  [[ $line != "  "* ]] || fail "Description line with two leading spaces: [$line]"
done < <(tail -n +2 <<<"$description")

# The changelog names this version; the binary carries no symbols.
unpacked=$out/root
dpkg-deb -x "$deb" "$unpacked"
changelog=$(zcat "$unpacked/usr/share/doc/quor/changelog.gz")
[[ $(head -1 <<<"$changelog") == "quor ($version) "* ]] || fail "changelog starts [$(head -1 <<<"$changelog")]"
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
  "$unpacked/usr/share/doc/quor/copyright" || fail "the copyright file is not in Debian's format"
if command -v file >/dev/null; then
  file -b "$unpacked/usr/bin/quor" | grep -q ", stripped" || fail "the binary is not stripped: $(file -b "$unpacked/usr/bin/quor")"
fi

if command -v lintian >/dev/null; then
  # Tags about hardening flags belong to the Release build; anything else is a fault.
  tags=$(lintian --no-tag-display-limit "$deb" 2>&1 | grep -E '^[EW]: ' | grep -vE ' hardening-' || true)
  expect_eq "lintian errors and warnings" "" "$tags"
fi
echo "ok"
