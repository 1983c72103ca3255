#!/usr/bin/env bash
# Planted faults: each fault of tests/mutants/faults.txt is applied alone to a scratch
# copy of the tree, which is rebuilt incrementally, and the fast suite (ctest without the
# 4 GiB stream) must then fail. Prints "killed" or "SURVIVED" for each fault, then a
# summary; fails when any fault survived, no longer applies or does not build.
#
#   tests/mutants/run.sh [-j N] [--plain | --asan] [--wine] [--release] [--keep]
#                        [--trust-untouched] [--table FILE] [fault-name ...]
#
#   -j N     N scratch copies side by side, the faults dealt out among them
#   --plain  judge with the optimized build alone
#   --asan   judge with the sanitizer build alone
#   --wine   run the faults marked "needs: wine" too (the Windows build under wine)
#   --release  run the faults marked "needs: release" too (the release made and checked)
#   --keep   leave the scratch folder in place, to look at a fault's build or suite log
#   --trust-untouched  the untouched tree's suites are known to pass in every build (CI
#            has just run each): only the optimized build's runs here, for its time, from
#            which the other builds' limits are reckoned (the release's still runs, since
#            it is made for a publisher of its own here)
#   --table  the faults of FILE, in the same form, in place of the table (faults planted
#            by someone else, to see how many the suite kills)
#   names    only these faults (a named fault marked for wine or the release runs
#            without --wine or --release)
#
# By default a fault is judged as CI judges it, by both builds: the optimized build's
# suite runs first, being ten times the faster, and a fault it lets through is tried
# again in the sanitizer build, since a bound one over or one short mostly reads or
# writes a byte of the same buffer, which only AddressSanitizer sees. Faults marked
# "needs: cpu=<model>" are judged by an optimized build whose suite runs under
# qemu-x86_64 -cpu <model>, since they only show on a processor that lacks something;
# those marked "needs: arm64", in the NEON form, by the 64-bit ARM cross-build's suite
# under qemu-aarch64.
# Faults marked "needs: avx512" are in code that only a processor with AVX-512 (F, BW,
# VL, VBMI, VBMI2) runs, which qemu cannot stand in for: on such a processor the
# optimized build judges them; elsewhere they are reported as not judged here, and do
# not fail the run (their text must still apply).
#
# Each suite stops at its first failing test, and may take a few times as long as it
# took on the untouched tree before it counts as hung (a hang is a fault too: "killed,
# hung"); then it is ended, with every process that it started (reap.cpp). Where ccache
# is installed, the original of a file, compiled again after each fault, comes from it.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)
table="$here/faults.txt"

workers=1
judge=both
with_wine=0
with_release=0
trust=0
keep=0
wanted=()
while (($#)); do
  case $1 in
    -j) workers=$2; shift ;;
    -j*) workers=${1#-j} ;;
    --plain) judge=plain ;;
    --asan) judge=asan ;;
    --wine) with_wine=1 ;;
    --release) with_release=1 ;;
    --trust-untouched) trust=1 ;;
    --keep) keep=1 ;;
    --table) table=$(realpath "$2"); shift ;;
    -h | --help) sed -n '2,34p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) wanted+=("$1") ;;
  esac
  shift
done
[[ $workers =~ ^[1-9][0-9]*$ ]] || { echo "run.sh: -j wants a number" >&2; exit 2; }

# ---- The table ----

names=() files=() finds=() replaces=() needs=()

# Ends the record being read: checks it has every field and keeps it.
end_record() {
  [[ -z ${r_fault-} && -z ${r_file-} && -z ${r_find-} ]] && return 0
  local field
  for field in fault file find replace breaks; do
    local var="r_$field"
    if [[ -z ${!var+set} ]]; then
      echo "run.sh: $table: the record ending at line $lineno lacks '$field:'" >&2
      exit 2
    fi
  done
  [[ -n $r_find ]] || { echo "run.sh: fault $r_fault: empty find" >&2; exit 2; }
  local n
  for n in "${names[@]}"; do
    [[ $n != "$r_fault" ]] || { echo "run.sh: fault $r_fault: name used twice" >&2; exit 2; }
  done
  names+=("$r_fault") files+=("$r_file") finds+=("$r_find") replaces+=("$r_replace")
  needs+=("${r_needs-}")
  unset r_fault r_file r_find r_replace r_breaks r_needs
}

