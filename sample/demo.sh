#!/bin/sh
# Runs tw2fx on a scratch copy of the sample spool tree: the first run hands
# every job over, the second finds nothing left. Usage: demo.sh BIN_DIR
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

"$bin/tw2fx"
# Each run clears the screen, so give the user time to read the first one.
if [ -t 0 ]; then
  printf 'Press Enter for a second run, which finds nothing left to do. '
  read -r _
else
  echo "Second run, which finds nothing left to do:"
fi
"$bin/tw2fx"

echo
echo "Drive C: after both runs (a scratch copy, removed now):"
cd "$scratch"
find . -type f | sort
