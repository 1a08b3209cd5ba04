#!/usr/bin/env bash
# Tries quor in every terminal emulator Debian packages, on a virtual display, and prints a
# table of what worked. Not part of CI: it installs packages and takes a few minutes.
#
#   scripts/terminals.sh [path/to/quor] [emulator ...]
#
# For each emulator: start quor in a fixture repository (files f01.txt … f60.txt), then
#   keys   "e", "j", "e" open the selected file, then the next one, in the editor
#   click  a left click on the row of f05.txt, then "e"
#   wheel  one wheel notch down over the tree, a click on the same row, then "e"
#   paste  "Space p", a paste of "f42" from the X selection, Enter, then "e"
#   colour a screenshot of the title row: its background is exactly the dark theme's 24-bit
#          title colour, and the product badge shows the badge colour the theme means
#          (#9e9ef9; a terminal left to its own palette shows its own blue)
#   quit   "q": quor exits with status 0
#   modes  afterwards the terminal is asked (DECRQM, keyboard-enhancement query) whether
#          the alternate screen, mouse reporting, bracketed paste and focus reports are off,
#          the cursor is shown and the keyboard flags are back to 0
# The "editor" is a script that only writes down the path it was given, so every step's
# outcome is read from its log: which file quor thought was selected.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quor=${1:-$here/build/release/src/quor}
shift || true
all_emulators=(xterm kitty alacritty urxvt st konsole gnome-terminal foot mlterm zutty)
emulators=("$@")
[[ ${#emulators[@]} -eq 0 ]] && emulators=("${all_emulators[@]}")
per_emulator_timeout=${QUOR_TERMINALS_TIMEOUT:-90}
cols=100
rows=30

if [[ ! -x $quor ]]; then
  echo "no quor binary at $quor (build it, or pass its path)" >&2
  exit 2
fi
quor=$(realpath "$quor")

install_packages() {
  local pkgs=(xvfb xdotool x11-utils xclip dbus-x11 libgl1-mesa-dri fonts-dejavu-core tmux python3
              xterm kitty alacritty rxvt-unicode stterm konsole gnome-terminal foot mlterm zutty)
  local missing=()
  for p in "${pkgs[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "installing: ${missing[*]}" >&2
  local sudo=
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  $sudo apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
install_packages || { echo "package installation failed" >&2; exit 2; }

work=$(mktemp -d /tmp/quor-terminals.XXXXXX)
started_pids=()
cleanup() {
  local p
  for p in "${started_pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# The dark theme, whatever the terminal's background: the colour check knows what to expect.
home=$work/home
mkdir -p "$home/.config/quor"
echo "ui.theme=dark" >"$home/.config/quor/prefs"

# The fixture repository.
repo=$work/repo
mkdir -p "$repo"
git -C "$repo" init -q
for i in $(seq -w 1 60); do echo "file $i" >"$repo/f$i.txt"; done
git -C "$repo" add -A
git -C "$repo" -c user.name=t -c user.email=t@example.com commit -qm fixture

# The editor: writes the path down and returns at once.
cat >"$work/editor" <<'EOF'
#!/bin/sh
for a in "$@"; do basename "$a" >>"$QUOR_TERMINALS_LOG"; done
EOF
chmod +x "$work/editor"

# Run in the emulator: quor, then the query of the terminal's modes.
cat >"$work/probe.py" <<'EOF'
import os, re, select, sys, termios, tty
out = sys.argv[1]
fd = os.open("/dev/tty", os.O_RDWR)
old = termios.tcgetattr(fd)
tty.setraw(fd)
modes = [1049, 1000, 1002, 1003, 1006, 2004, 1004, 25]
q = "".join(f"\x1b[?{m}$p" for m in modes) + "\x1b[?u" + "\x1b[c"
os.write(fd, q.encode())
buf = b""
import time
deadline = time.time() + 3
while time.time() < deadline and not re.search(rb"\x1b\[\?[0-9;]*c", buf):
    r, _, _ = select.select([fd], [], [], 0.2)
    if r:
        buf += os.read(fd, 4096)
termios.tcsetattr(fd, termios.TCSANOW, old)
res = {}
for m, v in re.findall(rb"\x1b\[\?(\d+);(\d+)\$y", buf):
    res[int(m)] = int(v)
k = re.search(rb"\x1b\[\?(\d+)u", buf)
with open(out, "w") as f:
    f.write(" ".join(f"{m}={res.get(m, '-')}" for m in modes))
    f.write(" kbd=" + (k.group(1).decode() if k else "-") + "\n")
EOF

# From an X window dump of the screen: "pixels x,y ..." prints each pixel's colour as rrggbb;
# "box rrggbb tolerance" prints the bounding box "x0 y0 x1 y1" of the pixels at most that far
# from that colour in every channel (the title, tab and status rows of the dark theme span the
# whole grid, so their box is the grid's).
cat >"$work/pixels.py" <<'EOF'
import struct, subprocess, sys
d = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True).stdout
h = struct.unpack(">25I", d[:100])
header_size, width, height, byte_order, bpp, bpl, ncolors = h[0], h[4], h[5], h[7], h[11], h[12], h[19]
base = header_size + ncolors * 12
def pixel(x, y):
    o = base + y * bpl + x * (bpp // 8)
    px = int.from_bytes(d[o:o + 4], "little" if byte_order == 0 else "big")
    return (px >> 16) & 255, (px >> 8) & 255, px & 255
if sys.argv[1] == "box":
    want, tolerance = bytes.fromhex(sys.argv[2]), int(sys.argv[3])
    xs, ys = [], []
    for y in range(height):
        for x in range(0, width, 2):
            if max(abs(a - b) for a, b in zip(pixel(x, y), want)) <= tolerance:
                xs.append(x)
                ys.append(y)
    if xs:
        print(min(xs), min(ys), max(xs) + 1, max(ys))
else:
    for arg in sys.argv[2:]:
        x, y = map(int, arg.split(","))
        print("%02x%02x%02x" % pixel(x, y))
EOF

# With QUOR_TERMINALS_SHOTS=<folder>: a PNG of the screen (file, width, height), for a look at
# what went wrong.
cat >"$work/shot.py" <<'EOF'
import struct, subprocess, sys, zlib
d = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True).stdout
h = struct.unpack(">25I", d[:100])
hs, w, hgt, bo, bpp, bpl, nc = h[0], h[4], h[5], h[7], h[11], h[12], h[19]
print("header", hs, w, hgt, "byteorder", bo, "bpp", bpp, "bpl", bpl, "ncolors", nc, file=sys.stderr)
base = hs + nc * 12
W, H = int(sys.argv[2]), int(sys.argv[3])
raw = b""
for y in range(H):
    row = bytearray([0])
    for x in range(W):
        o = base + y * bpl + x * 4
        px = int.from_bytes(d[o:o+4], "little" if bo == 0 else "big")
        row += bytes([(px >> 16) & 255, (px >> 8) & 255, px & 255])
    raw += bytes(row)
def chunk(t, b): return struct.pack(">I", len(b)) + t + b + struct.pack(">I", zlib.crc32(t + b) & 0xffffffff)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
EOF

cat >"$work/run-in-terminal" <<EOF
#!/bin/sh
cd "$repo" || exit 1
export HOME="$home"
stty size >"\$QUOR_TERMINALS_STATE.size"
echo launched >"\$QUOR_TERMINALS_STATE"
"$quor" 2>"\$QUOR_TERMINALS_STATE.stderr"
echo "exit \$?" >>"\$QUOR_TERMINALS_STATE"
python3 "$work/probe.py" "\$QUOR_TERMINALS_STATE.modes"
echo probed >>"\$QUOR_TERMINALS_STATE"
sleep 1
EOF
chmod +x "$work/run-in-terminal"

# Where f05.txt is drawn: learnt from the same build in a terminal multiplexer of the same size.
layout() {
  local sock=$work/tmux.sock line
  HOME=$home QUOR_TERMINALS_LOG=/dev/null EDITOR=true tmux -S "$sock" new-session -d -x $cols -y $rows -c "$repo" "$quor"
  for _ in $(seq 50); do
    line=$(tmux -S "$sock" capture-pane -p 2>/dev/null | grep -n 'f05\.txt' | head -1)
    [[ -n $line ]] && break
    sleep 0.1
  done
  tmux -S "$sock" kill-server 2>/dev/null
  [[ -z $line ]] && return 1
  local row=$((${line%%:*} - 1)) text=${line#*:}
  local prefix=${text%%f05.txt*}
  echo "$row ${#prefix}"
}
read -r f05_row f05_col < <(layout) || { echo "cannot find the tree rows of the fixture" >&2; exit 2; }

display=:97
Xvfb $display -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
started_pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

emulator_command() {  # $1 emulator; prints the command line running $work/run-in-terminal
  local t=$work/run-in-terminal
  case $1 in
    xterm) echo "xterm -geometry ${cols}x${rows} -fa Mono -fs 10 -e $t" ;;
    kitty) echo "kitty --config NONE -o initial_window_width=${cols}c -o initial_window_height=${rows}c -o remember_window_size=no $t" ;;
    alacritty) echo "alacritty -o window.dimensions.columns=$cols -o window.dimensions.lines=$rows -e $t" ;;
    urxvt) echo "urxvt -geometry ${cols}x${rows} -e $t" ;;
    st) echo "stterm -g ${cols}x${rows} -e $t" ;;
    konsole) echo "konsole --separate --nofork --hide-menubar --hide-tabbar -p TerminalColumns=$cols -p TerminalRows=$rows -e $t" ;;
    gnome-terminal) echo "dbus-run-session -- gnome-terminal --wait --hide-menubar --geometry=${cols}x${rows} -- $t" ;;
    foot) echo "foot -W ${cols}x${rows} $t" ;;
    mlterm) echo "mlterm -g ${cols}x${rows} -e $t" ;;
    zutty) echo "zutty -geometry ${cols}x${rows} -font DejaVuSansMono -e $t" ;;
  esac
}