lineno=0
while IFS= read -r line || [[ -n $line ]]; do
  ((++lineno))
  [[ $line == \#* ]] && continue
  if [[ -z $line ]]; then
    end_record
    continue
  fi
  key=${line%%:*}
  if [[ $line == "$key:" ]]; then
    value=
  elif [[ $line == "$key: "* ]]; then
    value=${line#"$key: "}
  else
    echo "run.sh: $table:$lineno: not 'key: value'" >&2
    exit 2
  fi
  case $key in
    fault | file | find | replace | breaks | needs) printf -v "r_$key" '%s' "$value" ;;
    *) echo "run.sh: $table:$lineno: unknown field '$key'" >&2; exit 2 ;;
  esac
done <"$table"
end_record

# Whether this processor runs the AVX-512 form; the kernel lists the flags of AVX-512
# only where the system saves its registers.
avx512=0
if [[ $(grep -m1 '^flags' /proc/cpuinfo 2>/dev/null | grep -owE 'avx512(f|bw|vl|vbmi|_vbmi2)' |
        sort -u | wc -l) -eq 5 ]]; then
  avx512=1
fi

# The faults to run, by index, and those left out.
selected=()
skipped=0
for i in "${!names[@]}"; do
  if ((${#wanted[@]})); then
    for w in "${wanted[@]}"; do [[ $w == "${names[i]}" ]] && selected+=("$i"); done
  elif [[ ${needs[i]} == wine && $with_wine -eq 0 || ${needs[i]} == release && $with_release -eq 0 ]]; then
    ((++skipped))
  else
    selected+=("$i")
  fi
done
for w in "${wanted[@]}"; do
  found=0
  for n in "${names[@]}"; do [[ $n == "$w" ]] && found=1; done
  ((found)) || { echo "run.sh: no fault named $w" >&2; exit 2; }
done

# ---- Applying a fault ----

# Replaces the one occurrence of $2 in file $1 by $3; fails when $2 is not there exactly
# once. Pure bash: the quoted patterns match literally.
apply_fault() {
  local path=$1 find=$2 replace=$3 content
  [[ -f $path ]] || return 1
  IFS= read -r -d '' content <"$path"
  local rest=${content#*"$find"}
  [[ $rest != "$content" ]] || return 1
  [[ $rest != *"$find"* ]] || return 1
  printf '%s' "${content%%"$find"*}$replace$rest" >"$path"
}

# Every fault must still apply to the tree as it is, before anything is built.
stale=()
runnable=()
unjudged=()
scratch_check=$(mktemp)
for i in "${selected[@]}"; do
  if cp "$tree/${files[i]}" "$scratch_check" 2>/dev/null &&
     apply_fault "$scratch_check" "${finds[i]}" "${replaces[i]}"; then
    if [[ ${needs[i]} == avx512 && $avx512 -eq 0 ]]; then
      unjudged+=("$i")
      echo "not judged here    ${names[i]} (needs a processor with AVX-512 VBMI2)"
    else
      runnable+=("$i")
    fi
  else
    stale+=("$i")
    echo "no longer applies  ${names[i]} (${files[i]})"
  fi
done
rm -f "$scratch_check"

# ---- Scratch copies and their builds ----

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnquell-mutants.XXXXXX")
# The release made again runs as another user where this runs as root, and uses the
# compiler cache in here.
chmod 755 "$work"
cleanup() {
  for prefix in "$work"/copy*-wineprefix; do
    [[ -d $prefix ]] && WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
  done
  if ((keep)); then echo "scratch kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

cores=$(nproc)
build_jobs=$(((cores + workers - 1) / workers))

# Each fault's build compiles the faulted file, and the next one's the original again:
# the compiler cache gives the original back at once, and the copies share it.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="$work/ccache" CCACHE_BASEDIR="$work" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The program that runs a suite with a time limit and ends whatever it leaves behind.
reap="$work/reap"
c++ -O1 -o "$reap" "$here/reap.cpp" || { echo "run.sh: cannot build reap.cpp" >&2; exit 2; }

# The build that a kind of judge runs: every processor model of qemu runs the one build
# made for qemu, since the model is picked when the suite starts (QEMU_CPU).
build_of() {
  case $1 in
    cpu=*) echo qemu ;;
    *) echo "$1" ;;
  esac
}

# The build folder of a copy for a kind of judge, configured on first use.
build_dir() {
  local copy=$1 build
  build=$(build_of "$2")
  # Named as git ignores build folders, so that the release's copy stays clean.
  local dir="$copy/build-mutants-$build"
  if [[ ! -f $dir/CMakeCache.txt ]]; then
    local args=(-DTARNQUELL_LONG_TESTS=OFF "${launcher[@]}")
    case $build in
      asan) args+=(-DCMAKE_BUILD_TYPE=Debug -DTARNQUELL_SANITIZE=ON) ;;
      plain) ;;
      qemu) args+=("-DCMAKE_CROSSCOMPILING_EMULATOR=qemu-x86_64") ;;
      arm64) args+=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake) ;;
      wine) args+=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake) ;;
    esac
    # Its logs in it too: the release's copy must hold nothing that git does not ignore.
    mkdir -p "$dir"
    (cd "$copy" && cmake -S . -B "$dir" "${args[@]}") >"$dir/mutants-configure.log" 2>&1 || return 1
  fi
  echo "$dir"
}

