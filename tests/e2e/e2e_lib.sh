# Shared by the end-to-end scripts, sourced after they set $work (a scratch folder),
# $pixel (the pixel probe) and, once the window is up, $wid.

shot() {  # shot X Y: the window's pixel as RRGGBB
  import -window "$wid" "ppm:$work/shot.ppm" 2>/dev/null && "$pixel" "$work/shot.ppm" "$1" "$2"
}
# wait_pixel X Y near|far RRGGBB SECONDS
wait_pixel() {
  local x=$1 y=$2 how=$3 want=$4 end=$((SECONDS + $5)) got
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
tap() {
  xdotool mousemove --window "$wid" "$1" "$2" click 1 2>/dev/null
  sleep 0.4
}
wait_file() {  # wait_file PATH SECONDS
  local end=$((SECONDS + $2))
  while ((SECONDS <= end)); do [[ -f $1 ]] && return 0; sleep 0.2; done
  return 1
}
menu_item() { echo $((56 + 36 * $1 + 18)); }  # the y of a menu's item
