#!/bin/sh
# Runs one Windows program under Wine for CTest. Now and then Wine fails to
# start a program at all: it ends at once, having said nothing (seen on a
# fresh CI machine: a test "failed" in 10 ms with no output). Such a start is
# made again, at most twice, and said on standard error. A program that did
# run always says something first (a test program its banner), so its
# failure stands as it is.
# With TW_WINE_USER set (by wine_session.sh) the program runs as that host
# user.
# Usage: wine_run.sh WINE PROGRAM [ARGS]
set -u
program=$2
if [ -n "${TW_WINE_USER:-}" ]; then
  set -- setpriv --reuid="$TW_WINE_USER" --regid="$(id -g "$TW_WINE_USER")" \
    --clear-groups env HOME="$WINEPREFIX" "$@"
fi
out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX") || exit 2
err=$out.err
trap 'rm -f "$out" "$err"' EXIT
tries=0
while :; do
  "$@" >"$out" 2>"$err"
  rc=$?
  if [ "$rc" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$tries" -ge 2 ]
  then
    break
  fi
  tries=$((tries + 1))
  echo "wine_run.sh: Wine ended with $rc before $program said anything;" \
       "starting it again" >&2
done
cat "$out"
cat "$err" >&2
exit "$rc"
