#!/usr/bin/env bash
# Each form against the one it replaces or falls back to, side by side on every log of
# bench/run.sh: the full job with three texts and /Q /R, the two pipe cases, 500 starts
# and the peak memory. Three programs, built here:
#   picked   this tree, the form that this processor gets (AVX-512 where it has it)
#   AVX2     this tree with the processor's AVX-512 left unread, so the pick falls back
#            to AVX2: the form that every processor without AVX-512 runs
#   BASE     the tree of commit BASE (default 964a0df, the AVX2 echo before the echo of
#            fixed work), as that commit picked its form here
# The runs are interleaved as in run.sh; each ratio is the median of the ratios within
# a round. Logs are written anew and checked to be whole in the page cache each round.
#
#   bash bench/compare.sh [SIZE] [RUNS] [BASE]
#
# Needs git, GNU time and fincore (Debian: time util-linux).
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-1G}
runs=${2:-7}
base=${3:-964a0df}
top=$PWD
work=$top/build-bench/compare
mkdir -p "$work"

build() {  # $1: source tree, $2: build folder
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$2" -j"$(nproc)" --target tarnquell >/dev/null
}
build "$top" "$work/picked"
cmake --build "$work/picked" -j"$(nproc)" --target genlog >/dev/null
# The same tree with AVX-512's feature bit never read: a copy, since the program itself
# has no way to be told its form.
rm -rf "$work/avx2-src"
mkdir -p "$work/avx2-src"
git ls-files -z | xargs -0 cp --parents -t "$work/avx2-src"
sed -i 's/f\.Avx512F = Bit(seven\.Ebx, 16);/f.Avx512F = false;/' \
  "$work/avx2-src/src/scan/x86_64/select.cpp"
grep -q 'f.Avx512F = false;' "$work/avx2-src/src/scan/x86_64/select.cpp" ||
  { echo "compare.sh: could not hold the pick at AVX2" >&2; exit 1; }
build "$work/avx2-src" "$work/avx2"
git worktree remove --force "$work/base-src" 2>/dev/null || rm -rf "$work/base-src"
git worktree prune
git worktree add --detach "$work/base-src" "$base" >/dev/null 2>&1
build "$work/base-src" "$work/base-$base"
git worktree remove --force "$work/base-src"

genlog=$work/picked/genlog
kinds=(rare crlf none common progress empty two same)
log_of() { echo "$work/$1-$size.log"; }
make_log() {  # $1: the kind
  local log
  log=$(log_of "$1")
  if [ "$1" = crlf ]; then "$genlog" "$size" crlf rare > "$log.new"; else "$genlog" "$size" "$1" > "$log.new"; fi
  mv "$log.new" "$log"
  sync "$log"
}
page=$(getconf PAGESIZE)
resident() {
  local pages bytes
  read -r pages bytes < <(fincore --bytes --noheadings --raw --output PAGES,SIZE "$1")
  ((pages * page >= bytes))
}
for kind in "${kinds[@]}"; do make_log "$kind"; done

programs=("$work/picked/tarnquell" "$work/avx2/tarnquell" "$work/base-$base/tarnquell")
three="error warning fatal"
printf 'one line\nan error here\n' > "$work/two-lines.log"
# Each case: a name and a command, in which PROGRAM stands for the program.
names=()
commands=()
for kind in "${kinds[@]}"; do
  names+=("$kind") commands+=("PROGRAM $three < $(log_of "$kind") > /dev/null")
  names+=("$kind /Q /R") commands+=("PROGRAM $three /Q /R < $(log_of "$kind") > /dev/null")
done
names+=("rare | cat") commands+=("PROGRAM $three < $(log_of rare) | cat > /dev/null")
names+=("cat | rare") commands+=("cat < $(log_of rare) | PROGRAM $three > /dev/null")
names+=("500 starts") commands+=("for _run in {1..500}; do PROGRAM error < $work/two-lines.log > /dev/null; done")
: > "$work/times.txt"
rewritten=0
for ((round = 0; round <= runs; round++)); do
  for kind in "${kinds[@]}"; do
    resident "$(log_of "$kind")" || { make_log "$kind"; rewritten=$((rewritten + 1)); }
  done
  for ((c = 0; c < ${#names[@]}; c++)); do
    for ((k = 0; k < 3; k++)); do
      p=$(((k + round) % 3))
      command=${commands[c]//PROGRAM/${programs[p]}}
      start=$EPOCHREALTIME
      eval "$command" || true
      stop=$EPOCHREALTIME
      ((round > 0)) && echo "$round $c $p $start $stop" >> "$work/times.txt"
    done
  done
done

echo "Processor: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1);" \
  "this tree's picked form against AVX2, AVX2 against $base, and the picked against $base"
echo "Medians over $runs interleaved rounds, $size logs, $(date -u +%Y-%m-%d);" \
  "logs written again during the rounds: $rewritten"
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
  FILENAME == "-" { name[FNR - 1] = $0; count = FNR; next }
  { t[$1, $2, $3] = $5 - $4; rounds[$1] = 1 }
  END {
    printf "| %-14s | %8s | %8s | %8s | %13s | %11s | %13s |\n", "case", "picked s", "AVX2 s", "base s", "picked / AVX2", "AVX2 / base", "picked / base"
    printf "| %-14s | %8s | %8s | %8s | %13s | %11s | %13s |\n", "---", "---:", "---:", "---:", "---:", "---:", "---:"
    for (c = 0; c < count; c++) {
      a = b = d = ab = bd = ad = ""
      for (r in rounds) {
        a = a " " t[r, c, 0]; b = b " " t[r, c, 1]; d = d " " t[r, c, 2]
        ab = ab " " t[r, c, 0] / t[r, c, 1]; bd = bd " " t[r, c, 1] / t[r, c, 2]
        ad = ad " " t[r, c, 0] / t[r, c, 2]
      }
      shown = name[c]; gsub(/\|/, "\\|", shown)
      printf "| %-14s | %8.3f | %8.3f | %8.3f | %13.2f | %11.2f | %13.2f |\n", shown, median(a), median(b), median(d), median(ab), median(bd), median(ad)
    }
  }' - "$work/times.txt"

echo
echo "| peak memory, KiB | picked | AVX2 | base |"
echo "| --- | ---: | ---: | ---: |"
for kind in rare crlf empty same; do
  row="| three texts < $kind log |"
  for program in "${programs[@]}"; do
    # shellcheck disable=SC2086
    kib=$( { /usr/bin/time -f %M "$program" $three < "$(log_of "$kind")" > /dev/null || true; } 2>&1 | tail -n 1)
    row="$row $kib |"
  done
  echo "$row"
done
