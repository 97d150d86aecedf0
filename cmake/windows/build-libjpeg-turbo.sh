#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# build-libjpeg-turbo.sh ARCH [PREFIX]
# Builds the static TurboJPEG library that the Windows plug-in links for ARCH
# (i686 or x86_64) with mingw-w64 and its SIMD code, from Debian's source
# package of the same version as the Linux build's libturbojpeg0-dev, and
# installs it into PREFIX (by default
# ${XDG_CACHE_HOME:-$HOME/.cache}/qtplugin-libjpeg-turbo/ARCH) with its licence
# texts (BSD-style and the IJG licence) for the Windows package.
#
# PREFIX is a cache: a stamp file records the version and a hash of the
# configuration, this script and the toolchain's package versions, and when it matches,
# nothing is done. Otherwise PREFIX is emptied and built anew.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 i686|x86_64 [PREFIX]" >&2
  exit 2
fi
arch=$1
case $arch in
  i686) processor=x86 ;;
  x86_64) processor=AMD64 ;;
  *)
    echo "$0: ARCH must be i686 or x86_64, not '$arch'" >&2
    exit 2 ;;
esac
host=$arch-w64-mingw32
prefix=${2:-${XDG_CACHE_HOME:-$HOME/.cache}/qtplugin-libjpeg-turbo/$arch}
here=$(cd "$(dirname "$0")" && pwd)

# The source package and version of the Linux build's libturbojpeg0-dev: the
# installed one, or else the one apt would install.
if [ "$(dpkg-query -W -f='${db:Status-Status}' libturbojpeg0-dev 2>/dev/null)" = installed ]; then
  read -r source_package source_version < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' libturbojpeg0-dev)
else
  source_version=$(apt-cache policy libturbojpeg0-dev | awk '$1 == "Candidate:" { print $2 }')
  if [ -z "$source_version" ] || [ "$source_version" = "(none)" ]; then
    echo "$0: apt knows no libturbojpeg0-dev (run apt-get update)" >&2
    exit 1
  fi
  source_package=$(apt-cache show --no-all-versions "libturbojpeg0-dev=$source_version" |
    awk '$1 == "Source:" { print $2 }')
  source_package=${source_package:-libjpeg-turbo}
fi

cmake_args=(
  -G Ninja -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR="$processor"
  -DCMAKE_C_COMPILER="$host-gcc-posix" -DCMAKE_RC_COMPILER="$host-windres" -DCMAKE_ASM_NASM_COMPILER=nasm
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON -DREQUIRE_SIMD=ON
)
toolchain=$(dpkg-query -W -f='${Package} ${Version}\n' "gcc-mingw-w64-${arch/_/-}-posix" \
  "mingw-w64-${arch/_/-}-dev" "binutils-mingw-w64-${arch/_/-}" nasm cmake ninja-build)
stamp=$prefix/qtplugin-libjpeg-turbo.stamp
stamp_text="version=$source_version
configuration-sha256=$( (printf '%s\n' "${cmake_args[@]}" "$toolchain"; cat "$0") | sha256sum | cut -d' ' -f1)"
licences=$prefix/share/licenses/libjpeg-turbo

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$stamp_text" ] && [ -f "$licences/LICENSE.md" ]; then
  echo "libjpeg-turbo $source_version for $host is up to date in $prefix"
  exit 0
fi
if [ -d "$prefix" ] && [ -n "$(ls -A "$prefix")" ] && [ ! -f "$stamp" ]; then
  echo "$0: $prefix is not empty and holds no libjpeg-turbo build of ours; not touching it" >&2
  exit 1
fi
rm -rf "$prefix"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/build.log
fail() {
  tail -n 20 "$log" >&2
  echo "$0: $1 failed (the end of its output above)" >&2
  exit 1
}

src=$("$here/fetch-debian-source.sh" "$source_package" "$source_version" "$work/source")
echo "Building libjpeg-turbo $source_version for $host"
SECONDS=0
cmake -S "$src" -B "$work/build" "${cmake_args[@]}" >"$log" 2>&1 || fail configure
cmake --build "$work/build" --target turbojpeg-static >>"$log" 2>&1 || fail build
# Only what the plug-in links: the library, its header and its pkg-config file.
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" "$licences"
cp "$work/build/libturbojpeg.a" "$prefix/lib/"
cp "$src/turbojpeg.h" "$prefix/include/"
upstream=${source_version#*:}
cat >"$prefix/lib/pkgconfig/libturbojpeg.pc" <<PC
prefix=$prefix
Name: libturbojpeg
Description: TurboJPEG, libjpeg-turbo's SIMD JPEG codec (static)
Version: ${upstream%-*}
Libs: -L\${prefix}/lib -lturbojpeg
Cflags: -I\${prefix}/include
PC
cp "$src/LICENSE.md" "$src/README.ijg" "$licences/"
echo "$stamp_text" >"$stamp"
echo "libjpeg-turbo $source_version for $host built in $SECONDS s and installed in $prefix"