paste_key() {  # the key each emulator pastes with
  case $1 in
    kitty|alacritty|konsole|gnome-terminal|foot) echo ctrl+shift+v ;;
    *) echo shift+Insert ;;
  esac
}

# Waits up to $2 seconds for the editor log to hold $1 lines.
wait_log() {
  local n=$1 deadline=$((SECONDS + $2))
  while ((SECONDS < deadline)); do
    [[ -f $log && $(wc -l <"$log") -ge $n ]] && return 0
    sleep 0.1
  done
  return 1
}
last_logged() { tail -1 "$log" 2>/dev/null; }

# The emulator's window: the smallest mapped one of a terminal's size (the only application on
# this display is the emulator; some make a window as large as the screen besides).
find_window() {
  local deadline=$((SECONDS + 20)) best area w
  while ((SECONDS < deadline)); do
    best= area=
    for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
      ((WIDTH > 200 && HEIGHT > 200 && (WIDTH < 1600 || HEIGHT < 1000))) || continue
      if [[ -z $area ]] || ((WIDTH * HEIGHT < area)); then best=$w area=$((WIDTH * HEIGHT)); fi
    done
    [[ -n $best ]] && { echo "$best"; return 0; }
    sleep 0.2
  done
  return 1
}

# Where the grid of cells is on the screen ("gx gy gw gh", in pixels): found from the colour of
# the title and status rows, as windows differ in borders, scroll bars, menus and padding; the
# window's own geometry when that colour is not on the screen.
locate_grid() {
  local box x0 y0 x1 y1
  # Exactly the colour first; then near it, for emulators that round 24-bit colours (near it
  # is also the default background of some, which would widen the box).
  box=$(python3 "$work/pixels.py" box 1e1e28 4)
  [[ -z $box ]] && box=$(python3 "$work/pixels.py" box 1e1e28 24)
  if [[ -n $box ]]; then
    read -r x0 y0 x1 y1 <<<"$box"
    grid="$x0 $y0 $((x1 - x0)) $((y1 - y0 + 1))"
  else
    eval "$(xdotool getwindowgeometry --shell "$win")"
    grid="$X $Y $WIDTH $HEIGHT"
  fi
}

