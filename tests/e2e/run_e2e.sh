#!/bin/bash
# The program end to end in a real window: a virtual X server, taps with
# xdotool, screenshots with import. Exits 77 (skipped) only when those tools
# are not installed.
# Usage: run_e2e.sh LUMIVEX DEMO_ROM PROBE_ROM HEADLESS_RUNNER PIXEL_PROBE
set -u
support=$(dirname "$0")/../support
. "$support/needs_tools.sh"
needs_tools Xvfb xdotool import
here=$(cd "$(dirname "$0")" && pwd)
exec timeout 900 bash "$support/with_display.sh" 1024x768 bash "$here/e2e_inside.sh" "$@"
