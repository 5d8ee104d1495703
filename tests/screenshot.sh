#!/usr/bin/env bash
# Takes a picture of the real window, frame and caption bar included, and saves
# it as $2 (PNG). $1: the program to start. Needs DISPLAY and a WINEPREFIX whose
# programs run in Wine's virtual desktop (script/wine-env makes it so), and the
# driver (tests/vexmora_driver.exe) beside the program.
set -euo pipefail
program=$1
output=$2
build=$(dirname "$program")
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/script/wine-env"
wine=$WINE
driver="$build/tests/vexmora_driver.exe"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$root/data/hosts" "$folder/hosts"
cd "$folder"

"$wine" "$program" >/dev/null 2>&1 &
rect=$("$wine" "$driver" wait TForm | tr -d '\r') || {
  echo "screenshot: the main window did not appear" >&2
  exit 1
}
read -r left top width height <<<"$rect"
# The virtual desktop sits at the top left of the X screen.
mkdir -p "$(dirname "$output")"
import -window root -crop "$((width + 40))x$((height + 40))+$((left - 20))+$((top - 20))" +repage "$output"
"$wine" "$driver" close TForm >/dev/null 2>&1
wait
[ -s "$output" ] || { echo "screenshot: nothing saved" >&2; exit 1; }
echo "screenshot: $output (${width}x${height} at ${left},${top})"
