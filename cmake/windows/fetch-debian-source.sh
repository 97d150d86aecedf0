#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# fetch-debian-source.sh PACKAGE VERSION DESTDIR
# Downloads and unpacks the Debian source package PACKAGE=VERSION into DESTDIR
# (with Debian's patches applied, as dpkg-source does) and prints the path of
# the unpacked tree.
#
# The machine usually has no deb-src entries. This script does not change the
# machine's apt configuration: it derives deb-src entries from the machine's own
# entries for Debian's archive (found with apt-get indextargets) and uses them
# through a private, temporary apt configuration and list directory, which are
# removed on exit.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 PACKAGE VERSION DESTDIR" >&2
  exit 2
fi
package=$1 version=$2 dest=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/parts" "$work/lists/partial" "$work/cache/archives/partial"

# Each Debian entry is named as FILE:N, N being the entry's stanza (deb822
# .sources files) or line (one-line .list files).
# shellcheck disable=SC2016 # $(...) is apt's own field syntax
apt-get indextargets --format '$(ORIGIN)|$(SOURCESENTRY)' | awk -F'|' '$1 == "Debian" { print $2 }' |
  sort -u | while IFS= read -r entry; do
    file=${entry%:*} n=${entry##*:}
    case $file in
      *.sources)
        # Stanzas are counted without the blocks that hold only comments.
        awk -v n="$n" 'BEGIN { RS = ""; ORS = "\n\n" }
          { for (i = 1; i <= NF; i++) if ($i !~ /^#/) { k++; break } }
          k == n { print; exit }' FS='\n' "$file" |
          sed 's/^Types:.*/Types: deb-src/' >>"$work/parts/debian-src.sources" ;;
      *)
        sed -n "${n}s/^deb\([[:space:]]\)/deb-src\1/p" "$file" >>"$work/parts/debian-src.list" ;;
    esac
  done

if [ -z "$(ls -A "$work/parts")" ]; then
  echo "$0: apt knows no entry of Debian's archive to derive a deb-src entry from (run apt-get update first)" >&2
  exit 1
fi

apt_private=(
  -o Dir::Etc::SourceList=/dev/null
  -o Dir::Etc::SourceParts="$work/parts"
  -o Dir::State::Lists="$work/lists"
  -o Dir::Cache="$work/cache"
  -o APT::Sandbox::User=root
  -qq
)
apt-get "${apt_private[@]}" update >&2

mkdir -p "$dest"
(cd "$dest" && apt-get "${apt_private[@]}" source "$package=$version" >&2)

upstream=${version#*:}
upstream=${upstream%-*}
tree="$dest/$package-$upstream"
if [ ! -d "$tree" ]; then
  echo "$0: apt-get source did not unpack $tree" >&2
  exit 1
fi
echo "$tree"
