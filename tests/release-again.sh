#!/usr/bin/env bash
# Makes the release again from the commit that is checked out: in a clone in another
# folder, later, and, where this runs as root, as another user (nobody), whose files get
# another owner and group. Then compares it with DIST as README.md tells a rebuilder to
# (scripts/compare-release.sh): the same commit must give the same bytes in any clone, in
# any folder, at any time and for any user.
#   release-again.sh DIST [RELEASE ARGUMENT...]   the arguments go to scripts/release.sh
set -euo pipefail
dist=$(realpath "$1")
shift
cd "$(dirname "$0")/.."
other=$(mktemp -d)
trap 'rm -rf "$other"' EXIT
git clone -q . "$other/tarnquell"
git -C "$other/tarnquell" checkout -q --detach "$(git rev-parse HEAD)"
as=()
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
  chown -R nobody:nogroup "$other"
  as=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$other")
fi
if ! "${as[@]}" bash "$other/tarnquell/scripts/release.sh" "$@" >"$other/release.log" 2>&1; then
  tail -n 40 "$other/release.log" >&2
  echo "release-again: the release could not be made again${as:+ as nobody}" >&2
  exit 1
fi
bash scripts/compare-release.sh "$dist" "$other/tarnquell/dist"
