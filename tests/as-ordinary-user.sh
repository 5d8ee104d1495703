#!/usr/bin/env bash
# Runs the read-only cases as an ordinary user. Windows refuses to replace a
# read-only file, and so does Wine, except when it runs as root. Run as root,
# this runs them as the user vexmora-tester (created when missing), from a copy
# of the programs that user can read, with a Wine prefix, a Wine server and an
# X display of that user's own; run as anyone else, as that user, in a copy of
# the test prefix. $1: the build tree.
set -euo pipefail
build=$1
source=$(cd "$(dirname "$0")/.." && pwd)
cases=(
  "tests/vexmora_tests.exe --gtest_filter=*ProtectedDestination*ReadOnly*"
  "tests/vexmora_error_box_tests.exe --gtest_filter=ErrorDisplay.ReadOnly*"
)

if [ "$(id -u)" -ne 0 ]; then
  status=0
  for c in "${cases[@]}"; do
    read -r program filter <<<"$c"
    out=$(bash "$source/tests/run-in-prefix.sh" ordinary -- "$build/$program" "$filter") || status=1
    echo "$out"
    if grep -q '^\[  SKIPPED \]' <<<"$out"; then status=1; fi # here they must run
  done
  exit $status
fi

user=vexmora-tester
if ! id "$user" >/dev/null 2>&1; then
  useradd --create-home --shell /bin/bash "$user"
fi
home=$(getent passwd "$user" | cut -d: -f6)

stage=$(mktemp -d /tmp/vexmora-ordinary.XXXXXX)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/tests" "$stage/script"
cp "$source"/script/{wine,wine-env,wine32-setup} "$stage/script/"
cp "$build/Vexmora.exe" "$stage/"
cp "$build/tests/vexmora_tests.exe" "$build/tests/vexmora_error_box_tests.exe" "$stage/tests/"
chmod -R a+rX "$stage"

# The user's own shell, with nothing of root's environment but the display-less
# basics; its Wine server and X server end with it.
runuser -u "$user" -- env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin \
  WINEPREFIX="$home/.vexmora-prefix" bash -s "$stage" "${cases[@]}" <<'SHELL'
set -euo pipefail
stage=$1
shift
cd "$stage"
script/wine32-setup
. script/wine-env
xvfb_start
trap '"$WINESERVER" -k 2>/dev/null || true; kill "$XVFB_PID" 2>/dev/null || true' EXIT
wine_prepare
echo "as $(id -un), in $WINEPREFIX"
status=0
for c in "$@"; do
  read -r program filter <<<"$c"
  out=$("$WINE" "$program" "$filter") || status=1
  echo "$out"
  if grep -q '^\[  SKIPPED \]' <<<"$out"; then status=1; fi # here they must run
done
exit $status
SHELL
