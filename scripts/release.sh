#!/usr/bin/env bash
# Makes every release file from the commit that is checked out, each platform in a build
# folder of its own under build-release/, and puts them with their SHA256SUMS in dist/:
#   the .deb, the .rpm and the .tar.gz for x86-64 Linux, all three with the static program,
#   the .deb and the .tar.gz for 64-bit ARM Linux, both with the static program,
#   the .zip and the installer for 64-bit Windows,
#   and tarnquell-VERSION.buildinfo, the record of what they were made from.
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

# Everything a tool could take from the moment or the machine is fixed here. CMake would
# take a compiler and flags from the environment; the Linux builds name g++ itself, not
# c++, which the system's alternatives may point at another compiler.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
unset LANG LANGUAGE CC CXX CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
umask 022

# The Debian packages whose programs and files go into the release's bytes, each at the
# version that the record names: a rebuild with all of them at those versions gives the
# same bytes (scripts/compare-release.sh names those that differ).
inputs=(
  # The Linux program for x86-64: the compiler (the driver, cc1plus, collect2) and the
  # libraries it computes with, the assembler and the linker, and the headers and static
  # libraries linked in (the C library, the C++ runtime, libgcc, the kernel's headers).
  g++ g++-12 gcc gcc-12 libisl23 libmpc3 libmpfr6 libgmp10
  binutils binutils-x86-64-linux-gnu libbinutils libctf0
  libc6-dev libstdc++-12-dev libgcc-12-dev linux-libc-dev
  # The same for 64-bit ARM.
  g++-aarch64-linux-gnu g++-12-aarch64-linux-gnu gcc-12-aarch64-linux-gnu
  binutils-aarch64-linux-gnu libc6-dev-arm64-cross libc6-arm64-cross libgcc-s1-arm64-cross
  libstdc++-12-dev-arm64-cross libgcc-12-dev-arm64-cross linux-libc-dev-arm64-cross
  # The same for Windows: the posix compilers, which cmake/mingw-w64.cmake names, and the
  # Windows headers and libraries.
  g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev mingw-w64-common
  # What all of those run on.
  libc6 libstdc++6 libgcc-s1 zlib1g libzstd1
  # The packers: CPack and its templates; rpmbuild, with libmagic's description of each
  # file and elfutils' reading of the program, which go into the .rpm's header; makensis
  # and its stubs and plug-ins; dpkg-deb, tar, gzip and zip, which make the .deb and the
  # archives again; touch and chmod, which fix the staged files' times and modes.
  cmake cmake-data rpm rpm-common librpm9 librpmbuild9 librpmio9 libmagic1 libmagic-mgc
  libelf1 nsis nsis-common dpkg dpkg-dev tar gzip zip coreutils
  # file, whose program no step calls any more, now that rpmbuild does not strip the
  # program where it finds it (cmake/packaging.cmake); it comes at one version with
  # libmagic1.
  file
)
native=$(dpkg --print-architecture)
versions=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Architecture} ${Version}\n' \
             "${inputs[@]}" 2>/dev/null |
           awk -v native="$native" '$1 == "ii" && ($3 == native || $3 == "all") { print $2, $4 }' |
           LC_ALL=C sort -u || true)
missing=$(comm -23 <(printf '%s\n' "${inputs[@]}" | LC_ALL=C sort -u) \
                   <(cut -d' ' -f1 <<<"$versions" | LC_ALL=C sort -u) | paste -sd' ')
if [ -n "$missing" ]; then
  echo "release.sh: not installed, so the record could not name their versions: $missing" >&2
  echo "(README.md, Releasing, says what the release needs)" >&2
  exit 1
fi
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
  -DCMAKE_CXX_COMPILER=g++ -DTARNQUELL_STATIC=ON "$@"
release arm64 "DEB;TGZ" "tarnquell_V_arm64.deb tarnquell-V-aarch64-linux.tar.gz" \
  -DCMAKE_TOOLCHAIN_FILE="$arm" -DTARNQUELL_STATIC=ON "$@"
release windows "ZIP;NSIS" "tarnquell-V-win64.zip tarnquell-V-win64.exe" \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" "$@"

# The record, in the manner of Debian's .buildinfo: the commit and its time, the arguments
# given here, and the version of every input. Nothing in it depends on the folder, the
# moment or the user, so that it is the same wherever its inputs are.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build-release/amd64/CPackConfig.cmake)
{
  echo "Format: 1.0"
  echo "Source: tarnquell"
  echo "Version: $version"
  echo "Commit: $(git rev-parse HEAD)"
  echo "Source-Date-Epoch: $SOURCE_DATE_EPOCH"
  echo "Release-Arguments:$( (($#)) && printf ' %q' "$@")"
  echo "Build-Architecture: $native"
  echo "Installed-Build-Depends:"
  awk '{ printf "%s %s (= %s)", (NR > 1 ? ",\n" : ""), $1, $2 } END { print "" }' <<<"$versions"
} >"dist/tarnquell-$version.buildinfo"

(cd dist && sha256sum -- * >SHA256SUMS)
cat dist/SHA256SUMS
