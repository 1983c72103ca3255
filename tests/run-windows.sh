#!/usr/bin/env bash
# Cross-builds tarnquell.exe and its tests with mingw-w64 and runs them all under wine:
# the GoogleTest suite and the cmd.exe batch tests.
set -euo pipefail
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

# The .zip for Windows: the program and its read-me with CR LF line ends.
(cd build-windows && cpack -G ZIP >/dev/null)
listing=$(cmake -E tar tf build-windows/tarnquell-1.0-win64.zip)
echo "$listing"
grep -q 'tarnquell.exe$' <<<"$listing" && grep -q 'README.txt$' <<<"$listing"
grep -q $'\r$' build-windows/README.txt
