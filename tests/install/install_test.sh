#!/usr/bin/env bash
# `cmake --install` from the build folder into a scratch prefix installs the program and its
# manual page where a shell and man look for them, and the installed program runs.
#   install_test.sh BUILD_DIR VERSION
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=$1 version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
log=$(cmake --install "$build" --prefix "$prefix" 2>&1) || fail "cmake --install: $log"

expect_eq "installed files" $'bin/quor\nshare/doc/quor/changelog.gz\nshare/doc/quor/copyright\nshare/man/man1/quor.1.gz' \
  "$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)"

# Found on PATH, and run from somewhere else than the build.
cd /
ver=$(PATH="$prefix/bin:/usr/bin:/bin" quor --version)
[[ $ver =~ ^quor\ ${version//./\\.}( \([0-9a-f]+(-dirty)?\))?$'\n'libgit2\ [0-9]+\.[0-9]+\.[0-9]+$ ]] ||
  fail "--version printed [$ver]"
help=$("$prefix/bin/quor" --help)
[[ $help == "Usage: quor [DIR]"* ]] || fail "--help printed [$help]"

# man finds the page by name under the prefix.
if command -v man >/dev/null; then
  expect_eq "man -w" "$prefix/share/man/man1/quor.1.gz" "$(MANPATH="$prefix/share/man" man -w quor)"
fi
page=$(zcat "$prefix/share/man/man1/quor.1.gz")
grep -q "^\.TH QUOR 1 .*quor $version" <<<"$page" || fail "the installed page is not quor's"
echo "ok"
