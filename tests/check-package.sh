#!/usr/bin/env bash
# Makes the release zip from a build tree and checks that it holds exactly the
# stripped program, the default hosts file, the usage note and the notices.
# $1: the build tree; $2: the zip's name without ".zip"; $3: the toolchain prefix.
set -euo pipefail
export LC_ALL=C LANG=C  # binutils and sort speak plain English here
build=$1
name=$2
prefix=$3
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
zip="$out/$name.zip"
"$root/script/make-zip" "$build" "$prefix" "$zip"
[ -f "$zip" ] || { echo "FAIL: no $zip"; exit 1; }
listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$listed" = "NOTICES.txt README.txt Vexmora.exe hosts " ] || { echo "FAIL: the zip holds: $listed"; exit 1; }
unzip -q "$zip" -d "$out/unpacked"
cmp "$out/unpacked/hosts" "$root/data/hosts" || { echo "FAIL: hosts differs"; exit 1; }
cmp "$out/unpacked/README.txt" "$root/data/README.txt" || { echo "FAIL: README.txt differs"; exit 1; }
"$root/script/make-notices" "$prefix" | sed 's/$/\r/' | cmp - "$out/unpacked/NOTICES.txt" ||
  { echo "FAIL: NOTICES.txt differs"; exit 1; }
"$prefix-objdump" -t "$out/unpacked/Vexmora.exe" | grep -q "no symbols" ||
  { echo "FAIL: Vexmora.exe is not stripped"; exit 1; }
echo "ok: $listed($(stat -c %s "$out/unpacked/Vexmora.exe") bytes program)"
