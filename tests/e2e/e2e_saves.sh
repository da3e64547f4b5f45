#!/bin/bash
# The program's battery RAM when things go wrong, end to end: a RESET whose save
# fails, a quick load of a damaged state, closing a game whose save fails, SIGHUP
# to the running program, the display going away under it, a standard error nobody
# reads, a signal while a message box is up, two signals at once and a slow disk;
# and settings files that do not parse, or in a folder that may not be written. Each scenario runs the program on an X
# server of its own (so that one can be killed), plays the probe ROM (whose
# battery-RAM counter climbs while A is held) and reads the ".sav" it leaves.
# What a scenario checks is what the program did, never how long it took.
# Exits 77 (skipped) only when the X tools are not installed.
# Usage: e2e_saves.sh LUMIVEX PROBE_ROM HEADLESS_RUNNER PIXEL_PROBE [ended|failed|exits|all]
#        [SLOW_DISK_LIB [BOX_RENDER [SIMPLE_FS_LIB [NO_FIRST_THREAD_LIB]]]]
# The fifth argument runs one part: the program ended from outside, the saves, loads
# and settings that fail, or the last ways out (all by default), so that CTest can
# run the parts side by side. SLOW_DISK_LIB (tests/e2e/slow_disk.c) makes every fsync slow
# for the slow-disk case; BOX_RENDER (tests/e2e/box_render.cpp) paints the message
# box the program should show, to check the one it shows; SIMPLE_FS_LIB
# (tests/e2e/simple_fs.c) takes RENAME_NOREPLACE and hard links away;
# NO_FIRST_THREAD_LIB (tests/e2e/no_first_thread.c) refuses the thread that
# takes the signals, as a user's limit of processes would.
set -u
lumivex=$1 probe=$2 runner=$3 pixel=$4 half=${5:-all} slow_disk=${6:-} box_render=${7:-} simple_fs=${8:-}
no_first_thread=${9:-}
. "$(dirname "$0")/../support/needs_tools.sh"
needs_tools Xvfb xdotool xwininfo import prlimit

work=$(mktemp -d)
. "$(dirname "$0")/e2e_lib.sh"
. "$(dirname "$0")/../support/own_display.sh"
pid= xpid= rpid=
stop_all() {
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  if [[ -n $xpid ]] && kill -0 "$xpid" 2>/dev/null; then kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; fi
  if [[ -n $rpid ]] && kill -0 "$rpid" 2>/dev/null; then kill -KILL "$rpid" 2>/dev/null; wait "$rpid" 2>/dev/null; fi
  pid= xpid= rpid=
}
trap 'stop_all; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  [[ -f $work/out.log ]] && { echo "--- program output"; cat "$work/out.log"; }
  [[ -f $work/state/lumivex/ferrundlog.txt ]] && { echo "--- log"; cat "$work/state/lumivex/ferrundlog.txt"; }
  exit 1
}
step() { echo "== $*"; }

export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
# The runner keeps battery RAM in a save folder beside itself: a copy of its own
# keeps the states it loads here from reaching the build's.
mkdir -p "$work/Runner"
cp "$runner" "$work/Runner/lumivex-headless" || fail "cannot copy the runner"
runner=$work/Runner/lumivex-headless
"$runner" "$probe" --frames 30 --png "$work/probe.png" >/dev/null || fail "runner on the probe"
probe_start=$("$pixel" "$work/probe.png" 128 100) || fail "probe reference"

