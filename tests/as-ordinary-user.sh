#!/usr/bin/env bash
# Runs the read-only cases as an ordinary user. Windows refuses to replace a
# read-only file, and so does Wine, except when it runs as root. Run as root,
# this runs them as the user vexmora-tester (created when missing); run as
# anyone else, as that user. Either way from a copy of the programs that user
# can read, in a Wine prefix and on an X display of their own. $1: the build tree.
set -euo pipefail
build=$1
source=$(cd "$(dirname "$0")/.." && pwd)
cases=(
  "tests/vexmora_tests.exe --gtest_filter=*ProtectedDestination*ReadOnly*"
  "tests/vexmora_error_box_tests.exe --gtest_filter=ErrorDisplay.ReadOnly*"
)

stage=$(mktemp -d /tmp/vexmora-ordinary.XXXXXX)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/tests" "$stage/script"
cp "$source"/script/{wine,wine-env,wine32-setup,debian-mirror} "$stage/script/"
cp "$build/Vexmora.exe" "$stage/"
cp "$build/tests/vexmora_tests.exe" "$build/tests/vexmora_error_box_tests.exe" "$stage/tests/"
chmod -R a+rX "$stage"

# Run by the user in $WINEPREFIX: $1 the copy, then the cases. A case that
# skips, or a filter that runs no test, fails here, since here they must run.
# The Wine server and the X server end with it.
run_cases='
set -euo pipefail
cd "$1"
shift
script/wine32-setup
. script/wine-env
trap "\"\$WINESERVER\" -k 2>/dev/null || true; xvfb_stop" EXIT
xvfb_start
wine_prepare
echo "as $(id -un), in $WINEPREFIX"
status=0
for c in "$@"; do
  read -r program filter <<<"$c"
  out=$("$WINE" "$program" "$filter") || status=1
  echo "$out"
  if grep -q "^\[  SKIPPED \]" <<<"$out"; then status=1; fi
  if ! grep -Eq "^\[  PASSED  \] [1-9][0-9]* tests?\." <<<"$out"; then
    echo "FAIL: $program $filter ran no test, or not all passed"
    status=1
  fi
done
exit $status
'

if [ "$(id -u)" -ne 0 ]; then
  . "$source/script/wine-env"
  copy=${WINEPREFIX:?}-ordinary
  if [ ! -f "$copy/.vexmora-ready" ]; then
    prefix_copy "$WINEPREFIX" "$copy"
    touch "$copy/.vexmora-ready"
  fi
  WINEPREFIX=$copy bash -c "$run_cases" run-cases "$stage" "${cases[@]}"
  exit
fi

user=vexmora-tester
# The two halves of script/test may get here at once.
(
  flock 9
  if ! id "$user" >/dev/null 2>&1; then
    useradd --create-home --shell /bin/bash "$user"
  fi
) 9>/tmp/vexmora-tester.lock
home=$(getent passwd "$user" | cut -d: -f6)
# Nothing of root's environment but the display-less basics; a prefix for
# each build tree, as each has its own.
runuser -u "$user" -- env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin \
  WINEPREFIX="$home/.vexmora-prefix-$(basename "$build")" \
  bash -c "$run_cases" run-cases "$stage" "${cases[@]}"
