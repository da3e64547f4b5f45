#!/bin/bash
# on_own_display.sh COMMAND...: runs a test binary on a virtual X server of its
# own (720x480, the phone's screen). Exits 77 (skipped) without Xvfb.
set -u
support=$(dirname "$0")/../../support
. "$support/needs_tools.sh"
needs_tools Xvfb
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp"
exec timeout 600 bash "$support/with_display.sh" 720x480 "$@"