# fresh [WIDTHxHEIGHT]: a fresh program folder, settings and state; an X server of
# its own with a screen of that size (1024x768 by default).
fresh() {
  stop_all
  rm -rf "$work/App" "$work/AppSave" "$work/config" "$work/state" "$work/out.log" "$work/err" "$work/io.log" \
    "$work/threads.log"
  mkdir -p "$work/App/ROMs" "$work/config" "$work/state"
  cp "$lumivex" "$work/App/lumivex" || fail "cannot copy the program"
  cp "$probe" "$work/App/ROMs/probe.nes"
  export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
  err_to=
  own_display "${1:-1024x768}" || fail "no X server"
}
# start [PREFIX...]: the program in the background, its window found. Its standard
# error goes with its output to out.log, or to $err_to when that is set.
start() {
  if [[ -n ${err_to:-} ]]; then
    "$@" "$work/App/lumivex" >"$work/out.log" 2>"$err_to" &
  else
    "$@" "$work/App/lumivex" >"$work/out.log" 2>&1 &
  fi
  pid=$!
  find_window || fail "the window never appeared"
}
open_probe() {
  eventually idle_shows || fail "the idle screen never showed"
  for _ in 1 2 3; do tap 400 200; done  # the first clicks can come before input is taken
  # A lost tap is tried again; a probe that is only slow to show is already there then.
  for _ in 1 2 3; do
    tap 138 31
    tap 100 "$(menu_item 0)"
    tap 100 "$(menu_item 0)"
    wait_pixel 400 200 near "$probe_start" 20 && return 0
    tap 400 200
  done
  fail "the probe did not open"
}
# The message box the program shows: another top-level window of that name
# (listed by xwininfo: xdotool does not find it by name).
box_window() {  # box_window [SECONDS]: waits up to SECONDS ($patience by default)
  local end=$((SECONDS + ${1:-$patience})) id w
  while ((SECONDS <= end)); do
    for id in $(xwininfo -root -children 2>/dev/null | awk '$2 == "\"lumivex\":" {print $1}'); do
      w=$((id))
      [[ $w != "$wid" ]] && { echo "$w"; return 0; }
    done
    sleep 0.2
  done
  return 1
}
close_box() {
  local box
  box=$(box_window) || fail "no message box came"
  # Its OK button is the Return key's.
  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key Return 2>/dev/null
  box_gone() { [[ $(box_window 0) != "$box" ]]; }
  eventually box_gone || fail "the message box did not close"
  # No window manager gives the focus back.
  xdotool windowfocus --sync "$wid" 2>/dev/null
}
wait_exit() {  # wait_exit [WHY]: the program's status in $rc; WHY says what it waited on
  eventually process_gone "$pid" || fail "the program did not end in $patience s${1:+ $1}"
  wait "$pid"
  rc=$?
  pid=
}
counter_of() { od -An -tu1 -N1 "$1" 2>/dev/null | tr -d ' '; }
# seed_sav: a ".sav" from an earlier session (counter 7) that the session now played
# must replace, so that a save that never happened fails the case.
seed=7
seed_sav() {
  mkdir -p "$work/AppSave"
  { printf "\\$(printf %o "$seed")\\245"; head -c 8190 /dev/zero; } >"$work/AppSave/probe.sav"
}
sav_grew() {  # sav_grew WHAT: the .sav holds more than the seed ($c)
  c=$(counter_of "$sav")
  ((${c:-0} > seed)) || fail "the .sav $1 holds counter ${c:-none}, the earlier session's was $seed"
}
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
exit_keeps_counter() {  # exit_keeps_counter WHAT: EXIT, then the .sav holds a counter ($c)
  tap 37 33
  wait_exit
  [[ $rc == 0 ]] || fail "the program ended with $rc"
  c=$(counter_of "$sav")
  ((c > 0)) || fail "the .sav $1 holds counter ${c:-none}"
}
playing() {  # playing [PREFIX...]: started as start does, the probe open, A held
  start "$@"
  open_probe
  hold_a
}
lose_display() {  # the X server ends under the program
  kill "$xpid"
  wait "$xpid" 2>/dev/null
  xpid=
}
# start_with_dead_stderr: the program with its standard error into a pipe (as into a
# "| tee"), the probe opened and A held; then the reader dies, as with its terminal.
start_with_dead_stderr() {
  mkfifo "$work/err"
  cat "$work/err" >/dev/null &
  rpid=$!
  err_to=$work/err
  playing
  kill -KILL "$rpid"
  wait "$rpid" 2>/dev/null
  rpid=
}
# start_with_a_box: a fresh program playing the probe (its .sav seeded), A held, then
# a quick load of slot 0, which holds no state: the box that says so is up.
start_with_a_box() {
  fresh
  seed_sav
  playing
  tap 138 31
  tap 100 "$(menu_item 3)"
  box_window >/dev/null || fail "no message box came"
}
settings_written() { grep -q 'Frameskip' "$work/config/lumivex/registry" 2>/dev/null; }
# focus_away_until_waiting: the focus goes to the root window, which pauses the
# game; the loop comes to block waiting, seen on three readings in a row.
focus_away_until_waiting() {
  local root_id polls=0
  root_id=$(xwininfo -root 2>/dev/null | awk '/Window id:/ {print $4}')
  xdotool windowfocus --sync "$((root_id))" 2>/dev/null
  [[ -r /proc/$pid/wchan ]] || return 0
  waiting() {
    if grep -q poll "/proc/$pid/wchan"; then polls=$((polls + 1)); else polls=0; fi
    ((polls >= 3))
  }
  eventually waiting || fail "the program is not waiting for messages ($(cat "/proc/$pid/wchan"))"
}
sav=$work/AppSave/probe.sav

