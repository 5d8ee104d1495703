#!/usr/bin/env bash
# Fails unless the release's notices cover every third-party library linked into
# Vexmora.exe. What was linked is read from the linker's map: the archives that
# gave members, and the object files loaded directly, outside our own build.
# $1: the build tree (with Vexmora.map); $2: the toolchain prefix.
set -euo pipefail
export LC_ALL=C
build=$1
prefix=$2
map=$build/Vexmora.map
root=$(cd "$(dirname "$0")/.." && pwd)
notices=$("$root/script/make-notices" "$prefix")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The component each linked file belongs to; "ours" needs no notice, and the
# GCC runtime is under the GCC Runtime Library Exception (said in the notices).
component() {
  case $1 in
    libui.a | libcommands.a | liblists.a | libtext.a | libfiles.a | libvcl.a | *.obj | *.res) echo ours ;;
    libjpeg.a) echo libjpeg-turbo ;;
    libpthread.a | libwinpthread.a) echo winpthreads ;;
    crt2.o | libmingw32.a | libmingwex.a | libmoldname.a | libmsvcrt.a | lib*32.a) echo "MinGW-w64 runtime" ;;
    libstdc++.a | libgcc.a | libgcc_eh.a | crtbegin.o | crtend.o) echo "GCC Runtime Library Exception" ;;
    *) echo unknown ;;
  esac
}

[ -f "$map" ] || { echo "FAIL: no link map $map"; exit 1; }
# Members stand at the start of a line as archive(member) only in the map's
# first section, whose title is in the linker's language; LOAD lines are not.
members=$(grep -oE '^[^ ]+\.a\(' "$map" | sed 's/($//' | xargs -rn1 basename | sort -u || true)
objects=$(awk '$1 == "LOAD" && $2 ~ /\.o$/ {print $2}' "$map" | xargs -rn1 basename | sort -u)
linked=$(printf '%s\n%s\n' "$members" "$objects" | sed '/^$/d' | sort -u)
[ -n "$linked" ] || { echo "FAIL: the map names nothing that was linked"; exit 1; }
grep -qx libjpeg.a <<<"$linked" || fail "libjpeg.a is not in the map: the map was not read right"

for file in $linked; do
  name=$(component "$file")
  case $name in
    ours) ;;
    unknown) fail "$file was linked in, and no notice entry covers it" ;;
    "GCC Runtime Library Exception")
      grep -q "GCC Runtime Library Exception" <<<"$notices" && echo "ok: $file (GCC runtime, no notice needed)" ||
        fail "$file: the notices do not say why the GCC runtime needs none" ;;
    *)
      if grep -qx "== $name" <<<"$notices" && grep -A1 -x "== $name" <<<"$notices" | grep -q "^Version: ."; then
        echo "ok: $file ($name)"
      else
        fail "$file was linked in, and the notices have no entry \"== $name\" with its version"
      fi ;;
  esac
done
# A heading and a version are not a notice: each entry carries its licence
# text (winpthreads' texts are in the MinGW-w64 copyright file, which names it).
entry() { awk -v heading="== $1" '$0 == heading {on = 1; next} /^== / {on = 0} on' <<<"$notices"; }
licence_lines() { entry "$1" | grep -vE '^(Version|Used for):' | grep -c '[[:alnum:]]' || true; }
for name in libjpeg-turbo "MinGW-w64 runtime"; do
  lines=$(licence_lines "$name")
  ((lines >= 40)) && echo "ok: $name's licence text ($lines lines)" ||
    fail "the entry \"== $name\" carries no licence text ($lines lines)"
done
for text in "libjpeg-turbo Licenses" "The Modified (3-clause) BSD License" "LEGAL ISSUES"; do
  grep -qF "$text" <<<"$(entry libjpeg-turbo)" || fail "libjpeg-turbo's entry lacks \"$text\""
done
grep -q "winpthreads" <<<"$(entry "MinGW-w64 runtime")" ||
  fail "the MinGW-w64 copyright file, which holds winpthreads' licence texts, does not name it"
grep -q "based in part on the work of the Independent JPEG Group" <<<"$notices" ||
  fail "the IJG sentence that libjpeg-turbo's licence asks for is missing"
if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
