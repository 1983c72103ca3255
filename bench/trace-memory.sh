#!/usr/bin/env bash
# Peak memory under /V, which must hold each line whole to trace it: one long line of
# each size (streamed from a pipe, so that no file is written), with a match at its end
# so that its trace line is written too, as a multiple of the line's size. The goal is
# about one copy of the line: at most 1.25 x plus a few MiB.
#
#   bash bench/trace-memory.sh [MiB ...]    sizes of the line (default 256 1024)
#
# Needs GNU time (Debian: time).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target tarnquell >/dev/null
t=$PWD/build-bench/tarnquell
sizes=("$@")
((${#sizes[@]})) || sizes=(256 1024)
echo "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(date -u +%Y-%m-%d)"
echo
echo "| line | switches | peak KiB | x line |"
echo "| ---: | --- | ---: | ---: |"
for mib in "${sizes[@]}"; do
  for switches in "/V" "/V /U" "/V /Q" ""; do
    kib=$( { { head -c $((mib << 20)) /dev/zero | tr '\0' x; echo " error"; } |
             /usr/bin/time -f %M "$t" error $switches >/dev/null || true; } 2>&1 | tail -n 1)
    ratio=$(awk -v k="$kib" -v m="$mib" 'BEGIN { printf "%.3f", k / (m * 1024) }')
    echo "| $mib MiB | ${switches:-(none)} | $kib | $ratio |"
  done
done
