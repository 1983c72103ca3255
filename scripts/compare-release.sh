#!/usr/bin/env bash
# Compares a rebuild of the release with a published one. The folders hold what
# scripts/release.sh puts in dist/: SHA256SUMS, and the record of what the files were made
# from (tarnquell-VERSION.buildinfo); the release files themselves are optional. When the
# two SHA256SUMS are the same, so is every file. When they differ, it names the files
# that differ (with the first differing byte where both folders hold the file), and then
# the recorded inputs whose versions differ, or says that none does: then the cause is
# something the record does not hold.
#   compare-release.sh PUBLISHED [REBUILT]   REBUILT is dist/ of this tree unless given
# Exit status 0 when the release files are the same, 1 when they differ, 2 on bad use.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: compare-release.sh PUBLISHED [REBUILT]" >&2
  exit 2
fi
published=$1 rebuilt=${2:-$(dirname "$0")/../dist}
for folder in "$published" "$rebuilt"; do
  if [ ! -f "$folder/SHA256SUMS" ]; then
    echo "compare-release: $folder holds no SHA256SUMS" >&2
    exit 2
  fi
done

if cmp -s "$published/SHA256SUMS" "$rebuilt/SHA256SUMS"; then
  echo "compare-release: the same: every file in SHA256SUMS has the same checksum"
  exit 0
fi

# first_difference A B: the place (from 1) of the first byte where A and B differ, or
# where the shorter ends; cmp's own words for it differ from one locale to the next.
first_difference() {
  local at
  at=$( (cmp -l "$1" "$2" 2>/dev/null || true) | awk 'NR == 1 { print $1; exit }')
  if [ -z "$at" ]; then
    local a b
    a=$(stat -c %s "$1") b=$(stat -c %s "$2")
    at=$(((a < b ? a : b) + 1))
  fi
  echo "$at"
}

# sums FOLDER: "NAME SUM" for every file that FOLDER's SHA256SUMS lists, sorted by name
sums() { awk '{ name = $2; sub(/^\*/, "", name); print name, $1 }' "$1/SHA256SUMS" | LC_ALL=C sort; }
echo "compare-release: the files differ ($published, then $rebuilt)"
record=
while read -r name left right; do
  if [[ $name == *.buildinfo ]]; then
    record=$name
  fi
  if [ "$left" = - ]; then
    echo "  $name: only in $rebuilt"
  elif [ "$right" = - ]; then
    echo "  $name: only in $published"
  elif [ "$left" != "$right" ]; then
    where=
    if [ -f "$published/$name" ] && [ -f "$rebuilt/$name" ]; then
      where=" (byte $(first_difference "$published/$name" "$rebuilt/$name"))"
    fi
    echo "  $name: differs$where"
  fi
done < <(LC_ALL=C join -a1 -a2 -e - -o 0,1.2,2.2 <(sums "$published") <(sums "$rebuilt"))

# inputs FILE: "KEY VALUE" for each field of the record, and for each package it names
inputs() {
  awk '/^ / { name = $1; $1 = ""; sub(/^ \(= /, ""); sub(/\),?$/, ""); print name ":", $0; next }
       /^[A-Za-z-]+:/ { field = $1; $1 = ""; sub(/^ /, ""); print field, $0 }' "$1" |
    LC_ALL=C sort
}
if [ -z "$record" ]; then
  echo "compare-release: neither SHA256SUMS lists a record of what the files were made from"
  exit 1
fi
for folder in "$published" "$rebuilt"; do
  if [ ! -f "$folder/$record" ]; then
    echo "compare-release: $folder does not hold $record, which tells what its files were made from"
    exit 1
  fi
done
differ=$(LC_ALL=C join -a1 -a2 -e '(not recorded)' -o 0,1.2,2.2 -t $'\t' \
           <(inputs "$published/$record" | sed 's/ /\t/') <(inputs "$rebuilt/$record" | sed 's/ /\t/') |
         awk -F'\t' '$2 != $3 { printf "  %s %s, then %s\n", $1, $2, $3 }')
if [ -n "$differ" ]; then
  echo "compare-release: the recorded inputs that differ:"
  echo "$differ"
else
  echo "compare-release: no recorded input differs: the cause is something that $record does not hold"
fi
exit 1
