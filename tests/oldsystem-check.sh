#!/usr/bin/env bash
# Builds, tests and installs Tarnquell on a real Debian 11 (bullseye), the oldest system
# whose own CMake (3.18), g++ (10) and GoogleTest (1.10) must build it, in a root that
# debootstrap makes for this run from the Debian archive:
#   - with cmake and g++ alone, README.md's first command builds the program, which
#     gives REFERENCE's bytes and exit status on examples/build.log, and configure says
#     once that the tests are off;
#   - with GoogleTest too, README.md's second command builds and passes the whole suite,
#     and then the test that needs a pseudo-terminal passes with /dev/pts and is skipped,
#     with its reason, without it; neither build may print a warning;
#   - PACKAGE (the released .deb) installs with apt as README.md says, its program gives
#     REFERENCE's bytes and exit status, and dpkg -r leaves none of what it brought.
# Both commands run as written in README.md, in a copy of this tree in the root (so a
# change to either shows here), with CMAKE_BUILD_PARALLEL_LEVEL for every core. Each
# step's output goes to build-oldsystem/STEP.log; a step that fails shows its log's end.
#   oldsystem-check.sh PACKAGE REFERENCE
set -euo pipefail
package=$(realpath "$1") reference=$(realpath "$2")
cd "$(dirname "$0")/.."
top=$PWD sample=$PWD/examples/build.log
mirror=http://deb.debian.org/debian
logs=$top/build-oldsystem
rm -rf "$logs"
mkdir -p "$logs"
work=$(mktemp -d /tmp/tarnquell-oldsystem.XXXXXX)
root=$work/root

