#!/usr/bin/env bash
# Throughput and memory of tarnquell against the copy floor (cat) and its peers, all in
# one hyperfine run so that the ratios hold on a busy machine. Prints the processor, a
# table of medians with each median's ratio to cat and to the case it is measured
# against, then the peak memory of a few runs.
#
#   bash bench/run.sh [SIZE] [RUNS]     SIZE as genlog takes it (default 1G), RUNS per case
#
# Needs hyperfine, ripgrep, GNU grep, awk and GNU time (Debian: hyperfine ripgrep time).
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-1G}
runs=${2:-5}

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" >/dev/null
# The fully static build too, whose C library still picks memchr and memcpy by processor.
cmake -S . -B build-bench-static -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DTARNQUELL_STATIC=ON >/dev/null
cmake --build build-bench-static -j"$(nproc)" --target tarnquell >/dev/null
t=$PWD/build-bench/tarnquell
ts=$PWD/build-bench-static/tarnquell
genlog=$PWD/build-bench/genlog
data=$PWD/build-bench/data
mkdir -p "$data"
cd "$data"
# Logs like real ones (findings rare, or none at all), the log with 4 percent findings,
# and inputs that have made such tools fall off a cliff.
for kind in rare none common progress empty two same; do
  [ -s "$kind-$size.log" ] || "$genlog" "$size" "$kind" > "$kind-$size.log"
done
[ -s "crlf-rare-$size.log" ] || "$genlog" "$size" crlf rare > "crlf-rare-$size.log"
# 100 MiB of "abab...": a text "abab...ab" + "b" nearly matches at every other byte.
[ -s periodic-100M.log ] || head -c 104857600 < <(yes ab | tr -d '\n') > periodic-100M.log
short_periodic=$(printf 'ab%.0s' $(seq 5))b           # 11 bytes
long_periodic=$(printf 'ab%.0s' $(seq 16383))b        # 32 KiB
three="error warning fatal"
ten="error warning fatal panic abort segfault denied timeout refused killed"
rg3="rg -F -c -e error -e warning -e fatal"
rg10="$rg3 -e panic -e abort -e segfault -e denied -e timeout -e refused -e killed"

# Case names hold no comma (they go through a CSV file); "vs NAME" names the case that
# a ratio is wanted against. Exit statuses tell which text was found, so non-zero is no
# failure here.
cases=(
  -n "cat" "cat < rare-$size.log > /dev/null"
  -n "cat | cat" "cat < rare-$size.log | cat > /dev/null"
  -n "rg (three texts)" "$rg3 < rare-$size.log > /dev/null"
  -n "rg (ten texts)" "$rg10 < rare-$size.log > /dev/null"
  -n "grep -F -c (three texts)" "grep -F -c -e error -e warning -e fatal < rare-$size.log > count.txt"
  -n "full job: rare findings" "$t $three < rare-$size.log > /dev/null"
  -n "full job: rare findings CR LF" "$t $three < crlf-rare-$size.log > /dev/null"
  -n "full job: no findings" "$t $three < none-$size.log > /dev/null"
  -n "full job: 4 percent findings" "$t $three < common-$size.log > /dev/null"
  -n "full job: rare findings /U vs full job: rare findings" "$t $three /U < rare-$size.log > /dev/null"
  -n "full job: ten texts vs full job: rare findings" "$t $ten < rare-$size.log > /dev/null"
  -n "/Q /R vs rg (three texts)" "$t $three /Q /R < rare-$size.log > /dev/null"
  -n "/Q /R ten texts vs rg (ten texts)" "$t $ten /Q /R < rare-$size.log > /dev/null"
  -n "tarnquell | cat vs cat | cat" "$t $three < rare-$size.log | cat > /dev/null"
  -n "cat | tarnquell vs cat | cat" "cat < rare-$size.log | $t $three > /dev/null"
  -n "/Q: 11-byte text on periodic input" "$t $short_periodic /Q < periodic-100M.log"
  -n "/Q: 32 KiB text on periodic input vs /Q: 11-byte text on periodic input" \
     "$t $long_periodic /Q < periodic-100M.log"
  -n "static: full job vs full job: rare findings" "$ts $three < rare-$size.log > /dev/null"
  -n "static: /Q /R vs /Q /R" "$ts $three /Q /R < rare-$size.log > /dev/null"
)
for kind in none common progress empty two same; do
  cases+=(-n "rg: $kind" "$rg3 < $kind-$size.log > /dev/null")
  cases+=(-n "/Q /R: $kind vs rg: $kind" "$t $three /Q /R < $kind-$size.log > /dev/null")
done
for kind in progress empty two same; do
  cases+=(-n "full job: $kind" "$t $three < $kind-$size.log > /dev/null")
done
hyperfine --ignore-failure --warmup 1 --runs "$runs" --export-csv times.csv "${cases[@]}" >/dev/null

echo
form=portable
grep -qw ssse3 /proc/cpuinfo && form=SSSE3
grep -qw avx2 /proc/cpuinfo && form=AVX2
echo "Processor: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
  "$(nproc) cores; the scans' $form form"
echo "Medians over $runs runs, $size logs, $(date -u +%Y-%m-%d):"
echo
awk -F, 'NR > 1 { n = split($1, part, " vs "); name[NR] = part[1]; against[NR] = n > 1 ? part[2] : ""
    median[NR] = $4; at[part[1]] = $4; last = NR }
  END {
    floor = at["cat"]
    printf "| %-40s | %9s | %7s | %-30s |\n", "case", "median s", "x cat", "ratio to"
    printf "| %-40s | %9s | %7s | %-30s |\n", "---", "---:", "---:", "---"
    for (i = 2; i <= last; i++) {
      ratio = against[i] == "" ? "" : sprintf("%.2f x %s", median[i] / at[against[i]], against[i])
      shown = name[i]; gsub(/\|/, "\\|", shown); gsub(/\|/, "\\|", ratio)
      printf "| %-40s | %9.3f | %7.2f | %-30s |\n", shown, median[i], median[i] / floor, ratio
    }
  }' times.csv

# Peak memory without /V, on logs and on one line of the whole size with no line end.
echo
echo "| peak memory | KiB |"
echo "| --- | ---: |"
for input in "rare-$size.log" "crlf-rare-$size.log" "empty-$size.log" "same-$size.log"; do
  kib=$( { /usr/bin/time -f %M "$t" $three < "$input" > /dev/null || true; } 2>&1 | tail -n 1)
  echo "| tarnquell three texts < $input | $kib |"
done
kib=$( { /usr/bin/time -f %M cat < "rare-$size.log" > /dev/null; } 2>&1 | tail -n 1)
echo "| cat < rare-$size.log | $kib |"
