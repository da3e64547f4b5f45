#!/bin/bash
# Runs one of the scripts beside it inside a virtual X server with a screen of the
# given size, for the SDL backend's real windows. Exits 77 (skipped) when the
# tools are not installed.
#   run_xvfb.sh WIDTHxHEIGHT INSIDE_SCRIPT [ARGS...]
set -u
screen=$1 inside=$2
shift 2
. "$(dirname "$0")/../../support/needs_tools.sh"
needs_tools xvfb-run xauth xdotool xwininfo import
here=$(cd "$(dirname "$0")" && pwd)
exec timeout 600 xvfb-run -a -s "-screen 0 ${screen}x24" bash "$here/$inside" "$@"
