#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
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
# Sound that FFmpeg decodes in floating point (AMR-NB, AAC, Opus), which the
# 32-bit Windows FFmpeg (x87) rounds differently from the Linux one (SSE) in
# the last bit of some samples. Its sizes and times are still compared, its
# checksums are not; the test movies' AAC, E-AC-3 and Nellymoser happen to
# come out alike and stay compared.
float_sound=' coremedia_h263_amr.3gp qt_mp4v_190x240_aac.mp4 opus.mp4 '
mask() {
  awk -v skip="$float_sound" '
    /^file / { masked = index(skip, " " $2 " ") > 0; sound = "" }
    masked && /GetAttr 0 / { for (i = 1; i <= NF; i++) if ($i ~ /^audioTrack=/) sound = "track=" substr($i, 12) }
    masked && sound != "" && index($0, " " sound " ") { sub(/ sum=[0-9a-f]+/, " sum=(floating point)") }
    { print }' "$1" >"$1.compared"
}
mask "$output/linux.txt"
mask "$output/windows.txt"
diff -u "$output/linux.txt.compared" "$output/windows.txt.compared"
echo "$(grep -c '^file ' "$output/linux.txt") files read alike"
