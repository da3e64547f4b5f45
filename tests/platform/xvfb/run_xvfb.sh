#!/bin/bash
# Runs one of the scripts beside it on a virtual X server of its own with a screen
# of the given size, for the SDL backend's real windows. Exits 77 (skipped) when
# the tools are not installed.
#   run_xvfb.sh WIDTHxHEIGHT INSIDE_SCRIPT [ARGS...]
set -u
screen=$1 inside=$2
shift 2
support=$(dirname "$0")/../../support
. "$support/needs_tools.sh"
needs_tools Xvfb xdotool xwininfo import
here=$(cd "$(dirname "$0")" && pwd)
exec timeout 600 bash "$support/with_display.sh" "$screen" bash "$here/$inside" "$@"
