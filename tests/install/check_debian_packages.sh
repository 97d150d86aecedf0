#!/bin/bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The Debian packages as a Debian developer and a user meet them: made by
# cmake/package/debian/make-packages.sh, judged by lintian, installed on this
# machine, the example host built against them with pkg-config and with CMake
# and run, qtplug run, then removed and purged, leaving nothing behind.
# Skipped (77) without lintian or root, or when a qtplugin package is
# installed already (this test removes what it installs, and nothing else).
# check_debian_packages.sh SOURCE_DIR WORK_DIR MOVIE
set -euo pipefail
source=$1 work=$2 movie=$3
command -v lintian >/dev/null || { echo "lintian is not installed"; exit 77; }
[ "$(id -u)" = 0 ] || { echo "installing packages needs root"; exit 77; }
packages=(libqtplugin0 libqtplugin-dev qtplug libqtplugin0-dbgsym qtplug-dbgsym)
installed() { dpkg-query -W -f '${db:Status-Status} ${Package}\n' "${packages[@]}" 2>/dev/null | grep -v '^not-installed' || true; }

# One run at a time on a machine: the packages installed are the machine's.
exec 9>"${TMPDIR:-/tmp}/qtplugin-debian-packages.lock"
flock 9
[ -z "$(installed)" ] || { echo "qtplugin packages are installed already: $(installed | tr '\n' ' ')"; exit 77; }

mkdir -p "$work"
# The build folder is kept between runs, so that only the first builds it all.
"$source/cmake/package/debian/make-packages.sh" "$work/debs" "$work/build" >/dev/null
debs=()
for package in "${packages[@]}"; do debs+=("$(ls "$work/debs/${package}_"*.deb)"); done

# The library loads FFmpeg's libraries itself, where dpkg-shlibdeps cannot see
# them: the package depends on the package of each one the build compiled against.
depends=$(dpkg-deb -f "${debs[0]}" Depends)
for library in libavutil libavcodec libswscale libswresample; do
  file=$(readlink -f "$(pkg-config --variable=libdir "$library")/$library.so")
  package=$(dpkg-query -S "$file" | cut -d : -f 1)
  [[ ", $depends" == *", $package ("* ]] || { echo "libqtplugin0 does not depend on $package: $depends"; exit 1; }
done

# No error and no warning, but this one: these packages are not uploaded to
# Debian's archive, so there is no bug asking for them (an ITP) to close.
lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "${debs[@]}"

cleanup() { dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true; }
trap cleanup EXIT
dpkg --install "${debs[@]}" >/dev/null
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
[ "$(ldconfig -p | grep -c 'libqtplugin\.so\.0 ')" = 1 ] || { echo "ldconfig does not know libqtplugin.so.0"; exit 1; }

# The example host, against the installed files only: pkg-config ...
host=$work/host
rm -rf "$host" && mkdir -p "$host"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror "$source/examples/copy_movie.c" -o "$host/copy_movie_pc" \
  $(pkg-config --cflags qtplugin) -ldl
"$host/copy_movie_pc" "$(pkg-config --variable=libdir qtplugin)/libqtplugin.so.0" "$movie" "$host/pc.mov" >/dev/null
# ... and CMake's find_package.
cmake -S "$source/tests/install/example_host" -B "$host/cmake" -DEXAMPLE="$source/examples/copy_movie.c" >/dev/null
cmake --build "$host/cmake" >/dev/null
"$host/cmake/copy_movie" "$(cat "$host/cmake/library.txt")" "$movie" "$host/cmake.mov" >/dev/null
for copy in pc cmake; do
  [ "$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 \
    "$host/$copy.mov")" = "$(ffprobe -v error -select_streams v:0 -count_packets -show_entries \
    stream=nb_read_packets -of csv=p=0 "$movie")" ] || { echo "the $copy host's copy has other frames"; exit 1; }
done
# The installed qtplug loads the installed library by itself.
qtplug --version | grep -q "^library /usr/lib/$multiarch/libqtplugin.so.0" ||
  { echo "the installed qtplug loads $(qtplug --version | tail -n 1)"; exit 1; }
qtplug info "$movie" >/dev/null

dpkg --remove "${packages[@]}" >/dev/null
# Without conffiles a removed package is gone already; purge what is left.
mapfile -t removed < <(installed | awk '{ print $2 }')
[ ${#removed[@]} = 0 ] || dpkg --purge "${removed[@]}" >/dev/null
trap - EXIT
[ -z "$(installed)" ] || { echo "still installed: $(installed)"; exit 1; }
left=$(ls -d /usr/lib/"$multiarch"/libqtplugin* /usr/lib/"$multiarch"/cmake/qtplugin /usr/include/qtplugin.h \
  /usr/bin/qtplug /usr/share/man/man1/qtplug.1.gz /usr/share/doc/libqtplugin* /usr/share/doc/qtplug* 2>/dev/null || true)
[ -z "$left" ] || { echo "left behind: $left"; exit 1; }
! ldconfig -p | grep -q libqtplugin || { echo "ldconfig still lists libqtplugin"; exit 1; }
echo "made, lintian clean, installed, built against both ways, run, removed and purged: OK"
