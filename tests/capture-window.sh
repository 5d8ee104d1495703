#!/usr/bin/env bash
# Saves a picture of the running Vexmora's main window, frame and caption bar
# included, as $2 (PNG); or of its window of class $3 (TMessageForm: a box). $1:
# the build tree (its tests/vexmora_driver.exe finds the window). Needs DISPLAY and a WINEPREFIX whose programs run in Wine's
# virtual desktop (script/wine-env makes it so); on a desktop of one's own the
# virtual desktop is a window among others.
set -euo pipefail
build=$1
output=$2
class=${3:-TForm}
. "$(dirname "$0")/../script/wine-env"
rect=$("$WINE" "$build/tests/vexmora_driver.exe" wait "$class" | tr -d '\r') || {
  echo "screenshot: no window of class $class appeared" >&2
  exit 1
}
read -r left top width height <<<"$rect"
# The window's place is given within Wine's desktop, an X window of its own,
# found by its program (explorer.exe): its title is translated ("Wine 桌面").
desktop=$(xwininfo -root -tree | awk 'tolower($0) ~ /\("explorer\.exe" "explorer\.exe"\)/ {print $1; exit}')
if [ -z "$desktop" ]; then
  echo "screenshot: Wine's virtual desktop window was not found" >&2
  exit 1
fi
mkdir -p "$(dirname "$output")"
import -window "$desktop" -crop "$((width + 40))x$((height + 40))+$((left - 20))+$((top - 20))" \
  +repage "$output"
[ -s "$output" ] || { echo "screenshot: nothing saved" >&2; exit 1; }
echo "screenshot: $output (${width}x${height} at ${left},${top})"
