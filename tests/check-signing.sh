#!/usr/bin/env bash
# The signed release, with throwaway code-signing certificates made here (no
# network), as a table of the certificate files people have: RSA exported
# today, RSA exported the older way (-legacy: RC2-40, as OpenSSL 1.x made
# them), one without a password, an ECDSA key, an RSA certificate issued by an
# in-house ECDSA CA of the same serial number and exported with it, and one
# signed with a time stamp from a stand-in authority on the loopback address,
# whose address carries a user and password. For each: the
# signature verifies against its certificate; without it the program is the
# unsigned release's, every byte but the PE checksum and the padding the
# signature table needs; SHA256SUMS and BUILD-INFO describe the signed zip,
# BUILD-INFO rightly saying whether signing again gives the same bytes; the
# password is on no command line. Then packing over an earlier release, and the
# failures: a wrong password, or a final move that fails, makes no release and
# leaves the release made before it byte for byte.
# $1: the build tree; $2: the toolchain prefix.
set -euo pipefail
export LC_ALL=C
build=$1
prefix=$2
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
tsa=
trap '[ -z "$tsa" ] || kill "$tsa" 2>/dev/null; rm -rf "$work"' EXIT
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

# A time-stamping authority of our own on the loopback address (RFC 3161
# replies made by openssl ts), for the time-stamped row.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vexmora throwaway time stamps" \
  -keyout "$work/tsa.key" -out "$work/tsa.pem" -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=critical,timeStamping" 2>/dev/null
echo 01 >"$work/tsa.serial"
cat >"$work/tsa.cnf" <<CNF
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $work/tsa.serial
signer_cert = $work/tsa.pem
signer_key = $work/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256
tsa_name = yes
ess_cert_id_alg = sha256
CNF
python3 "$(dirname "$0")/stand-in-tsa.py" "$work/tsa.cnf" >"$work/tsa.port" &
tsa=$!
for _ in $(seq 100); do [ -s "$work/tsa.port" ] && break; sleep 0.1; done
stamp_url="http://builder:s3cret@127.0.0.1:$(cat "$work/tsa.port")/"

# A self-signed certificate of $2 (rsa or ec) for "/CN=$3" into $1.key/$1.pem,
# with serial $4 and key usage $5 where given.
make_certificate() {
  local newkey
  case $2 in
    rsa) newkey=(-newkey rsa:2048) ;;
    ec) newkey=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1) ;;
  esac
  openssl req -x509 "${newkey[@]}" -nodes -days 2 -subj "/CN=$3" -keyout "$1.key" -out "$1.pem" \
    ${4:+-set_serial "$4"} -addext "keyUsage=${5:-digitalSignature}" \
    -addext "extendedKeyUsage=codeSigning" 2>/dev/null
}

