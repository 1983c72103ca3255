#!/usr/bin/env bash
# Throughput and memory of tarnquell against the copy floor (cat) and its peers, all in
# one interleaved run so that the ratios hold on a busy machine. Prints the processor, a
# table of medians with each case's ratio to cat and to the case it is measured against,
# then the peak memory of a few runs and the scans in-process.
#
#   bash bench/run.sh [SIZE] [RUNS]     SIZE as genlog takes it (default 1G), RUNS per case
#
# Then the in-process bench of the scans, where it was built (Debian: libbenchmark-dev).
#
# Needs bash 5, ripgrep, GNU grep, awk, GNU time, script and fincore (Debian: ripgrep
# time bsdutils util-linux).
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-1G}
runs=${2:-5}

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" >/dev/null
# The fully static build too, whose C library still picks memchr and memcpy by processor:
# the program of the release's packages and archives.
cmake -S . -B build-bench-static -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DTARNQUELL_STATIC=ON >/dev/null
cmake --build build-bench-static -j"$(nproc)" --target tarnquell >/dev/null
t=$PWD/build-bench/tarnquell
ts=$PWD/build-bench-static/tarnquell
genlog=$PWD/build-bench/genlog
stage=$PWD/build-bench/pipestage
scans=$PWD/build-bench/scans  # only where Google Benchmark is installed
data=$PWD/build-bench/data
mkdir -p "$data"
cd "$data"
# Logs like real ones (findings rare, or none at all), the log with 4 percent findings,
# and inputs that have made such tools fall off a cliff; each is written anew by every
# run. A log must be whole in the page cache, or the timed runs read the disk; and one
# that had left it in part reads at half the speed even once it is whole again (cat
# 0.095 s a GiB against 0.040 freshly written, on a Zen 5): every ratio to cat moves with
# it. A system may page out a file that it has not seen read for a minute (this VM's
# DAMON does). So a log is never read back, only written again, and it is checked before
# every round.
write_log() {  # $1: the log; the rest: the command that writes it
  local log=$1
  shift
  "$@" > "$log.new" && mv "$log.new" "$log"
}
make_log() {  # $1: the log
  case $1 in
    crlf-rare-*) write_log "$1" "$genlog" "$size" crlf rare ;;
    *-"$size".log) write_log "$1" "$genlog" "$size" "${1%-"$size".log}" ;;
    # 20 MB of the rare log (about 180,000 lines) for a terminal, and a two-line input.
    rare-20MB.log) write_log "$1" "$genlog" 20000000 rare ;;
    two-lines.log) write_log "$1" printf 'one line\nan error here\n' ;;
    # 100 MiB of "abab...": a text "abab...ab" + "b" nearly matches at every other byte.
    periodic-100M.log) write_log "$1" head -c 104857600 < <(yes ab | tr -d '\n') ;;
    periodic-10M.log) write_log "$1" head -c 10485760 < <(yes ab | tr -d '\n') ;;
  esac
}
logs=()
for kind in rare none common progress empty two same; do logs+=("$kind-$size.log"); done
logs+=("crlf-rare-$size.log" rare-20MB.log two-lines.log periodic-100M.log periodic-10M.log)
page=$(getconf PAGESIZE)
resident() {  # true when all of file $1 is in the page cache
  local pages bytes
  read -r pages bytes < <(fincore --bytes --noheadings --raw --output PAGES,SIZE "$1")
  ((pages * page >= bytes))
}
rewritten=()  # "round: log" for each log that had to be written again
not_whole=()  # the same for each that could not be held whole
make_resident() {  # $1: the round
  local log
  for log in "${logs[@]}"; do
    resident "$log" && continue
    rewritten+=("$1: $log")
    make_log "$log"
    sync "$log"
    resident "$log" || not_whole+=("$1: $log")
  done
}
for log in "${logs[@]}"; do make_log "$log"; done
# Written back to the disk now, not during the timed runs.
sync "${logs[@]}"
need=$(du -cb "${logs[@]}" | tail -n 1 | cut -f 1)
available=$(($(sed -n 's/^MemAvailable: *\([0-9]*\) kB/\1/p' /proc/meminfo) * 1024))
if ((need > available)); then
  echo "warning: the logs take $((need >> 20)) MiB and $((available >> 20)) MiB of memory are" \
    "available: they cannot all stay in the page cache, and some runs will read the disk" >&2
