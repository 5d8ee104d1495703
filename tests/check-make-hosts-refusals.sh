#!/usr/bin/env bash
# data/make-hosts refuses, in a copy of data/, every name that must stay out:
# one the sites break without (do-not-block.txt), and a Windows domain or any
# name under one (windows-domains.txt; Defender resets a hosts file that
# redirects them). It exits 1 with its message and writes no hosts file.
# Names that only look alike pass.
set -euo pipefail
data=$(cd "$(dirname "$0")/../data" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
while IFS='|' read -r name expected; do
  rm -rf "${work:?}"/*
  cp -r "$data/." "$work/"
  printf '\n# Planted\n%s  # AA\n' "$name" >>"$work/ad-hosts.names"
  set +e
  message=$("$work/make-hosts" 2>&1 >/dev/null)
  status=$?
  set -e
  if [ "$expected" = accepted ]; then
    check() { [ $status = 0 ] && tr -d '\r' <"$work/hosts" | grep -xF "0.0.0.0 $name" >/dev/null; }
  else
    check() { [ $status = 1 ] && [[ $message == *"$expected"*"$name"* ]] &&
      cmp -s "$work/hosts" "$data/hosts"; }
  fi
  if check; then
    echo "ok: $name: ${expected}"
  else
    echo "FAILED: $name: expected '$expected', got exit $status: $message"
    fail=1
  fi
done <<'ROWS'
api.tv.sohu.com|must not be blocked (see do-not-block.txt)
log.mmstat.com|must not be blocked (see do-not-block.txt)
microsoft.com|in domains Windows relies on
telemetry.microsoft.com|in domains Windows relies on
settings-win.data.microsoft.com|in domains Windows relies on
ctldl.windowsupdate.com|in domains Windows relies on
login.live.com|in domains Windows relies on
notmicrosoft.com|accepted
microsoft.com.cn|accepted
ROWS
exit $fail
