#!/bin/bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Builds the Debian packages of qtplugin with dpkg-deb, as a Debian developer
# lays them out: libqtplugin0 (the library in the multiarch folder, with its
# shlibs, symbols and ldconfig trigger), libqtplugin-dev (the header, the
# unversioned link, the pkg-config file and the CMake package), qtplug (the
# tool and its manual page), and a -dbgsym package of the debug symbols of
# each of the two with binaries, which are stripped. Every package carries
# the machine-readable copyright and the changelog.
#   cmake/package/debian/make-packages.sh OUT_DIR [BUILD_DIR]
# BUILD_DIR (default OUT_DIR/build) is configured for /usr with Debian's
# build flags (hardening included) and built; the packages land in OUT_DIR.
# The maintainer is DEBFULLNAME <DEBEMAIL> when both are set, else the one in
# cmake/package/debian/maintainer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../../.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
build=${2:-$out/build}

version=$(sed -n 's/^project(qtplugin VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
revision=$(sed -n '1s/^qtplugin ([^-]*-\([0-9]*\)).*/\1/p' "$here/changelog.in")
full_version=$version-$revision
arch=$(dpkg --print-architecture)
maintainer=$(cat "$here/maintainer")
if [ -n "${DEBFULLNAME:-}" ] && [ -n "${DEBEMAIL:-}" ]; then maintainer="$DEBFULLNAME <$DEBEMAIL>"; fi

# Debian's flags, as debhelper gives them to CMake.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
for flags in CFLAGS CXXFLAGS CPPFLAGS LDFLAGS; do export "$flags=$(dpkg-buildflags --get $flags)"; done
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DQTPLUGIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" ${JOBS:+-j "$JOBS"} >/dev/null

work=$out/stage
tree=$work/debian
rm -rf "$work"
mkdir -p "$tree"
# dpkg-shlibdeps reads a debian/control; it needs no more than a name.
printf 'Source: qtplugin\n\nPackage: libqtplugin0\nArchitecture: any\n' >"$tree/control"

# stage PACKAGE COMPONENT: the component's files under $tree/PACKAGE, with the
# copyright and changelog, owned and permitted as Debian wants them.
stage() {
  local root=$tree/$1
  DESTDIR=$root cmake --install "$build" --component "$2" >/dev/null
  # dpkg-shlibdeps finds a package's root by its DEBIAN folder.
  install -d -m 755 "$root/DEBIAN"
  install -d -m 755 "$root/usr/share/doc/$1"
  install -m 644 "$here/copyright" "$root/usr/share/doc/$1/copyright"
  sed "s/@MAINTAINER@/$maintainer/" "$here/changelog.in" | gzip -9n >"$root/usr/share/doc/$1/changelog.Debian.gz"
  chmod 644 "$root/usr/share/doc/$1/changelog.Debian.gz"
  find "$root" -type d -exec chmod 755 {} +
  find "$root" -type f -name '*.so*' -exec chmod 644 {} +
}

# split_debug PACKAGE: each ELF file's debug symbols into PACKAGE-dbgsym
# under its build id, the file itself stripped as dh_strip strips it.
split_debug() {
  local root=$tree/$1 debug=$tree/$1-dbgsym ids="" file id
  install -d -m 755 "$debug/DEBIAN"
  while IFS= read -r file; do
    id=$(readelf -n "$file" | sed -n 's/^ *Build ID: *\([0-9a-f]*\)$/\1/p')
    [ -n "$id" ] || { echo "$file has no build id"; exit 1; }
    install -d -m 755 "$debug/usr/lib/debug/.build-id/${id:0:2}"
    objcopy --only-keep-debug --compress-debug-sections "$file" "$debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
    chmod 644 "$debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
    case $file in
      *.so*) strip --remove-section=.comment --remove-section=.note --strip-unneeded "$file" ;;
      *) strip --remove-section=.comment --remove-section=.note "$file" ;;
    esac
    objcopy --add-gnu-debuglink="$debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" "$file"
    ids="$ids $id"
  done < <(find "$root" -path "$root/DEBIAN" -prune -o -type f -exec sh -c 'file -b "$1" | grep -q "^ELF"' sh {} \; -print | sort)
  install -d -m 755 "$debug/usr/share/doc"
  ln -s "$1" "$debug/usr/share/doc/$1-dbgsym"
  echo "${ids# }" >"$tree/$1.build-ids"
}

# control PACKAGE SECTION MULTIARCH DEPENDS SUMMARY DESCRIPTION...: DEBIAN/control and md5sums.
control() {
  local package=$1 section=$2 multiarch=$3 depends=$4 summary=$5
  shift 5
  local root=$tree/$package
  install -d -m 755 "$root/DEBIAN"
  {
    echo "Package: $package"
    echo "Source: qtplugin"
    echo "Version: $full_version"
    echo "Architecture: $arch"
    echo "Maintainer: $maintainer"
    echo "Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)"
    [ -z "$depends" ] || echo "Depends: $depends"
    echo "Section: $section"
    echo "Priority: optional"
    [ -z "$multiarch" ] || echo "Multi-Arch: $multiarch"
    echo "Description: $summary"
    for line in "$@"; do echo " ${line:-.}"; done
  } >"$root/DEBIAN/control"
  (cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 -r md5sum) \
    >"$root/DEBIAN/md5sums"
  chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
}

