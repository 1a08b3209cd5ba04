# Shared by the install tests: a failure names what was expected and what was found.
fail() { echo "FAIL: $*" >&2; exit 1; }
expect_eq() { # what, want, got
  [[ "$2" == "$3" ]] || fail "$1: expected [$2], got [$3]"
}
# A command that fails under set -e says where, instead of ending the test without a word.
trap 'echo "FAIL: ${BASH_SOURCE[0]##*/}:$LINENO: $BASH_COMMAND" >&2' ERR
