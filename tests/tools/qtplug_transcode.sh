#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# qtplug transcode on movies that ffmpeg made: the copy keeps the frame count,
# the sound's length to the sample (as the reader delivers it, edits applied)
# and the sync of the two (their lengths differ as much as the source's do).
# qtplug_transcode.sh QTPLUG WORK_DIR MOVIE...
set -eu
qtplug=$1 work=$2
shift 2
rm -rf "$work"
mkdir -p "$work"
probe() { ffprobe -v error -select_streams "$2" -count_packets -show_entries "stream=$3" -of csv=p=0 "$1"; }
seconds() { ffprobe -v error -select_streams "$2" -show_entries stream=duration -of csv=p=0 "$1"; }
status=0
for movie in "$@"; do
  name=$(basename "$movie" .mov)
  copy=$work/$name.mov
  "$qtplug" transcode "$movie" "$copy" --codec jpeg --audio-codec sowt >/dev/null
  "$qtplug" decode "$movie" --audio "$work/$name.wav" >/dev/null
  frames_in=$(probe "$movie" v:0 nb_read_packets) frames_out=$(probe "$copy" v:0 nb_read_packets)
  sound_in=$(probe "$work/$name.wav" a:0 duration_ts) sound_out=$(probe "$copy" a:0 duration_ts)
  # The gap between the two streams' lengths, in the source and in the copy, in seconds.
  gap_in=$(awk -v v="$(seconds "$movie" v:0)" -v a="$(seconds "$movie" a:0)" 'BEGIN { print v - a }')
  gap_out=$(awk -v v="$(seconds "$copy" v:0)" -v a="$(seconds "$copy" a:0)" 'BEGIN { print v - a }')
  frame=$(awk -v r="$(probe "$movie" v:0 r_frame_rate)" 'BEGIN { split(r, f, "/"); print f[2] / f[1] }')
  if [ "$frames_in" != "$frames_out" ] || [ "$sound_in" != "$sound_out" ] ||
    ! awk -v a="$gap_in" -v b="$gap_out" -v f="$frame" 'BEGIN { d = a - b; exit !(d < f && -d < f) }'; then
    echo "$name: frames $frames_in -> $frames_out, sound $sound_in -> $sound_out, gap $gap_in -> $gap_out s"
    status=1
  fi
done
[ $status -eq 0 ] && echo "transcode: OK"
exit $status
