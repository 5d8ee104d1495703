#!/usr/bin/env bash
# Builds the program a second time, from nothing, in another folder and checks
# that the program and the release zip come out byte for byte the same, so
# anyone can check a published zip against the sources.
# $1: the build tree to compare with; $2: its toolchain file; $3: the toolchain prefix.
set -euo pipefail
first=$1
toolchain=$2
prefix=$3
root=$(cd "$(dirname "$0")/.." && pwd)
second=$first-again
rm -rf "$second"
cmake -S "$root" -B "$second" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build "$second" --target Vexmora >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$root/script/make-zip" "$first" "$prefix" "$out/first.zip"
# Not a wait for anything: the two zips are made in different seconds, so a
# packing step that writes the time of day cannot hide by luck.
sleep 1.1
"$root/script/make-zip" "$second" "$prefix" "$out/second.zip"
failures=0
cmp "$first/Vexmora.exe" "$second/Vexmora.exe" && echo "ok: Vexmora.exe is the same" ||
  { echo "FAIL: Vexmora.exe differs between $first and $second"; failures=1; }
cmp "$out/first.zip" "$out/second.zip" && echo "ok: the zip is the same ($(sha256sum <"$out/first.zip" | cut -c1-16)…)" ||
  { echo "FAIL: the release zip differs"; failures=1; }
rm -rf "$second"
exit $failures
