# Sourced by the scripts that drive real windows and programs. Their waits bound a
# hang and nothing else: a slow or busy machine makes them longer, never a failure,
# so each is the one generous $patience (seconds). What a case checks is what
# happened, never how long it took.
patience=${patience:-60}
# eventually COMMAND...: runs COMMAND every 0.2 s until it succeeds; false only when
# $patience seconds pass first.
eventually() {
  local end=$((SECONDS + patience))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.2
  done
}
process_gone() { ! kill -0 "$1" 2>/dev/null; }  # process_gone PID: it has ended
