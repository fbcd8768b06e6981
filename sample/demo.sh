#!/bin/sh
# Runs the converters on a scratch copy of the sample spool tree: tw2fx's
# first run hands every job over, its second finds nothing left, and
# tw2uupc shows its title. Usage: demo.sh BIN_DIR
set -eu

if [ $# -ne 1 ]; then
  echo "usage: $0 BIN_DIR" >&2
  exit 2
fi
bin=$(cd "$1" && pwd)
tree=$(cd "$(dirname "$0")/tree" && pwd)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tw2fx-demo.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' HUP INT TERM
cp -R "$tree/." "$scratch/"

# The scratch copy is drive C:, as TW.CFG's paths expect.
TWDRIVE_C=$scratch
export TWDRIVE_C
cd "$scratch/GATE"

# Each run clears the screen, so give the user time to read the last one.
pause() {
  if [ -t 0 ]; then
    printf '%s Press Enter. ' "$1"
    read -r _
  else
    echo "$1"
  fi
}

"$bin/tw2fx"
pause "Next: tw2fx again, which finds nothing left to do."
"$bin/tw2fx"
# tw2uupc needs UUPC_SYS.EXE beside itself, which is not built yet: it
# shows its title and leaves every file alone.
pause "Next: tw2uupc, which has no UUPC_SYS.EXE yet."
"$bin/tw2uupc"

echo
echo "Drive C: after the runs (a scratch copy, removed now):"
cd "$scratch"
find . -type f | sort
