#!/usr/bin/env bash
# Streams SIZE of generated log through the program and accounts for every line: as many
# lines come out as went in, each two bytes longer (the mark and the CR), and the run
# ends with the status for no match. Nothing is held on disk.
#   stream_test.sh GENLOG TARNQUELL SIZE
set -euo pipefail
genlog=$1 program=$2 size=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/copy"
wc -lc <"$dir/copy" >"$dir/in" &
counter=$!
set +e
"$genlog" "$size" | tee "$dir/copy" | { "$program" zzzz; echo $? >"$dir/status"; } | wc -lc >"$dir/out"
set -e
wait "$counter"
read -r in_lines in_bytes <"$dir/in"
read -r out_lines out_bytes <"$dir/out"
status=$(cat "$dir/status")
echo "in: $in_lines lines, $in_bytes bytes; out: $out_lines lines, $out_bytes bytes; status $status"
[ "$in_lines" -gt 0 ] && [ "$out_lines" -eq "$in_lines" ] &&
  [ "$out_bytes" -eq $((in_bytes + 2 * in_lines)) ] && [ "$status" -eq 0 ] && echo "every line accounted for"