ended() {
  step "SIGHUP to the running program writes battery RAM and settings"
  fresh
  playing
  kill -HUP "$pid"
  wait_exit
  [[ $rc == 129 ]] || fail "the program ended with $rc after SIGHUP, not 129"
  [[ -f $sav ]] || fail "SIGHUP left no .sav"
  c=$(counter_of "$sav")
  ((c > 0)) || fail "the .sav after SIGHUP holds counter $c"
  settings_written || fail "SIGHUP left no settings"
  echo "counter $c saved"

  step "SIGHUP while the program waits for messages (its window without the focus)"
  fresh
  playing
  focus_away_until_waiting
  kill -HUP "$pid"
  wait_exit
  [[ $rc == 129 ]] || fail "the waiting program ended with $rc after SIGHUP, not 129"
  c=$(counter_of "$sav")
  ((c > 0)) || fail "the .sav after SIGHUP to the waiting program holds counter ${c:-none}"
  settings_written || fail "SIGHUP to the waiting program left no settings"
  echo "counter $c saved"

  if [[ -n $no_first_thread ]]; then
    step "SIGTERM while the program waits for messages, with no thread of its own to take the signals"
    fresh
    seed_sav
    playing env LD_PRELOAD="$no_first_thread" LUMIVEX_THREAD_LOG="$work/threads.log" \
      ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"
    grep -q refused "$work/threads.log" 2>/dev/null || fail "the signals' thread was not refused (not preloaded?)"
    focus_away_until_waiting
    kill -TERM "$pid"
    wait_exit "after SIGTERM with no thread to take it"
    [[ $rc == 143 ]] || fail "the program with no signals' thread ended with $rc after SIGTERM, not 143"
    sav_grew "after SIGTERM with no signals' thread"
    settings_written || fail "SIGTERM with no signals' thread left no settings"
    echo "status $rc, counter $c saved"
  fi

  step "the display going away writes battery RAM and settings"
  fresh
  playing
  lose_display
  wait_exit
  [[ $rc != 0 ]] || fail "the program ended with 0 without its display"
  [[ -f $sav ]] || fail "the lost display left no .sav"
  c=$(counter_of "$sav")
  ((c > 0)) || fail "the .sav after the display went holds counter $c"
  settings_written || fail "the lost display left no settings"
  grep -q 'connection to the display was lost' "$work/out.log" || fail "nothing said the display was lost"
  echo "counter $c saved, status $rc"

}

