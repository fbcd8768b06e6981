#!/bin/sh
# Runs the converters on a scratch copy of the sample spool tree: the first
# run of each hands every job over, the second finds nothing left.
# Usage: demo.sh BIN_DIR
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

# tw2uupc serves the second gateway set-up, C:\UUGATE, whose TW.CFG names
# the UUPC spool C:\UUPC\SPOOL\. It asks UUPC_SYS.EXE, beside it, where
# UUPC keeps each file, through the COMMAND.COM beside it: without COMSPEC
# the programs take that one, as DOS sets COMSPEC at boot.
unset COMSPEC
TW='C:\UUGATE'
export TW
cd "$scratch/UUGATE"
pause "Next: tw2uupc, which hands its jobs between C:\UUGATE and UUPC."
"$bin/tw2uupc"
pause "Next: tw2uupc again, which finds nothing left to do."
"$bin/tw2uupc"

echo
echo "Drive C: after the runs (a scratch copy, removed now):"
cd "$scratch"
find . -type f | sort
