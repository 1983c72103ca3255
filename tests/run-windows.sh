#!/usr/bin/env bash
# Cross-builds tarnquell.exe and its tests with mingw-w64 and runs them all under wine:
# the GoogleTest suite and the cmd.exe batch tests; then makes the .zip and the installer
# and runs the installer, the installed program and the uninstaller (installer-check.sh).
# The installer is a 32-bit program, which needs Debian's wine32 (of the i386
# architecture).
#   run-windows.sh [DIST]          with DIST, checks the .zip and the installer in that
#                                  folder (scripts/release.sh makes them in dist/)
#                                  instead of new ones
#   run-windows.sh --no-packages   the suites alone (CI checks the release's packages
#                                  with the rest of the release)
set -euo pipefail
packages=1 dist=
case ${1:-} in
  --no-packages) packages=0 ;;
  ?*) dist=$(realpath "$1") ;;
esac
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

# The .zip and the installer, as the release check holds them, and run under wine.
((packages)) || exit 0
if [ -z "$dist" ]; then
  (cd build-windows && cpack >/dev/null)
  dist=$PWD/build-windows
fi
bash tests/installer-check.sh "$dist"
