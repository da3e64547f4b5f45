#!/bin/bash
# Runs on a virtual X server (see run_e2e.sh): plays the program as a player would.
set -u
lumivex=$1 demo=$2 probe=$3 runner=$4 pixel=$5
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
pid=
cleanup() {
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [[ -f $work/out.log ]] && { echo "--- program output"; cat "$work/out.log"; }
  exit 1
}
step() { echo "== $*"; }

# A program folder of its own: the program, its ROMs, and beside it the
# save folder; settings and the log in private folders.
mkdir -p "$work/App/ROMs" "$work/config" "$work/state"
cp "$lumivex" "$work/App/lumivex" || fail "cannot copy the program"
cp "$demo" "$work/App/ROMs/lumivex-demo.nes"
cp "$probe" "$work/App/ROMs/probe.nes"
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
# X11's own allocations are not ours to account for.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

# What the pictures should show, from the headless runner.
"$runner" "$demo" --frames 30 --png "$work/demo.png" >/dev/null || fail "runner on the demo"
"$runner" "$probe" --frames 30 --png "$work/probe.png" >/dev/null || fail "runner on the probe"
# The demo's fixed title bar at NES (4, 4) shows at window (216, 8).
demo_bar=$("$pixel" "$work/demo.png" 4 4) || fail "demo reference"
probe_start=$("$pixel" "$work/probe.png" 128 100) || fail "probe reference"
echo "demo title bar $demo_bar, probe at rest $probe_start"

"$work/App/lumivex" >"$work/out.log" 2>&1 &
pid=$!
. "$here/e2e_lib.sh"
find_window || fail "the window never appeared"
xdotool windowfocus --sync "$wid" >/dev/null 2>&1 || true

open_rom() {  # open_rom ITEM: menu, open game, the ROM
  tap 138 31
  tap 100 "$(menu_item 0)"
  tap 100 "$(menu_item "$1")"
}

step "idle screen"
eventually idle_shows || fail "the idle screen never showed"
# The first clicks can come before the window takes input; taps on the
# empty picture area do nothing, so they are safe to repeat.
for _ in 1 2 3; do tap 400 200; done

step "open the demo from the ROM list"
opened=
for _ in 1 2 3; do
  open_rom 0
  if wait_pixel 216 8 near "$demo_bar" 20; then opened=1; break; fi
  tap 400 200  # closes whatever menu a lost tap left open
done
[[ -n $opened ]] || fail "the demo did not open"
import -window "$wid" "$work/demo_shot.png" 2>/dev/null

step "the About box over the game, with the icon; the window's icon"
# Ctrl+A opens it centred over the window: client area at (235, 185), the
# caption bar above it, the icon's middle at (11 + 10, 17 + 10) dialog units.
icon_mid=$("$pixel" "$here/../../resources/skins/icon.png" 20 20) || fail "icon reference"
behind=$(shot 277 239)
xdotool key --window "$wid" ctrl+a 2>/dev/null
wait_pixel 277 239 near "$icon_mid" || fail "the About box did not show the icon"
caption=$(shot 240 170)
"$pixel" --near "$caption" "$behind" && fail "no caption bar above the box"
import -window "$wid" "$work/about_shot.png" 2>/dev/null
if command -v xprop >/dev/null 2>&1; then
  xprop -id "$wid" _NET_WM_ICON 2>/dev/null | grep -q 'Icon (40 x 40)' \
    || fail "the window has no 40 x 40 icon"
fi
tap 465 172  # the close button at the caption's right
wait_pixel 240 170 far "$caption" || fail "the box's button did not close it"
xdotool key --window "$wid" ctrl+a 2>/dev/null
wait_pixel 277 239 near "$icon_mid" || fail "the About box did not open again"
xdotool key --window "$wid" Return 2>/dev/null
wait_pixel 277 239 far "$icon_mid" || fail "Enter did not close the box"

step "open the probe"
open_rom 1
wait_pixel 400 200 near "$probe_start" || fail "the probe did not open"

step "pause and resume with taps"
tap 145 166
wait_pixel 400 200 far "$probe_start" || fail "the pause control did not pause"
tap 400 200
wait_pixel 400 200 near "$probe_start" || fail "a tap on the picture did not resume"

step "choose slot 2 and quick save"
tap 138 31
tap 100 "$(menu_item 4)"
tap 100 "$(menu_item 2)"
tap 138 31
tap 100 "$(menu_item 2)"
wait_file "$work/AppSave/probe.ss2" || fail "quick save wrote no .ss2 (saves: $(ls "$work/AppSave" 2>&1))"

step "hold A on screen"
hold_a
changed=$(shot 400 200)
echo "after holding A: $changed"

step "quick load"
tap 138 31
tap 100 "$(menu_item 3)"
wait_pixel 400 200 near "$probe_start" || fail "quick load did not bring the state back"

step "exit"
tap 37 33
eventually process_gone "$pid" || fail "the exit control did not end the program"
wait "$pid"
rc=$?
pid=
[[ $rc == 0 ]] || fail "the program ended with $rc"

reg=$work/config/lumivex/registry
[[ -f $reg ]] || fail "no settings were written"
grep -q '^\[Software\\lumivex\\NES\\Preferences\]' "$reg" || fail "no Preferences key"
grep -qi '"Frameskip" = dword:0xffffffff' "$reg" || fail "Frameskip not written"
grep -qi '"Tint" = binary:86' "$reg" || fail "Tint not written"
grep -A1 -F '[Software\lumivex\NES\Input\Controller1\Select]' "$reg" | grep -qi '"Key" = binary:c1' \
  || fail "Select's key not written"
rom_dir_hex=$(printf '%s' "$work/App/ROMs/" | od -An -tx1 | tr -d ' \n')
grep -qi "\"OpenPath\" = binary:$rom_dir_hex" "$reg" || fail "OpenPath is not the ROM folder"
[[ -f $work/AppSave/probe.sav ]] || fail "no .sav was written"
[[ ! -s $work/state/lumivex/ferrundlog.txt ]] || fail "the log has failures: $(cat "$work/state/lumivex/ferrundlog.txt")"
if [[ -n ${LUMIVEX_E2E_SHOTS:-} ]]; then
  cp "$work/demo_shot.png" "$LUMIVEX_E2E_SHOTS/" 2>/dev/null
  cp "$work/about_shot.png" "$LUMIVEX_E2E_SHOTS/" 2>/dev/null
fi
echo "PASS"
