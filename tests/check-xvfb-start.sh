#!/usr/bin/env bash
# xvfb_start must start an X server of its own and point DISPLAY at it, even
# where another server already answers on the display it would otherwise take.
# The stand-in plays a server of another namespace (a container or chroot with
# its own /tmp): started here, then its lock and socket files are removed, so
# only its abstract socket answers, which no look at /tmp can see.
set -euo pipefail
# Run in namespaces of its own where they can be had (processes, network, and
# a /tmp of its own, the sources' folder kept in sight where they are under
# /tmp): a broken xvfb_stop that kills servers it did not start then reaches
# only this test's, and no server here can see another's files or sockets.
if [ -z "${VEXMORA_OWN_NAMESPACES:-}" ]; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(--user --map-root-user)
  sources=$(cd "$(dirname "$0")/.." && pwd -P)
  # shellcheck disable=SC2016
  private='mount --bind /tmp /mnt && mount -t tmpfs tmpfs /tmp &&
    case $1 in /tmp/*) mkdir -p "$1" && mount --bind "/mnt${1#/tmp}" "$1" ;; esac && umount -l /mnt'
  isolated=(unshare "${as_root[@]}" --pid --fork --mount-proc --mount --net)
  if "${isolated[@]}" sh -c "$private" sh "$sources" 2>/dev/null; then
    exec env VEXMORA_OWN_NAMESPACES=1 "${isolated[@]}" \
      bash -c "$private"' && exec bash "$2/tests/check-xvfb-start.sh"' bash "$sources" "$sources"
  fi
fi
. "$(dirname "$0")/../script/wine-env"
unset DISPLAY

# The lowest display number with nothing of it in /tmp: where a search of
# /tmp alone would start a server.
n=99
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
# -noreset: a server that resets when its last client leaves makes its socket
# file anew.
Xvfb ":$n" -screen 0 640x480x24 -nolisten tcp -noreset >/dev/null 2>&1 &
stand_in=$!
trap 'kill "$stand_in" 2>/dev/null || true; xvfb_stop' EXIT
# Up once it answers and both its files are there (the socket file may come
# after the abstract socket answers).
for _ in $(seq 100); do
  [ -e "/tmp/.X$n-lock" ] && [ -e "/tmp/.X11-unix/X$n" ] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 &&
    break
  sleep 0.1
done
rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n"
if ! DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
  echo "SKIP: no abstract X socket here, so no server can hide from /tmp"
  exit 77
fi
echo "stand-in server on :$n, seen only through its abstract socket"

fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi; }
if ! xvfb_start; then
  echo "FAILED: xvfb_start did not start a server"
  exit 1
fi
echo "xvfb_start: DISPLAY=$DISPLAY, process $XVFB_PID"
check "DISPLAY is not the stand-in's" '[ "$DISPLAY" != ":$n" ]'
check "the server xvfb_start started is running" 'kill -0 "$XVFB_PID" 2>/dev/null'
# Its screen is 1280 x 1024, the stand-in's 640 x 480.
screen=$(xdpyinfo 2>/dev/null | sed -n 's/^ *dimensions: *\([0-9x]*\) pixels.*/\1/p')
check "DISPLAY answers with the screen xvfb_start asked for ($screen)" '[ "$screen" = 1280x1024 ]'
kill "$stand_in"
wait "$stand_in" 2>/dev/null || true
check "DISPLAY still answers once the stand-in is gone" 'xdpyinfo >/dev/null 2>&1'
# Another server, not ours, lives on across xvfb_stop.
m=$((n + 1))
while [ -e "/tmp/.X$m-lock" ] || [ -e "/tmp/.X11-unix/X$m" ] || [ ":$m" = "$DISPLAY" ]; do m=$((m + 1)); done
Xvfb ":$m" -screen 0 640x480x24 -nolisten tcp -noreset >/dev/null 2>&1 &
other=$!
trap 'kill "$other" 2>/dev/null || true; xvfb_stop' EXIT
for _ in $(seq 100); do DISPLAY=":$m" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
own=$XVFB_PID
xvfb_stop
check "xvfb_stop stopped the server xvfb_start started" '! kill -0 "$own" 2>/dev/null'
check "and nothing answers on its display after it" '! xdpyinfo >/dev/null 2>&1'
check "another server still answers after xvfb_stop" 'DISPLAY=":$m" xdpyinfo >/dev/null 2>&1'
kill "$other" 2>/dev/null || true

# When Xvfb cannot start, xvfb_start says what Xvfb said, and leaves no file.
fake=$(mktemp -d)
printf '#!/bin/sh\necho "Fatal server error: no screens found (a stand-in)" >&2\nexit 1\n' >"$fake/Xvfb"
chmod +x "$fake/Xvfb"
before=$(ls /tmp | sort)
said=$(PATH="$fake:$PATH" xvfb_start 2>&1) && started=yes || started=no
after=$(ls /tmp | sort)
rm -rf "$fake"
check "xvfb_start fails when Xvfb does" '[ "$started" = no ]'
check "and says what Xvfb said ($said)" 'grep -q "no screens found (a stand-in)" <<<"$said"'
check "and leaves no file of its own in /tmp" '[ "$(comm -13 <(echo "$before") <(echo "$after"))" = "" ]'
exit $fail
