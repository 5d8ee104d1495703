#!/usr/bin/env bash
# Runs the FullDisk tests with a real full disk: a copy of the test prefix whose
# etc folder is a small tmpfs, mounted in a mount namespace of this test's own
# (so it goes when the test ends). Needs the right to mount (root); skips,
# saying why, where that is not allowed. $1: the test program.
set -euo pipefail
tests=$1
. "$(dirname "$0")/../script/wine-env"
base=${WINEPREFIX:?}
copy=$base-fulldisk
if ! unshare --mount true 2>/dev/null; then
  echo "SKIP: no mount namespace here (needs root): cannot mount a small disk"
  exit 77
fi
if [ ! -f "$copy/.vexmora-ready" ]; then
  prefix_copy "$base" "$copy"
  touch "$copy/.vexmora-ready"
fi
export WINEPREFIX=$copy
etc=$copy/drive_c/windows/system32/drivers/etc
exec unshare --mount --propagation private bash -c '
  set -u
  if ! mount -t tmpfs -o size=320k vexmora-full-disk "$1"; then
    echo "SKIP: mounting a tmpfs is not allowed here"
    exit 77
  fi
  "$2" "$3" --gtest_filter="FullDisk.*"
  status=$?
  "$4" -k 2>/dev/null || true
  exit $status
' full-disk "$etc" "$WINE" "$tests" "$WINESERVER"