failed() {
  step "RESET with a full disk keeps the progress; the next good save writes it"
  fresh
  # Files may not grow past 4 KB (the .sav has 8): writes fail as on a full disk.
  playing bash -c 'trap "" XFSZ; ulimit -S -f 4; exec "$0"'
  before=$(shot 400 200)
  tap 63 166
  close_box
  grep -q "cannot save battery RAM to $sav: File too large" "$work/state/lumivex/ferrundlog.txt" \
    || fail "the failed save at RESET is not in the log"
  sleep 0.5
  wait_pixel 400 200 near "$before" || fail "RESET threw the progress away"
  prlimit --pid "$pid" --fsize=unlimited:unlimited || fail "cannot lift the limit"
  exit_keeps_counter "after RESET"
  echo "counter $c saved after the failed RESET"

  step "a quick load that fails leaves the game running as it was"
  fresh
  playing
  state=$work/AppSave/probe.ss0
  tap 138 31
  tap 100 "$(menu_item 2)"  # quick save, slot 0
  wait_file "$state" || fail "quick save wrote no .ss0"
  cp "$state" "$work/first.ss0"
  head -c 3000 "$work/first.ss0" >"$state"  # cut short
  before=$(shot 400 200)
  tap 138 31
  tap 100 "$(menu_item 3)"  # quick load
  close_box
  grep -qF "cannot load the state $state: not a usable save state (cut short)" "$work/state/lumivex/ferrundlog.txt" \
    || fail "the failed load is not in the log"
  wait_pixel 400 200 near "$before" || fail "the failed load changed the picture"
  tap 138 31
  tap 100 "$(menu_item 2)"  # quick save again: the game's frame count goes on from before the load
  saved_again() { (($(stat -c %s "$state") > 3000)); }
  eventually saved_again || fail "the second quick save wrote nothing"
  frames_of() {  # the probe's 16-bit frame count in a state
    local line
    line=$("$runner" "$work/App/ROMs/probe.nes" --frames 0 --state-load "$1" --peek 10:2 | grep '^0010:') || return 1
    set -- $line
    echo $((16#$3$2))
}
n1=$(frames_of "$work/first.ss0") n2=$(frames_of "$state")
[[ -n $n1 && -n $n2 ]] || fail "the runner read no frame counts from the states"
((n2 > n1)) || fail "the game restarted at the failed load: $n1 frames at the first save, $n2 at the second"
exit_keeps_counter "after the failed load"
echo "frames $n1 then $n2, counter $c saved"

  closing_keeps_a_copy
  if (($(id -u) == 0)); then closing_keeps_a_copy nobody; fi

  step "a settings file that does not parse, at each of two starts: both are kept (the second on a file system without RENAME_NOREPLACE or links)"
  fresh
  reg=$work/config/lumivex/registry
  mkdir -p "$work/config/lumivex"
  texts=("first settings that do not parse" "[second settings that do not parse")
  kept=("$reg.bad" "$work/config/lumivex/registry (2).bad")
  for i in 0 1; do
    printf '%s\n' "${texts[i]}" >"$reg"
    if ((i == 0)) || [[ -z $simple_fs ]]; then
      start
    else
      start env LD_PRELOAD="$simple_fs" ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"
    fi
    exit_after_idle "start $((i + 1))"
    grep -qxF "registry: $reg does not parse; it is kept as ${kept[i]}" "$work/out.log" \
      || fail "start $((i + 1)): nothing said the settings are kept as ${kept[i]}"
    settings_written || fail "start $((i + 1)): no settings were written in place of the unreadable ones"
  done
  for i in 0 1; do
    [[ $(cat "${kept[i]}" 2>/dev/null) == "${texts[i]}" ]] \
      || fail "${kept[i]} holds \"$(cat "${kept[i]}" 2>&1)\", not the settings of start $((i + 1))"
  done
  echo "kept: ${kept[0]##*/} and ${kept[1]##*/}, each with its own start's settings"

  settings_folder_read_only
}

# exit_after_idle WHAT: EXIT once the idle screen is up; the program ends with 0.
exit_after_idle() {
  eventually idle_shows || fail "$1: the idle screen never showed"
  exit_tapped() { tap 37 33; process_gone "$pid"; }  # the first taps can come before input is taken
  eventually exit_tapped || fail "$1: EXIT did not end the program"
  wait_exit
  [[ $rc == 0 ]] || fail "$1: the program ended with $rc"
}

# A settings folder the user may not write (root runs the program as nobody), with
# settings in it that do not parse: nothing is said to be kept that is not, and the
# lines say what could not be done and why.
settings_folder_read_only() {
  step "a settings folder that may not be written, with settings that do not parse"
  fresh
  local reg_dir=$work/config/lumivex prefix=()
  local reg=$reg_dir/registry
  mkdir -p "$reg_dir"
  printf 'garbage\n' >"$reg"
  if (($(id -u) == 0)); then
    chmod 755 "$work"
    mkdir -p "$work/home"
    chown -R 65534:65534 "$work/App" "$work/config" "$work/state" "$work/home"
    prefix=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work/home")
  fi
  chmod 555 "$reg_dir"
  start "${prefix[@]}"
  exit_after_idle "the read-only settings folder"
  chmod 755 "$reg_dir"
  ! grep -F "is kept as" "$work/out.log" || fail "a line names a kept file, none was made"
  grep -qxF "registry: $reg does not parse; it cannot be kept aside: Permission denied; the settings will not be written over it" \
    "$work/out.log" || fail "nothing said at start that the settings cannot be kept aside, and why"
  grep -qxF "registry: cannot write the settings to $reg: what is there could not be kept aside" "$work/out.log" \
    || fail "nothing said at the end that the settings were not written"
  [[ $(cat "$reg") == garbage ]] || fail "the settings that do not parse were changed"
  [[ -z $(find "$reg_dir" -name '*.bad') ]] || fail "a kept file is there: $(ls "$reg_dir")"
  echo "said: $(grep -c '^registry: ' "$work/out.log") lines, the settings left as they were"
}

# Absolute X Y W H of a window.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
                           /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}'
}

