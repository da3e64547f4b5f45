# Sourced after eventually.sh. find_window: sets wid to a visible window named
# lumivex, looking for up to $patience seconds. Each look is a search of its own:
# xdotool's --sync wait gives up on an X error when a window it is reading goes
# away meanwhile, and the display library makes and drops windows as it starts.
find_window() {
  window_seen() { wid=$(xdotool search --onlyvisible --name '^lumivex$' 2>/dev/null | head -n 1); [[ -n $wid ]]; }
  wid=
  eventually window_seen
}
