#!/usr/bin/env bash
# The signed release, with throwaway self-signed code-signing certificates made
# here (no network), as a table of the certificate files people have: RSA
# exported today, RSA exported the older way (-legacy: RC2-40, as OpenSSL 1.x
# made them), one without a password, and an ECDSA key. For each: the
# signature verifies against its certificate; without it the program is the
# unsigned release's, every byte but the PE checksum and the padding the
# signature table needs; SHA256SUMS and BUILD-INFO describe the signed zip,
# BUILD-INFO rightly saying whether signing again gives the same bytes; the
# password is on no command line. Then the failures: a wrong password makes no
# release, and leaves the release made before it byte for byte.
# $1: the build tree; $2: the toolchain prefix.
set -euo pipefail
export LC_ALL=C
build=$1
prefix=$2
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
zip=Vexmora-1.0-win32.zip

# Stand-ins first on PATH record every command line the release gives the two
# tools that could see a password, then run the real ones.
mkdir "$work/recording"
for tool in osslsigncode openssl; do
  real=$(command -v "$tool")
  printf '#!/bin/sh\nprintf "%%s\\n" "%s $*" >>"%s"\nexec "%s" "$@"\n' \
    "$tool" "$work/command-lines" "$real" >"$work/recording/$tool"
  chmod +x "$work/recording/$tool"
done

# $1: the release folder; the rest: the environment to pack it in.
pack() {
  local out=$1
  shift
  env "$@" PATH="$work/recording:$PATH" "$root/script/pack-release" "$build" "$prefix" "$out"
}
unpack() { unzip -q "$1/$zip" -d "$1/unpacked"; }

pack "$work/unsigned"
unpack "$work/unsigned"
unsigned=$work/unsigned/unpacked/Vexmora.exe
osslsigncode verify -in "$unsigned" >/dev/null 2>&1 && fail "the default release is signed" ||
  pass "unsigned by default"
grep -qx "signature: none" "$work/unsigned/BUILD-INFO" || fail "the unsigned BUILD-INFO claims a signature"

# Removing the signature gives back the unsigned program. The PE checksum
# (at 88 bytes into the PE header) is the signer's to set, and the signature
# table starts on an 8-byte boundary, so up to 7 zero bytes pad the program.
pe=$(od -An -tu4 -j 60 -N 4 "$unsigned" | tr -d ' ')
checksum=$((pe + 88))
size=$(stat -c %s "$unsigned")
unsigned_again() {
  osslsigncode remove-signature -in "$1" -out "$work/removed.exe" >/dev/null
  local differing padding
  differing=$({ cmp -l "$unsigned" <(head -c "$size" "$work/removed.exe") || true; } |
    awk -v lo=$((checksum + 1)) -v hi=$((checksum + 4)) '$1 < lo || $1 > hi' | wc -l)
  padding=$(tail -c +$((size + 1)) "$work/removed.exe" | od -An -tx1 | tr -d ' \n')
  rm -f "$work/removed.exe"
  ((differing == 0)) && [[ $padding =~ ^(00){0,7}$ ]]
}

