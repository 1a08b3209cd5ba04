#!/bin/sh
# watcher_signals.sh - how many signals the watcher gives for a big checkout and for a busy
# ignored build folder.
#
# Usage: watcher_signals.sh WATCHER_BENCH SYNTHETIC_REPO WORK_DIR
#   WATCHER_BENCH   the built bench/watcher_bench executable
#   SYNTHETIC_REPO  a repository made by make_synthetic_repo.sh (left untouched)
#   WORK_DIR        where the prepared copy goes (created if missing, reused if prepared)
#
# The copy has two branches: bench-base (the synthetic repository's HEAD) and bench-side, where
# the first 10,000 tracked files (symbolic links left out) have one more line. Then
# `watcher_bench --signals` checks out one, the other, and so on, counting the signals each
# checkout gives (one is right), and writes 10,000 files into the ignored build folder
# (none is right). Needs git, awk, head.
set -eu

BENCH=${1:?usage: watcher_signals.sh WATCHER_BENCH SYNTHETIC_REPO WORK_DIR}
SRC=${2:?synthetic repository}
WORK=${3:?work directory}
export LC_ALL=C GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
BENCH=$(cd "$(dirname "$BENCH")" && pwd)/$(basename "$BENCH")

if [ ! -f "$WORK/.git/bench-prepared" ]; then
  rm -rf "$WORK"
  git clone -q --shared "$SRC" "$WORK"
  cd "$WORK"
  git checkout -q -b bench-base
  git checkout -q -b bench-side
  git -c core.quotePath=false ls-files -s | awk -F '\t' '$1 !~ /^120000/ { print $2 }' | head -n 10000 > .git/bench-picks
  while IFS= read -r f; do
    printf '\nbench-side line\n' >> "$f"
  done < .git/bench-picks
  git -c user.name=bench -c user.email=bench@example.invalid commit -q -a -m "bench: 10,000 files changed"
  git checkout -q bench-base
  echo "prepared: $(git diff --name-only bench-base bench-side | wc -l) files differ between bench-base and bench-side"
  : > .git/bench-prepared
  cd - > /dev/null
fi

git -C "$WORK" checkout -q bench-base
"$BENCH" --signals "$WORK"
