#!/usr/bin/env bash
# Checks that the Linux release files of each processor hold the same files, byte for
# byte: the program above all, and the manual page and the documents with it. For
# x86-64 the .tar.gz, the .deb and the .rpm, for 64-bit ARM the .tar.gz and the .deb, each
# unpacked, the archive's folder held against the packages' /usr; lintian's override is
# the .deb's alone. A packer that strips, compresses or rewrites a file on its own shows
# here.
#   same-files.sh DIST   (the folder that scripts/release.sh fills)
set -euo pipefail
dist=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# one PATTERN: the one file in DIST whose name matches
one() {
  local matches
  # shellcheck disable=SC2206 # the pattern is globbed on purpose
  matches=("$dist"/$1)
  if [ "${#matches[@]}" -ne 1 ] || [ ! -f "${matches[0]}" ]; then
    echo "same-files: not one file in $dist is $1" >&2
    exit 1
  fi
  echo "${matches[0]}"
}

# files PACKAGE: unpacks PACKAGE and prints the folder that stands for /usr
files() {
  local package=$1 root
  root=$work/$(basename "$package")
  mkdir "$root"
  case $package in
    *.deb) dpkg-deb -x "$package" "$root"; rm -rf "$root/usr/share/lintian"; echo "$root/usr" ;;
    *.rpm) (cd "$root" && rpm2cpio "$package" | cpio -idm --quiet); echo "$root/usr" ;;
    *.tar.gz) tar xzf "$package" -C "$root"; echo "$root/$(basename "$package" .tar.gz)" ;;
  esac
}

for set in "x86_64 amd64 rpm" "aarch64 arm64"; do
  read -r processor debian rpm <<<"$set"
  archive=$(one "tarnquell-*-$processor-linux.tar.gz")
  packages=("$(one "tarnquell_*_$debian.deb")")
  [ -z "$rpm" ] || packages+=("$(one "tarnquell-*-1.$processor.rpm")")
  reference=$(files "$archive")
  listing=$(cd "$reference" && find . -type f | sort)
  for package in "${packages[@]}"; do
    folder=$(files "$package")
    if [ "$(cd "$folder" && find . -type f | sort)" != "$listing" ]; then
      echo "same-files: $(basename "$package") holds other files than $(basename "$archive"):" >&2
      diff <(echo "$listing") <(cd "$folder" && find . -type f | sort) >&2 || true
      failed=1
      continue
    fi
    while read -r file; do
      cmp "$reference/$file" "$folder/$file" >&2 || failed=1
    done <<<"$listing"
  done
  echo "$processor: $(basename "$archive") ${packages[*]##*/}:" \
    "$(wc -l <<<"$listing") files, the program $(wc -c <"$reference/bin/tarnquell") bytes," \
    "sha256 $(sha256sum "$reference/bin/tarnquell" | cut -c1-16)"
done
[ "$failed" -eq 0 ]
echo "same-files: each processor's Linux release files hold the same bytes"