# closing_keeps_a_copy [nobody]: on the phone's 720x480 screen, a game closed while
# its save folder is a file. The box that names the copy lies wholly on the screen,
# centred over the window, and shows the whole text as it should be painted. With
# "nobody", root runs the program as that user.
closing_keeps_a_copy() {
  local as=${1:-} prefix=()
  step "closing a game whose save fails keeps a copy and names it in a box that fits the screen${as:+ (as $as)}"
  fresh 720x480
  : >"$work/AppSave"  # a file where the save folder should be: no .sav can be written
  if [[ $as == nobody ]]; then
    chmod 755 "$work"
    mkdir -p "$work/home"
    chown -R 65534:65534 "$work/App" "$work/AppSave" "$work/config" "$work/state" "$work/home"
    prefix=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work/home")
  fi
  playing "${prefix[@]}"
  tap 138 31
  tap 100 "$(menu_item 1)"  # close game
  box=$(box_window) || fail "no message box came"
  copy=$work/state/lumivex/unsaved/probe.sav
  line="cannot save battery RAM of probe.nes: cannot create the folder $work/AppSave: File exists; a copy is kept in $copy"
  grep -qxF "$line" "$work/state/lumivex/ferrundlog.txt" || fail "the log does not name the copy"
  read -r bx by bw bh < <(geometry "$box")
  read -r mx my mw mh < <(geometry "$wid")
  ((bx >= 0 && by >= 0 && bx + bw <= 720 && by + bh <= 480)) \
    || fail "the box at $bx,$by ${bw}x$bh is not wholly on the 720x480 screen"
  dx=$((2 * bx + bw - 2 * mx - mw)) dy=$((2 * by + bh - 2 * my - mh))
  ((dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2)) \
    || fail "the box at $bx,$by ${bw}x$bh is not centred over the window at $mx,$my ${mw}x$mh"
  if [[ -n $box_render ]]; then
    "$box_render" 720 480 lumivex "$line" "$work/box.ppm" --owner "$mx" "$my" "$mw" "$mh" >"$work/box.txt" \
      || fail "the box could not be rendered"
    [[ $(head -n 1 "$work/box.txt") == "$bx $by $bw $bh" ]] \
      || fail "the box should be at $(head -n 1 "$work/box.txt"), it is at $bx $by $bw $bh"
    # The lines hold the whole text: joined, with the spaces the breaks took out.
    [[ $(tail -n +2 "$work/box.txt" | tr -d '\n ') == "${line// /}" ]] \
      || fail "the box's lines are not its whole text: $(tail -n +2 "$work/box.txt")"
    box_shows() {  # it may not have painted yet when first found
      import -window "$box" "ppm:$work/shot.ppm" 2>/dev/null \
        && "$pixel" --same "$work/shot.ppm" "$work/box.ppm" 2>"$work/same.txt"
    }
    eventually box_shows || fail "the box does not show its text as it should: $(cat "$work/same.txt")"
    echo "the box at $bx,$by ${bw}x$bh shows its $(($(wc -l <"$work/box.txt") - 1)) lines:"
    tail -n +2 "$work/box.txt" | sed 's/^/  | /'
  fi
  close_box
  c=$(counter_of "$copy")
  ((${c:-0} > 0)) || fail "the copy holds counter ${c:-none}"
  tap 37 33
  wait_exit
  [[ $rc == 0 ]] || fail "the program ended with $rc"
  echo "counter $c kept in the copy"
}

