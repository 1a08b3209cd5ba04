#!/usr/bin/env bash
# The generated manual page renders without a single warning on every device man picks
# (ASCII and Latin-1 in the C locale, UTF-8 otherwise) and through man itself, and shows its
# key list.
#   manpage_test.sh PAGE
set -euo pipefail
. "$(dirname "$0")/lib.sh"
page=$1
[[ -s $page ]] || fail "no page at $page"
for device in ascii latin1 utf8; do
  warnings=$(LC_ALL=C groff -ww -k -man -z -T"$device" "$page" 2>&1) || fail "groff -T$device failed: $warnings"
  expect_eq "warnings on -T$device" "" "$warnings"
done
# And as people read it: man in the C locale and in a UTF-8 one.
for locale in C C.UTF-8; do
  warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l failed: $warnings"
  expect_eq "warnings from man -l in LC_ALL=$locale" "" "$warnings"
done
text=$(LC_ALL=C groff -k -man -Tascii -P-cbou "$page" 2>&1)
for want in "quor - full-screen terminal program" "Files" "Search" "Git" "Graph" "Up / k / Ctrl+P" "Down / j / Ctrl+N" \
            "Quit" "QUOR_LANG" "XDG_DATA_HOME" "COLORFGBG" "/.config/quor/prefs" "EXIT STATUS"; do
  grep -qF -- "$want" <<<"$text" || fail "the rendered page lacks [$want]"
done
echo "ok"
