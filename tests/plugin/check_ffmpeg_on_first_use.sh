#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# FFmpeg's libraries are loaded when a codec first needs them: a host process
# that decodes a movie through the exports has mapped, by /proc/self/maps,
# only what the movie's codecs need; and where libavcodec cannot be loaded,
# the movies that need it go without their decoder, saying why, and the
# others play as before.
#   check_ffmpeg_on_first_use.sh HOST LIBRARY MOVIES AVCODEC_VERSION WORK
set -eu
host=$1 library=$2 movies=$3 avcodec=libavcodec.so.${4%%.*} work=$5
mkdir -p "$work"

# movie, then what of FFmpeg its process maps: "none", "no libavcodec" or "libavcodec".
while read -r movie expected; do
  "$host" "$library" "$movies/$movie" >"$work/out" 2>"$work/err" || { cat "$work/out" "$work/err"; exit 1; }
  mapped=$(sed -n 's/^mapped //p' "$work/out" | tr '\n' ' ')
  case $expected in
    none) [ -z "$mapped" ] ;;
    "no libavcodec") ! grep -q '^mapped libavcodec' "$work/out" ;;
    libavcodec) grep -q '^mapped libavcodec' "$work/out" ;;
  esac || { echo "$movie: expected $expected of FFmpeg mapped, got: ${mapped:-none}"; exit 1; }
done <<MOVIES
jpeg_twos.mov no libavcodec
sowt.mov none
in24.mov none
raw8.mov none
avc1_bframes.mov libavcodec
MOVIES

# A libavcodec that does not load, found first as the loader searches.
mkdir -p "$work/broken"
: >"$work/broken/$avcodec"
# The pass still runs, its pictures undrawn, as for any movie whose decoder is
# missing; the reason is said once.
LD_LIBRARY_PATH="$work/broken" "$host" "$library" "$movies/avc1_bframes.mov" >"$work/out" 2>"$work/err" ||
  { echo "H.264 without libavcodec failed:"; cat "$work/err"; exit 1; }
[ "$(wc -l <"$work/err")" = 1 ] && grep -q "cannot load $avcodec.*$work/broken/$avcodec" "$work/err" ||
  { echo "H.264 without libavcodec: not one line naming the library and the loader's reason:"; cat "$work/err"; exit 1; }
# Photo JPEG and PCM never try to load it.
LD_LIBRARY_PATH="$work/broken" "$host" "$library" "$movies/jpeg_twos.mov" >"$work/out" 2>"$work/err" ||
  { echo "Photo JPEG failed without libavcodec"; cat "$work/err"; exit 1; }
[ ! -s "$work/err" ] || { echo "Photo JPEG tried to load libavcodec:"; cat "$work/err"; exit 1; }
echo "FFmpeg's libraries mapped only by the movies that need them: OK"
