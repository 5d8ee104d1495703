#!/usr/bin/env bash
# Takes a picture of each box that says why a click changed nothing, as a user
# meets it, into $2 (a folder): the edited list, hostsbak as a second name for
# hosts, another copy holding the command lock, another program holding the
# lock's name, started in the etc folder.
# $1: the program, in the root of its build tree. Needs DISPLAY and the prefix
# of script/wine-env; puts the prefix's hosts files back as they were.
set -euo pipefail
program=$(readlink -f "$1")
out=$(readlink -f "$2")
build=$(dirname "$program")
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/script/wine-env"
etc=$WINEPREFIX/drive_c/windows/system32/drivers/etc
driver=$build/tests/vexmora_driver.exe
work=$(mktemp -d)
cp -a "$etc" "$work/etc-saved"
restore() {
  rm -rf "$etc"
  cp -a "$work/etc-saved" "$etc"
  rm -rf "$work"
}
trap restore EXIT
mkdir -p "$out" "$work/folder"
cp "$root/data/hosts" "$work/folder/hosts"

# $1: picture name; $2: folder to start in; $3: button to click (0 or 1).
picture() {
  (cd "$2" && exec "$WINE" "$program" >/dev/null 2>&1) &
  local started=$!
  "$WINE" "$driver" wait TForm >/dev/null
  "$WINE" "$driver" click TForm "$3"
  bash "$root/tests/capture-window.sh" "$build" "$out/$1" TMessageForm
  "$WINE" "$driver" close TMessageForm >/dev/null 2>&1 || true
  "$WINE" "$driver" close TForm >/dev/null 2>&1 || true
  wait "$started" || true
}

list=$(cat "$root/data/hosts")
printf '%s' "$list" >"$etc/hosts"
printf '127.0.0.1 localhost\r\n' >"$etc/hostsbak"
printf '192.168.1.20 nas.local\r\n' >>"$etc/hosts"
picture edited-list-box.png "$work/folder" 0

rm -f "$etc/hostsbak"
ln "$etc/hosts" "$etc/hostsbak"
picture second-name-box.png "$work/folder" 1
rm -f "$etc/hostsbak"

"$WINE" "$driver" hold-lock 60 &
holder=$!
picture other-copy-box.png "$work/folder" 0
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true

"$WINE" "$driver" take-lock-name 60 &
holder=$!
picture lock-name-box.png "$work/folder" 0
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true

picture etc-folder-box.png "$etc" 0