#   label   key  export   password         signing again gives
rows='
rsa      rsa  -        secret           the-same-bytes
legacy   rsa  -legacy  secret           the-same-bytes
empty    rsa  -        -                the-same-bytes
ecdsa    ec   -        secret           new-bytes
'
while read -r label key export password again; do
  [ -n "$label" ] || continue
  echo "== $label"
  [ "$password" = - ] && password= || password="throwaway-$RANDOM$RANDOM-$label"
  case $key in
    rsa) newkey=(-newkey rsa:2048) keyname=RSA ;;
    ec) newkey=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1) keyname=ECDSA ;;
  esac
  subject="Vexmora throwaway $label signer"
  openssl req -x509 "${newkey[@]}" -nodes -days 2 -subj "/CN=$subject" -keyout "$work/$label.key" \
    -out "$work/$label.pem" -addext "keyUsage=digitalSignature" \
    -addext "extendedKeyUsage=codeSigning" 2>/dev/null
  openssl pkcs12 -export $([ "$export" = - ] || echo "$export") -inkey "$work/$label.key" \
    -in "$work/$label.pem" -out "$work/$label.p12" -passout "pass:$password" 2>/dev/null
  : >"$work/command-lines"
  certificate=(VEXMORA_SIGN_PKCS12="$work/$label.p12" VEXMORA_SIGN_PASSWORD="$password")
  if ! pack "$work/$label" "${certificate[@]}" 2>"$work/$label.err"; then
    fail "$label: no release: $(tail -2 "$work/$label.err")"
    continue
  fi
  unpack "$work/$label"
  signed=$work/$label/unpacked/Vexmora.exe
  verify=$(osslsigncode verify -CAfile "$work/$label.pem" -in "$signed" 2>&1) &&
    grep -q "Signature verification: ok" <<<"$verify" &&
    grep -q "Message digest algorithm  : SHA256" <<<"$verify" &&
    pass "$label: the signature verifies against the certificate, SHA-256 digests" ||
    fail "$label: the signature does not verify: $(tail -3 <<<"$verify")"
  unsigned_again "$signed" &&
    pass "$label: without its signature the program is the unsigned one (all $size bytes but the 4-byte checksum, then zero padding)" ||
    fail "$label: without its signature the program differs from the unsigned one"
  for file in hosts README.txt NOTICES.txt; do
    cmp -s "$work/unsigned/unpacked/$file" "$work/$label/unpacked/$file" || fail "$label: $file differs"
  done
  (cd "$work/$label" && sha256sum -c --quiet SHA256SUMS) && pass "$label: SHA256SUMS names the signed zip" ||
    fail "$label: SHA256SUMS does not match the signed zip"
  info=$(grep "^signature:" "$work/$label/BUILD-INFO")
  [[ $info == "signature: Authenticode, SHA-256, "*"certificate CN = $subject; key $keyname;"* ]] &&
    pass "$label: BUILD-INFO names the signature, its certificate and its $keyname key" ||
    fail "$label: BUILD-INFO does not describe the signature: $info"
  # Signing again: the same bytes only where BUILD-INFO says so.
  pack "$work/$label-again" "${certificate[@]}" 2>/dev/null
  unpack "$work/$label-again"
  cmp -s "$signed" "$work/$label-again/unpacked/Vexmora.exe" && got=the-same-bytes || got=new-bytes
  said=$(grep "^signed bytes:" "$work/$label/BUILD-INFO" || true)
  case $got in
    the-same-bytes) [[ $said == *"gives these bytes again"* ]] && says=$got || says="" ;;
    new-bytes) [[ $said == *"every signing gives a new signature"* ]] && says=$got || says="" ;;
  esac
  if [ "$got" = "$again" ] && [ "$says" = "$got" ]; then
    pass "$label: signing again gives $got, as BUILD-INFO says"
  else
    fail "$label: signing again gives $got (expected $again); BUILD-INFO says: ${said:-nothing}"
  fi
  if [ -z "$password" ]; then
    :
  elif [ ! -s "$work/command-lines" ]; then
    fail "$label: the stand-ins recorded no command line"
  elif grep -qF "$password" "$work/command-lines"; then
    fail "$label: the password is on a command line: $(grep -F "$password" "$work/command-lines")"
  else
    pass "$label: the password is on none of the $(wc -l <"$work/command-lines") command lines of osslsigncode and openssl"
  fi
done <<<"$rows"

# A failed signing makes no release and leaves the one made before as it was.
echo "== a wrong password"
pack "$work/previous"
before=$(cd "$work/previous" && find . -type f -exec sha256sum {} + | sort)
if pack "$work/previous" VEXMORA_SIGN_PKCS12="$work/rsa.p12" VEXMORA_SIGN_PASSWORD=wrong \
  2>"$work/wrong.err"; then
  fail "a wrong password still made a release"
else
  grep -q "pack-release: packing the zip .* failed; .*previous is as it was" "$work/wrong.err" &&
    pass "a wrong password makes no release and says which step failed" ||
    fail "the failure does not say which step failed: $(cat "$work/wrong.err")"
  after=$(cd "$work/previous" && find . -type f -exec sha256sum {} + | sort)
  [ "$before" = "$after" ] && pass "the release made before is byte for byte as it was" ||
    fail "the release made before changed: $(diff <(echo "$before") <(echo "$after") | head -5)"
  left=$(find "$work" -maxdepth 1 -name '.previous.*')
  [ -z "$left" ] && pass "nothing half-made is left beside it" || fail "left beside it: $left"
fi
((failures == 0))
