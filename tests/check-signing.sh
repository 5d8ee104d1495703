#!/usr/bin/env bash
# The signed release, with throwaway code-signing certificates made here (no
# network), as a table of the certificate files people have: RSA exported
# today, RSA exported the older way (-legacy: RC2-40, as OpenSSL 1.x made
# them), one without a password, an ECDSA key, an RSA certificate issued by an
# in-house ECDSA CA of the same serial number and exported with it, the names
# and serial numbers bought certificates have (a comma in the issuer's name, an
# organisation named in Chinese, serial hex 10, serials of 16 and 20 bytes),
# and one signed with a time stamp from a stand-in authority on the loopback
# address. For each: the signature verifies against its certificate; without
# it the program is the unsigned release's, every byte but the PE checksum and
# the padding the signature table needs; SHA256SUMS and BUILD-INFO describe
# the signed zip, BUILD-INFO naming the signer and rightly saying whether
# signing again gives the same bytes; the password is on no command line. Then
# BUILD-INFO's signing tool, a time-stamping address with a user name and
# password (refused before signing, shown nowhere), packing over an earlier
# release, and the failures: a wrong password, an authority that does not
# answer, or a final move that fails, makes no release, says why, and leaves
# the release made before it byte for byte.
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
# Every file of a release folder with its sum, to compare it before and after.
sums() { (cd "$1" 2>/dev/null && find . -type f -exec sha256sum {} + | sort); }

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
tsa_port=$(cat "$work/tsa.port")
stamp_url="http://127.0.0.1:$tsa_port/"

# The options for a new key of kind $1 (rsa or ec), into the caller's newkey.
new_key() {
  case $1 in
    rsa) newkey=(-newkey rsa:2048) ;;
    ec) newkey=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1) ;;
  esac
}
# A certificate for the name $3 (as -subj takes it, in UTF-8) into $1.key and
# $1.pem, with a key of $2 (rsa or ec), serial $4 where not "-": self-signed
# for code signing, or, with a CA's files $5 (.key, .pem), issued by it.
make_certificate() {
  local newkey serial=()
  new_key "$2"
  [ "$4" = - ] || serial=(-set_serial "$4")
  if [ -z "${5:-}" ]; then
    openssl req -x509 -utf8 "${newkey[@]}" -nodes -days 2 -subj "$3" -keyout "$1.key" -out "$1.pem" \
      "${serial[@]}" -addext "keyUsage=digitalSignature" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
  else
    openssl req -utf8 "${newkey[@]}" -nodes -subj "$3" -keyout "$1.key" -out "$1.csr" 2>/dev/null
    printf 'keyUsage=digitalSignature\nextendedKeyUsage=codeSigning\n' >"$1.ext"
    openssl x509 -req -in "$1.csr" -CA "$5.pem" -CAkey "$5.key" "${serial[@]}" -days 2 \
      -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  fi
}
# A CA's certificate for the name $3 into $1.key and $1.pem, key $2, serial $4.
make_ca() {
  local newkey
  new_key "$2"
  openssl req -x509 -utf8 "${newkey[@]}" -nodes -days 2 -subj "$3" -keyout "$1.key" -out "$1.pem" \
    -set_serial "$4" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,digitalSignature,keyCertSign" 2>/dev/null
}

# The issuers: each a CA's key, serial, name as -subj takes it and as
# BUILD-INFO shows it (OpenSSL's one-line form, UTF-8 as it is), and the
# signer's name it issues, in the same two forms ("$label" stands for the
# row's label).
issuer_of() {
  case $1 in
    self) ca=() signer_subj="/CN=Vexmora throwaway $label signer"
      signer_shown="CN = Vexmora throwaway $label signer" ;;
    in-house) ca=(ec 1 "/CN=Vexmora throwaway in-house CA" "CN = Vexmora throwaway in-house CA")
      signer_subj="/CN=Vexmora throwaway $label signer"
      signer_shown="CN = Vexmora throwaway $label signer" ;;
    digicert) ca=(rsa 0x0B6D1E37A2C4F58E29D0C7B3A1E6F482 "/C=US/O=DigiCert, Inc./CN=Vexmora Throwaway Code Signing CA"
      'C = US, O = "DigiCert, Inc.", CN = Vexmora Throwaway Code Signing CA')
      signer_subj="/C=US/O=Vexmora Throwaway, Inc./CN=Vexmora throwaway $label signer"
      signer_shown="C = US, O = \"Vexmora Throwaway, Inc.\", CN = Vexmora throwaway $label signer" ;;
    chinese) ca=(rsa 0x3A "/C=CN/O=维克斯测试认证有限公司/CN=Vexmora throwaway 代码签名 CA"
      "C = CN, O = 维克斯测试认证有限公司, CN = Vexmora throwaway 代码签名 CA")
      signer_subj="/C=CN/O=维克斯莫拉软件有限公司/CN=Vexmora throwaway $label signer"
      signer_shown="C = CN, O = 维克斯莫拉软件有限公司, CN = Vexmora throwaway $label signer" ;;
  esac
}

