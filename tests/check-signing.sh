#!/usr/bin/env bash
# The signed release, with a throwaway self-signed code-signing certificate
# made here (no network): the signature verifies against that certificate;
# without it the program is the unsigned release's, every byte but the PE
# checksum and the padding the signature table needs; SHA256SUMS and
# BUILD-INFO describe the signed zip; a wrong password makes no release.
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

subject="/CN=Vexmora throwaway test signer"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "$subject" -keyout "$work/key.pem" \
  -out "$work/cert.pem" -addext "keyUsage=digitalSignature" \
  -addext "extendedKeyUsage=codeSigning" 2>/dev/null
password="throwaway $RANDOM"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/cert.p12" \
  -passout file:<(printf '%s' "$password")

"$root/script/pack-release" "$build" "$prefix" "$work/unsigned"
VEXMORA_SIGN_PKCS12=$work/cert.p12 VEXMORA_SIGN_PASSWORD=$password \
  "$root/script/pack-release" "$build" "$prefix" "$work/signed"
zip=Vexmora-1.0-win32.zip
for kind in unsigned signed; do
  unzip -q "$work/$kind/$zip" -d "$work/$kind/unpacked"
done
unsigned=$work/unsigned/unpacked/Vexmora.exe
signed=$work/signed/unpacked/Vexmora.exe

verify=$(osslsigncode verify -CAfile "$work/cert.pem" -in "$signed" 2>&1) &&
  grep -q "Signature verification: ok" <<<"$verify" &&
  pass "osslsigncode verify accepts the signature against the certificate" ||
  fail "the signature does not verify: $(tail -3 <<<"$verify")"
grep -q "Message digest algorithm  : SHA256" <<<"$verify" && pass "SHA-256 digests" ||
  fail "not signed with SHA-256 digests"
osslsigncode verify -in "$unsigned" >/dev/null 2>&1 && fail "the default release is signed" ||
  pass "unsigned by default"

# Removing the signature gives back the unsigned program. The PE checksum
# (at 88 bytes into the PE header) is the signer's to set, and the signature
# table starts on an 8-byte boundary, so up to 7 zero bytes pad the program.
osslsigncode remove-signature -in "$signed" -out "$work/removed.exe" >/dev/null
pe=$(od -An -tu4 -j 60 -N 4 "$unsigned" | tr -d ' ')
checksum=$((pe + 88))
size=$(stat -c %s "$unsigned")
differing=$({ cmp -l "$unsigned" <(head -c "$size" "$work/removed.exe") || true; } | awk -v lo=$((checksum + 1)) \
  -v hi=$((checksum + 4)) '$1 < lo || $1 > hi' | wc -l)
padding=$(tail -c +$((size + 1)) "$work/removed.exe" | od -An -tx1 | tr -d ' \n')
if ((differing == 0)) && [[ $padding =~ ^(00){0,7}$ ]]; then
  pass "without its signature the program is the unsigned one (all $size bytes but the" \
    "4-byte checksum; then $((${#padding} / 2)) zero bytes of padding)"
else
  fail "without its signature the program differs from the unsigned one in $differing bytes," \
    "padding '$padding'"
fi
for file in hosts README.txt NOTICES.txt; do
  cmp -s "$work/unsigned/unpacked/$file" "$work/signed/unpacked/$file" || fail "$file differs"
done

(cd "$work/signed" && sha256sum -c --quiet SHA256SUMS) && pass "SHA256SUMS names the signed zip" ||
  fail "SHA256SUMS does not match the signed zip"
grep -q "^signature: Authenticode, SHA-256, .*certificate CN *= *Vexmora throwaway test signer" \
  "$work/signed/BUILD-INFO" && pass "BUILD-INFO names the signature and its certificate" ||
  fail "BUILD-INFO does not describe the signature: $(grep signature "$work/signed/BUILD-INFO")"
grep -qx "signature: none" "$work/unsigned/BUILD-INFO" || fail "the unsigned BUILD-INFO claims a signature"

if VEXMORA_SIGN_PKCS12=$work/cert.p12 VEXMORA_SIGN_PASSWORD=wrong \
  "$root/script/pack-release" "$build" "$prefix" "$work/wrong" 2>/dev/null; then
  fail "a wrong password still made a release"
elif [ -f "$work/wrong/$zip" ]; then
  fail "a wrong password left a zip behind"
else
  pass "a wrong password makes no release"
fi
((failures == 0))
