#!/usr/bin/env bash
# Checks the .rpm as a publisher would before shipping it: signs it with a key made for
# this run alone (a publisher signs with their own), trusts that key in a scratch rpm
# database, and runs rpmlint, which must report no error (doc/rpmlintrc holds its
# filters, each with its reason). tests/package-check.sh checks what it holds and needs.
#   rpm-check.sh RPM
set -euo pipefail
rpm=$(realpath "$1") top=$(realpath "$(dirname "$0")/..")
work=$(mktemp -d)
trap 'gpgconf --kill gpg-agent >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
export HOME=$work GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
echo "%_dbpath $work/rpmdb" >"$HOME/.rpmmacros"
gpg --batch --pinentry-mode loopback --passphrase '' \
  --quick-gen-key "Tarnquell check <check@example.org>" rsa3072 sign never 2>/dev/null
gpg --armor --export >"$work/key.asc"
rpm --initdb && rpm --import "$work/key.asc"
mkdir "$work/signed"
signed=$work/signed/$(basename "$rpm")
cp "$rpm" "$signed"
rpmsign --addsign --define "__gpg $(command -v gpg)" --define "_gpg_name Tarnquell check" \
  --define "_gpg_sign_cmd_extra_args --batch --pinentry-mode loopback --passphrase=" \
  "$signed" </dev/null 2>&1 | grep -v GPG_TTY || true
rpm -K "$signed"
# Debian's rpmlint knows no licenses and expects bzip2 manual pages; Fedora's says gzip.
printf 'CompressExtension = "gz"\nValidLicenses = ["MIT"]\n' >"$work/rpmlint.toml"
rpmlint -c "$work/rpmlint.toml" -r "$top/doc/rpmlintrc" "$signed" | tee "$work/lint.txt"
grep -q ' 0 errors' "$work/lint.txt"

rpm -qp --changelog "$rpm" | grep -q "$(rpm -qp --queryformat '%{VERSION}-%{RELEASE}' "$rpm")"
echo "rpm: signed, lint-clean, its change log names its version"
