#!/usr/bin/env bash
# Throughput and memory of tarnquell against the copy floor (cat) and its peers, all in
# one hyperfine run so that the ratios hold on a busy machine. Prints a table of medians
# and of each median's ratio to cat, then the peak memory of a few runs.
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
t=$PWD/build-bench/tarnquell
data=$PWD/build-bench/data
mkdir -p "$data"
cd "$data"
[ -s "lf-$size.log" ] || "$PWD/../genlog" "$size" > "lf-$size.log"
[ -s "crlf-$size.log" ] || "$PWD/../genlog" "$size" crlf > "crlf-$size.log"
lf=lf-$size.log
crlf=crlf-$size.log
three="error warning fatal"
ten="error warning fatal panic abort segfault denied timeout refused killed"
awkjob='{ sub(/\r$/, ""); printf "\371%s\r\n", $0; f = 0
  if (index($0, "error")) f = 1; if (index($0, "warning")) f = 2; if (index($0, "fatal")) f = 3
  if (f) found = f } END { exit found }'

# Exit statuses tell which text was found, so non-zero is no failure here. Case names
# hold no comma: they go through a CSV file.
hyperfine --ignore-failure --warmup 1 --runs "$runs" --export-csv times.csv \
  -n "cat" "cat < $lf > /dev/null" \
  -n "cat | cat" "cat < $lf | cat > /dev/null" \
  -n "rg -F -c (three texts)" "rg -F -c -e error -e warning -e fatal < $lf > /dev/null" \
  -n "grep -F -c (three texts)" "grep -F -c -e error -e warning -e fatal < $lf > count.txt" \
  -n "rg -F --passthru (three texts)" "rg -F --passthru -e error -e warning -e fatal < $lf > /dev/null" \
  -n "awk doing the same job" "awk '$awkjob' < $lf > /dev/null" \
  -n "tarnquell three texts" "$t $three < $lf > /dev/null" \
  -n "tarnquell three texts CR LF input" "$t $three < $crlf > /dev/null" \
  -n "tarnquell /U" "$t $three /U < $lf > /dev/null" \
  -n "tarnquell ten texts" "$t $ten < $lf > /dev/null" \
  -n "tarnquell /Q /R" "$t $three /Q /R < $lf > /dev/null" \
  -n "tarnquell | cat" "$t $three < $lf | cat > /dev/null" \
  >/dev/null

echo
echo "Medians over $runs runs, $size of log, $(nproc) cores, $(date -u +%Y-%m-%d):"
echo
awk -F, 'NR > 1 { name[NR] = $1; gsub(/\|/, "\\|", name[NR]); median[NR] = $4; if ($1 == "cat") floor = $4; last = NR }
  END {
    printf "| %-38s | %10s | %8s |\n", "case", "median s", "x cat"
    printf "| %-38s | %10s | %8s |\n", "---", "---:", "---:"
    for (i = 2; i <= last; i++) printf "| %-38s | %10.3f | %8.2f |\n", name[i], median[i], median[i] / floor
  }' times.csv

# Peak memory without /V, on the log and on one line of the same size with no line end.
[ -s "line-$size.log" ] || head -c "$(stat -c %s "$lf")" /dev/zero | tr '\0' 'x' > "line-$size.log"
echo
echo "| peak memory | KiB |"
echo "| --- | ---: |"
for input in "$lf" "$crlf" "line-$size.log"; do
  kib=$( { /usr/bin/time -f %M "$t" $three < "$input" > /dev/null || true; } 2>&1 | tail -n 1)
  echo "| tarnquell three texts < $input | $kib |"
done
kib=$( { /usr/bin/time -f %M cat < "$lf" > /dev/null; } 2>&1 | tail -n 1)
echo "| cat < $lf | $kib |"
