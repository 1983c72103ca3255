#!/usr/bin/env bash
# Holds the release files in DIST to what README.md and the packages say of them, the
# cheap checks first, so that a fault shows as soon as it can:
#   - DIST holds the files of README.md's table of release files, no more, no fewer,
#     and SHA256SUMS lists each of the others once, with its right sum;
#   - each package and archive holds exactly its files, with their modes and owners,
#     every time in it the commit's (the record's Source-Date-Epoch), every gzip stream
#     without a name or a time, and the .rpm built on "reproducible" at that time;
#   - no shipped text (the read-mes, the copyright, the change log, the manual page,
#     lintian's override, the packages' fields) holds a placeholder left unfilled; the
#     Windows texts end every line with CR LF, the others none;
#   - the manual page in each package renders without a warning, with every switch as
#     an entry of its own, and names the version;
#   - each .deb's Installed-Size is what dpkg-gencontrol would count;
#   - then the packages' own checks: lintian, README's rpmlint command, the .rpm signed
#     (rpm-check.sh), the same program in every package of a processor (same-files.sh),
#     each Linux file's needs and its program run in an empty root (package-check.sh),
#     and the installer under wine (installer-check.sh), where wine is installed.
#   release-check.sh DIST REFERENCE SAMPLE   REFERENCE and SAMPLE as package-check.sh
#                                            takes them
set -euo pipefail
dist=$(realpath "$1") reference=$(realpath "$2") sample=$(realpath "$3")
cd "$(dirname "$0")/.."
tests=$PWD/tests
version=$(sed -n 's/^project(Tarnquell VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "release-check: $*" >&2
  exit 1
}

# ---- The files and their sums ----

