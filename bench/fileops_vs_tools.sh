#!/usr/bin/env bash
# fileops_vs_tools.sh - permanent delete, move to the Trash and copy against rm -rf, gio trash
# and cp -r, timed as whole processes, alternating runs, each run on a fresh copy.
#
# Usage: fileops_vs_tools.sh FILEOPS_BENCH WORK_DIR [RUNS] [BIG_MIB]
#   FILEOPS_BENCH  the built bench/fileops_bench executable
#   WORK_DIR       scratch folder (created; everything made in it is removed at the end)
#   RUNS           timed runs of each side (default 5)
#   BIG_MIB        size of the large file to copy (default 2048)
#
# The tree: 50,000 files of 64..511 bytes in 2,000 folders (`fileops_bench --make-tree`;
# TREE_FILES and TREE_FOLDERS in the environment change the counts).
#   delete  ours `fileops_bench --delete TREE`   theirs `rm -rf TREE`
#   trash   ours `fileops_bench --trash TREE`    theirs `gio trash TREE` (else `mv` into the
#           trash folder); also ours on a single file, to show the cost does not grow with the
#           tree. Both use a Trash under WORK_DIR (XDG_DATA_HOME).
#   copy    ours `fileops_bench --copy SRC DEST` theirs `cp -r SRC DEST/`, for the tree and for
#           the large file.
# Trees to delete or trash are made afresh, untimed, before each run; `sync` runs before every timed
# command so that neither side pays for the other's write-back. Wall time is read from bash's
# microsecond clock (the trash takes milliseconds); peak memory from /usr/bin/time. Needs
# bash 5, cp, awk, sort, df, /usr/bin/time.
set -eu

BENCH=${1:?usage: fileops_vs_tools.sh FILEOPS_BENCH WORK_DIR [RUNS] [BIG_MIB]}
WORK=${2:?work directory}
RUNS=${3:-5}
BIG_MIB=${4:-2048}
TREE=("${TREE_FILES:-50000}" "${TREE_FOLDERS:-2000}")
export LC_ALL=C
BENCH=$(cd "$(dirname "$BENCH")" && pwd)/$(basename "$BENCH")
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
S="$WORK/fileops-vs-tools"

# Two copies of the large file and a few trees (about 250 MB each) at once, plus margin.
need_kib=$(( (BIG_MIB * 2 + 2048) * 1024 ))
free_kib=$(df -Pk "$WORK" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt "$need_kib" ]; then
  echo "not enough free space in $WORK: $free_kib KiB, need $need_kib KiB" >&2
  exit 1
fi

rm -rf "$S"
mkdir -p "$S"
times=$(mktemp -d)
trap 'rm -rf "$S" "$times"' EXIT INT TERM
export XDG_DATA_HOME="$S/xdg"

"$BENCH" --make-tree "$S/template" "${TREE[@]}"
echo "tree: $(find "$S/template" -type f | wc -l) files in $(find "$S/template" -mindepth 1 -type d | wc -l) folders"

timed() {  # timed FILE COMMAND...: appends "wall_seconds peak_kib" to FILE
  out=$1
  shift
  sync
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$times/peak" "$@" > /dev/null
  local end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $(tail -n 1 "$times/peak")" >> "$times/$out"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
report() {  # report LABEL OURS THEIRS PEER
  o=$(cut -d' ' -f1 "$times/$2" | median)
  t=$(cut -d' ' -f1 "$times/$3" | median)
  echo "$1: median wall seconds: ours $o, $4 $t, ratio $(awk -v a="$o" -v b="$t" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }');" \
    "median peak KiB: ours $(cut -d' ' -f2 "$times/$2" | median), $4 $(cut -d' ' -f2 "$times/$3" | median)"
}

if command -v gio > /dev/null 2>&1; then
  trash_peer=gio-trash
  trash_script='exec gio trash "$0"'
else
  trash_peer=mv-into-trash
  trash_script='mkdir -p "$XDG_DATA_HOME/Trash/files" && exec mv "$0" "$XDG_DATA_HOME/Trash/files/t$$"'
fi

# Which side goes first alternates from run to run: what one side leaves to the disk (write-
# back, freed blocks) must not always fall on the same side.
run_pair() {  # run_pair OURS_FILE THEIRS_FILE, with the commands in the arrays ours and theirs
  if (( r % 2 == 0 )); then
    timed "$1" "${ours[@]}"
    timed "$2" "${theirs[@]}"
  else
    timed "$2" "${theirs[@]}"
    timed "$1" "${ours[@]}"
  fi
}

r=0
while [ "$r" -lt "$RUNS" ]; do
  # delete
  "$BENCH" --make-tree "$S/del-ours" "${TREE[@]}"
  "$BENCH" --make-tree "$S/del-theirs" "${TREE[@]}"
  ours=("$BENCH" --delete "$S/del-ours")
  theirs=(rm -rf "$S/del-theirs")
  run_pair del-ours del-theirs
  # trash: the tree (ours and the peer, both through sh) and one file (ours)
  "$BENCH" --make-tree "$S/trash-ours" "${TREE[@]}"
  "$BENCH" --make-tree "$S/trash-theirs" "${TREE[@]}"
  echo one > "$S/trash-one.txt"
  ours=(sh -c 'exec "$0" --trash "$1"' "$BENCH" "$S/trash-ours")
  theirs=(sh -c "$trash_script" "$S/trash-theirs")
  run_pair trash-ours trash-theirs
  timed trash-one sh -c 'exec "$0" --trash "$1"' "$BENCH" "$S/trash-one.txt"
  # copy of the tree
  mkdir -p "$S/cp-ours" "$S/cp-theirs"
  ours=("$BENCH" --copy "$S/template" "$S/cp-ours")
  theirs=(cp -r "$S/template" "$S/cp-theirs/")
  run_pair copy-ours copy-theirs
  "$BENCH" --delete "$S/cp-ours"
  "$BENCH" --delete "$S/cp-theirs"
  "$BENCH" --delete "$XDG_DATA_HOME"
  r=$((r + 1))
done

"$BENCH" --make-big "$S/big.bin" "$BIG_MIB"
r=0
while [ "$r" -lt "$RUNS" ]; do
  mkdir -p "$S/big-ours" "$S/big-theirs"
  ours=("$BENCH" --copy "$S/big.bin" "$S/big-ours")
  theirs=(cp -r "$S/big.bin" "$S/big-theirs/")
  run_pair big-ours big-theirs
  rm -rf "$S/big-ours" "$S/big-theirs"
  r=$((r + 1))
done

report "delete tree" del-ours del-theirs rm-rf
report "trash tree" trash-ours trash-theirs "$trash_peer"
echo "trash one file: median wall seconds: ours $(cut -d' ' -f1 "$times/trash-one" | median) (against ours on the tree above)"
report "copy tree" copy-ours copy-theirs cp-r
report "copy ${BIG_MIB} MiB file" big-ours big-theirs cp-r
