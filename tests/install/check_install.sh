#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Installs the build into a fresh prefix and uses it as a host would: a small C
# host built against the installed package through CMake's find_package and
# through pkg-config, and the installed qtplug.
# check_install.sh BUILD_DIR WORK_DIR MOVIE C_FLAGS
set -eu
build=$1 work=$2 movie=$3 cflags=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in include/qtplugin.h bin/qtplug; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
library=$(find "$prefix" -name 'libqtplugin.so.0' | head -n 1)
[ -n "$library" ] || { echo "libqtplugin.so.0 is not installed"; exit 1; }
libdir=$(dirname "$library")
soname=$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libqtplugin.so.0 ] || { echo "SONAME is '$soname'"; exit 1; }
expected="$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$movie")"

# CMake's find_package, from the package config.
cmake -S "$here/host" -B "$work/host-cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$cflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$cflags" >/dev/null
cmake --build "$work/host-cmake" >/dev/null
[ "$("$work/host-cmake/host" "$movie")" = "$expected" ] || { echo "find_package host failed"; exit 1; }

# pkg-config, from the .pc file.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046,SC2086
cc $cflags "$here/host/host.c" -o "$work/host-pc" $(pkg-config --cflags --libs qtplugin) -Wl,-rpath,"$libdir"
[ "$("$work/host-pc" "$movie")" = "$expected" ] || { echo "pkg-config host failed"; exit 1; }

# The installed qtplug loads the installed library.
"$prefix/bin/qtplug" info "$movie" | grep -q "^width: ${expected%x*}$" || { echo "installed qtplug failed"; exit 1; }

echo "installed, linked both ways: OK"
