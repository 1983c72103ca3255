#!/usr/bin/env bash
# Checks scripts/compare-release.sh on copies of a release folder (DIST, as
# scripts/release.sh fills it), each changed as a rebuild elsewhere could differ: not at
# all; in one file's bytes, with the record the same; in a file and in the record, where
# it must name just the inputs that differ, also when the published folder holds nothing
# but its SHA256SUMS and its record.
#   compare-release-check.sh DIST
set -euo pipefail
dist=$(realpath "$1") compare=$(realpath "$(dirname "$0")/../scripts/compare-release.sh")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
record=$(cd "$dist" && echo tarnquell-*.buildinfo)
zip=$(cd "$dist" && echo tarnquell-*-win64.zip)

# changed NAME: a copy of DIST as NAME whose first byte of the .zip is another, with its
# SHA256SUMS made again after whatever else the caller changes (resum NAME)
changed() {
  cp -r "$dist" "$work/$1"
  printf 'Q' | dd of="$work/$1/$zip" bs=1 seek=0 conv=notrunc status=none
}
resum() {
  (cd "$work/$1" && awk '{ print $2 }' SHA256SUMS | xargs sha256sum -- >SHA256SUMS.new &&
     mv SHA256SUMS.new SHA256SUMS)
}
# expect STATUS PUBLISHED REBUILT LINE...: the comparison's exit status, and the lines
# that its output holds after its first, in this order and no others
expect() {
  local want=$1 published=$work/$2 rebuilt=$work/$3 status=0
  shift 3
  bash "$compare" "$published" "$rebuilt" >"$work/out" || status=$?
  if [ "$status" -ne "$want" ] || ! diff <(tail -n +2 "$work/out") <(printf '%s\n' "$@"); then
    cat "$work/out"
    echo "compare-release-check: $(basename "$published") against $(basename "$rebuilt"):" \
      "status $status, not $want" >&2
    exit 1
  fi
}

cp -r "$dist" "$work/published"
cp -r "$dist" "$work/same"
bash "$compare" "$work/published" "$work/same" | grep -qx \
  "compare-release: the same: every file in SHA256SUMS has the same checksum"

changed bytes
resum bytes
expect 1 published bytes "  $zip: differs (byte 1)" \
  "compare-release: no recorded input differs: the cause is something that $record does not hold"

changed inputs
sed -i -e 's/^\( libc6-dev (= [^)]*\))/\1+1)/' -e '/^ file (/d' "$work/inputs/$record"
resum inputs
libc6=$(sed -n 's/^ libc6-dev (= \([^)]*\)).*/\1/p' "$dist/$record")
file=$(sed -n 's/^ file (= \([^)]*\)).*/\1/p' "$dist/$record")
at=$( (cmp -l "$dist/$record" "$work/inputs/$record" 2>/dev/null || true) | awk 'NR == 1 { print $1; exit }')
lines=("  $zip: differs (byte 1)" "  $record: differs (byte $at)"
       "compare-release: the recorded inputs that differ:"
       "  file: $file, then (not recorded)" "  libc6-dev: $libc6, then $libc6+1")
expect 1 published inputs "${lines[@]}"
# A published release is often only downloaded files: its SHA256SUMS and record suffice.
mkdir "$work/downloaded"
cp "$dist/SHA256SUMS" "$dist/$record" "$work/downloaded"
lines[0]="  $zip: differs"
expect 1 downloaded inputs "${lines[@]}"
# A file that only one of them lists, either way round.
changed fewer
(cd "$work/fewer" && rm "$zip" && grep -v " $zip\$" SHA256SUMS >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
expect 1 published fewer "  $zip: only in $work/published" \
  "compare-release: no recorded input differs: the cause is something that $record does not hold"
expect 1 fewer published "  $zip: only in $work/published" \
  "compare-release: no recorded input differs: the cause is something that $record does not hold"
echo "compare-release: names the files and the recorded inputs that differ, or that none does"