# README.md's table of release files: its rows name them in backquotes.
want=$(sed -n 's/^| `\(tarnquell[^`]*\|SHA256SUMS\)` |.*/\1/p' README.md | sort)
[ -n "$want" ] || fail "README.md has no table of release files"
have=$(cd "$dist" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' | sort)
[ "$have" = "$want" ] || fail "$dist does not hold README.md's files:
$(diff <(echo "$want") <(echo "$have") | sed -n 's/^[<>]/&/p')"
listed=$(sed 's/^[0-9a-f]\{64\}  //' "$dist/SHA256SUMS" | sort)
[ "$listed" = "$(grep -vx SHA256SUMS <<<"$want")" ] ||
  fail "SHA256SUMS does not list each release file once: $(tr '\n' ' ' <<<"$listed")"
(cd "$dist" && sha256sum --check --strict --quiet SHA256SUMS) || fail "a sum in SHA256SUMS is wrong"

# ---- The record of what the release was made from ----

record="$dist/tarnquell-$version.buildinfo"
epoch=$(sed -n 's/^Source-Date-Epoch: //p' "$record")
[[ $epoch =~ ^[0-9]+$ ]] || fail "the record names no Source-Date-Epoch"
stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
commit=$(sed -n 's/^Commit: //p' "$record")
# The whole hash: an abbreviated one may name another commit once the history grows.
[[ $commit =~ ^[0-9a-f]{40}$ ]] || fail "the record names no whole commit hash: \"$commit\""
# The commit's time, not its author's: the two differ for a commit amended or picked.
if git cat-file -e "$commit^{commit}" 2>/dev/null; then
  [ "$(git log -1 --format=%ct "$commit")" = "$epoch" ] ||
    fail "the record's Source-Date-Epoch $epoch is not the time of its commit $commit"
fi
# Every package that owns a file the build runs or links is named, at its version: the
# compilers' own programs and the libraries linked in, for each processor, and the packers.
named=$(sed -n 's/^ \([^ ]*\) (= \([^)]*\)).*/\1 \2/p' "$record")
used=()
for compiler in g++ aarch64-linux-gnu-g++ x86_64-w64-mingw32-g++-posix; do
  prefix=${compiler%g++*}
  used+=("$(command -v "$compiler")" "$("$compiler" -print-prog-name=cc1plus)"
         "$(command -v "${prefix}as")" "$(command -v "${prefix}ld")")
  for library in libstdc++.a libgcc.a libgcc_eh.a libc.a crt1.o; do
    file=$("$compiler" -print-file-name="$library")
    [ "$file" != "$library" ] && used+=("$file")
  done
done
for tool in cmake cpack rpmbuild makensis dpkg-deb tar gzip zip strip; do used+=("$(command -v "$tool")"); done
paths=()
for file in "${used[@]}"; do paths+=("$file" "$(realpath "$file")"); done
# "package[:arch][, package...]: path" for each path that a package owns, in one look.
while read -r owner path; do
  owner=${owner%%,*}
  owner=${owner%:}
  owner=${owner%%:*}
  want="$owner $(dpkg-query -W -f='${Version}\n' "$owner" 2>/dev/null | head -n 1)"
  grep -qxF "$want" <<<"$named" || fail "the record does not name $want, which holds $path"
done < <( (dpkg -S "${paths[@]}" 2>/dev/null || true) | grep -v '^diversion by' | sed 's/: /\t/' |
          awk -F'\t' '{ split($1, owners, ", "); print owners[1] ":", $2 }' | sort -u)

# What the release was made for: the publisher's name and address and the project's
# page, as the record's arguments set them, or as they stand by default.
eval "arguments=($(sed -n 's/^Release-Arguments://p' "$record"))"
maintainer=$(sed -n 's/^set(TARNQUELL_MAINTAINER "\(.*\)" CACHE STRING$/\1/p' cmake/packaging.cmake)
homepage=$(sed -n 's/^set(TARNQUELL_HOMEPAGE "\(.*\)" CACHE STRING$/\1/p' cmake/packaging.cmake)
defaults=("$maintainer" "$homepage")
for argument in "${arguments[@]}"; do
  case $argument in
    -DTARNQUELL_MAINTAINER=*) maintainer=${argument#*=} ;;
    -DTARNQUELL_HOMEPAGE=*) homepage=${argument#*=} ;;
  esac
done
publisher=${maintainer% <*}

# ---- What each package holds ----

# The files of a Linux package under its prefix, as "mode path", folders with a slash.
linux_files() {
  local lintian=$1
  printf '%s\n' "drwxr-xr-x bin/" "-rwxr-xr-x bin/tarnquell" "drwxr-xr-x share/" \
    "drwxr-xr-x share/doc/" "drwxr-xr-x share/doc/tarnquell/" \
    "-rw-r--r-- share/doc/tarnquell/LICENSE" "-rw-r--r-- share/doc/tarnquell/README" \
    "-rw-r--r-- share/doc/tarnquell/changelog.gz" "-rw-r--r-- share/doc/tarnquell/copyright" \
    "drwxr-xr-x share/man/" "drwxr-xr-x share/man/man1/" "-rw-r--r-- share/man/man1/tarnquell.1.gz"
  if [ "$lintian" = yes ]; then
    printf '%s\n' "drwxr-xr-x share/lintian/" "drwxr-xr-x share/lintian/overrides/" \
      "-rw-r--r-- share/lintian/overrides/tarnquell"
  fi
}

# same WHAT WANT HAVE: the two listings must be the same
same() {
  [ "$2" = "$3" ] || fail "$1 holds other files, modes or owners than it should:
$(diff <(echo "$2") <(echo "$3") | sed -n 's/^[<>]/&/p')"
}

# A tar listing (tar -tv --full-time, TZ=UTC) as "mode path", every entry held to its
# owner and to the commit's time.
tar_listing() {
  local what=$1 owner=$2
  awk -v what="$what" -v owner="$owner" -v stamp="$stamp" '
    $2 != owner { print what ": " $6 " is owned by " $2 > "/dev/stderr"; bad = 1 }
    $4 " " $5 != stamp { print what ": " $6 " has the time " $4 " " $5 ", not " stamp > "/dev/stderr"; bad = 1 }
    { print $1, $6 }
    END { exit bad }'
}

# A gzip stream must carry no file name and no time (gzip -n).
plain_gzip() {
  local header
  header=$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')
  [ "${header:0:4}" = 1f8b ] || fail "$2 is no gzip stream"
  [ $((16#${header:6:2} & 8)) -eq 0 ] || fail "$2 carries a file name in its gzip header"
  [ "${header:8:8}" = 00000000 ] || fail "$2 carries a time in its gzip header"
}

for arch in amd64 arm64; do
  deb="$dist/tarnquell_${version}_$arch.deb"
  root="$work/deb-$arch"
  listing=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time | tar_listing "$deb" root/root) ||
    fail "$deb: owners or times"
  same "$deb" "$(echo "drwxr-xr-x ./"; echo "drwxr-xr-x ./usr/"; linux_files yes | sed 's| | ./usr/|' | sort -k2)" \
    "$(sort -k2 <<<"$listing")"
  dpkg-deb --ctrl-tarfile "$deb" | TZ=UTC tar -tv --full-time | tar_listing "$deb (control)" root/root \
    >/dev/null || fail "$deb: the control files' owners or times"
  dpkg-deb -x "$deb" "$root"
  # dpkg-gencontrol's count: each file's size in KiB rounded up, a KiB for each folder.
  size=$(find "$root" -mindepth 1 -printf '%y %s\n' |
         awk '$1 == "d" { n += 1 } $1 == "f" { n += int(($2 + 1023) / 1024) } END { print n }')
  [ "$(dpkg-deb -f "$deb" Installed-Size)" = "$size" ] ||
    fail "$deb: Installed-Size $(dpkg-deb -f "$deb" Installed-Size), where its files take $size KiB"
  dpkg-deb -f "$deb" >"$work/fields-$arch.txt"
done

for arch in x86_64 aarch64; do
  archive="$dist/tarnquell-$version-$arch-linux.tar.gz"
  top="tarnquell-$version-$arch-linux"
  plain_gzip "$archive" "$archive"
  listing=$(TZ=UTC tar -tvzf "$archive" --full-time | tar_listing "$archive" 0/0) ||
    fail "$archive: owners or times"
  same "$archive" "$(echo "drwxr-xr-x $top/"; linux_files no | sed "s| | $top/|" | sort -k2)" \
    "$(sort -k2 <<<"$listing")"
  mkdir "$work/tgz-$arch"
  tar -xzf "$archive" -C "$work/tgz-$arch"
done

rpm="$dist/tarnquell-$version-1.x86_64.rpm"
listing=$(rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILEMTIMES} %{FILENAMES}\n]' "$rpm")
# The .rpm claims no folder that the system owns: of the folders, only its own.
same "$rpm" "$({ linux_files no | grep -v '^d' | sed 's| | /usr/|'; echo "drwxr-xr-x /usr/share/doc/tarnquell"; } |
              sort -k2)" "$(awk '{ print $1, $4 }' <<<"$listing" | sort -k2)"
awk -v epoch="$epoch" '$2 != "root/root" || $3 != epoch { print; bad = 1 } END { exit bad }' \
  <<<"$listing" >&2 || fail "$rpm: files not owned by root or not of the commit's time"
[ "$(rpm -qp --qf '%{BUILDHOST} %{BUILDTIME}' "$rpm")" = "reproducible $epoch" ] ||
  fail "$rpm: built on $(rpm -qp --qf '%{BUILDHOST} at %{BUILDTIME}' "$rpm"), not on reproducible at $epoch"
rpm -qip "$rpm" >"$work/fields-rpm.txt"

zip="$dist/tarnquell-$version-win64.zip"
top="tarnquell-$version-win64"
listing=$(TZ=UTC unzip -Z -T "$zip" | awk '$1 ~ /^[d-]/ { print $1, $7, $8 }' | sort -k3)
want_zip=$(printf '%s\n' "drwxr-xr-x $top/" "-rw-r--r-- $top/LICENSE.txt" "-rw-r--r-- $top/README.txt" \
                         "drwxr-xr-x $top/bin/" "-rwxr-xr-x $top/bin/tarnquell.exe" | sort -k2)
# A zip holds times to two seconds, an odd one rounded either way.
zip_times=$(for t in $((epoch - 1)) "$epoch" $((epoch + 1)); do TZ=UTC date -d "@$t" '+%Y%m%d.%H%M%S'; done |
            tr '\n' ' ')
same "$zip" "$want_zip" "$(awk '{ print $1, $3 }' <<<"$listing")"
awk -v times=" $zip_times" 'index(times, " " $2 " ") == 0 { print; bad = 1 } END { exit bad }' \
  <<<"$listing" >&2 || fail "$zip: entries not of the commit's time ($zip_times)"
mkdir "$work/zip"
(cd "$work/zip" && unzip -q "$zip")

# ---- Who published it, in every place that names them ----

for arch in amd64 arm64; do
  fields="$work/fields-$arch.txt"
  grep -qxF "Maintainer: $maintainer" "$fields" || fail "the $arch .deb's Maintainer is not $maintainer"
  grep -qxF "Homepage: $homepage" "$fields" || fail "the $arch .deb's Homepage is not $homepage"
done
[ "$(rpm -qp --qf '%{PACKAGER}|%{VENDOR}|%{URL}' "$rpm")" = "$maintainer|$publisher|$homepage" ] ||
  fail "the .rpm's Packager, Vendor and URL are $(rpm -qp --qf '%{PACKAGER}|%{VENDOR}|%{URL}' "$rpm")"
rpm -qp --changelog "$rpm" | head -n 1 | grep -qF " $maintainer - $version-1" ||
  fail "the .rpm's change log is not signed by $maintainer"
for root in "$work/deb-amd64/usr" "$work/tgz-x86_64"/*; do
  docs="$root/share/doc/tarnquell"
  grep -qxF "Source: $homepage" "$docs/copyright" || fail "${docs#"$work"/}/copyright names another Source"
  grep -qF "Home page: $homepage" "$docs/README" || fail "${docs#"$work"/}/README names another home page"
  zcat "$docs/changelog.gz" | grep -q "^ -- $maintainer  " || fail "${docs#"$work"/}/changelog is not signed by $maintainer"
done
grep -qF "Home page: $homepage" "$work/zip/$top/README.txt" || fail "the Windows read-me names another home page"
# Where the publisher set their own, nothing names the defaults any more.
for default in "${defaults[@]}"; do
  [ "$default" = "$maintainer" ] || [ "$default" = "$homepage" ] && continue
  address=${default#*<}
  address=${address%>}
  if grep -rlF -e "$address" "$work"/deb-* "$work"/tgz-* "$work/zip" "$work"/fields-*.txt >&2; then
    fail "the files above still name $address, though the release was made for $maintainer, $homepage"
  fi
  for archive in "$work"/deb-*/usr "$work"/tgz-*/*; do
    if zcat "$archive/share/doc/tarnquell/changelog.gz" | grep -qF "$address"; then
      fail "${archive#"$work"/}'s change log still names $address"
    fi
  done
done

# ---- The texts ----

texts=()
for root in "$work/deb-amd64/usr" "$work/deb-arm64/usr" "$work/tgz-x86_64"/* "$work/tgz-aarch64"/*; do
  for name in LICENSE README copyright changelog.gz; do
    texts+=("$root/share/doc/tarnquell/$name")
  done
  texts+=("$root/share/man/man1/tarnquell.1.gz")
  [ -f "$root/share/lintian/overrides/tarnquell" ] && texts+=("$root/share/lintian/overrides/tarnquell")
done
for text in "${texts[@]}"; do
  [[ $text == *.gz ]] && plain_gzip "$text" "${text#"$work"/}"
  content=$(zcat -f "$text")
  [ -n "$content" ] || fail "${text#"$work"/} is empty"
  if grep -nE '@[A-Z][A-Z0-9_]{2,}|\$\{[A-Z][A-Z0-9_]*\}' <<<"$content" >&2; then
    fail "${text#"$work"/} holds a placeholder left unfilled"
  fi
  if grep -q $'\r' <<<"$content"; then fail "${text#"$work"/} holds a CR"; fi
done
for text in "$work/zip/$top/README.txt" "$work/zip/$top/LICENSE.txt"; do
  if grep -nE '@[A-Z][A-Z0-9_]{2,}|\$\{[A-Z][A-Z0-9_]*\}' "$text" >&2; then
    fail "${text#"$work"/} holds a placeholder left unfilled"
  fi
  if grep -qv $'\r$' "$text"; then fail "${text#"$work"/}: a line that does not end with CR LF"; fi
done
for fields in "$work"/fields-*.txt; do
  if grep -nE '@[A-Z][A-Z0-9_]{2,}|\$\{[A-Z][A-Z0-9_]*\}' "$fields" >&2; then
    fail "the fields of a package hold a placeholder left unfilled"
  fi
done

# ---- The manual page ----

for root in "$work/deb-amd64/usr" "$work/tgz-x86_64"/*; do
  page="$root/share/man/man1/tarnquell.1.gz"
  warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "${page#"$work"/} renders with warnings: $warnings"
  rendered=$(zcat "$page" | groff -man -Tascii -P-cbou 2>/dev/null)
  for switch in Q U R N V; do
    # An entry's tag stands on the page's first indent, its text in the column after it.
    grep -qE "^ {7}/$switch {2,}[^ ]" <<<"$rendered" ||
      fail "${page#"$work"/}: /$switch is not an entry of its own"
  done
  grep -q "Tarnquell $version" <<<"$rendered" || fail "${page#"$work"/} does not name version $version"
done
echo "release-check: the files, their sums, their contents, times and texts hold"

# ---- The packages' own checks ----

lintian --allow-root --fail-on error,warning "$dist/tarnquell_${version}_amd64.deb" \
  "$dist/tarnquell_${version}_arm64.deb"
bash "$tests/same-files.sh" "$dist"
bash "$tests/compare-release-check.sh" "$dist"
# README.md's command for a packager, as it stands there; then the package signed.
rpmlint -r doc/rpmlintrc "$rpm"
bash "$tests/rpm-check.sh" "$rpm"
for file in "tarnquell_${version}_amd64.deb" "tarnquell_${version}_arm64.deb" \
            "tarnquell-${version}-1.x86_64.rpm" "tarnquell-${version}-x86_64-linux.tar.gz" \
            "tarnquell-${version}-aarch64-linux.tar.gz"; do
  bash "$tests/package-check.sh" "$dist/$file" "$reference" "$sample"
done
if command -v wine >/dev/null 2>&1; then
  bash "$tests/installer-check.sh" "$dist" "$publisher" "$homepage"
else
  echo "release-check: no wine here, so the installer was not run"
fi
echo "release-check: every check holds"
