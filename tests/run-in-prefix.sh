#!/usr/bin/env bash
# Runs a test program in a copy of the test prefix, with a Wine server and an X
# display of its own, so nothing it leaves behind (input state, pointer
# position) reaches other tests.
# Usage: run-in-prefix.sh NAME [KEY VALUE]... -- PROGRAM [ARGUMENTS]...
# NAME names the copy; each KEY VALUE pair is a registry setting for it, a DWORD,
# or a string when VALUE is written sz:TEXT. A PROGRAM ending in .sh is a script
# of ours, run with bash in the copy; any other, a Windows program run by Wine.
set -euo pipefail
name=$1
shift
settings=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  settings+=("$1")
  shift
done
shift # the "--"
base=${WINEPREFIX:?}
export WINEPREFIX=$base-$name
. "$(dirname "$0")/../script/wine-env"
if [ ! -f "$WINEPREFIX/.vexmora-ready" ]; then
  prefix_copy "$base" "$WINEPREFIX"
  set -- "${settings[@]}" -- "$@"
  while [ "$1" != "--" ]; do
    key=${1%\\*}
    value=${1##*\\}
    case $2 in
      sz:*) "$WINE" reg add "$key" /v "$value" /t REG_SZ /d "${2#sz:}" /f >/dev/null 2>&1 ;;
      *) "$WINE" reg add "$key" /v "$value" /t REG_DWORD /d "$2" /f >/dev/null 2>&1 ;;
    esac
    shift 2
  done
  shift
  "$WINESERVER" -k || true
  "$WINESERVER" -w
  touch "$WINEPREFIX/.vexmora-ready"
fi
unset DISPLAY
trap '"$WINESERVER" -k 2>/dev/null || true; xvfb_stop' EXIT
xvfb_start
wine_serve
case $1 in
  *.sh) bash "$@" ;;
  *) "$WINE" "$@" ;;
esac
