#!/usr/bin/env bash
# The generated manual page renders without a single warning on every device man picks
# (ASCII and Latin-1 in the C locale, UTF-8 otherwise), and shows its key list.
#   manpage_test.sh PAGE
set -euo pipefail
. "$(dirname "$0")/lib.sh"
page=$1
[[ -s $page ]] || fail "no page at $page"
for device in ascii latin1 utf8; do
  warnings=$(LC_ALL=C groff -ww -k -man -z -T"$device" "$page" 2>&1) || fail "groff -T$device failed: $warnings"
  expect_eq "warnings on -T$device" "" "$warnings"
done
text=$(LC_ALL=C groff -k -man -Tascii -P-cbou "$page" 2>&1)
for want in "quor - full-screen terminal program" "Files" "Search" "Git" "Graph" "^ / k / Ctrl+P" \
            "Quit" "QUOR_LANG" "XDG_DATA_HOME" "COLORFGBG" "/.config/quor/prefs" "EXIT STATUS"; do
  grep -qF -- "$want" <<<"$text" || fail "the rendered page lacks [$want]"
done
echo "ok"
