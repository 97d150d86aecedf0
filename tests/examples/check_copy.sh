#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Runs the example host on a movie and checks the copy with ffprobe: the same
# picture size and frame count, and the sound's length to within one block
# (with COPY_SOUND=none: no sound, for a movie whose sound cannot be played).
# check_copy.sh WORK_DIR MOVIE [EMULATOR] COPY_MOVIE LIBRARY
set -eu
work=$1 movie=$2
shift 2
rm -rf "$work"
mkdir -p "$work"
cp "$movie" "$work/in.mov"
# Under wine the host is given its paths as Windows sees them.
(cd "$work" && "$@" in.mov copy.mov) >"$work/output.txt"
probe() {
  ffprobe -v error -select_streams "$2" -count_packets \
    -show_entries stream=codec_tag_string,width,height,nb_read_packets,sample_rate,channels -of csv=p=0 "$1"
}
[ "$(probe "$work/in.mov" v:0 | cut -d, -f2-)" = "$(probe "$work/copy.mov" v:0 | cut -d, -f2-)" ] ||
  { echo "the copy's pictures differ:"; probe "$work/in.mov" v:0; probe "$work/copy.mov" v:0; exit 1; }
if [ "${COPY_SOUND:-twos}" = none ]; then
  [ -z "$(probe "$work/copy.mov" a)" ] || { echo "the copy has sound"; exit 1; }
  echo "copy: OK"
  exit 0
fi
[ "$(probe "$work/copy.mov" a:0 | cut -d, -f1)" = twos ] || { echo "the copy has no 'twos' sound"; exit 1; }
samples() { ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts -of csv=p=0 "$1"; }
in=$(samples "$work/in.mov") out=$(samples "$work/copy.mov")
[ "$out" -ge "$in" ] && [ "$out" -lt $((in + 8192)) ] || { echo "sound of $in samples copied as $out"; exit 1; }
echo "copy: OK"
