#!/usr/bin/env bash
# script/wine where setarch cannot turn address-space randomisation off, as in a
# container: a stub setarch that fails comes first on PATH. Wine must still run,
# and say why once, not at every start.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stub=$(mktemp -d)
trap 'rm -rf "$stub"' EXIT
printf '#!/bin/sh\nexit 1\n' >"$stub/setarch"
chmod +x "$stub/setarch"
export PATH=$stub:$PATH VEXMORA_SETARCH_NOTE=$stub/note
said=0
for start in 1 2; do
  set +e
  "$root/script/wine" cmd /c exit 3 2>"$stub/stderr" </dev/null
  code=$?
  set -e
  [ "$code" -eq 3 ] || { echo "start $start: Wine exited with $code, not the program's 3"; exit 1; }
  n=$(grep -c "setarch cannot turn address-space randomisation off" "$stub/stderr" || true)
  said=$((said + n))
done
[ "$said" -eq 1 ] || { echo "the reason was said $said times in two starts, not once"; exit 1; }
echo "Wine ran twice without setarch and said why once"
