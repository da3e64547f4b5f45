# Shared by the end-to-end scripts, sourced after they set $work (a scratch folder),
# $pixel (the pixel probe) and, once the window is up, $wid.
. "$(dirname "${BASH_SOURCE[0]}")/../support/eventually.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../support/find_window.sh"

shot() {  # shot X Y: the window's pixel as RRGGBB
  import -window "$wid" "ppm:$work/shot.ppm" 2>/dev/null && "$pixel" "$work/shot.ppm" "$1" "$2"
}
# wait_pixel X Y near|far RRGGBB [SECONDS]: until the pixel is near (or far from) the
# colour, for at most SECONDS ($patience by default).
wait_pixel() {
  local x=$1 y=$2 how=$3 want=$4 end=$((SECONDS + ${5:-$patience})) got
  while ((SECONDS <= end)); do
    got=$(shot "$x" "$y") || got=
    if [[ -n $got ]]; then
      if "$pixel" --near "$got" "$want"; then
        [[ $how == near ]] && return 0
      else
        [[ $how == far ]] && return 0
      fi
    fi
    sleep 0.2
  done
  echo "pixel ($x, $y) is ${got:-unreadable}, wanted $how $want"
  return 1
}
idle_shows() { local idle; idle=$(shot 400 200) && [[ $idle != 000000 ]]; }  # the idle picture is up
tap() {
  xdotool mousemove --window "$wid" "$1" "$2" click 1 2>/dev/null
  sleep 0.4
}
wait_file() { eventually test -f "$1"; }  # wait_file PATH
# hold_a: holds A on the screen's pad until the probe's colour steps (its counter has
# climbed 32), however many frames a busy machine takes for that.
hold_a() {
  xdotool mousemove --window "$wid" 672 339 mousedown 1 2>/dev/null
  wait_pixel 400 200 far "$probe_start"
  local stepped=$?
  xdotool mouseup 1 2>/dev/null
  ((stepped == 0)) || fail "holding A changed nothing"
}
menu_item() { echo $((56 + 36 * $1 + 18)); }  # the y of a menu's item
