#!/usr/bin/env bash
# The Windows 7 floor of Release.Binary on its own, over the versions the import
# table holds: a comparison that looked at major versions only would let
# Windows 8 (6.2) and 8.1 (6.3) through.
set -euo pipefail
. "$(dirname "$0")/windows-floor.sh"
failures=0
while read -r version expected; do
  if newer_than_windows7 "$version"; then got=newer; else got=supported; fi
  if [ "$got" = "$expected" ]; then
    echo "ok: $version is $got"
  else
    echo "FAIL: $version taken as $got, not $expected"
    failures=$((failures + 1))
  fi
done <<'TABLE'
5.0 supported
5.1 supported
6.0 supported
6.1 supported
6.2 newer
6.3 newer
10.0 newer
TABLE
((failures == 0))
