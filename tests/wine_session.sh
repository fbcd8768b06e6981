#!/bin/sh
# Runs a command while one wineserver serves every Windows program it
# starts: without it each program under Wine starts a server of its own
# (seconds each). The server is warmed up with one trivial program first and
# ended afterwards. The Wine prefix is the build's own. Run by root with
# TW_WINE_USER naming a host user (such as nobody), the server and the
# Windows programs run as that user, who, unlike root, is held to
# read-only files; the prefix is then that user's.
# Usage: wine_session.sh PREFIX COMMAND [ARGS]
set -eu
WINEPREFIX=$(mkdir -p "$1" && cd "$1" && pwd)
WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX WINEDEBUG
shift
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
as_user=
if [ -n "${TW_WINE_USER:-}" ]; then
  chown "$TW_WINE_USER:$(id -g "$TW_WINE_USER")" "$WINEPREFIX"
  as_user="setpriv --reuid=$TW_WINE_USER --regid=$(id -g "$TW_WINE_USER")
    --clear-groups env HOME=$WINEPREFIX"
  export TW_WINE_USER
fi
# One that serves the prefix already refuses a second, and serves instead.
$as_user "$server" -p </dev/null >/dev/null 2>&1 || true
# Waits for the server to be gone, so that a session started next finds none
# still ending.
trap '$as_user "$server" -k </dev/null >/dev/null 2>&1; $as_user "$server" -w </dev/null >/dev/null 2>&1 || true' EXIT
$as_user "$wine" cmd.exe /c rem </dev/null >/dev/null 2>&1
"$@"