# The osslsigncode on PATH, as it names itself.
signing_tool=$(osslsigncode --version 2>/dev/null | sed -n '1s/, using:$//p')

#   label      key  export   password  issuer    serial                                       stamp  signing again gives
rows='
rsa        rsa  -        secret    self      -                                            -      the-same-bytes
legacy     rsa  -legacy  secret    self      -                                            -      the-same-bytes
empty      rsa  -        -         self      -                                            -      the-same-bytes
ecdsa      ec   -        secret    self      -                                            -      new-bytes
ca-issued  rsa  -        secret    in-house  1                                            -      the-same-bytes
comma      rsa  -        secret    digicert  0x7ABCDEF1                                   -      the-same-bytes
utf8       rsa  -        secret    chinese   0x8F0E1D2C3B4A59687786958493A2B1C0           -      the-same-bytes
hex-10     rsa  -        secret    in-house  0x10                                         -      the-same-bytes
serial-20  rsa  -        secret    digicert  0x5C3A9F0E7D21B4C68A0F3E5D7C9B1A2F4E6D8C0B   -      the-same-bytes
stamped    rsa  -        secret    self      -                                            tsa    new-bytes
'
while read -r label key export password issuer serial stamp again; do
  [ -n "$label" ] || continue
  echo "== $label"
  [ "$password" = - ] && password= || password="throwaway-$RANDOM$RANDOM-$label"
  printf '%s' "$password" >"$work/$label.password"
  case $key in
    rsa) keyname=RSA ;;
    ec) keyname=ECDSA ;;
  esac
  issuer_of "$issuer"
  chain=()
  if [ ${#ca[@]} -gt 0 ]; then
    # An in-house CA starts its serials at 1, its own included: the signer of
    # serial 1 shares its serial, and even its issuer's name, with the CA.
    make_ca "$work/$label-ca" "${ca[0]}" "${ca[2]}" "${ca[1]}"
    make_certificate "$work/$label" "$key" "$signer_subj" "$serial" "$work/$label-ca"
    chain=(-certfile "$work/$label-ca.pem")
    issuer_shown=${ca[3]}
  else
    make_certificate "$work/$label" "$key" "$signer_subj" "$serial"
    issuer_shown=$signer_shown
  fi
  serial_shown=$(openssl x509 -noout -serial -in "$work/$label.pem" | sed 's/^serial=//')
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
  if [ "$issuer" = in-house ] && [ "$serial" = 1 ]; then
    # OpenSSL's own chain lookup takes the CA for the signer here (the same
    # issuer and serial), so only BUILD-INFO's check of the key stands.
    { osslsigncode verify -in "$signed" 2>&1 || true; } | grep -q "Message digest algorithm *: SHA256" &&
      pass "$label: signed, SHA-256 digests" || fail "$label: not signed with SHA-256 digests"
  else
    trusted=$work/$label.pem
    [ ${#ca[@]} -eq 0 ] || trusted=$work/$label-ca.pem
    verify=$(osslsigncode verify -CAfile "$trusted" -TSA-CAfile "$work/tsa.pem" \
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
  named="signature: Authenticode, SHA-256; certificate $signer_shown; issued by $issuer_shown;"
  named+=" serial $serial_shown; key $keyname; time-stamped: "
  [[ $info == "$named"* ]] &&
    pass "$label: BUILD-INFO names the signer ($signer_shown, serial $serial_shown) and its $keyname key" ||
    fail "$label: BUILD-INFO does not name the signer: $info (expected: $named...)"
  tool=$(sed -n 's/^signed with: //p' "$work/$label/BUILD-INFO")
  [ "$tool" = "$signing_tool" ] && pass "$label: BUILD-INFO names the osslsigncode that signed ($tool)" ||
    fail "$label: BUILD-INFO says it was signed with \"$tool\", not $signing_tool"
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

# The signing tool BUILD-INFO names is the one that signed, as it names
# itself, whatever the system's package of that name: a stand-in first on
# PATH that calls itself 2.99 signs through the real one. A zip described on
# its own claims no tool.
echo "== the signing tool"
mkdir "$work/other-osslsigncode"
cat >"$work/other-osslsigncode/osslsigncode" <<OSSLSIGNCODE
#!/bin/sh
[ "\$1" = --version ] && { printf 'osslsigncode 2.99-stand-in, using:\\n\\tno OpenSSL\\n'; exit 0; }
exec "$(command -v osslsigncode)" "\$@"
OSSLSIGNCODE
chmod +x "$work/other-osslsigncode/osslsigncode"
env VEXMORA_SIGN_PKCS12="$work/empty.p12" VEXMORA_SIGN_PASSWORD= PATH="$work/other-osslsigncode:$PATH" \
  "$root/script/pack-release" "$build" "$prefix" "$work/other-tool" 2>"$work/other-tool.err" ||
  fail "no release through the stand-in osslsigncode: $(cat "$work/other-tool.err")"
grep -qx "signed with: osslsigncode 2.99-stand-in" "$work/other-tool/BUILD-INFO" 2>/dev/null &&
  pass "BUILD-INFO names the osslsigncode that signed, as it names itself" ||
  fail "BUILD-INFO names another signing tool: $(grep "^signed with" "$work/other-tool/BUILD-INFO" 2>/dev/null)"
! grep -q "^signed with" "$work/unsigned/BUILD-INFO" && pass "an unsigned release names no signing tool" ||
  fail "an unsigned release names a signing tool"
! "$root/script/build-info" "$work/rsa/$zip" | grep -q "^signed with" &&
  pass "a signed zip described on its own claims no signing tool" ||
  fail "BUILD-INFO claims a signing tool it did not see sign"

# A time-stamping address with a user name and password: osslsigncode takes
# it only on its command line, so it is refused before anything is signed,
# and the password shows nowhere: on no process's command line while the
# packing runs (every one read, again and again), in no message, in no file.
echo "== a time-stamping address with a user name and password"
tsa_password="tsa-pass-$RANDOM$RANDOM"
pack "$work/kept"
before=$(sums "$work/kept")
# Reads every process's command line again and again, with bash builtins
# alone, so that its own carries nothing. $1: the secret; $2: where command
# lines holding it go; $3: where a line goes for each sweep.
watch_for() {
  local file line arguments
  while :; do
    for file in /proc/[0-9]*/cmdline; do
      { mapfile -d '' -t arguments <"$file"; } 2>/dev/null || continue
      line="${arguments[*]}"
      [[ $line != *"$1"* ]] || echo "$line" >>"$2"
    done
    echo >>"$3"
  done
}
# Packs into $work/kept with the RSA certificate and the variables given as
# NAME=VALUE, exported, never handed to env (the test's own command lines
# then carry no secret), while watch_for reads every command line for $1.
# What it said goes to $2; made says whether a release was made.
pack_watching() {
  local secret=$1 out=$2 watcher assignment
  shift 2
  : >"$work/command-lines" >"$work/seen-command-lines" >"$work/sweeps"
  watch_for "$secret" "$work/seen-command-lines" "$work/sweeps" &
  watcher=$!
  (
    unset no_proxy NO_PROXY
    export VEXMORA_SIGN_PKCS12="$work/rsa.p12"
    for assignment; do export "$assignment"; done
    VEXMORA_SIGN_PASSWORD=$(cat "$work/rsa.password")
    export VEXMORA_SIGN_PASSWORD
    pack "$work/kept"
  ) >"$out" 2>&1 && made=yes || made=no
  kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null || true
}
pack_watching "$tsa_password" "$work/credentials.out" \
  "VEXMORA_SIGN_TIMESTAMP=http://builder:$tsa_password@127.0.0.1:$tsa_port/"
[ "$made" = no ] && pass "an address with credentials makes no release" ||
  fail "an address with credentials made a release"
grep -q "carries a user name and password" "$work/credentials.out" &&
  grep -q "an authority that needs no credentials" "$work/credentials.out" &&
  grep -q "local proxy of your own" "$work/credentials.out" &&
  pass "the refusal says why, and what to use instead" ||
  fail "the refusal says: $(cat "$work/credentials.out")"
! grep -q "osslsigncode sign" "$work/command-lines" && pass "nothing was signed before the refusal" ||
  fail "osslsigncode signed before the refusal: $(grep "osslsigncode sign" "$work/command-lines")"
sweeps=$(wc -l <"$work/sweeps")
if [ -s "$work/seen-command-lines" ]; then
  fail "the time-stamping password was on a command line: $(head -3 "$work/seen-command-lines")"
elif ((sweeps == 0)); then
  fail "no command line was read while the packing ran"
else
  pass "the time-stamping password was on no process's command line ($sweeps sweeps of them all)"
fi
grep -qF -- "$tsa_password" "$work/credentials.out" "$work/command-lines" &&
  fail "the time-stamping password is in a message or a command line" ||
  pass "the time-stamping password is in no message"
after=$(sums "$work/kept")
[ "$before" = "$after" ] && ! grep -rqF -- "$tsa_password" "$work/kept" &&
  pass "the release made before is as it was, and no file holds the password" ||
  fail "the release made before changed, or holds the password"

# An authority that does not answer is named as the cause, never the password
# or the certificate; the release made before stays.
echo "== a time-stamping authority that does not answer"
silent_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
if pack "$work/kept" VEXMORA_SIGN_PKCS12="$work/rsa.p12" VEXMORA_SIGN_PASSWORD="$(cat "$work/rsa.password")" \
  VEXMORA_SIGN_TIMESTAMP="http://127.0.0.1:$silent_port/" 2>"$work/silent.err"; then
  fail "a time stamp that never came still made a release"
else
  grep -q "the time-stamping authority http://127.0.0.1:$silent_port/ gave no time stamp" "$work/silent.err" &&
    ! grep -qi "wrong password\|does not open\|not a code-signing\|PKCS#12" "$work/silent.err" &&
    pass "the failure names the authority, not the password or the certificate" ||
    fail "the failure says: $(cat "$work/silent.err")"
  after=$(sums "$work/kept")
  [ "$before" = "$after" ] && pass "the release made before is as it was" ||
    fail "the release made before changed"
fi

# A proxy from the environment with a user name and password: osslsigncode
# 2.9 prints it when the stamp fails, and the message shows it without them.
echo "== a proxy with a user name and password"
proxy_password="proxy-pass-$RANDOM$RANDOM"
if (
  unset no_proxy NO_PROXY
  export http_proxy="http://proxyuser:$proxy_password@127.0.0.1:$silent_port/"
  pack "$work/kept" VEXMORA_SIGN_PKCS12="$work/rsa.p12" VEXMORA_SIGN_PASSWORD="$(cat "$work/rsa.password")" \
    VEXMORA_SIGN_TIMESTAMP="$stamp_url"
) 2>"$work/proxy.err"; then
  fail "a time stamp through a proxy that never answered still made a release"
else
  grep -q "the time-stamping authority $stamp_url (through the proxy in http_proxy) gave no time stamp" \
    "$work/proxy.err" && pass "the failure names the authority and the proxy" ||
    fail "the failure says: $(cat "$work/proxy.err")"
  ! grep -qF -- "$proxy_password" "$work/proxy.err" && pass "and shows the proxy's password nowhere" ||
    fail "the proxy's password is in the message: $(grep -F -- "$proxy_password" "$work/proxy.err")"
fi

# Credentials however an address is written, in the forms curl and
# osslsigncode take: without a scheme, or with "/", "@" or ":" in the
# password. A time-stamping address so written is refused before anything is
# signed; a proxy so written is named without them. Either way the password
# is in no output and on no process's command line.
echo "== credentials however an address is written"
for form in "no scheme|builder:PW@127.0.0.1:PORT/" "a slash|http://builder:pa/PW@127.0.0.1:PORT/" \
  "an at sign|http://builder:pa@PW@127.0.0.1:PORT/" "a colon|http://builder:pa:PW@127.0.0.1:PORT/" \
  "escaped|http://builder:pa%2FPW@127.0.0.1:PORT/"; do
  label=${form%%|*}
  secret="form-pass-$RANDOM$RANDOM"
  address=${form#*|}
  address=${address//PW/$secret}
  address=${address//PORT/$silent_port}
  for variable in VEXMORA_SIGN_TIMESTAMP http_proxy; do
    pack_watching "$secret" "$work/form.out" "VEXMORA_SIGN_TIMESTAMP=$stamp_url" "$variable=$address"
    what="$label in $variable"
    if [ "$made" = yes ]; then
      fail "$what: a release was made"
    elif [ "$variable" = VEXMORA_SIGN_TIMESTAMP ]; then
      grep -q "carries a user name and password" "$work/form.out" &&
        ! grep -q "osslsigncode sign" "$work/command-lines" &&
        pass "$what: refused before anything was signed" ||
        fail "$what: not refused first: $(cat "$work/form.out")"
    else
      grep -q "(through the proxy in http_proxy) gave no time stamp" "$work/form.out" &&
        pass "$what: the failure names the proxy" || fail "$what: the failure says: $(cat "$work/form.out")"
    fi
    if grep -qF -- "$secret" "$work/form.out" "$work/command-lines"; then
      fail "$what: the password is in a message: $(grep -hF -- "$secret" "$work/form.out")"
    elif [ -s "$work/seen-command-lines" ] || ! [ -s "$work/sweeps" ]; then
      fail "$what: the password was on a command line, or none was read: $(head -2 "$work/seen-command-lines")"
    else
      pass "$what: the password is in no message and on no command line ($(wc -l <"$work/sweeps") sweeps)"
    fi
  done
done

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
[ "\$1" = asn1parse ] && exit 1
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
before=$(sums "$work/twice")
if env PATH="$work/failing-mv:$PATH" "$root/script/pack-release" "$build" "$prefix" "$work/twice" \
  2>"$work/move.err"; then
  fail "a failed final move still reported a release"
else
  grep -q "pack-release: putting the new release in place of .* failed; .*twice is as it was" \
    "$work/move.err" && pass "the failed move is named" || fail "the failure says: $(cat "$work/move.err")"
  after=$(sums "$work/twice")
  [ "$before" = "$after" ] && pass "the earlier release is back, byte for byte" ||
    fail "the earlier release is not back: $(diff <(echo "$before") <(echo "$after") | head -5)"
  left=$(find "$work" -maxdepth 1 -name '.twice.*')
  [ -z "$left" ] && pass "nothing under a hidden name is left beside it" || fail "left beside it: $left"
fi

# A failed signing makes no release and leaves the one made before as it was.
echo "== a wrong password"
pack "$work/previous"
before=$(sums "$work/previous")
if pack "$work/previous" VEXMORA_SIGN_PKCS12="$work/rsa.p12" VEXMORA_SIGN_PASSWORD=wrong VEXMORA_SIGN_TIMESTAMP="$stamp_url" \
  2>"$work/wrong.err"; then
  fail "a wrong password still made a release"
else
  grep -q "pack-release: packing the zip .* failed; .*previous is as it was" "$work/wrong.err" &&
    pass "a wrong password makes no release and says which step failed" ||
    fail "the failure does not say which step failed: $(cat "$work/wrong.err")"
  grep -q "rsa.p12 does not open with the password in VEXMORA_SIGN_PASSWORD" "$work/wrong.err" &&
    ! grep -qi "time.stamp" "$work/wrong.err" &&
    pass "and names the password as the cause, not the time stamp" ||
    fail "the failure does not name the password: $(cat "$work/wrong.err")"
  after=$(sums "$work/previous")
  [ "$before" = "$after" ] && pass "the release made before is byte for byte as it was" ||
    fail "the release made before changed: $(diff <(echo "$before") <(echo "$after") | head -5)"
  left=$(find "$work" -maxdepth 1 -name '.previous.*')
  [ -z "$left" ] && pass "nothing half-made is left beside it" || fail "left beside it: $left"
fi
((failures == 0))
