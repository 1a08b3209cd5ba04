#!/bin/sh
# The cost of leaving the Graph tab open: the real binary in a tmux pane, idle for SECONDS on
# the Files tab and then on the Graph tab (which reloads every 5 s, but walks the history
# only when HEAD or a reference moved), as CPU time of the whole process over wall time. For
# scale, the same run times the walk an unchanged reload skips: git's own log of the 500
# newest commits of every reference, the work a reload would repeat every 5 s.
#
#   bench/graph_idle.sh QUOR_BINARY REPO [SECONDS]
set -eu

quor=$(realpath "$1")
repo=$(realpath "$2")
secs=${3:-10}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
hz=$(getconf CLK_TCK)

# utime + stime of the whole process, in clock ticks (fields 14 and 15; the command name in
# field 2 has no spaces here).
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

idle() {
  label=$1 keys=$2
  session="quor-graph-idle-$$"
  tmux new-session -d -s "$session" -x 200 -y 50 "cd '$repo' && exec env HOME='$home' '$quor'"
  pid=$(tmux list-panes -t "$session" -F '#{pane_pid}')
  sleep 2
  if [ -n "$keys" ]; then tmux send-keys -t "$session" "$keys"; fi
  sleep 4  # the first load and detail settle
  t0=$(cpu_ticks "$pid")
  sleep "$secs"
  t1=$(cpu_ticks "$pid")
  tmux kill-session -t "$session"
  awk -v l="$label" -v d="$((t1 - t0))" -v hz="$hz" -v s="$secs" \
    'BEGIN { printf "%-32s cpu %.2f s over %d s = %.2f %% of one core\n", l, d / hz, s, 100 * d / hz / s }'
}

idle "idle, Files tab:" ""
idle "idle, Graph tab:" "4"

start=$(date +%s%N)
git -C "$repo" log --all --date-order -500 --format='%H %P %an %at %s' >/dev/null
end=$(date +%s%N)
awk -v ns="$((end - start))" 'BEGIN { printf "one walk (git log --all --date-order -500): %.1f ms, every 5 s = %.2f %% of one core\n", ns / 1e6, ns / 1e6 / 50 }'