# One wine server for a copy's Windows suite, as tests/run-windows.sh has it.
start_wine() {
  local copy=$1
  # Beside the copy, not in it, where the release's clean tree would have it.
  export WINEPREFIX="$copy-wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  [[ -d $WINEPREFIX ]] && return 0
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

# The tests that most often catch a fault in `file`, as a filter of GoogleTest's, run
# before the rest of the suite: the scans' own tests for a fault in a scan, which hold
# the scans to every byte of their ranges (so this spares the sanitizer build, the
# slowest judge, the most); for any other, every test but those, which take most of the
# suite's time (and which the Windows build, whose tests run in another order, would
# otherwise run first).
# Within the scans, the tests of the scan that the file holds come first: the search's
# tests alone take a third of the suite's time, which a fault of the echo need not wait
# for, nor one of the search for the echo's.
scan_tests='Scan.*:ChunkEdges.*:GuardPage.*'
echo_tests='Scan.Echo*:Scan.CarriageReturns*:ChunkEdges.*:GuardPage.*'
control_tests='Scan.ControlBytes*:ChunkEdges.ControlBytes*:GuardPage.*'
search_tests='Scan.FindLastByte*:Scan.Search*:Scan.Fingerprints*:Scan.LongTexts*:Scan.ALongText*:Scan.Candidates*:GuardPage.*'
first_tests() {
  case $1 in
    src/scan/generic/echo* | src/scan/generic/crs* | src/scan/generic/chunk.h) echo "$echo_tests" ;;
    src/scan/generic/control*) echo "$control_tests" ;;
    src/scan/generic/search* | src/scan/textset.*) echo "$search_tests" ;;
    src/scan/x86_64/select.cpp | src/scan/x86_64/features.h) echo "Pick.*:$scan_tests" ;;
    src/scan/*) echo "$scan_tests:Pick.*" ;;
    *) echo "-$scan_tests" ;;
  esac
}

# The form that the pick must make on the processor that a kind of judge runs the suite
# as, for the suite's check of the pick by name, as CI names it: by the flags that the
# kernel lists (those of AVX2 and AVX-512 only where it saves their registers), or by the
# processor model that qemu stands in for.
expected_form() {
  case $1 in
    cpu=qemu64*) echo Portable ;;
    cpu=Nehalem* | cpu=SandyBridge* | cpu=IvyBridge*) echo Ssse3 ;;
    cpu=Haswell*) echo Avx2 ;;
    plain | asan)
      local flags
      flags=$(grep -m1 '^flags' /proc/cpuinfo 2>/dev/null)
      if [[ $(grep -owE 'avx512(f|bw|vl|vbmi|_vbmi2)' <<<"$flags" | sort -u | wc -l) -eq 5 ]]; then
        echo Avx512
      elif grep -qw avx2 <<<"$flags"; then
        echo Avx2
      elif grep -qw ssse3 <<<"$flags"; then
        echo Ssse3
      else
        echo Portable
      fi
      ;;
  esac
}

# Runs the fast suite, stopping at its first failing test, within `seconds`: the tests
# that `first` names, then the rest. Each test runs once either way.
run_suite() {
  local copy=$1 kind=$2 dir=$3 log=$4 seconds=$5 first=${6-}
  [[ $kind == wine ]] && start_wine "$copy"
  local cpu=() form
  [[ $kind == cpu=* ]] && cpu=("QEMU_CPU=${kind#cpu=}")
  form=$(expected_form "$kind")
  [[ -n $form ]] && cpu+=("TARNQUELL_EXPECTED_FORM=$form")
  (
    cd "$dir" || exit 1
    if [[ -n $first ]]; then
      env "${cpu[@]}" GTEST_FAIL_FAST=1 GTEST_FILTER="$first" "$reap" "$seconds" \
        ctest -R '^tarnquell_tests$' --output-on-failure || exit 1
    fi
    # The rest is what the first filter leaves out; an empty filter would run no test.
    local rest=()
    [[ $first == -* ]] && rest=("GTEST_FILTER=${first#-}")
    [[ -n $first && $first != -* ]] && rest=("GTEST_FILTER=-$first")
    env "${cpu[@]}" "${rest[@]}" GTEST_FAIL_FAST=1 "$reap" "$seconds" \
      ctest -E stream_4gib --stop-on-failure --output-on-failure
  ) >"$log" 2>&1
}

# A suite that takes many times as long as it did on the untouched tree has hung: the
# limit is the untouched suite's own time (`base`, in seconds), a few times over.
limit_for() { echo $((3 * $1 + 20)); }

# Builds the untouched copy $1 for kind $2 with $3 jobs, once; sets `dir`, or fails.
ensure_built() {
  local copy=$1 kind=$2 jobs=$3
  dir=$(build_dir "$copy" "$kind") || {
    result="BROKEN (cannot configure the $kind build: $copy/build-mutants-$(build_of "$kind")/mutants-configure.log)"
    return 1
  }
  [[ -f $dir/mutants-built ]] && return 0
  if ! cmake --build "$dir" --target tarnquell_tests -j"$jobs" >"$dir/mutants-built.log" 2>&1; then
    result="BROKEN (the unfaulted $kind build fails: $dir/mutants-built.log)"
    return 1
  fi
  touch "$dir/mutants-built"
}

# How many times the optimized build's time another build's suite takes, roughly.
slower_than_plain() {
  case $1 in
    asan) echo 15 ;;
    cpu=* | arm64) echo 10 ;;
    wine) echo 4 ;;
    *) echo 1 ;;
  esac
}

# The untouched suite's time for kind $2, from copy $1's build $3, once for all copies,
# which are alike; fails where it does not pass. Where the untouched suites are trusted,
# only the optimized build's runs, and the others' times are reckoned from it.
ensure_base() {
  local copy=$1 kind=$2 dir=$3 base="$work/base-time.${2//[^A-Za-z0-9]/_}"
  if ((trust)) && [[ $kind != plain ]]; then
    local plain="$work/base-time.plain"
    [[ -f $plain ]] || { result="BROKEN (no time of the untouched optimized suite)"; return 1; }
    [[ -f $base ]] || echo $(($(cat "$plain") * $(slower_than_plain "$kind"))) >"$base"
    return 0
  fi
  (
    flock 9
    [[ -f $base ]] && exit 0
    # The build may still hold the last fault tried in this copy: the next build makes
    # the original again.
    # Nothing started here may hold the lock: a wine server, say, outlives the suite.
    cmake --build "$dir" --target tarnquell_tests -j"$build_jobs" >"$base.log" 2>&1 9>&- || exit 1
    started=$SECONDS
    run_suite "$copy" "$kind" "$dir" "$base.suite.log" 3600 9>&- || exit 1
    echo $((SECONDS - started)) >"$base"
  ) 9>"$base.lock"
  [[ -f $base ]] || result="BROKEN (the unfaulted $kind build or suite fails: $base.log, $base.suite.log)"
  [[ -f $base ]]
}

# Tries fault $2 in copy $1 with the build of kind $3; sets `result`.
try_fault() {
  local w=$1 i=$2 kind=$3
  local copy="$work/copy$w" file="$work/copy$w/${files[i]}" log="$work/${names[i]}.$kind.log" dir
  # The untouched copy must build and pass first, or nothing it says counts; its time
  # there, for each processor model that runs it, sets the limit of a fault's.
  ensure_built "$copy" "$kind" "$build_jobs" || return
  ensure_base "$copy" "$kind" "$dir" || return
  local base="$work/base-time.${kind//[^A-Za-z0-9]/_}"
  cp -p "$file" "$work/original.$w"
  if ! apply_fault "$file" "${finds[i]}" "${replaces[i]}"; then
    result="BROKEN (no longer applies to the copy)"
  elif ! cmake --build "$dir" --target tarnquell_tests -j"$build_jobs" >"$log" 2>&1; then
    result="BROKEN (does not build: $log)"
  elif run_suite "$copy" "$kind" "$dir" "$log.suite" "$(limit_for "$(cat "$base")")" \
         "$(first_tests "${files[i]}")"; then
    result=SURVIVED
  elif grep -q '^reap: .* ran out of its' "$log.suite"; then
    result="killed ($kind, hung)"
  else
    result="killed ($kind)"
  fi
  # A fresh time stamp, so that the next build compiles the original again.
  cp "$work/original.$w" "$file"
  touch "$file"
}

# The release, made from the copy as a commit of its own and held to the release's checks
# (tests/release-check.sh); what they let through is made again in another clone, in
# another folder at another time, and the two compared, as CI compares them.
# Each commit is authored a day before it is made, as an amended or picked commit is, so
# that a time taken from the author and not the commit shows.
git_in() {
  GIT_AUTHOR_DATE="@$(($(date +%s) - 86400)) +0000" \
    git -C "$1" -c user.name=mutants -c user.email=mutants@localhost "${@:2}"
}

# The release is made for a publisher of its own, whose name holds blanks, so that what
# takes the defaults where it should take the publisher's shows, and so does a record
# that does not quote its arguments.
release_of() {
  local copy=$1 log=$2
  (cd "$copy" && rm -rf dist &&
     bash scripts/release.sh "${launcher[@]}" "-DTARNQUELL_MAINTAINER=Planted Faults <faults@mutants.example>" \
       -DTARNQUELL_HOMEPAGE=https://mutants.example/tarnquell) >"$log" 2>&1
}

# Makes the release again, as CI does, and compares the two. As another user, where
# this runs as root, who must be able to use the compiler cache too.
release_again() {
  local copy=$1 log=$2
  [[ -n ${CCACHE_DIR-} ]] && chmod -R a+rwX "$CCACHE_DIR"
  (cd "$copy" && bash tests/release-again.sh dist) >"$log" 2>&1
}

try_release_fault() {
  local w=$1 i=$2
  local copy="$work/copy$w" log="$work/${names[i]}.release.log" base="$work/release-base.$w.log" dir
  start_wine "$copy"
  if [[ ! -d $copy/.git ]]; then
    # The reference program of the checks, built once from the untouched tree.
    if ! dir=$(build_dir "$copy" plain) ||
       ! cmake --build "$dir" --target tarnquell -j"$build_jobs" >"$base" 2>&1; then
      result="BROKEN (cannot build the reference program: $base)"
      return
    fi
    cp "$dir/tarnquell" "$work/reference.$w"
    if ! { git_in "$copy" init -q && git_in "$copy" add -A && git_in "$copy" commit -qm untouched; } >>"$base" 2>&1 ||
       ! release_of "$copy" "$base.made" ||
       ! bash "$copy/tests/release-check.sh" "$copy/dist" "$work/reference.$w" \
         "$copy/examples/build.log" >>"$base" 2>&1 ||
       ! release_again "$copy" "$base.again"; then
      result="BROKEN (the untouched release or its checks fail: $base, $base.made, $base.again)"
      return
    fi
  fi
  if ! apply_fault "$copy/${files[i]}" "${finds[i]}" "${replaces[i]}"; then
    result="BROKEN (no longer applies to the copy)"
    return
  fi
  git_in "$copy" commit -qam "${names[i]}"
  if ! release_of "$copy" "$log"; then
    result="killed (release, not made)"
  elif ! bash "$copy/tests/release-check.sh" "$copy/dist" "$work/reference.$w" \
       "$copy/examples/build.log" >>"$log" 2>&1; then
    result="killed (release check)"
  elif ! release_again "$copy" "$log.again"; then
    result="killed (release made twice)"
  else
    result=SURVIVED
  fi
  git_in "$copy" reset -q --hard HEAD~1
}

# Scratch copy $1 of the tree, without its build folders and its history. The first is
# taken as the run begins and the others from it, so that all judge the same tree, however
# the tree changes while they run.
make_copy() {
  local copy="$work/copy$1"
  [[ -d $copy ]] && return 0
  mkdir -p "$copy"
  local from=$tree
  [[ $1 != 0 ]] && from=$work/copy0
  tar -C "$from" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$copy" -xf -
}

# Runs faults one after another in one scratch copy; one result line per fault.
worker() {
  local w=$1
  shift
  make_copy "$w"
  local i
  for i in "$@"; do
    local kinds=("$judge")
    [[ $judge == both ]] && kinds=(plain asan)
    [[ ${needs[i]} == wine || ${needs[i]} == arm64 ]] && kinds=("${needs[i]}")
    # The suite here holds the pick's rule to every level of processor, so the
    # optimized build may kill a fault of the pick before qemu is asked.
    [[ ${needs[i]} == cpu=* ]] && kinds=(plain "${needs[i]}")
    [[ ${needs[i]} == avx512 ]] && kinds=(plain)
    local start=$SECONDS result='' kind
    if [[ ${needs[i]} == release ]]; then
      try_release_fault "$w" "$i"
    else
      for kind in "${kinds[@]}"; do
        try_fault "$w" "$i" "$kind"
        [[ $result == SURVIVED ]] || break
      done
    fi
    printf '%s\n' "$result" >"$work/result.$i"
    printf '%-9s %-34s %4ds  %s\n' "${result%% *}" "${names[i]}" $((SECONDS - start)) \
      "$(sed -n 's/^killed (\(.*\))$/\1/p' <<<"$result")"
    if [[ $result == BROKEN* ]]; then
      # The scratch folder goes at the end: what failed is shown here.
      echo "          ${result#BROKEN }"
      local failed=${result##*: }
      failed=${failed%)}
      [[ -f $failed ]] && grep -E 'FAILED|Failure|rror' "$failed" | head -n 20 | sed 's/^/          | /'
    fi
  done
}

start=$SECONDS
((workers > ${#runnable[@]})) && workers=${#runnable[@]}
# The first copy's builds for the judges that every fault may need are made on every core
# before the faults are dealt, and their suites run on the untouched tree side by side:
# the other copies' builds then come from the compiler cache, and no copy waits for them.
prepare_kinds=()
((trust)) && prepare_kinds=(plain)
for i in "${runnable[@]}"; do
  [[ -z ${needs[i]} ]] || continue
  case $judge in both) prepare_kinds=(plain asan) ;; *) prepare_kinds=("$judge") ;; esac
  break
done
make_copy 0
for kind in "${prepare_kinds[@]}"; do
  ensure_built "$work/copy0" "$kind" "$cores" || { echo "run.sh: $result" >&2; exit 2; }
done
prepare_pids=()
for kind in "${prepare_kinds[@]}"; do
  # Trusted, the others' times come from the optimized build's, which runs alone.
  ((trust)) && [[ $kind != plain ]] && continue
  (ensure_built "$work/copy0" "$kind" 1 && ensure_base "$work/copy0" "$kind" "$dir") || exit 1 &
  prepare_pids+=($!)
done
for pid in "${prepare_pids[@]}"; do
  wait "$pid" || { echo "run.sh: the untouched suite fails: $work/base-time.*.log" >&2; exit 2; }
done
pids=()
# Each kind of build that a copy first needs costs a whole build, so the faults of each
# such kind all go to one copy, the least loaded; the others are then dealt one by one to
# whichever copy has least to do: the optimized build's, and the release's, which are
# many and slow, and whose first in a copy costs a release made and checked before any
# fault. The weights are rough costs in faults of the optimized build: a build of a kind,
# and a fault judged by it.
shares=() loads=() plain_built=() release_made=()
for ((w = 0; w < workers; ++w)); do shares[w]="" loads[w]=0 plain_built[w]=0 release_made[w]=0; done
least_loaded() {
  local w best=0
  for ((w = 1; w < workers; ++w)); do ((loads[w] < loads[best])) && best=$w; done
  echo "$best"
}
# Faults that need AVX-512 are judged by the plain build, so they are dealt with its own.
own_build() { [[ -n ${needs[$1]} && ${needs[$1]} != avx512 && ${needs[$1]} != release ]]; }
weight() {
  case $1 in
    cpu=*) echo 5 ;;
    arm64) echo 6 ;;
    *) echo 3 ;;
  esac
}
mapfile -t builds < <(for i in "${runnable[@]}"; do own_build "$i" && build_of "${needs[i]}"; done |
                      sort -u)
for build in "${builds[@]}"; do
  w=$(least_loaded)
  ((loads[w] += 20))
  for i in "${runnable[@]}"; do
    own_build "$i" && [[ $(build_of "${needs[i]}") == "$build" ]] || continue
    shares[w]+=" $i"
    ((loads[w] += $(weight "${needs[i]}")))
  done
done
for i in "${runnable[@]}"; do
  own_build "$i" && continue
  w=$(least_loaded)
  if [[ ${needs[i]} == release ]]; then
    ((release_made[w])) || ((loads[w] += 12, release_made[w] = 1))
    ((loads[w] += 4))
  else
    ((plain_built[w])) || ((loads[w] += 10, plain_built[w] = 1))
    ((loads[w] += 1))
  fi
  shares[w]+=" $i"
done
# Every copy is taken before any fault goes into the first.
for ((w = 1; w < workers; ++w)); do make_copy "$w"; done
for ((w = 0; w < workers; ++w)); do
  read -ra share <<<"${shares[w]}"
  ((${#share[@]})) || continue
  worker "$w" "${share[@]}" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

killed=0 survived=() broken=()
for i in "${runnable[@]}"; do
  result=$(cat "$work/result.$i" 2>/dev/null || echo "BROKEN (no result)")
  case $result in
    killed*) ((++killed)) ;;
    SURVIVED) survived+=("${names[i]}") ;;
    *) broken+=("${names[i]}") ;;
  esac
done

echo
echo "$((${#runnable[@]} + ${#stale[@]} + ${#unjudged[@]})) faults in $((SECONDS - start))s" \
  "($judge build judges, $workers copies, $cores cores): $killed killed," \
  "${#survived[@]} survived, ${#stale[@]} no longer apply, ${#broken[@]} broken;" \
  "$skipped need wine or the release (--wine, --release);" \
  "${#unjudged[@]} not judged here (no AVX-512 VBMI2)"
for n in "${survived[@]}"; do echo "SURVIVED: $n"; done
for i in "${stale[@]}"; do echo "no longer applies: ${names[i]}"; done
for n in "${broken[@]}"; do echo "broken: $n"; done
((${#survived[@]} == 0 && ${#stale[@]} == 0 && ${#broken[@]} == 0))
