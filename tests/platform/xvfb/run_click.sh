#!/bin/bash
# Opens the program's real window under a virtual X server and clicks into it
# with xdotool. Exits 77 (skipped) when the tools are not installed.
set -u
probe=$1
for tool in xvfb-run xdotool xauth; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done
here=$(cd "$(dirname "$0")" && pwd)
exec timeout 80 xvfb-run -a -s "-screen 0 1024x768x24" bash "$here/click_inside.sh" "$probe"