# Whatever happens: no process left in the root, nothing mounted in it, then the root
# goes. A mount that will not go is detached, so that rm never reaches through it.
cleanup() {
  local pid mount
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" != "$root" ] || kill -9 "${pid#/proc/}" 2>/dev/null || true
  done
  for mount in dev/pts proc; do
    if mountpoint -q "$root/$mount"; then
      umount "$root/$mount" 2>/dev/null || umount -l "$root/$mount"
    fi
  done
  if grep -qF " $root/" /proc/mounts; then
    echo "oldsystem-check: $root still has mounts; left in place" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

start=$SECONDS step_name="" step_start=$SECONDS
# step NAME: the commands that follow write to build-oldsystem/NAME.log
step() {
  [ -z "$step_name" ] || echo "   $((SECONDS - step_start)) s"
  step_name=$1 step_start=$SECONDS
  echo "== Debian 11: $step_name (build-oldsystem/$step_name.log)"
}
trap 'echo "oldsystem-check: $step_name failed; the end of build-oldsystem/$step_name.log:" >&2
      tail -n 100 "$logs/$step_name.log" >&2' ERR
# in_root COMMAND...: COMMAND in the root, with the environment of a fresh login there,
# and a time limit that no step comes near, so that a hang fails rather than stalls
in_root() {
  timeout -k 10 900 chroot "$root" /usr/bin/env -i \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive CMAKE_BUILD_PARALLEL_LEVEL="$(nproc)" "$@"
}
# same NAME OUT STATUS: whether OUT and STATUS are REFERENCE's on the sample
same() {
  local want_status=0
  "$reference" error warning /R <"$sample" >"$work/want" || want_status=$?
  if cmp "$2" "$work/want" && [ "$3" -eq "$want_status" ]; then
    echo "$1: $(wc -c <"$2") bytes and status $3, as on this system"
  else
    echo "$1: status $3 and $(wc -c <"$2") bytes, not $want_status and $(wc -c <"$work/want")"
    return 1
  fi
}
# no_warnings LOG: that the compilers and CMake warned of nothing (the program's own
# echo of the sample log, which holds a compiler's warning, begins with its mark byte)
no_warnings() {
  local mark=$'\xF9'
  if LC_ALL=C grep -aE "^[^ $mark]+:[0-9]+:[0-9]+: warning:|^/usr/bin/ld: warning:|^CMake (Deprecation )?Warning" \
       "$1" >"$work/warnings"; then
    echo "warnings:" >>"$1"
    cat "$work/warnings" >>"$1"
    return 1
  fi
}
readme_command() {  # the Nth indented command after README.md's heading "Two commands"
  awk -v n="$1" '/^## /{on = ($0 == "## Two commands")} on && /^    [^ ]/ && ++i == n {sub(/^    /, ""); print}' \
    "$top/README.md"
}
build_command=$(readme_command 1) test_command=$(readme_command 2)
[ -n "$build_command" ] && [ -n "$test_command" ]

step debootstrap
debootstrap --variant=minbase bullseye "$root" "$mirror" >"$logs/$step_name.log" 2>&1
# The suite's runs of the real program need /proc; its terminal test, /dev/pts.
mount -t proc proc "$root/proc"
mount --bind /dev/pts "$root/dev/pts"
in_root apt-get update >>"$logs/$step_name.log" 2>&1
# The tree as a user would have it, less what git ignores.
mkdir "$root/src"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ ! -e "$file" ] || printf '%s\0' "$file"; done |
  tar --null -T - -cf - | tar xf - -C "$root/src"

step build-without-googletest
log=$logs/$step_name.log
in_root apt-get install -y cmake g++ >"$log" 2>&1
in_root sh -c "cd /src && $build_command" >>"$log" 2>&1
echo "its versions: $(in_root cmake --version | head -n 1), $(in_root g++ --version | head -n 1)"
no_warnings "$log"
off=$(grep -ac 'GoogleTest not found, so the tests are off; for them: apt-get install googletest libgtest-dev' "$log" || true)
[ "$off" -eq 1 ] || { echo "configure said $off times that the tests are off, not once" >>"$log"; false; }
[ "$(tail -n 1 "$log")" = "exit status 1" ] || { echo "the command did not end with exit status 1" >>"$log"; false; }
status=0
in_root /src/build/tarnquell error warning /R <"$sample" >"$work/built" || status=$?
same "the program built there" "$work/built" "$status" >>"$log"
tail -n 1 "$log"

step suite
log=$logs/$step_name.log
in_root apt-get install -y googletest libgtest-dev >"$log" 2>&1
in_root sh -c "cd /src && $test_command" >>"$log" 2>&1
no_warnings "$log"
if grep -aq 'tests are off' "$log"; then
  echo "configure did not find GoogleTest" >>"$log"
  false
fi
grep -a '% tests passed' "$log"
terminal_test=(/src/build/tests/tarnquell_tests --gtest_filter=Output.APromptShowsWhileTheProducerWaitsForAnAnswer)
in_root "${terminal_test[@]}" >"$work/with" 2>&1
umount "$root/dev/pts"
in_root "${terminal_test[@]}" >"$work/without" 2>&1
mount --bind /dev/pts "$root/dev/pts"
cat "$work/with" "$work/without" >>"$log"
grep -q '^\[       OK \] Output.APromptShows' "$work/with"
grep -q '^no pseudo-terminal can be opened here: ' "$work/without"
grep -q '^\[  SKIPPED \] Output.APromptShows' "$work/without"
echo "the terminal test: passed with /dev/pts, skipped without"

step package
log=$logs/$step_name.log
# The package's paths that the root does not have before it, which must go with it.
brought=()
while IFS= read -r path; do
  path=${path#.}
  [ -n "$path" ] || continue
  [ -e "$root$path" ] || [ -L "$root$path" ] || brought+=("$path")
done < <(dpkg-deb --fsys-tarfile "$package" | tar -t | sed 's:/$::')
printf 'brought: %s\n' "${brought[@]}" >"$log"
cp "$package" "$root/tmp/"
in_root sh -c "cd /tmp && apt-get install -y ./$(basename "$package")" >>"$log" 2>&1
# shellcheck disable=SC2016 # dpkg-query's fields, not the shell's
in_root dpkg-query -W -f='${Package} ${Version}: ${Status}\n' tarnquell | tee -a "$log" |
  grep -q ': install ok installed$'
status=0
in_root tarnquell error warning /R <"$sample" >"$work/installed" || status=$?
same "the installed program" "$work/installed" "$status" | tee -a "$log"
in_root dpkg -r tarnquell >>"$log" 2>&1
left=()
for path in "${brought[@]}"; do
  [ ! -e "$root$path" ] && [ ! -L "$root$path" ] || left+=("$path")
done
if ((${#left[@]})); then
  echo "dpkg -r left what the package brought: ${left[*]}" >>"$log"
  false
fi
if in_root dpkg-query -W tarnquell >>"$log" 2>&1; then
  echo "dpkg still lists the package" >>"$log"
  false
fi
echo "dpkg -r removed all ${#brought[@]} paths that the package brought"
echo "   $((SECONDS - step_start)) s"
trap - ERR
echo "Debian 11: built, tested, installed and removed in $((SECONDS - start)) s"
