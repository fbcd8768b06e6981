#!/bin/sh
# Runs the sample's tw2fx and tw2uupc runs twice over, on two scratch copies
# of the sample tree: once with the Linux programs, once with the Windows
# programs under Wine (tw2uupc asking UUPC_SYS.EXE through cmd.exe /C), and
# shows that both leave the same files and say the same lines.
# Usage: demo-windows.sh LINUX_BIN_DIR WINDOWS_BIN_DIR (inside a Wine session)
set -eu

if [ $# -ne 2 ]; then
  echo "usage: $0 LINUX_BIN_DIR WINDOWS_BIN_DIR" >&2
  exit 2
fi
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
tree=$(cd "$(dirname "$0")/tree" && pwd)
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tw2fx-demo.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' HUP INT TERM
mkdir "$scratch/linux" "$scratch/windows"
cp -R "$tree/." "$scratch/linux/"
cp -R "$tree/." "$scratch/windows/"

# Wine shows the host's root as Z:.
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# One clock for both, so that the lines compare.
TWCLOCK=12:00:00
export TWCLOCK
unset COMSPEC

run_linux() {
  cd "$scratch/linux/GATE"
  TWDRIVE_C=$scratch/linux "$linux/tw2fx"
  cd "$scratch/linux/UUGATE"
  TWDRIVE_C=$scratch/linux TW='C:\UUGATE' "$linux/tw2uupc"
}

# Drive C: is the scratch copy, as TW.CFG's paths expect, which hides the
# system's C: from the programs: S: shows them its system folder, and
# COMSPEC names cmd.exe there (a DOS path of at most 63 characters). Wine
# sets COMSPEC itself, hence the set.
run_windows() {
  TWDRIVE_C=$(winpath "$scratch/windows")
  TWDRIVE_S=$(winpath "$WINEPREFIX/drive_c/windows/system32")
  export TWDRIVE_C TWDRIVE_S
  cd "$scratch/windows/GATE"
  "$wine" "$windows/tw2fx.exe"
  cd "$scratch/windows/UUGATE"
  TW='C:\UUGATE' "$wine" cmd.exe /C \
    "set COMSPEC=S:\CMD.EXE&& $(winpath "$windows/tw2uupc.exe")"
}

run_linux </dev/null >/dev/null 2>"$scratch/linux.txt"
run_windows </dev/null >/dev/null 2>"$scratch/windows.txt"

echo "What the runs said (the same on both):"
cat "$scratch/windows.txt"
listing() { (cd "$1" && find . -type f | LC_ALL=C sort | xargs md5sum); }
listing "$scratch/linux" >"$scratch/linux.files"
listing "$scratch/windows" >"$scratch/windows.files"
if diff "$scratch/linux.txt" "$scratch/windows.txt" &&
   diff "$scratch/linux.files" "$scratch/windows.files"; then
  echo
  echo "Linux and Windows runs left the same files, byte for byte:"
  cut -c35- "$scratch/windows.files"
else
  echo "Linux and Windows runs differ" >&2
  exit 1
fi