# The screen position "x y" of the centre of cell column $1, row $2.
cell_xy() {
  local gx gy gw gh
  read -r gx gy gw gh <<<"$grid"
  echo "$((gx + (2 * $1 + 1) * gw / (2 * tcols))) $((gy + (2 * $2 + 1) * gh / (2 * trows)))"
}

# Clicks (button $3) the centre of cell column $1, row $2.
click_cell() {
  local xy
  xy=$(cell_xy "$1" "$2")
  xdotool mousemove ${xy% *} ${xy#* } click "$3"
}

# The screen pixel at the centre of cell column $1, row $2.
cell_pixel() {
  local xy
  xy=$(cell_xy "$1" "$2")
  python3 "$work/pixels.py" pixels "${xy% *},${xy#* }"
}

results=()
for emu in "${emulators[@]}"; do
  log=$work/$emu.log
  state=$work/$emu.state
  rm -f "$log" "$state"*
  cmd=$(emulator_command "$emu")
  bin=${cmd%% *}
  [[ $bin == dbus-run-session ]] && bin=gnome-terminal
  if ! command -v "$bin" >/dev/null; then
    results+=("$emu|not installed|||||||")
    continue
  fi
  if [[ $emu == foot ]]; then
    results+=("$emu|cannot run here: Wayland only, no X11 display|||||||")
    continue
  fi
  export QUOR_TERMINALS_LOG=$log QUOR_TERMINALS_STATE=$state EDITOR=$work/editor VISUAL=
  export LIBGL_ALWAYS_SOFTWARE=1 TERM_PROGRAM= COLORFGBG=
  timeout "$per_emulator_timeout" $cmd >"$work/$emu.out" 2>&1 &
  epid=$!
  started_pids+=($epid)

  start=FAIL colour=- keys=- click=- wheel=- paste=- quit=- modes=- note=
  if win=$(find_window) && sleep 2 && [[ -f $state ]] && ! grep -q '^exit' "$state"; then
    start=ok
    # The size the emulator really gave (some keep their own default).
    read -r trows tcols <"$state.size" 2>/dev/null || { trows=$rows tcols=$cols; }
    [[ $trows != "$rows" || $tcols != "$cols" ]] && note+="opened at ${tcols}x${trows}; "
    locate_grid
    xdotool mousemove $(cell_xy 50 15)
    if [[ -n ${QUOR_TERMINALS_SHOTS:-} ]]; then
      mkdir -p "$QUOR_TERMINALS_SHOTS"
      eval "$(xdotool getwindowgeometry --shell "$win")"
      echo "$emu: window $WIDTH x $HEIGHT at $X,$Y" >&2
      python3 "$work/shot.py" "$QUOR_TERMINALS_SHOTS/$emu.png" "$((X + WIDTH))" "$((Y + HEIGHT))"
    fi
    # colour: the title row's right end and the badge's first cell
    title=$(cell_pixel $((tcols - 2)) 0) badge=$(cell_pixel 0 0)
    if [[ $title != 1e1e28 ]]; then colour="not exact: title #$title, not #1e1e28"
    elif [[ $badge != 9e9ef9 ]]; then colour="24-bit ok, badge #$badge"
    else colour=ok; fi
    # keys
    xdotool key --delay 80 e; wait_log 1 5; first=$(last_logged)
    xdotool key --delay 80 j e
    if wait_log 2 5; then
      n=${first//[!0-9]/}; m=$(last_logged); m=${m//[!0-9]/}
      [[ -n $n && -n $m ]] && ((10#$m == 10#$n + 1)) && keys=ok || keys="FAIL ($first, then $(last_logged))"
    else
      keys="FAIL (no editor)"
    fi
    # click
    click_cell "$f05_col" "$f05_row" 1; sleep 0.5; xdotool key e
    if wait_log 3 5; then [[ $(last_logged) == f05.txt ]] && click=ok || click="FAIL ($(last_logged))"; else click="FAIL (no editor)"; fi
    # wheel: one notch down, then the same cell
    click_cell "$f05_col" "$f05_row" 5; sleep 0.5
    click_cell "$f05_col" "$f05_row" 1; sleep 0.5; xdotool key e
    if wait_log 4 5; then
      m=$(last_logged); m=${m//[!0-9]/}
      [[ -n $m ]] && ((10#$m > 5)) && wheel="ok (+$((10#$m - 5)) rows)" || wheel="FAIL ($(last_logged))"
    else
      wheel="FAIL (no editor)"
    fi
    # paste
    printf f42 | xclip -quiet -selection clipboard >/dev/null 2>&1 &
    started_pids+=($!)
    printf f42 | xclip -quiet -selection primary >/dev/null 2>&1 &
    started_pids+=($!)
    sleep 0.3
    xdotool key --delay 150 space p; sleep 0.5
    xdotool key "$(paste_key "$emu")"; sleep 0.8
    xdotool key Return; sleep 0.5; xdotool key e
    if wait_log 5 5; then [[ $(last_logged) == f42.txt ]] && paste=ok || paste="FAIL ($(last_logged))"; else paste="FAIL (no editor)"; fi
    xdotool key Escape; sleep 0.3
    # quit
    xdotool key q
    deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)) && ! grep -q '^probed' "$state" 2>/dev/null; do sleep 0.2; done
    status=$(grep '^exit' "$state" | cut -d' ' -f2)
    [[ $status == 0 ]] && quit=ok || quit="FAIL (${status:-still running})"
    if [[ -f $state.modes ]]; then
      got=$(cat "$state.modes")
      bad=
      for kv in $got; do
        k=${kv%%=*} v=${kv#*=}
        case $k in
          25) [[ $v == 1 || $v == - || $v == 0 ]] || bad+=" $kv" ;;
          kbd) [[ $v == 0 || $v == - ]] || bad+=" $kv" ;;
          *) [[ $v == 2 || $v == - || $v == 0 || $v == 4 ]] || bad+=" $kv" ;;
        esac
      done
      answered=$(echo "$got" | tr ' ' '\n' | grep -vc -- '=-$')
      if [[ -n $bad ]]; then modes="FAIL:$bad"
      elif ((answered == 0)); then modes="no answer"
      else modes="clean ($answered answered)"; fi
    fi
  else
    note=$(tail -c 300 "$work/$emu.out" 2>/dev/null | tr '\n' ' ' | cut -c1-120)
    [[ -z $note ]] && note="no window within 20 s"
  fi
  [[ -s $state.stderr ]] && note+=" stderr: $(head -c 120 "$state.stderr" | tr '\n' ' ')"
  kill "$epid" 2>/dev/null
  wait "$epid" 2>/dev/null
  results+=("$emu|$start|$colour|$keys|$click|$wheel|$paste|$quit|$modes|$note")
done

printf '\n| emulator | starts | colour | keys | click | wheel | paste | quits | modes after | note |\n'
printf '|---|---|---|---|---|---|---|---|---|---|\n'
for r in "${results[@]}"; do printf '| %s |\n' "${r//|/ | }"; done
