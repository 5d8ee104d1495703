#!/usr/bin/env bash
# Takes a picture of the real window, frame and caption bar included, inside
# Wine's virtual desktop, and saves it as $2 (PNG). $1: the program to start.
# Needs DISPLAY, WINEPREFIX and the driver (vexmora_driver.exe) beside the program.
set -euo pipefail
program=$1
output=$2
build=$(dirname "$program")
root=$(cd "$(dirname "$0")/.." && pwd)
wine=/usr/lib/wine/wine64
desktop="vexmora-shot-$$"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$root/data/hosts" "$folder/hosts"
cd "$folder"

"$wine" explorer "/desktop=$desktop,1024x768" "$program" >/dev/null 2>&1 &
# The driver must run on the same desktop to see the window.
"$wine" explorer "/desktop=$desktop,1024x768" "$build/tests/vexmora_driver.exe" wait-file TForm \
  "Z:$folder/rect.txt" >/dev/null 2>&1 &
for _ in $(seq 600); do [ -s "$folder/rect.txt" ] && break; sleep 0.1; done
if [ ! -s "$folder/rect.txt" ]; then
  echo "screenshot: the main window did not appear" >&2
  exit 1
fi
read -r left top width height < <(tr -d '\r' <"$folder/rect.txt")
# The desktop sits at the top left of the X screen.
mkdir -p "$(dirname "$output")"
import -window root -crop "$((width + 40))x$((height + 40))+$((left - 20))+$((top - 20))" +repage "$output"
"$wine" explorer "/desktop=$desktop,1024x768" "$build/tests/vexmora_driver.exe" close TForm \
  >/dev/null 2>&1
[ -s "$output" ] || { echo "screenshot: nothing saved" >&2; exit 1; }
echo "screenshot: $output (${width}x${height} at ${left},${top})"
