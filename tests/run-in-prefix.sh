#!/usr/bin/env bash
# Runs some UI tests in a copy of the test prefix, with a Wine server and an X
# display of their own, so nothing they leave behind (input state, pointer
# position) reaches other tests. $1: the UI test program; $2: a name for the
# copy; $3: the GoogleTest filter; then "KEY VALUE" pairs of DWORD registry
# settings for the copy.
set -euo pipefail
tests=$1
name=$2
filter=$3
shift 3
base=${WINEPREFIX:?}
export WINEPREFIX=$base-$name
. "$(dirname "$0")/../script/wine-env"
wine=$WINE
wineserver=$WINESERVER
if [ ! -f "$WINEPREFIX/.vexmora-ready" ]; then
  rm -rf "$WINEPREFIX"
  cp -a "$base" "$WINEPREFIX"
  while [ $# -ge 2 ]; do
    key=${1%\\*}
    value=${1##*\\}
    "$wine" reg add "$key" /v "$value" /t REG_DWORD /d "$2" /f >/dev/null 2>&1
    shift 2
  done
  "$wineserver" -k || true
  "$wineserver" -w
  touch "$WINEPREFIX/.vexmora-ready"
fi
unset DISPLAY
xvfb_start
trap '"$wineserver" -k 2>/dev/null || true; kill "$XVFB_PID" 2>/dev/null || true' EXIT
"$wineserver" -p
"$wine" cmd /c exit >/dev/null 2>&1 </dev/null
"$wine" "$tests" --gtest_filter="$filter"