# The dependencies dpkg-shlibdeps reads off a package's binaries.
shlibdeps() {
  local found
  # From where debian/PACKAGE is, as dpkg-shlibdeps expects to run.
  # shellcheck disable=SC2046
  found=$(cd "$work" && dpkg-shlibdeps -O -l"debian/libqtplugin0/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" \
    -Sdebian/libqtplugin0 $(find "debian/$1" -path "debian/$1/DEBIAN" -prune -o -type f \
    -exec sh -c 'file -b "$1" | grep -q "^ELF"' sh {} \; -print))
  [ -n "$found" ] || { echo "dpkg-shlibdeps found no dependencies of $1" >&2; exit 1; }
  echo "${found#shlibs:Depends=}"
}

# The libraries that LIBRARY loads when a codec first needs them (FFmpeg's, by
# the sonames written in it), which dpkg-shlibdeps cannot see among its
# NEEDED entries: each as the shlibs file of its package says to depend on it.
loaded_on_first_use() {
  local soname name major package dependency found=""
  while IFS= read -r soname; do
    name=${soname%%.so.*} major=${soname##*.so.}
    package=$(dpkg-query -S "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/$soname" | cut -d ' ' -f 1)
    dependency=$(dpkg-query --control-show "${package%:}" shlibs |
      awk -v name="$name" -v major="$major" '$1 == name && $2 == major { $1 = $2 = ""; sub(/^  /, ""); print }')
    [ -n "$dependency" ] || { echo "the shlibs of ${package%:} do not name $soname" >&2; exit 1; }
    found="$found, $dependency"
  done < <(strings -a "$1" | grep -xE 'lib(avutil|avcodec|swscale|swresample)\.so\.[0-9]+' | sort -u)
  echo "${found#, }"
}

stage libqtplugin0 runtime
stage libqtplugin-dev development
stage qtplug tool
split_debug libqtplugin0
split_debug qtplug

library=$(find "$tree/libqtplugin0" -name 'libqtplugin.so.0' | head -n 1)
soname=$(readelf -d "$library" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = libqtplugin.so.0 ] || { echo "the library's SONAME is '$soname'"; exit 1; }
description=(
  "qtplugin reads QuickTime movies (and the MPEG-4 family sharing their format)"
  "and writes them, for a host media application that loads it at run time and"
  "calls its 32 plain C functions. The reader families report a movie's"
  "attributes and deliver its pictures as 4:2:0 frames and its sound as PCM"
  "blocks stamped in microseconds; the encoder family writes a movie from such"
  "frames and sound. It runs on its own implementation of the QuickTime"
  "platform, with FFmpeg's libraries for the codecs."
)
depends=$(shlibdeps libqtplugin0)
first_use=$(loaded_on_first_use "$library")
control libqtplugin0 libs same "$depends${first_use:+, $first_use}" "QuickTime movie reader and writer plug-in library" \
  "${description[@]}" "" "This package holds the shared library."
install -m 644 /dev/stdin "$tree/libqtplugin0/DEBIAN/shlibs" <<<"libqtplugin 0 libqtplugin0 (>= $version)"
{
  echo "libqtplugin.so.0 libqtplugin0 #MINVER#"
  echo "* Build-Depends-Package: libqtplugin-dev"
  nm -D --defined-only "$library" | awk -v v="$version" '$2 == "T" { print " " $3 "@Base " v }' | sort
} >"$tree/libqtplugin0/DEBIAN/symbols"
echo "activate-noawait ldconfig" >"$tree/libqtplugin0/DEBIAN/triggers"
chmod 644 "$tree/libqtplugin0/DEBIAN/symbols" "$tree/libqtplugin0/DEBIAN/triggers"

control libqtplugin-dev libdevel same "libqtplugin0 (= $full_version)" \
  "QuickTime movie reader and writer plug-in library (development files)" "${description[@]}" "" \
  "This package holds the header a host codes against (qtplugin.h), the" \
  "unversioned link to the library, a pkg-config file and a CMake package."
control qtplug video "" "libqtplugin0 (= $full_version), $(shlibdeps qtplug)" \
  "command-line host of the qtplugin library" "${description[@]}" "" \
  "This package holds qtplug, which loads the library as a host does to" \
  "print a movie's attributes, decode it to Y4M, WAV or framemd5 checksums," \
  "encode Y4M and WAV files into a movie, transcode, and compare its view" \
  "of movies with ffprobe's."
for package in libqtplugin0 qtplug; do
  control "$package-dbgsym" debug same "$package (= $full_version)" "debug symbols for $package"
  printf 'Auto-Built-Package: debug-symbols\nBuild-Ids: %s\n' "$(cat "$tree/$package.build-ids")" \
    >>"$tree/$package-dbgsym/DEBIAN/control"
done
sed -i '/^Multi-Arch: same$/d' "$tree/qtplug-dbgsym/DEBIAN/control"

rm -f "$out"/*.deb
for package in libqtplugin0 libqtplugin-dev qtplug libqtplugin0-dbgsym qtplug-dbgsym; do
  dpkg-deb --root-owner-group -Zxz --build "$tree/$package" "$out/${package}_${full_version}_$arch.deb" >/dev/null
done
ls "$out"/*.deb