#   label     key  export   password  issuer  stamp  signing again gives
rows='
rsa        rsa  -        secret    self    -      the-same-bytes
legacy     rsa  -legacy  secret    self    -      the-same-bytes
empty      rsa  -        -         self    -      the-same-bytes
ecdsa      ec   -        secret    self    -      new-bytes
ca-issued  rsa  -        secret    ca      -      the-same-bytes
stamped    rsa  -        secret    self    tsa    new-bytes
'
while read -r label key export password issuer stamp again; do
  [ -n "$label" ] || continue
  echo "== $label"
  [ "$password" = - ] && password= || password="throwaway-$RANDOM$RANDOM-$label"
  case $key in
    rsa) keyname=RSA ;;
    ec) keyname=ECDSA ;;
  esac
  subject="Vexmora throwaway $label signer"
  chain=()
  if [ "$issuer" = ca ]; then
    # An in-house CA starts its serials at 1, its own included: the signer
    # shares its serial, and even its issuer's name, with the CA.
    make_certificate "$work/$label-ca" ec "Vexmora throwaway in-house CA" 1 digitalSignature,keyCertSign
    openssl req -newkey rsa:2048 -nodes -subj "/CN=$subject" -keyout "$work/$label.key" \
      -out "$work/$label.csr" 2>/dev/null
    printf 'keyUsage=digitalSignature\nextendedKeyUsage=codeSigning\n' >"$work/$label.ext"
    openssl x509 -req -in "$work/$label.csr" -CA "$work/$label-ca.pem" -CAkey "$work/$label-ca.key" \
      -set_serial 1 -days 2 -extfile "$work/$label.ext" -out "$work/$label.pem" 2>/dev/null
    chain=(-certfile "$work/$label-ca.pem")
  else
    make_certificate "$work/$label" "$key" "$subject"
  fi
  openssl pkcs12 -export $([ "$export" = - ] || echo "$export") -inkey "$work/$label.key" \
    -in "$work/$label.pem" "${chain[@]}" -out "$work/$label.p12" -passout "pass:$password" 2>/dev/null
  : >"$work/command-lines"
  certificate=(VEXMORA_SIGN_PKCS12="$work/$label.p12" VEXMORA_SIGN_PASSWORD="$password")
  [ "$stamp" = - ] || certificate+=(VEXMORA_SIGN_TIMESTAMP="$stamp_url")
  if ! pack "$work/$label" "${certificate[@]}" 2>"$work/$label.err"; then
    fail "$label: no release: $(tail -4 "$work/$label.err")"
    continue
  fi
  unpack "$work/$label"
  signed=$work/$label/unpacked/Vexmora.exe
  if [ "$issuer" = ca ]; then
    # OpenSSL's own chain lookup takes the CA for the signer here (the same
    # issuer and serial), so only BUILD-INFO's check of the key stands.
    { osslsigncode verify -in "$signed" 2>&1 || true; } | grep -q "Message digest algorithm *: SHA256" &&
      pass "$label: signed, SHA-256 digests" || fail "$label: not signed with SHA-256 digests"
  else
    verify=$(osslsigncode verify -CAfile "$work/$label.pem" -TSA-CAfile "$work/tsa.pem" \
      -in "$signed" 2>&1) &&
      grep -q "^Signature verification: ok" <<<"$verify" &&
      grep -q "Message digest algorithm *: SHA256" <<<"$verify" &&
      pass "$label: the signature verifies against the certificate, SHA-256 digests" ||
      fail "$label: the signature does not verify: $(tail -3 <<<"$verify")"
  fi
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
  # The time stamp as the signature holds it; never the address, nor what the
  # environment says.
  if [ "$stamp" = - ]; then
    [[ $info == *"; time-stamped: no" ]] && pass "$label: BUILD-INFO says it has no time stamp" ||
      fail "$label: BUILD-INFO claims a time stamp: $info"
    again_info=$(VEXMORA_SIGN_TIMESTAMP=http://builder:s3cret@tsa.example/ "$root/script/build-info" \
      "$work/$label/$zip" | grep "^signature:")
    [[ $again_info == *"; time-stamped: no" ]] &&
      pass "$label: a time-stamping address in the environment does not make BUILD-INFO claim one" ||
      fail "$label: BUILD-INFO read the time stamp from the environment: $again_info"
  else
    [[ $info == *"; time-stamped: "*" GMT by "*"Vexmora throwaway time stamps" ]] &&
      pass "$label: BUILD-INFO gives the time stamp's time and authority" ||
      fail "$label: BUILD-INFO does not give the time stamp: $info"
  fi
  if grep -q "s3cret\|builder@\|127\.0\.0\.1\|tsa\.example" "$work/$label/BUILD-INFO"; then
    fail "$label: BUILD-INFO carries the time-stamping address or its credentials"
  fi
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

# The entry osslsigncode extracts, in the bytes each version writes: 2.5's
# 8-byte header (length, revision 2.0, type 2) before the signature, 2.9's
# signature alone, each with padding after it; and 2.5's header whose length
# ends in the byte 0x30 that also begins a signature.
echo "== the two layouts osslsigncode extracts"
# A DER SEQUENCE of $1 bytes in all.
der() {
  local body=$(($1 - 4))
  printf "\\x30\\x82\\x$(printf %02x $((body >> 8)))\\x$(printf %02x $((body & 255)))"
  head -c "$body" /dev/zero | tr '\0' '\6'
}
header() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8)))\\x00\\x00\\x00\\x02\\x02\\x00"; }
while read -r label size headed; do
  der "$size" >"$work/layout.der"
  { if [ "$headed" = yes ]; then header $((size + 8)); fi
    cat "$work/layout.der"
    printf '\0\0\0\0'; } >"$work/layout.entry"
  if "$root/script/signature-of" "$work/layout.entry" >"$work/layout.out" &&
    cmp -s "$work/layout.der" "$work/layout.out"; then
    pass "$label: the signature is read whole"
  else
    fail "$label: the signature read is not the one written"
  fi
