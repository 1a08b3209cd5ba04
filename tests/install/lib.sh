# Shared by the install tests: a failure names what was expected and what was found.
fail() { echo "FAIL: $*" >&2; exit 1; }
expect_eq() { # what, want, got
  [[ "$2" == "$3" ]] || fail "$1: expected [$2], got [$3]"
}
