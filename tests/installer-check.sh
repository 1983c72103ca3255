#!/usr/bin/env bash
# Runs the Windows release files under wine as a script would: the .zip holds the
# program, its read-me and the license; the installer installs silently into a scratch
# folder, which leaves PATH alone and registers the program, with its DisplayIcon, in the
# list of programs; the installed program runs on a sample; the uninstaller removes it
# all, once as it returns at once (copying itself elsewhere, so its end is waited for) and
# once with _?=, where it runs in place and returns when it is done, leaving itself and
# the folder. The installer is a 32-bit program, which needs Debian's wine32 (i386).
#   installer-check.sh DIST [PUBLISHER HOMEPAGE]
#                             DIST holds tarnquell-VERSION-win64.zip and .exe; with
#                             PUBLISHER and HOMEPAGE, the list of programs must name them
# A WINEPREFIX in the environment is used as it is; without one, a prefix of its own is
# made and removed again.
set -euo pipefail
dist=$(realpath "$1") publisher=${2-} homepage=${3-}
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(Tarnquell VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
work=$(mktemp -d)
own_prefix=0
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX="$work/wineprefix"
  own_prefix=1
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  ((own_prefix)) && wineserver -k >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
if ((own_prefix)); then
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
fi

unpacked=$work/unpacked
mkdir "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$dist/tarnquell-$version-win64.zip")
listing=$(cd "$unpacked" && find . -type f | sort)
for file in bin/tarnquell.exe README.txt LICENSE.txt; do grep -q "/$file\$" <<<"$listing"; done

folder='C:\tarnquell-test'
unix=$(winepath -u "$folder")
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnquell'
paths() {
  for where in 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment' 'HKCU\Environment'; do
    wine reg query "$where" /v Path </dev/null 2>/dev/null | tr -d '\r' || true
  done
}
# A prefix that is used again may hold what an earlier run left: the folder, the entry.
rm -rf "$unix"
wine reg delete "$key" /f </dev/null >/dev/null 2>&1 || true
paths >"$work/path-before.txt"
for wait in "" "_?=$folder"; do
  rm -rf "$unix"
  wine "$dist/tarnquell-$version-win64.exe" /S "/D=$folder" </dev/null
  for file in bin/tarnquell.exe README.txt LICENSE.txt Uninstall.exe; do [ -f "$unix/$file" ]; done
  # The same files as the .zip's.
  for file in bin/tarnquell.exe README.txt LICENSE.txt; do
    cmp "$unix/$file" "$unpacked/tarnquell-$version-win64/$file"
  done
  status=0
  wine "$folder\\bin\\tarnquell.exe" error warning /R <examples/build.log >"$work/installed.out" || status=$?
  [ "$status" -eq 1 ] && grep -q '"error" was (highest) found: (returning 1)' "$work/installed.out"
  wine reg query "$key" </dev/null | tr -d '\r' >"$work/installed.reg"
  grep -q "DisplayName *REG_SZ *Tarnquell $version\$" "$work/installed.reg"
  grep -qF "DisplayIcon    REG_SZ    $folder\\bin\\tarnquell.exe" "$work/installed.reg"
  if [ -n "$publisher" ]; then
    grep -qxF "    Publisher    REG_SZ    $publisher" "$work/installed.reg"
    grep -qxF "    URLInfoAbout    REG_SZ    $homepage" "$work/installed.reg"
  fi
  paths | cmp "$work/path-before.txt" -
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
