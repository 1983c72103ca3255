#!/usr/bin/env bash
# Runs the static binary in an empty root, a folder that holds nothing but the binary,
# with its input and output through pipes from outside, and holds its output and exit
# status byte for byte against the ordinary build's on the same runs.
#   static-check.sh STATIC REFERENCE SAMPLE
set -euo pipefail
static=$(realpath "$1") reference=$(realpath "$2") sample=$(realpath "$3")
kind=$(file "$static")
echo "$kind"
grep -q 'statically linked' <<<"$kind"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cp "$static" "$root/tarnquell"
runs=("error warning /R" "ERROR fatal /U /R /V" "nothing /N /R" "")
for params in "${runs[@]}"; do
  # shellcheck disable=SC2086 # the parameters are split on purpose
  got_status=0 want_status=0
  cat "$sample" | chroot "$root" /tarnquell $params | cat >"$root.got" || got_status=${PIPESTATUS[1]}
  cat "$sample" | "$reference" $params | cat >"$root.want" || want_status=${PIPESTATUS[1]}
  cmp "$root.got" "$root.want"
  [ "$got_status" -eq "$want_status" ]
  echo "static in an empty root: '$params' gives $(wc -c <"$root.got") bytes, status $got_status"
done
rm -f "$root.got" "$root.want"
