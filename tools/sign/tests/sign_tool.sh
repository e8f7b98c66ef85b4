#!/bin/bash
# larkspool-sign against Debian's minisign: its keys and signatures work both ways, its
# signatures carry the version the updater reads, and a key is never overwritten.
set -euo pipefail
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "FAIL: $*" >&2; exit 1; }

config=$("$tool" keygen secret.key public.key)
[ "$(stat -c %a secret.key)" = 600 ] || fail "the secret key is readable by others"
[ ${#config} = 152 ] || fail "the configuration form has ${#config} characters"
[ "$(printf '%s' "$config" | base64 -d)" = "$(cat public.key)" ] || fail "the configuration form is not the key file"

printf 'a package\n%.0s' {1..5000} > larkspool_0.8.0_amd64.deb
printf 'an image\n' > Larkspool-0.8.0.AppImage
"$tool" sign secret.key 0.8.0 larkspool_0.8.0_amd64.deb Larkspool-0.8.0.AppImage > signatures
for f in larkspool_0.8.0_amd64.deb Larkspool-0.8.0.AppImage; do
  out=$(minisign -V -p public.key -m "$f") || fail "minisign refuses the signature of $f"
  grep -q "file:$f	version:0.8.0" <<<"$out" || fail "the trusted comment lacks the version: $out"
done
[ "$(head -1 signatures | base64 -d)" = "$(cat larkspool_0.8.0_amd64.deb.minisig)" ] ||
  fail "the printed signature is not the .minisig file"

# Our secret key signs with minisign, and minisign's signs with ours.
printf 'other\n' > other
minisign -S -s secret.key -m other -t "version:0.8.0" >/dev/null || fail "minisign refuses our secret key"
minisign -V -p public.key -m other >/dev/null || fail "minisign's signature with our key does not verify"
minisign -G -W -p theirs.pub -s theirs.key >/dev/null
"$tool" sign theirs.key 1.0.0-beta.2 other >/dev/null
minisign -V -p theirs.pub -m other | grep -q "version:1.0.0-beta.2" || fail "a minisign key does not sign"

# Refusals: an existing key, a version that is none, a missing file.
! "$tool" keygen secret.key fresh.pub 2>/dev/null || fail "keygen overwrote a secret key"
[ ! -e fresh.pub ] || fail "keygen wrote half a pair"
! "$tool" sign secret.key 0.8 other 2>/dev/null || fail "a version that is none was signed"
! "$tool" sign secret.key 0.8.0 missing 2>/dev/null || fail "a missing file was signed"
echo "ok"
