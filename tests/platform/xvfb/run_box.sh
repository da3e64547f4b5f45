#!/bin/bash
# The SDL backend's message box on a screen of the phone's size, 720x480.
# Exits 77 (skipped) when the tools are not installed.
set -u
for tool in xvfb-run xdotool xwininfo xauth import; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done
here=$(cd "$(dirname "$0")" && pwd)
exec timeout 80 xvfb-run -a -s "-screen 0 720x480x24" bash "$here/box_inside.sh" "$@"
