#!/usr/bin/env bash
# Makes the release again as a rebuilder would, from what the record in DIST says: its
# commit, in a clone in another folder, later, with the arguments that the record names,
# in a shell set up otherwise (another time zone and language, compiler and flags in the
# environment, a narrow umask) and, where this runs as root, as another user (nobody),
# whose files get another owner and group. Then compares it with DIST as README.md tells
# a rebuilder to (scripts/compare-release.sh): the same commit must give the same bytes in
# any clone, in any folder, at any time and for any user.
#   release-again.sh DIST
set -euo pipefail
dist=$(realpath "$1")
cd "$(dirname "$0")/.."
record=$(echo "$dist"/tarnquell-*.buildinfo)
commit=$(sed -n 's/^Commit: //p' "$record")
eval "arguments=($(sed -n 's/^Release-Arguments://p' "$record"))"
other=$(mktemp -d)
trap 'rm -rf "$other"' EXIT
git clone -q . "$other/tarnquell"
git -C "$other/tarnquell" checkout -q --detach "$commit"
as=()
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
  chown -R nobody:nogroup "$other"
  as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
# What a rebuilder's shell may hold, none of which may reach the bytes.
shell=(env HOME="$other" TZ=Pacific/Kiritimati LANG=de_DE.UTF-8 LANGUAGE=de LC_ALL=
       CC=clang CXX=clang++ CFLAGS=-O0 CXXFLAGS="-O0 -g" CPPFLAGS=-DREBUILT
       LDFLAGS=-Wl,--build-id=sha1 SOURCE_DATE_EPOCH=1)
if ! "${as[@]}" "${shell[@]}" bash -c 'umask 077 && exec bash "$@"' release \
     "$other/tarnquell/scripts/release.sh" "${arguments[@]}" >"$other/release.log" 2>&1; then
  tail -n 40 "$other/release.log" >&2
  echo "release-again: the release could not be made again${as:+ as nobody}" >&2
  exit 1
fi
bash scripts/compare-release.sh "$dist" "$other/tarnquell/dist"
