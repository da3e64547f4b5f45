#!/bin/bash
# The program started where no display can be reached (over SSH, on a
# console, in CI): it says what is missing and ends with a failure status at
# once instead of running on with nothing on screen. Each start is cut off
# after a minute, a bound on a hang that a busy machine never reaches, and
# being cut off is a failure. Given arguments, which it takes none of, it
# says so once, naming its "ROMs" folder, before anything else.
# Usage: no_display.sh LUMIVEX
set -u
lumivex=$1
roms="$(cd "$(dirname "$lumivex")" && pwd -P)/ROMs"
ignored="lumivex: the program takes no arguments and ignores them; games go in $roms and are opened from"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL ($1): $2"
  echo "--- its output"
  cat "$work/err"
  failed=1
}

# refused WHAT EXPECTED_REASON [VAR=VALUE...] [-- ARGUMENTS...]: starts the
# program with no display variables besides the given ones, and the given
# arguments; settings and the log go to the scratch folder, should it get that
# far.
refused() {
  local what=$1 reason=$2
  shift 2
  local vars=() args=()
  while (($#)) && [[ $1 != -- ]]; do vars+=("$1"); shift; done
  (($#)) && shift
  args=("$@")
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u LUMIVEX_BACKEND \
    XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" "${vars[@]}" \
    timeout -k 2 60 "$lumivex" "${args[@]}" </dev/null >"$work/out" 2>"$work/err"
  local rc=$?
  local said
  said=$(grep -cF "$ignored" "$work/err")
  if ((rc == 124 || rc == 137)); then
    fail "$what" "still running after 60 seconds"
  elif ((rc == 0)); then
    fail "$what" "ended with status 0"
  elif ! grep -q '^lumivex: no display to open the window on' "$work/err"; then
    fail "$what" "no word of the missing display"
  elif ! grep -qF "$reason" "$work/err"; then
    fail "$what" "the reason does not say: $reason"
  elif ! grep -q 'graphical session' "$work/err"; then
    fail "$what" "no word of where it can run"
  elif ((${#args[@]} == 0 && said != 0)); then
    fail "$what" "it speaks of arguments it was not given"
  elif ((${#args[@]} > 0 && said != 1)); then
    fail "$what" "the word that it takes no arguments, naming $roms, is said $said times, not once"
  elif ((${#args[@]} > 0)) && [[ $(head -n 1 "$work/err") != "$ignored"* ]]; then
    fail "$what" "the word on arguments does not come first"
  else
    echo "ok ($what): status $rc"
  fi
}

# A console with kernel mode setting is a display of its own.
if compgen -G '/dev/dri/card*' >/dev/null; then
  echo "skipped (no display variables): this machine has a KMS console"
else
  refused "no display variables" "DISPLAY and WAYLAND_DISPLAY are not set"
fi
refused "SDL_VIDEODRIVER=offscreen" 'SDL_VIDEODRIVER is "offscreen"' SDL_VIDEODRIVER=offscreen
refused "SDL_VIDEODRIVER=dummy" 'SDL_VIDEODRIVER is "dummy"' SDL_VIDEODRIVER=dummy
refused "SDL_VIDEODRIVER=x11 without X" "SDL's video cannot start" SDL_VIDEODRIVER=x11
refused "a Wayland socket that is not there" "cannot be reached" WAYLAND_DISPLAY="$work/no-such-socket" \
  XDG_RUNTIME_DIR="$work"
refused "arguments given" 'SDL_VIDEODRIVER is "dummy"' SDL_VIDEODRIVER=dummy -- game.nes --fullscreen
exit "$failed"
