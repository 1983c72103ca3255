#!/usr/bin/env bash
# Checks the .rpm as a publisher would after README.md's `rpmlint -r doc/rpmlintrc`, which
# CI runs on the unsigned package as it is released: signs it as README.md says, with a
# key made for this run alone (a publisher signs with their own), trusts that key in a
# scratch rpm database and checks the signature, and lints the signed package as README.md
# says, where the filter of the missing signature no longer matches. tests/package-check.sh
# checks what the package holds and needs.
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
rpm -K "$signed" | tee "$work/signature.txt"
grep -q 'signatures OK' "$work/signature.txt"
# The signature is a header of its own: what the package holds stays as it was.
cmp <(rpm2cpio "$rpm") <(rpm2cpio "$signed")
(cd "$top" && rpmlint --ignore-unused-rpmlintrc -r doc/rpmlintrc "$signed")

rpm -qp --changelog "$rpm" | grep -q "$(rpm -qp --queryformat '%{VERSION}-%{RELEASE}' "$rpm")"
echo "rpm: signed, its payload unchanged, lint-clean signed too, its change log names its version"
