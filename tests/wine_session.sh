#!/bin/sh
# Runs a command while one wineserver serves every Windows program it
# starts: without it each program under Wine starts a server of its own
# (seconds each). The server is warmed up with one trivial program first and
# ended afterwards. The Wine prefix is the build's own.
# Usage: wine_session.sh PREFIX COMMAND [ARGS]
set -eu
WINEPREFIX=$(mkdir -p "$1" && cd "$1" && pwd)
WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX WINEDEBUG
shift
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# One that serves the prefix already refuses a second, and serves instead.
"$server" -p </dev/null >/dev/null 2>&1 || true
# Waits for the server to be gone, so that a session started next finds none
# still ending.
trap '"$server" -k </dev/null >/dev/null 2>&1; "$server" -w </dev/null >/dev/null 2>&1 || true' EXIT
"$wine" cmd.exe /c rem </dev/null >/dev/null 2>&1
"$@"
