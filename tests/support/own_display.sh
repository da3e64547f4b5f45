# Sourced after eventually.sh by the scripts that drive real windows.
# own_display WIDTHxHEIGHT: starts a virtual X server of the caller's own with a
# screen of that size, exports DISPLAY and sets xpid to the server's pid.
#  - The server picks a free display number itself (-displayfd) and names it once
#    it takes connections. Picked from outside from the lock files, as xvfb-run -a
#    does, two servers starting at once under load can end up on one number, and
#    the clients whose cookie that server lacks cannot connect.
#  - -noreset: by default a server starts afresh whenever its last client leaves,
#    and drops a connection that arrives meanwhile. A window search that ends just
#    before the program connects then leaves it with "x11 not available".
own_display() {
  local named said
  named=$(mktemp) || return 1
  exec 9>"$named"
  Xvfb -displayfd 9 -screen 0 "${1}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
  xpid=$!
  exec 9>&-
  display_named() { [[ $(wc -l <"$named") -ge 1 ]] || process_gone "$xpid"; }
  eventually display_named
  said=$(head -n 1 "$named")
  rm -f "$named"
  if [[ -z $said ]]; then
    kill "$xpid" 2>/dev/null
    echo "Xvfb did not start"
    return 1
  fi
  export DISPLAY=:$said
}
