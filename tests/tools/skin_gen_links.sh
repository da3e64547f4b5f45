#!/bin/bash
# skin_gen writing into a folder where a symlink waits at "<image>.tmp" for
# every image it writes, each pointing at a file of someone else's: every
# such file keeps its bytes, every link stays, and each image is a regular
# file with the same bytes as one written into an empty folder.
# Usage: skin_gen_links.sh SKIN_GEN
set -u
skin_gen=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $1"
  failed=1
}

if ! "$skin_gen" "$work/clean" >"$work/clean.out" 2>&1; then
  cat "$work/clean.out"
  echo "FAIL: skin_gen cannot write into an empty folder"
  exit 1
fi
images=$(cd "$work/clean" && ls)
[[ -n $images ]] || { echo "FAIL: skin_gen wrote nothing"; exit 1; }

mkdir -p "$work/out" "$work/victims"
for f in $images; do
  echo "not to be touched: $f" >"$work/victims/$f"
  ln -s "$work/victims/$f" "$work/out/$f.tmp"
done
if ! "$skin_gen" "$work/out" >"$work/out.log" 2>&1; then
  cat "$work/out.log"
  fail "skin_gen failed with links planted"
fi
for f in $images; do
  [[ $(cat "$work/victims/$f") == "not to be touched: $f" ]] || fail "$f.tmp: the link's target was written over"
  [[ -L $work/out/$f.tmp && $(readlink "$work/out/$f.tmp") == "$work/victims/$f" ]] ||
    fail "$f.tmp: the planted link is gone or moved"
  if [[ -L $work/out/$f || ! -f $work/out/$f ]]; then
    fail "$f is not a regular file"
  elif ! cmp -s "$work/out/$f" "$work/clean/$f"; then
    fail "$f differs from the one written into an empty folder"
  fi
done
left=$(cd "$work/out" && ls -A | grep -v '\.png$' | grep -v '\.png\.tmp$')
[[ -z $left ]] || fail "left behind: $left"
((failed)) || echo "ok: $(wc -w <<<"$images") images, every planted link and its target as they were"
exit "$failed"
