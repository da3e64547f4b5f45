#!/bin/bash
# with_display.sh WIDTHxHEIGHT COMMAND...: runs COMMAND on a virtual X server of
# its own with a screen of that size; exits with COMMAND's status.
set -u
screen=$1
shift
here=$(dirname "$0")
. "$here/eventually.sh"
. "$here/own_display.sh"
xpid=
trap '[[ -n $xpid ]] && kill "$xpid" 2>/dev/null' EXIT
own_display "$screen" || exit 1
"$@"
