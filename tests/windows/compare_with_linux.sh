#!/bin/sh
# compare_with_linux.sh [--decode] LINUX_BUILD OUTPUT LIBRARY FOLDER... -- HOST...
# Reads every file in the FOLDERs with the Linux build's plug-in and host (in
# the Linux build tree LINUX_BUILD) and with the Windows host command HOST...
# and the plug-in LIBRARY, and compares the two hosts' lines. OUTPUT is a
# folder for the two transcripts. --decode has both hosts decode each movie too.
set -eu
mode=
if [ "$1" = --decode ]; then
  mode=--decode
  shift
fi
linux=$1 output=$2 library=$3
shift 3
. "$(dirname "$0")/host_paths.sh"
folders=
while [ "$1" != -- ]; do
  folders="$folders $1"
  shift
done
shift

files=$(for folder in $folders; do [ -d "$folder" ] && find "$folder" -maxdepth 1 -type f; done | sort)
windows_files=$(for file in $files; do host_path windows "$file"; done)
mkdir -p "$output"
# shellcheck disable=SC2086 # the file names have no spaces
"$linux/tests/windows/plugin_host" "$linux/libqtplugin.so" $mode $files >"$output/linux.txt"
# Windows' C runtime ends the library's lines with CR LF.
# shellcheck disable=SC2086
"$@" "$(host_path windows "$library")" $mode $windows_files | tr -d '\r' >"$output/windows.txt"
grep -q '^QT_CODEC_GetAttr 0 ' "$output/linux.txt" || { echo "the Linux build read no movie"; exit 1; }
diff -u "$output/linux.txt" "$output/windows.txt"
echo "$(grep -c '^file ' "$output/linux.txt") files read alike"
