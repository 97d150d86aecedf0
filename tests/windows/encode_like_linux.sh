#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# encode_like_linux.sh LINUX_BUILD OUTPUT LIBRARY -- HOST...
# Writes the same small movies with the Windows host command HOST... and the
# plug-in LIBRARY, and with the Linux build's host and plug-in (in the Linux
# build tree LINUX_BUILD): the calls must answer alike, the Linux build must
# read both movies alike, and ffmpeg must decode them to the same frames (to
# within what two builds of one encoder may differ by) and the same sound
# samples. OUTPUT is a folder for the movies and transcripts.
set -eu
linux=$1 output=$2 library=$3
shift 4
. "$(dirname "$0")/host_paths.sh"
mkdir -p "$output"
for movie in "jpeg 1" "mp4v 2" "raw  1" "SVQ1 2" "cvid 2" "jpeg 1 twos" "mp4v 2 ima4" "cvid 1 ulaw" "mjpb 1 MAC3" "mjpb 2 MAC6" "jpeg 2 QDM2" \
  "SVQ3 1" "SVQ3 2"; do
  code=$(printf '%s' "$movie" | cut -c1-4)
  path=$(printf '%s' "$movie" | cut -c6)
  sound=$(printf '%s' "$movie" | cut -c8-11)
  name=$(printf '%s' "$code" | tr -d ' ')_$path${sound:+_$sound}
  # shellcheck disable=SC2086 # no sound: no argument
  "$linux/tests/windows/plugin_host" "$linux/libqtplugin.so" --encode "$code" "$path" "$output/$name.linux.mov" \
    $sound >"$output/$name.linux.txt"
  # shellcheck disable=SC2086
  "$@" "$(host_path windows "$library")" --encode "$code" "$path" "$(host_path windows "$output/$name.windows.mov")" \
    $sound | tr -d '\r' >"$output/$name.windows.txt"
  diff -u "$output/$name.linux.txt" "$output/$name.windows.txt"
  grep -q '^QT_Encoder_release 0$' "$output/$name.linux.txt" || { echo "$name: the Linux build wrote nothing"; exit 1; }
  "$linux/tests/windows/plugin_host" "$linux/libqtplugin.so" "$output/$name.linux.mov" | sed 1d >"$output/$name.read.linux.txt"
  "$linux/tests/windows/plugin_host" "$linux/libqtplugin.so" "$output/$name.windows.mov" | sed 1d >"$output/$name.read.windows.txt"
  diff -u "$output/$name.read.linux.txt" "$output/$name.read.windows.txt"
  frames=$(ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$output/$name.windows.mov")
  [ "$frames" = 6 ] || { echo "$name: ffmpeg decodes $frames frames of the Windows movie"; exit 1; }
  psnr=$(ffmpeg -v info -i "$output/$name.windows.mov" -i "$output/$name.linux.mov" -lavfi psnr -f null - 2>&1 |
    sed -n 's/.*PSNR .* average:\([^ ]*\).*/\1/p')
  case $psnr in
    inf) ;;
    *) awk -v p="$psnr" 'BEGIN { exit !(p >= 45) }' || { echo "$name: PSNR $psnr dB between the two builds"; exit 1; } ;;
  esac
  # Our own video encoder and the JPEG path (FFmpeg's integer DCT, our
  # quantiser, libjpeg-turbo's coder) compute in integers: every build writes
  # the same bytes.
  if [ "$code" = SVQ3 ] || [ "$code" = jpeg ] || [ "$code" = mjpb ]; then
    for build in linux windows; do
      ffmpeg -v error -i "$output/$name.$build.mov" -map 0:v -c copy -f data - | cksum >"$output/$name.$build.video"
    done
    cmp "$output/$name.linux.video" "$output/$name.windows.video" || { echo "$name: the video bytes differ"; exit 1; }
  fi
  if [ -n "$sound" ]; then
    for build in linux windows; do
      ffmpeg -v error -i "$output/$name.$build.mov" -map 0:a -f s16le - | cksum >"$output/$name.$build.sound"
    done
    cmp "$output/$name.linux.sound" "$output/$name.windows.sound" || { echo "$name: the sound differs"; exit 1; }
  fi
  echo "$name: alike (PSNR $psnr dB)"
done

# The offsets (from 1, as cmp -l counts) of the creation and modification times
# of every movie, track and media header in a movie (version 0 headers).
header_times() {
  LC_ALL=C grep -obUa -e mvhd -e tkhd -e mdhd "$1" | cut -d: -f1 | awk '{ for (i = 9; i <= 16; i++) print $1 + i }' |
    sort -u
}

# A recording long enough for several updates of its movie resource, in
# lossless formats: both builds write the same file, byte for byte, times
# aside: the reserved space, the resource shown in it, the one its other slot
# hides, and the samples.
name=raw_updates
# The same file name in two folders: the movie is named after it.
mkdir -p "$output/linux" "$output/windows"
QTPLUGIN_UPDATE_SECONDS=0.25 "$linux/tests/windows/plugin_host" "$linux/libqtplugin.so" --encode "raw " 1 \
  "$output/linux/$name.mov" twos 60 >"$output/$name.linux.txt"
QTPLUGIN_UPDATE_SECONDS=0.25 "$@" "$(host_path windows "$library")" --encode "raw " 1 \
  "$(host_path windows "$output/windows/$name.mov")" twos 60 | tr -d '\r' >"$output/$name.windows.txt"
diff -u "$output/$name.linux.txt" "$output/$name.windows.txt"
[ "$(wc -c <"$output/linux/$name.mov")" = "$(wc -c <"$output/windows/$name.mov")" ] ||
  { echo "$name: the two files differ in size"; exit 1; }
header_times "$output/linux/$name.mov" >"$output/$name.times"
cmp -l "$output/linux/$name.mov" "$output/windows/$name.mov" | awk '{ print $1 }' | sort -u >"$output/$name.differ" || true
outside=$(comm -23 "$output/$name.differ" "$output/$name.times" | head -1)
[ -z "$outside" ] || { echo "$name: the files differ outside the header times, first at byte $outside"; exit 1; }
echo "$name: the same bytes, times aside"
