#!/usr/bin/env bash
# The shipped list is exactly what data/make-hosts makes from the committed
# names: a line edited into data/hosts by hand (a name without evidence, or one
# make-hosts would refuse) fails here. make-hosts runs on a copy of data/.
set -euo pipefail
data=$(cd "$(dirname "$0")/../data" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data/." "$work/"
"$work/make-hosts"
if cmp -s "$work/hosts" "$data/hosts"; then
  echo "ok: data/hosts is what data/make-hosts makes"
else
  echo "FAIL: data/hosts differs from what data/make-hosts makes (run data/make-hosts):"
  diff <(tr -d '\r' <"$data/hosts") <(tr -d '\r' <"$work/hosts") | head -20
  exit 1
fi
