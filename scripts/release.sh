#!/usr/bin/env bash
# Makes every release file from the commit that is checked out, each platform in a build
# folder of its own under build-release/, and puts them with their SHA256SUMS in dist/:
#   the .deb, the .rpm and the .tar.gz for x86-64 Linux, all three with the static program,
#   the .deb and the .tar.gz for 64-bit ARM Linux, both with the static program,
#   the .zip and the installer for 64-bit Windows.
# The same commit gives the same bytes in any clone, in any folder, at any time, for any
# user: every time in the files is the commit's, and no path, host or owner of the build
# gets in (cmake/packaging.cmake says how; README.md's Releasing section sums it up).
#   release.sh [CMAKE ARGUMENT...]   e.g. -DTARNQUELL_MAINTAINER="Name <address>", for
#                                    every platform
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

# A release is one commit and nothing else: a changed file, or a new one not yet added,
# would give files that no commit makes again. Ignored files (the build folders, dist/)
# do not count.
changes=$(git status --porcelain)
if [ -n "$changes" ]; then
  echo "release.sh: the tree has changes that are not committed:" >&2
  git status --short >&2
  exit 1
fi

# CPack runs the scripts that fix the bytes (CPACK_PRE_BUILD_SCRIPTS and
# CPACK_POST_BUILD_SCRIPTS) from CMake 3.19 on; an older one would leave them out.
cmake_version=$(cmake --version | sed -n '1s/^cmake version //p')
if [ "$(printf '%s\n' 3.19 "$cmake_version" | sort -V | head -n 1)" != 3.19 ]; then
  echo "release.sh: CMake $cmake_version is too old for the release, which needs 3.19 or later" >&2
  exit 1
fi

# Everything a tool could take from the moment or the machine is fixed here.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
unset LANG LANGUAGE
umask 022
# Nothing that ships holds the folder it was built in today; the map keeps it so if a
# later change adds a __FILE__ or debugging information.
flags="-ffile-prefix-map=$top=."

rm -rf build-release dist
mkdir -p build-release dist
trap '[ -z "${dir:-}" ] || tail -n 40 "$dir.log" >&2' ERR

# release PLATFORM GENERATORS NAMES [CMAKE ARGUMENT...]
# Builds one platform's files in build-release/PLATFORM and copies them to dist/. NAMES
# are the names of the files that CPack's GENERATORS make there, with V for the version.
release() {
  local platform=$1 generators=$2 names=$3
  shift 3
  dir=build-release/$platform
  echo "== $platform: $dir, its output in $dir.log"
  cmake -S . -B "$dir" -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="$flags" "$@" >"$dir.log" 2>&1
  cmake --build "$dir" -j"$(nproc)" >>"$dir.log" 2>&1
  for binary in "$dir/tarnquell" "$dir/tarnquell.exe"; do
    if [ -f "$binary" ] && grep -qaF "$top" "$binary"; then
      echo "release.sh: $binary holds the folder it was built in" >&2
      exit 1
    fi
  done
  (cd "$dir" && cpack -G "$generators") >>"$dir.log" 2>&1
  local version name
  version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$dir/CPackConfig.cmake")
  for name in $names; do
    cp "$dir/${name//V/$version}" dist/
  done
}

arm=$top/cmake/aarch64-linux-gnu.cmake
# The .deb and .rpm hold the same static program as the archive, made in the same
# folder: it asks for no library, so they install on any release of the last years.
release amd64 "DEB;RPM;TGZ" \
  "tarnquell_V_amd64.deb tarnquell-V-1.x86_64.rpm tarnquell-V-x86_64-linux.tar.gz" \
  -DTARNQUELL_STATIC=ON "$@"
release arm64 "DEB;TGZ" "tarnquell_V_arm64.deb tarnquell-V-aarch64-linux.tar.gz" \
  -DCMAKE_TOOLCHAIN_FILE="$arm" -DTARNQUELL_STATIC=ON "$@"
release windows "ZIP;NSIS" "tarnquell-V-win64.zip tarnquell-V-win64.exe" \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" "$@"

(cd dist && sha256sum -- * >SHA256SUMS)
cat dist/SHA256SUMS