exits() {
  step "standard error into a pipe whose reader is gone, then the display lost"
  fresh
  seed_sav
  start_with_dead_stderr
  lose_display
  wait_exit
  [[ $rc == 1 ]] || fail "the program ended with $rc after the display went with stderr dead, not 1"
  sav_grew "after the display went with stderr dead"
  settings_written || fail "the lost display with stderr dead left no settings"
  echo "status $rc, counter $c saved"

  step "standard error into a pipe whose reader is gone, then SIGTERM with a save that fails"
  fresh
  : >"$work/AppSave"  # no .sav can be written: the reason goes to stderr
  start_with_dead_stderr
  kill -TERM "$pid"
  wait_exit
  [[ $rc == 143 ]] || fail "the program ended with $rc after SIGTERM with stderr dead, not 143"
  c=$(counter_of "$work/state/lumivex/unsaved/probe.sav")
  ((${c:-0} > 0)) || fail "no copy of the unsaved RAM was kept (counter ${c:-none})"
  settings_written || fail "SIGTERM with stderr dead left no settings"
  echo "status $rc, counter $c kept in the copy"

  step "SIGTERM while a message box is up ends the program with the box unanswered"
  start_with_a_box
  # Nothing answers the box: a box that held the program until its OK never ends.
  t0=$(now)
  kill -TERM "$pid"
  wait_exit "after SIGTERM with the box up and unanswered"
  t1=$(now)
  [[ $rc == 143 ]] || fail "the program ended with $rc after SIGTERM with a box up, not 143"
  sav_grew "after SIGTERM with a box up"
  settings_written || fail "SIGTERM with a box up left no settings"
  echo "status $rc after $(elapsed "$t0" "$t1") s with the box unanswered, counter $c saved"

  step "the display lost while a message box is up"
  start_with_a_box
  lose_display
  wait_exit
  [[ $rc == 1 ]] || fail "the program ended with $rc when the display went with a box up, not 1"
  sav_grew "after the display went with a box up"
  settings_written || fail "the lost display with a box up left no settings"
  echo "status $rc, counter $c saved"

  step "two signals back to back: the first one's status"
  for run in 1 2 3; do
    fresh
    seed_sav
    playing
    kill -HUP "$pid"
    kill -TERM "$pid"
    wait_exit
    [[ $rc == 129 ]] || fail "run $run: the program ended with $rc after SIGHUP and SIGTERM, not 129"
    sav_grew "after SIGHUP and SIGTERM"
    echo "run $run: status $rc, counter $c saved"
  done

  if [[ -n $slow_disk ]]; then
    step "a slow disk (every fsync 100 ms): at SIGTERM one settings file, then the .sav, each with its folder"
    fresh
    seed_sav
    playing env LD_PRELOAD="$slow_disk" LUMIVEX_SLOW_SYNC_MS=100 LUMIVEX_IO_LOG="$work/io.log" \
      ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"
    # What came before SIGTERM (the folders made at start) is no wait of the exit.
    [[ -f $work/io.log ]] || fail "the slow disk recorded nothing (not preloaded?)"
    before_term=$(wc -l <"$work/io.log")
    t0=$(now)
    kill -TERM "$pid"
    wait_exit
    [[ $rc == 143 ]] || fail "the program ended with $rc after SIGTERM on a slow disk, not 143"
    sav_grew "after SIGTERM on a slow disk"
    tail -n +"$((before_term + 1))" "$work/io.log" >"$work/exit.log"
    reg_dir=$work/config/lumivex
    reg=$reg_dir/registry
    n=$(awk -v f="$reg" '$2 == "rename" && $3 == f' "$work/exit.log" | wc -l)
    t_set=$(awk -v f="$reg" '$2 == "rename" && $3 == f { print $1; exit }' "$work/exit.log")
    t_sav=$(awk -v f="$sav" '$2 == "rename" && $3 == f { print $1; exit }' "$work/exit.log")
    [[ -n $t_sav ]] || fail "the .sav was never renamed into place"
    # What the .sav waited on, every sync from SIGTERM until it is in place, and the
    # sync that follows it. Each sync more is a wait a slow disk makes longer; each
    # one fewer leaves a name that a power cut can take back.
    syncs=$(awk -v sav="$sav" -v sav_dir="$work/AppSave" -v reg_dir="$reg_dir" -v config="$work/config" '
      $2 == "rename" && $3 == sav { placed = 1; next }
      $2 != "sync" { next }
      placed { print ($3 == sav_dir ? "the .sav folder" : "then " $3); exit }
      index($3, reg_dir "/.lumivex-") == 1 { print "the settings"; next }
      $3 == reg_dir { print "the settings folder"; next }
      $3 == config { print "the folder made for the settings"; next }
      index($3, sav_dir "/.lumivex-") == 1 { print "the .sav"; next }
      { print "also " $3 }' "$work/exit.log" | paste -sd, - | sed 's/,/, /g')
    echo "status $rc, settings replaced $n time(s), synced in turn: $syncs;" \
      "the .sav on disk $(elapsed "$t0" "$t_sav") s after SIGTERM, counter $c"
    [[ $n == 1 ]] || fail "the settings file was replaced $n times at one exit, not once"
    want="the folder made for the settings, the settings, the settings folder, the .sav, the .sav folder"
    [[ $syncs == "$want" ]] || fail "synced in turn: $syncs; not: $want"
    awk -v a="$t_set" -v b="$t_sav" 'BEGIN { exit !(a <= b) }' || fail "the .sav went out before the settings"
  fi
}

case $half in
  ended) ended ;;
  failed) failed ;;
  exits) exits ;;
  *) ended; failed; exits ;;
esac
echo "PASS"
