#!/usr/bin/env bash
# Checks a Linux release file (.deb, .rpm or .tar.gz) for what it needs of the system it
# is installed on, since none of the older systems it is for can be had here. It is
# unpacked into a folder of its own, and then
#   - its program may ask the C library for no symbol version newer than GLIBC_2.28
#     (RHEL 8's, the oldest C library of the systems the packages are for);
#   - its Depends (.deb) or Requires (.rpm) may name nothing but that C library at 2.28
#     or older and features of rpm 4.14 (RHEL 8's) or older;
#   - it holds the program, the manual page and the user's read-me;
#   - its program runs with that folder as its root (chroot), where no loader and no
#     library is, and gives the same bytes and exit status as REFERENCE for several sets
#     of parameters on SAMPLE: so only a program that needs neither passes. A program for
#     64-bit ARM runs there under qemu-aarch64, which comes into the root with the x86-64
#     libraries it needs itself, none for ARM.
# Every finding is reported before it fails, so that a package that asks for more shows
# all it asks for.
#   package-check.sh PACKAGE REFERENCE SAMPLE
set -euo pipefail
package=$(realpath "$1") reference=$(realpath "$2") sample=$(realpath "$3")
oldest_glibc=2.28 oldest_rpm=4.14
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir "$root"
failed=0
fail() { echo "package-check: $(basename "$package"): $*" >&2; failed=1; }
# newer VERSION LIMIT: whether VERSION is newer than LIMIT
newer() { dpkg --compare-versions "$1" gt "$2"; }

case $package in
  *.deb)
    # Debian 11's dpkg (1.20) reads no zstd members; every dpkg of these years reads gzip
    # and xz.
    members=$(ar t "$package" | tr '\n' ' ')
    grep -Eqx 'debian-binary control\.tar\.(gz|xz) data\.tar\.(gz|xz) ' <<<"$members" ||
      fail "members that older dpkg cannot read: $members"
    dpkg-deb -x "$package" "$root"
    prefix=usr
    depends=$(dpkg-deb -f "$package" Pre-Depends Depends | sed 's/^[A-Za-z-]*: //' | tr ',|' '\n\n')
    echo "Depends: $(dpkg-deb -f "$package" Depends | grep . || echo "(none)")"
    while read -r item; do
      [ -n "$item" ] || continue
      if [[ $item =~ ^libc6(\ \(\>=\ ([0-9.]+)\))?$ ]]; then
        ! newer "${BASH_REMATCH[2]:-0}" "$oldest_glibc" || fail "depends on $item"
      else
        fail "depends on $item"
      fi
    done <<<"$depends"
    ;;
  *.rpm)
    (cd "$root" && rpm2cpio "$package" | cpio -idm --quiet)
    prefix=usr
    echo "Requires: $(rpm -qp --requires "$package" | paste -sd, | sed 's/,/, /g')"
    while read -r item; do
      if [[ $item =~ ^rpmlib\([A-Za-z]+\)\ \<=\ ([0-9.]+)-[0-9]+$ ]]; then
        ! newer "${BASH_REMATCH[1]}" "$oldest_rpm" || fail "requires $item"
      elif [[ $item =~ ^(libc\.so\.6|ld-linux[-a-z0-9_]*\.so\.[0-9])\((GLIBC_([0-9.]+))?\)(\(64bit\))?$ ]]; then
        ! newer "${BASH_REMATCH[3]:-0}" "$oldest_glibc" || fail "requires $item"
      elif [ "$item" != "rtld(GNU_HASH)" ]; then
        fail "requires $item"
      fi
    done < <(rpm -qp --requires "$package")
    ;;
  *.tar.gz)
    tar xzf "$package" -C "$root"
    prefix=$(basename "$package" .tar.gz)
    ;;
  *) echo "package-check: not a Linux release file: $package" >&2; exit 2 ;;
esac

# The files a user looks for, under the package's prefix, and lintian's override in the
# .deb alone (lintian itself fails the .deb without it).
for file in bin/tarnquell share/man/man1/tarnquell.1.gz share/doc/tarnquell/README \
            share/doc/tarnquell/LICENSE share/doc/tarnquell/copyright share/doc/tarnquell/changelog.gz; do
  [ -f "$root/$prefix/$file" ] || fail "holds no $prefix/$file"
done
if [[ $package != *.deb ]] && [ -e "$root/$prefix/share/lintian" ]; then
  fail "holds lintian's override, which belongs in the .deb alone"
fi
if grep -q cmake "$root/$prefix/share/doc/tarnquell/README" 2>/dev/null; then
  fail "its README is about building, not using, the program"
fi

# What the program asks of the system: a loader, libraries, and symbol versions of the
# C library, each of which names the release that brought it.
program=$root/$prefix/bin/tarnquell
interpreter=$(readelf -lW "$program" | sed -n 's/.*Requesting program interpreter: \(.*\)\]$/\1/p')
libraries=$(readelf -dW "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | paste -sd' ')
versions=$(readelf -VW "$program" | grep -o 'GLIBC_[0-9][0-9.]*' | sort -uV || true)
if [ -z "$interpreter$libraries$versions" ]; then
  echo "program: static, no loader and no library"
else
  echo "program: loader ${interpreter:-none}, libraries ${libraries:-none}," \
    "newest ${versions##*$'\n'}"
  for version in $versions; do
    newer "${version#GLIBC_}" "$oldest_glibc" || continue
    fail "its program asks for $version:" \
      "$(objdump -T "$program" | awk -v v="$version" '$0 ~ "[( ]" v "[) ]" { print $NF }' | paste -sd' ')"
  done
fi

# In the empty root, a program for another processor runs under its emulator, which
# brings the libraries it needs itself, all for this processor.
emulator=()
if [ "$(readelf -hW "$program" | sed -n 's/^ *Machine: *//p')" = AArch64 ]; then
  qemu=$(command -v qemu-aarch64)
  for file in "$qemu" $(ldd "$qemu" | grep -o '/[^ ]*'); do
    cp --parents -L "$file" "$root"
  done
  emulator=("$qemu")
fi
runs=("error warning /R" "ERROR fatal /U /R /V" "nothing /N /R" "")
for params in "${runs[@]}"; do
  got_status=0 want_status=0
  # shellcheck disable=SC2086 # the parameters are split on purpose
  cat "$sample" | chroot "$root" "${emulator[@]}" "/$prefix/bin/tarnquell" $params | cat >"$work/got" ||
    got_status=${PIPESTATUS[1]}
  # shellcheck disable=SC2086
  cat "$sample" | "$reference" $params | cat >"$work/want" || want_status=${PIPESTATUS[1]}
  if cmp -s "$work/got" "$work/want" && [ "$got_status" -eq "$want_status" ]; then
    echo "in an empty root: '$params' gives $(wc -c <"$work/got") bytes, status $got_status"
  else
    fail "in an empty root, '$params' gives status $got_status and $(wc -c <"$work/got") bytes," \
      "not $want_status and $(wc -c <"$work/want")"
  fi
done
[ "$failed" -eq 0 ]
echo "$(basename "$package"): asks for nothing newer than glibc $oldest_glibc, runs in an empty root"
