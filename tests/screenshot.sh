#!/usr/bin/env bash
# Starts the program, takes a picture of its window (tests/capture-window.sh)
# as $2 and closes it again. $1: the program, in the root of its build tree;
# $3: the folder to start it in (a fresh one with the default "hosts" if not given).
set -euo pipefail
program=$1
output=$2
build=$(dirname "$program")
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/script/wine-env"

if [ -n "${3:-}" ]; then
  folder=$3
else
  folder=$(mktemp -d)
  trap 'rm -rf "$folder"' EXIT
  cp "$root/data/hosts" "$folder/hosts"
fi
(cd "$folder" && exec "$WINE" "$program" >/dev/null 2>&1) &
status=0
bash "$root/tests/capture-window.sh" "$build" "$output" || status=1
"$WINE" "$build/tests/vexmora_driver.exe" close TForm >/dev/null 2>&1 || kill $! 2>/dev/null || true
wait
exit $status