fi
short_periodic=$(printf 'ab%.0s' $(seq 5))b           # 11 bytes
long_periodic=$(printf 'ab%.0s' $(seq 16383))b        # 32 KiB
three="error warning fatal"
ten="error warning fatal panic abort segfault denied timeout refused killed"
rg3="rg -F -c -e error -e warning -e fatal"
rg10="$rg3 -e panic -e abort -e segfault -e denied -e timeout -e refused -e killed"

# Each case is a name and a shell command; "vs NAME" in a name names the case that a ratio
# is wanted against. Exit statuses tell which text was found, so non-zero is no failure
# here.
names=()
commands=()
add() { names+=("$1"); commands+=("$2"); }
add "cat" "cat < rare-$size.log > /dev/null"
add "cat | cat" "cat < rare-$size.log | cat > /dev/null"
add "rg (three texts)" "$rg3 < rare-$size.log > /dev/null"
add "rg (ten texts)" "$rg10 < rare-$size.log > /dev/null"
# GNU grep stops at the first match when its output is /dev/null, so it writes a file.
add "grep -F -c (three texts)" "grep -F -c -e error -e warning -e fatal < rare-$size.log > count.txt"
add "full job: rare findings" "$t $three < rare-$size.log > /dev/null"
add "full job: rare findings CR LF" "$t $three < crlf-rare-$size.log > /dev/null"
add "full job: no findings" "$t $three < none-$size.log > /dev/null"
add "full job: 4 percent findings" "$t $three < common-$size.log > /dev/null"
add "full job: rare findings /U vs full job: rare findings" "$t $three /U < rare-$size.log > /dev/null"
add "full job: ten texts vs full job: rare findings" "$t $ten < rare-$size.log > /dev/null"
add "/Q /R vs rg (three texts)" "$t $three /Q /R < rare-$size.log > /dev/null"
add "/Q /R ten texts vs rg (ten texts)" "$t $ten /Q /R < rare-$size.log > /dev/null"
# The floors of a pipe: a stage that only writes (256 KiB at a time from memory, into a
# pipe widened to 1 MiB, as ours is) into cat, and cat into a stage that only reads.
add "writer | cat" "$stage write $size | cat > /dev/null"
add "cat | reader" "cat < rare-$size.log | $stage read"
add "tarnquell | cat vs writer | cat" "$t $three < rare-$size.log | cat > /dev/null"
add "cat | tarnquell vs cat | reader" "cat < rare-$size.log | $t $three > /dev/null"
# A pseudo-terminal as the output, and the start of the process: scripts run the filter
# once a step.
add "terminal: cat, 20 MB" "script -qc 'cat rare-20MB.log' /dev/null < /dev/null > /dev/null"
add "terminal: tarnquell, 20 MB vs terminal: cat, 20 MB" \
  "script -qc '$t $three < rare-20MB.log' /dev/null < /dev/null > /dev/null"
add "start: cat, 500 runs" "for _run in {1..500}; do cat < two-lines.log > /dev/null; done"
add "start: tarnquell, 500 runs vs start: cat, 500 runs" \
  "for _run in {1..500}; do $t error < two-lines.log > /dev/null; done"
add "start: static, 500 runs vs start: cat, 500 runs" \
  "for _run in {1..500}; do $ts error < two-lines.log > /dev/null; done"
add "/Q: 11-byte text on periodic input" "$t $short_periodic /Q < periodic-100M.log"
add "/Q: 32 KiB text on periodic input vs /Q: 11-byte text on periodic input" \
  "$t $long_periodic /Q < periodic-100M.log"
# The trace loop searches each whole line as it is held; here 10 MiB make one line.
add "/Q /V: 11-byte text on periodic input" "$t $short_periodic /Q /V < periodic-10M.log > /dev/null"
add "/Q /V: 32 KiB text on periodic input vs /Q /V: 11-byte text on periodic input" \
  "$t $long_periodic /Q /V < periodic-10M.log > /dev/null"
