#!/usr/bin/env bash
# Each form against the one it replaces or falls back to, side by side on every log of
# bench/run.sh: the full job with three texts, and /Q /R. Three programs, built here:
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
# Needs git and fincore (util-linux).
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
build "$work/base-src" "$work/base"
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

programs=("$work/picked/tarnquell" "$work/avx2/tarnquell" "$work/base/tarnquell")
switches=("" "/Q /R")
three="error warning fatal"
: > "$work/times.txt"
rewritten=0
for ((round = 0; round <= runs; round++)); do
  for kind in "${kinds[@]}"; do
    resident "$(log_of "$kind")" || { make_log "$kind"; rewritten=$((rewritten + 1)); }
  done
  for kind in "${kinds[@]}"; do
    for s in 0 1; do
      for ((k = 0; k < 3; k++)); do
        p=$(((k + round) % 3))
        start=$EPOCHREALTIME
        # shellcheck disable=SC2086
        "${programs[p]}" $three ${switches[s]} < "$(log_of "$kind")" > /dev/null || true
        stop=$EPOCHREALTIME
        ((round > 0)) && echo "$round $kind $s $p $start $stop" >> "$work/times.txt"
      done
    done
  done
done

echo "Processor: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1);" \
  "this tree's picked form against AVX2, and AVX2 against $base"
echo "Medians over $runs interleaved rounds, $size logs, $(date -u +%Y-%m-%d);" \
  "logs written again during the rounds: $rewritten"
echo
awk '
  function median(list,   v, n, i, j, x) {
    n = split(list, v, " ")
    for (i = 2; i <= n; i++) {
      x = v[i] + 0
      for (j = i - 1; j > 0 && v[j] + 0 > x; j--) v[j + 1] = v[j]
      v[j + 1] = x
    }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  { t[$1, $2, $3, $4] = $6 - $5; rounds[$1] = 1; if (!($2 in seen)) { seen[$2] = 1; order[n++] = $2 } }
  END {
    printf "| %-9s | %-8s | %9s | %9s | %9s | %14s | %13s |\n", "log", "switches", "picked s", "AVX2 s", "base s", "picked / AVX2", "AVX2 / base"
    printf "| %-9s | %-8s | %9s | %9s | %9s | %14s | %13s |\n", "---", "---", "---:", "---:", "---:", "---:", "---:"
    for (i = 0; i < n; i++) for (s = 0; s < 2; s++) {
      k = order[i]; a = b = c = ab = bc = ""
      for (r in rounds) {
        a = a " " t[r, k, s, 0]; b = b " " t[r, k, s, 1]; c = c " " t[r, k, s, 2]
        ab = ab " " t[r, k, s, 0] / t[r, k, s, 1]; bc = bc " " t[r, k, s, 1] / t[r, k, s, 2]
      }
      printf "| %-9s | %-8s | %9.3f | %9.3f | %9.3f | %14.2f | %13.2f |\n", k, s ? "/Q /R" : "", median(a), median(b), median(c), median(ab), median(bc)
    }
  }' "$work/times.txt"
