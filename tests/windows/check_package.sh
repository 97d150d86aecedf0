#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Makes the Windows zip with CPack, unpacks it and checks what a user gets: the
# DLL, qtplug.exe, the header, the README, the licence texts and how to relink;
# then runs the unpacked qtplug.exe on a movie under wine.
# check_package.sh BUILD_DIR WORK_DIR MOVIE EMULATOR
set -eu
build=$1 work=$2 movie=$3 emulator=$4
rm -rf "$work"
mkdir -p "$work"
(cd "$build" && cpack -G ZIP -B "$work" >/dev/null)
zip=$(find "$work" -maxdepth 1 -name 'qtplugin-*.zip' | head -n 1)
[ -n "$zip" ] || { echo "no zip was made"; exit 1; }
(cd "$work" && cmake -E tar xf "$zip")
root=${zip%.zip}
for file in bin/qtplugin.dll bin/qtplug.exe include/qtplugin.h share/doc/qtplugin/README.md share/doc/qtplugin/COPYING \
  RELINKING.txt licenses/ffmpeg/COPYING.LGPLv2.1 licenses/libz-mingw-w64/copyright licenses/libcli11-dev/copyright \
  licenses/libjpeg-turbo/LICENSE.md licenses/libjpeg-turbo/README.ijg; do
  [ -f "$root/$file" ] || { echo "the zip lacks $file"; exit 1; }
done
# The FFmpeg inside is the LGPL build.
grep -q '^FFmpeg .*, licence: LGPL version 2.1 or later$' "$root/licenses/ffmpeg/CONFIGURATION" ||
  { echo "FFmpeg's configuration is not the LGPL one"; exit 1; }
if grep -Eq -- '--enable-(gpl|nonfree|version3)' "$root/licenses/ffmpeg/CONFIGURATION"; then
  echo "FFmpeg was configured with a GPL-only or nonfree part"
  exit 1
fi
cp "$movie" "$work/movie.mov"
(cd "$work" && "$emulator" "$root/bin/qtplug.exe" info movie.mov) | tr -d '\r' | grep -q '^width: 160$' ||
  { echo "the unpacked qtplug.exe did not read the movie"; exit 1; }
echo "Windows package: OK"