add "static: full job vs full job: rare findings" "$ts $three < rare-$size.log > /dev/null"
add "static: /Q /R vs /Q /R" "$ts $three /Q /R < rare-$size.log > /dev/null"
for kind in none common progress empty two same; do
  add "rg: $kind" "$rg3 < $kind-$size.log > /dev/null"
  add "/Q /R: $kind vs rg: $kind" "$t $three /Q /R < $kind-$size.log > /dev/null"
done
for kind in progress empty two same; do
  add "full job: $kind" "$t $three < $kind-$size.log > /dev/null"
done

# The runs are interleaved: each round runs every case once, starting one case further
# on each time, so that a case and its baseline meet the same load on a shared machine.
# A ratio is the median of the ratios within each round. Round 0 only warms the caches.
count=${#names[@]}
: > times.txt
for ((round = 0; round <= runs; round++)); do
  make_resident "$round"
  for ((k = 0; k < count; k++)); do
    i=$(((k + round) % count))
    start=$EPOCHREALTIME
    eval "${commands[i]}" || true
    stop=$EPOCHREALTIME
    ((round > 0)) && echo "$round $i $start $stop" >> times.txt
  done
done
make_resident $((runs + 1))  # a log dropped during the last round

echo
form=portable
grep -qw ssse3 /proc/cpuinfo && form=SSSE3
grep -qw avx2 /proc/cpuinfo && form=AVX2
# The kernel lists AVX-512's flags only where the system saves its registers.
[ "$(grep -m1 '^flags' /proc/cpuinfo | grep -owE 'avx512(f|bw|vl|vbmi|_vbmi2)' | sort -u | wc -l)" -eq 5 ] &&
  form=AVX-512
echo "Processor: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
  "$(nproc) cores; the scans' $form form"
echo "Medians over $runs interleaved runs, $size logs, $(date -u +%Y-%m-%d):"
# Round 0 warms the caches: what happened before it is as expected, later not.
for entry in "${rewritten[@]}"; do
  ((${entry%%:*} > 1)) || continue  # before round 1: dropped in the warm-up
  echo "Dropped from the page cache in part during round $((${entry%%:*} - 1)), whose runs" \
    "of it may have read the disk, and written again:${entry#*:}"
done
for entry in "${not_whole[@]}"; do
  echo "NOT WHOLE in the page cache for round ${entry%%:*} (not enough memory), whose" \
    "runs of it read the disk:${entry#*:}"
done
echo
printf '%s\n' "${names[@]}" | awk '
  function median(list,   v, n, i, j, x) {
    n = split(list, v, " ")
    for (i = 2; i <= n; i++) {
      x = v[i] + 0
      for (j = i - 1; j > 0 && v[j] + 0 > x; j--) v[j + 1] = v[j]
      v[j + 1] = x
    }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  FILENAME == "-" { n = split($0, part, " vs "); name[FNR - 1] = part[1]
    against[FNR - 1] = n > 1 ? part[2] : ""; index_of[part[1]] = FNR - 1; count = FNR; next }
  { took[$2, $1] = $4 - $3; times[$2] = times[$2] " " ($4 - $3); rounds[$1] = 1 }
  END {
    printf "| %-40s | %9s | %7s | %-30s |\n", "case", "median s", "x cat", "ratio to"
    printf "| %-40s | %9s | %7s | %-30s |\n", "---", "---:", "---:", "---"
    for (i = 0; i < count; i++) {
      floor = ""; ratio = ""
      b = index_of[against[i]]
      for (r in rounds) {
        floor = floor " " took[i, r] / took[index_of["cat"], r]
        if (against[i] != "") ratio = ratio " " took[i, r] / took[b, r]
      }
      shown = name[i]; gsub(/\|/, "\\|", shown)
      cell = against[i] == "" ? "" : sprintf("%.2f x %s", median(ratio), against[i])
      gsub(/\|/, "\\|", cell)
      printf "| %-40s | %9.3f | %7.2f | %-30s |\n", shown, median(times[i]), median(floor), cell
    }
  }' - times.txt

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

# The scans on their own, on one block over and over and on fresh blocks: figures that hold
# across processors as multiples of memcpy.
if [ -x "$scans" ]; then
  "$scans" --benchmark_repetitions=5 2>/dev/null | sed -n '/^One /,$p'
fi
