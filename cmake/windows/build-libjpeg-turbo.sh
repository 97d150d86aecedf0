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

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=cross-build-steps.sh
. "$here/cross-build-steps.sh"
cross_build_target qtplugin-libjpeg-turbo "$@"
if [ "$arch" = i686 ]; then processor=x86; else processor=AMD64; fi
debian_source_of libturbojpeg0-dev libjpeg-turbo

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

cache_is_current libjpeg-turbo "$prefix" "$stamp" "$stamp_text" "$licences/LICENSE.md" && exit 0
start_work_dir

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
