#!/bin/bash
# Runs on a virtual X server (see run_xvfb.sh): starts the probe, finds its window,
# clicks at (100, 200).
set -u
probe=$1
. "$(dirname "$0")/../../support/eventually.sh"
. "$(dirname "$0")/../../support/find_window.sh"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
# X11's own allocations are not ours to account for.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
log=$(mktemp)
"$probe" 100 200 >"$log" 2>&1 &
pid=$!
if ! find_window; then
  echo "the window never appeared"
  kill "$pid" 2>/dev/null
  cat "$log"
  rm -f "$log"
  exit 1
fi
# The first click can come before the window takes input: repeat until heard.
heard() { xdotool mousemove --window "$wid" 100 200 click 1 2>/dev/null; sleep 0.3; process_gone "$pid"; }
if ! eventually heard; then
  echo "no click was heard in $patience s"
  kill -9 "$pid" 2>/dev/null
fi
wait "$pid"
rc=$?
cat "$log"
rm -f "$log"
exit "$rc"
