#!/usr/bin/env bash
# Reads a built Vexmora.exe with binutils (it is never run) and fails unless it is
# a hardened Windows GUI program that imports only DLLs Windows keeps in System32
# and carries its icon, manifest and version information; the shipped 32-bit
# build, stripped, stays under 300 KiB.
# $1: the program; $2: the toolchain prefix (i686-w64-mingw32 or x86_64-w64-mingw32);
# $3: the libjpeg library linked into it.
set -euo pipefail
export LC_ALL=C LANG=C  # binutils and sort speak plain English here
exe=$1
prefix=$2
libjpeg=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

headers=$("$prefix-objdump" -p "$exe")
case $prefix in
  i686-*) format=pei-i386; want_characteristics=$((0x40 | 0x100)) ;;
  *) format=pei-x86-64; want_characteristics=$((0x20 | 0x40 | 0x100)) ;;
esac
grep -q "file format $format" <<<"$headers" && pass "$format" || fail "not $format"
grep -Eq "^Subsystem\s+00000002" <<<"$headers" && pass "GUI subsystem" || fail "not the GUI subsystem"

characteristics=$((16#$(awk '/^DllCharacteristics/ {print $2}' <<<"$headers")))
if (((characteristics & want_characteristics) == want_characteristics)); then
  pass "ASLR and DEP flags ($(printf '0x%04x' "$characteristics"))"
else
  fail "DllCharacteristics $(printf '0x%04x' "$characteristics") lacks $(printf '0x%04x' "$want_characteristics")"
fi
if [[ $prefix == i686-* ]]; then
  stripped=$(mktemp)
  "$prefix-strip" -o "$stripped" "$exe"
  size=$(stat -c %s "$stripped")
  rm -f "$stripped"
  if ((size < 300 * 1024)); then
    pass "stripped, $((size / 1024)) KiB ($size bytes)"
  else
    fail "stripped, $size bytes: not under 300 KiB (307,200 bytes)"
  fi
fi
grep -q "\.reloc" < <("$prefix-objdump" -h "$exe") && pass "relocations kept for ASLR" || fail "no .reloc section"

# Known DLLs: Windows always loads these from System32, whatever lies beside the program.
# An import table that reads as empty, or without kernel32, means the reading failed.
allowed="kernel32.dll user32.dll gdi32.dll msvcrt.dll advapi32.dll"
imports=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$headers" | sort -u)
[ -n "$imports" ] || fail "no imported DLL found in the import table"
[[ " $(tr '\n' ' ' <<<"$imports") " == *" kernel32.dll "* ]] || fail "kernel32.dll is not among the imports"
for dll in $imports; do
  if [[ " $allowed " == *" $dll "* ]]; then pass "imports $dll"; else fail "imports $dll"; fi
done

# Windows 7 SP1 is the oldest Windows supported: every imported function must
# be in the checked-in table (tests/windows-imports.tsv) and no newer than 6.1.
# Wine exports everything, so no test run under it would see a newer one.
table=$(dirname "$0")/windows-imports.tsv
. "$(dirname "$0")/windows-floor.sh"
# An import row starts with its address and ends with its name, whatever the
# columns between (binutils 2.40: hint; 2.44: ordinal and hint); a DLL's rows
# end at a blank line.
functions=$(awk '/DLL Name:/ {dll = tolower($3); next} NF == 0 {dll = ""}
  dll != "" && NF >= 3 && $1 ~ /^[0-9a-f]+$/ && $NF ~ /^[A-Za-z_]/ {print dll, $NF}' <<<"$headers")
[ -n "$functions" ] || fail "no imported function found"
newer=0
while read -r dll function; do
  version=$(awk -F'\t' -v d="$dll" -v f="$function" '$1 == d && $2 == f {print $3}' "$table")
  if [ -z "$version" ]; then
    fail "imports $dll!$function, which is not in $(basename "$table"): look up its minimum Windows"
    newer=$((newer + 1))
  elif newer_than_windows7 "$version"; then
    fail "imports $dll!$function, which needs Windows $version (newer than Windows 7)"
    newer=$((newer + 1))
  fi
done <<<"$functions"
((newer == 0)) && pass "$(wc -l <<<"$functions") imported functions, all in Windows 7"
for field in OSystem Subsystem; do
  major=$(awk -v f="Major${field}Version" '$1 == f {print $2}' <<<"$headers")
  minor=$(awk -v f="Minor${field}Version" '$1 == f {print $2}' <<<"$headers")
  if [ -n "$major" ] && ((major * 100 + minor <= 601)); then
    pass "PE ${field} version $major.$minor"
  else
    fail "PE ${field} version ${major:-?}.${minor:-?} is newer than Windows 7 (6.1)"
  fi
done

# On 64-bit Windows a libjpeg error leaves its code by longjmp, which unwinds
# every frame in between through its unwind table (.pdata): each libjpeg
# function in the program must have one, or the unwinder takes it for a leaf
# and what it finds is luck. 32-bit longjmp only restores registers.
if [[ $prefix == x86_64-* ]]; then
  own=$("$prefix-nm" --defined-only "$libjpeg" 2>/dev/null | awk '$2 ~ /^[Tt]$/ && $3 !~ /^\./ {print $3}')
  starts=$("$prefix-objdump" -p "$exe" | awk '/^The Function Table/ {t = 1; next}
    t && /^ [0-9a-f]+:/ {print $2}')
  functions=$("$prefix-nm" "$exe" | awk 'NR == FNR {own[$1] = 1; next}
    $2 ~ /^[Tt]$/ && ($3 in own) {print $1, $3}' <(echo "$own") -)
  bare=$(awk 'NR == FNR {start[$1] = 1; next} !($1 in start) {print $2}' <(echo "$starts") \
    <(echo "$functions"))
  if [ -z "$functions" ] || ! grep -qx jpeg_read_header <<<"$(cut -d' ' -f2 <<<"$functions")"; then
    fail "no libjpeg function found in the program's symbols"
  elif [ -n "$bare" ]; then
    fail "$(wc -l <<<"$bare") libjpeg functions have no unwind table entry, e.g." $(head -3 <<<"$bare")
  else
    pass "all $(wc -l <<<"$functions") libjpeg functions have unwind table entries (.pdata)"
  fi
fi

resources=$("$prefix-windres" -i "$exe" -O rc 2>/dev/null)
grep -q '^"MAINICON" 14 /\* RT_GROUP_ICON \*/' <<<"$resources" && pass "MAINICON" || fail "no MAINICON icon group"
grep -q "^1 24 /\* RT_MANIFEST \*/" <<<"$resources" && pass "manifest" || fail "no manifest"
grep -q "requireAdministrator" <<<"$resources$(strings "$exe")" && pass "asks for administrator rights" ||
  fail "manifest does not require administrator"
grep -q "VERSIONINFO" <<<"$resources" && pass "version information" || fail "no version information"
grep -qi 'BLOCK "080403a8"' <<<"$resources" && pass "Simplified Chinese version block" ||
  fail "no Simplified Chinese (0804, code page 936) version block"
grep -q '"OriginalFilename", "Vexmora.exe' <<<"$resources" && pass "original file name" ||
  fail "original file name is not Vexmora.exe"
grep -q "IMAGE1" <<<"$resources" && pass "picture" || fail "no picture"

if ((failures > 0)); then
  echo "$failures check(s) failed for $exe"
  exit 1
fi
