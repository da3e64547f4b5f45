#!/bin/bash
# Runs on a virtual X server with a 720x480 screen (see run_xvfb.sh): puts the
# program's widest box up (battery RAM kept as an unsaved copy, under a long home
# path) over the real window and checks where it lies and that it shows what the
# layout paints, that a SIGTERM ends it unanswered, and its keys and clicks.
#   box_inside.sh BOX_PROBE E2E_BOX_RENDER E2E_PIXEL_PROBE
set -u
probe=$1 render=$2 pixel_probe=$3
. "$(dirname "$0")/../../support/eventually.sh"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
# X11's own allocations are not ours to account for.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
home=/home/someone-with-a-rather-long-name
text="cannot save battery RAM of probe.nes: cannot create the folder $home/Games/AppSave: File exists; a copy is kept in $home/.local/state/lumivex/unsaved/probe.sav"
tmp=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill -9 "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Absolute X Y W H of a window.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
                           /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}'
}

both_windows() {
  local wid w h
  for wid in $(xdotool search --onlyvisible --name '^lumivex$' 2>/dev/null); do
    read -r _ _ w h < <(geometry "$wid")
    if [[ $w == 720 && $h == 480 ]]; then main=$wid; else box=$wid; fi
  done
  [[ -n $main && -n $box ]]
}

# Starts the probe with a box of kind $1 (ok, ok_cancel) and sets main and box
# to its two windows: both are named lumivex, the box is the one that is not
# the 720x480 window.
start() {
  "$probe" "$1" "$text" >"$tmp/out" 2>"$tmp/err" &
  pid=$!
  main= box=
  eventually both_windows && return 0
  echo "the box never appeared"
  cat "$tmp/out" "$tmp/err"
  return 1
}

# Waits for the probe to end (up to $patience seconds); sets rc (none when it did not).
finish() {
  rc=none
  if ! eventually process_gone "$pid"; then
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
  else
    wait "$pid"
    rc=$?
  fi
  pid=
}

# Repeats a command until the probe ends (the first can come before the box
# takes input); then checks that it said "answer $1".
answered() {
  local want=$1 what=$2
  shift 2
  heard() { "$@" 2>/dev/null; sleep 0.3; process_gone "$pid"; }
  eventually heard "$@"
  finish
  grep -qx "answer $want" "$tmp/out" || fail "$what: not answered $want (exit $rc): $(cat "$tmp/out" "$tmp/err")"
}

# Where the box lies and what it shows.
start ok || exit 1
read -r bx by bw bh < <(geometry "$box")
read -r mx my mw mh < <(geometry "$main")
echo "the box at $bx,$by ${bw}x$bh over the window at $mx,$my ${mw}x$mh"
((bw <= 720)) || fail "the box is wider than the screen"
((bx >= 0 && by >= 0 && bx + bw <= 720 && by + bh <= 480)) || fail "the box is not wholly on the screen"
dx=$((2 * bx + bw - 2 * mx - mw)) dy=$((2 * by + bh - 2 * my - mh))
((dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2)) || fail "the box is not centred over the window"
"$render" 720 480 lumivex "$text" "$tmp/want.ppm" --owner "$mx" "$my" "$mw" "$mh" >"$tmp/layout" ||
  fail "e2e_box_render failed"
[[ $(head -n 1 "$tmp/layout") == "$bx $by $bw $bh" ]] ||
  fail "the layout says $(head -n 1 "$tmp/layout"), the screen $bx $by $bw $bh"
echo "$(($(wc -l <"$tmp/layout") - 1)) lines"
# The box may not have painted yet when it is first found.
box_shows() {
  import -window "$box" "ppm:$tmp/shot.ppm" 2>/dev/null &&
    "$pixel_probe" --same "$tmp/shot.ppm" "$tmp/want.ppm" 2>"$tmp/same"
}
eventually box_shows || fail "the screen does not show the painted box: $(cat "$tmp/same")"

# A SIGTERM ends the box without a word, though nothing answers it (a box that
# waited for its OK would never end), and the probe as the program ends.
t0=$(date +%s%N)
kill -TERM "$pid"
finish
ms=$((($(date +%s%N) - t0) / 1000000))
echo "SIGTERM: exit $rc after $ms ms, the box unanswered"
[[ $rc == 143 ]] || fail "the box under SIGTERM, unanswered: exit $rc, not 128 + 15"
grep -q '^answer' "$tmp/out" && fail "the box under SIGTERM was answered: $(cat "$tmp/out")"
[[ ! -s $tmp/err ]] || fail "the box wrote on stderr: $(cat "$tmp/err")"

# Keys and clicks.
start ok || exit 1
answered 1 "Return" xdotool key Return
start ok_cancel || exit 1
answered 2 "Escape in an OK/Cancel box" xdotool key Escape
start ok_cancel || exit 1
read -r _ _ bw _ < <(geometry "$box")
# OK is the caption's rightmost button, 40 wide and 5 in; Cancel is left of it.
answered 2 "a click on Cancel" xdotool mousemove --window "$box" $((bw - 56)) 13 click 1
start ok_cancel || exit 1
answered 1 "a click on OK" xdotool mousemove --window "$box" $((bw - 25)) 13 click 1

((failures == 0)) || exit 1
echo "the message box passed"