done <<'LAYOUTS'
osslsigncode-2.9 1536 no
osslsigncode-2.5 1536 yes
osslsigncode-2.5,-its-length-ending-in-0x30 296 yes
LAYOUTS
printf 'not a signature' >"$work/layout.entry"
"$root/script/signature-of" "$work/layout.entry" >/dev/null 2>&1 &&
  fail "an entry without a signature was read as one" || pass "an entry without a signature is refused"

# BUILD-INFO failing inside pack-release is named as its own step: openssl
# refusing to read the signature, played by a stand-in first on PATH.
echo "== BUILD-INFO failing"
mkdir "$work/failing-openssl"
cat >"$work/failing-openssl/openssl" <<OPENSSL
#!/bin/sh
[ "\$1" = pkcs7 ] && exit 1
exec "$(command -v openssl)" "\$@"
OPENSSL
chmod +x "$work/failing-openssl/openssl"
if env VEXMORA_SIGN_PKCS12="$work/empty.p12" VEXMORA_SIGN_PASSWORD= \
  PATH="$work/failing-openssl:$PATH" "$root/script/pack-release" "$build" "$prefix" \
  "$work/described" 2>"$work/described.err"; then
  fail "a BUILD-INFO that failed still made a release"
else
  grep -q "pack-release: describing the zip (BUILD-INFO: script/build-info) failed" \
    "$work/described.err" && pass "the failing BUILD-INFO step is named" ||
    fail "the failure says: $(cat "$work/described.err")"
  [ ! -e "$work/described" ] && pass "and no release is made" || fail "a release was made"
fi

# A release packed over an earlier one takes its place whole: the folder then
# holds exactly the new release, and nothing is left beside it.
echo "== packing over an earlier release"
pack "$work/twice"
pack "$work/twice" VEXMORA_SIGN_PKCS12="$work/rsa.p12" VEXMORA_SIGN_PASSWORD=x 2>/dev/null &&
  fail "a wrong password still made a release" || true
pack "$work/twice" VEXMORA_SIGN_PKCS12="$work/empty.p12" VEXMORA_SIGN_PASSWORD=
held=$(cd "$work/twice" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$held" = "./BUILD-INFO ./SHA256SUMS ./$zip " ] && pass "the folder holds exactly the new release" ||
  fail "the folder holds: $held"
grep -q "certificate CN = Vexmora throwaway empty signer" "$work/twice/BUILD-INFO" &&
  pass "and it is the new one" || fail "the release in the folder is not the new one"
left=$(find "$work" -maxdepth 1 -name '.twice.*')
[ -z "$left" ] && pass "nothing is left beside it" || fail "left beside it: $left"

# The final move failing: the earlier release is put back before the message
# says so, and nothing under a hidden name stays.
echo "== the final move fails"
mkdir "$work/failing-mv"
real_mv=$(command -v mv)
cat >"$work/failing-mv/mv" <<MV
#!/bin/sh
for last; do :; done
case "\$*" in *.twice.new.*) [ "\$last" = "$work/twice" ] && exit 1 ;; esac
exec "$real_mv" "\$@"
MV
chmod +x "$work/failing-mv/mv"
before=$(cd "$work/twice" && find . -type f -exec sha256sum {} + | sort)
if env PATH="$work/failing-mv:$PATH" "$root/script/pack-release" "$build" "$prefix" "$work/twice" \
  2>"$work/move.err"; then
  fail "a failed final move still reported a release"
else
  grep -q "pack-release: putting the new release in place of .* failed; .*twice is as it was" \
    "$work/move.err" && pass "the failed move is named" || fail "the failure says: $(cat "$work/move.err")"
  after=$(cd "$work/twice" 2>/dev/null && find . -type f -exec sha256sum {} + | sort)
  [ "$before" = "$after" ] && pass "the earlier release is back, byte for byte" ||
    fail "the earlier release is not back: $(diff <(echo "$before") <(echo "$after") | head -5)"
  left=$(find "$work" -maxdepth 1 -name '.twice.*')
  [ -z "$left" ] && pass "nothing under a hidden name is left beside it" || fail "left beside it: $left"
fi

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
