#!/usr/bin/env bash
# Cross-builds tarnquell.exe and its tests with mingw-w64 and runs them all under wine:
# the GoogleTest suite and the cmd.exe batch tests; then makes the .zip and the installer
# and runs the installer, the installed program and the uninstaller. The installer is a
# 32-bit program, which needs Debian's wine32 (of the i386 architecture).
#   run-windows.sh [DIST]   with DIST, checks the .zip and the installer in that folder
#                           (scripts/release.sh makes them in dist/) instead of new ones
set -euo pipefail
dist=${1:+$(realpath "$1")}
cd "$(dirname "$0")/.."

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
cmake --build build-windows -j"$(nproc)"

export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# One server for the whole suite, its streams away from ours: a server started by the
# first test would hold that test's pipes open, and one per test is slow. The prefix is
# booted once, before any test is timed.
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1

ctest --test-dir build-windows --output-on-failure

# The .zip and the installer: the program, its read-me and the license, with CR LF line
# ends for Notepad.
if [ -z "$dist" ]; then
  (cd build-windows && cpack >/dev/null)
  dist=$PWD/build-windows
fi
unpacked=build-windows/unpacked
rm -rf "$unpacked"
mkdir "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$dist/tarnquell-1.0-win64.zip")
listing=$(cd "$unpacked" && find . -type f | sort)
echo "$listing"
for file in bin/tarnquell.exe README.txt LICENSE.txt; do grep -q "/$file\$" <<<"$listing"; done
grep -q $'\r$' "$unpacked"/*/README.txt
grep -q $'\r$' "$unpacked"/*/LICENSE.txt

# The installer as a script runs it, as README.md says: silently into a scratch folder,
# which leaves PATH alone; the installed program once on a sample; then the uninstaller,
# silently. That copies itself elsewhere and returns at once, so its end is waited for;
# with _?= it runs where it is and returns when it is done, leaving itself and the folder.
folder='C:\tarnquell-test'
unix=$(winepath -u "$folder")
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnquell'
paths() {
  for where in 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment' 'HKCU\Environment'; do
    wine reg query "$where" /v Path </dev/null 2>/dev/null | tr -d '\r' || true
  done
}
paths >build-windows/path-before.txt
for wait in "" "_?=$folder"; do
  rm -rf "$unix"
  wine "$dist/tarnquell-1.0-win64.exe" /S "/D=$folder" </dev/null
  for file in bin/tarnquell.exe README.txt LICENSE.txt Uninstall.exe; do [ -f "$unix/$file" ]; done
  status=0
  wine "$folder\\bin\\tarnquell.exe" error warning /R <examples/build.log >build-windows/installed.out || status=$?
  [ "$status" -eq 1 ] && grep -q '"error" was (highest) found: (returning 1)' build-windows/installed.out
  wine reg query "$key" </dev/null | tr -d '\r' >build-windows/installed.reg
  grep -q 'DisplayName *REG_SZ *Tarnquell 1.0$' build-windows/installed.reg
  grep -qF "DisplayIcon    REG_SZ    $folder\\bin\\tarnquell.exe" build-windows/installed.reg
  paths | cmp build-windows/path-before.txt -
  if [ -z "$wait" ]; then
    wine "$folder\\Uninstall.exe" /S </dev/null
    for _ in $(seq 50); do [ -e "$unix" ] || break; sleep 0.2; done
    [ ! -e "$unix" ]
  else
    wine "$folder\\Uninstall.exe" /S "$wait" </dev/null
    [ "$(ls -A "$unix")" = Uninstall.exe ]
    if wine reg query "$key" </dev/null >/dev/null 2>&1; then
      echo "the uninstaller left its entry in the list of programs" >&2
      exit 1
    fi
    rm -r "$unix"
  fi
  echo "installer: installed, PATH left alone, ran (status $status), uninstalled${wait:+ with $wait}"
done
