#!/usr/bin/env bash
# Runs the high-resolution window test in a copy of the test prefix set to 144
# dots per inch. $1: the UI test program.
set -euo pipefail
tests=$1
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
base=${WINEPREFIX:?}
export WINEPREFIX=$base-144dpi
if [ ! -f "$WINEPREFIX/.vexmora-144dpi" ]; then
  rm -rf "$WINEPREFIX"
  cp -a "$base" "$WINEPREFIX"
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
  "$wine" reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
    /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
  "$wineserver" -k || true
  "$wineserver" -w
  touch "$WINEPREFIX/.vexmora-144dpi"
fi
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine" cmd /c exit >/dev/null 2>&1 </dev/null
"$wine" "$tests" --gtest_filter='*HighDpi*'
