#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# qtplug decode against ffmpeg on a sound movie of the test movies, through
# both families: the WAV's samples and the framemd5 lines (with ffmpeg's
# sound cut into the plug-in's blocks of 4096 stereo frames) must agree.
set -eu
qtplug=$1
movie=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for family in decoder player; do
  "$qtplug" -y decode "$movie" --family "$family" --audio "$out/sound.wav"
  ffmpeg -nostdin -v error -y -i "$movie" -f s16le "$out/expected.pcm"
  ffmpeg -nostdin -v error -y -i "$out/sound.wav" -f s16le "$out/decoded.pcm"
  cmp "$out/expected.pcm" "$out/decoded.pcm"
  "$qtplug" decode "$movie" --family "$family" --framemd5 | grep -v '^#software' > "$out/ours.framemd5"
  ffmpeg -nostdin -v error -i "$movie" -c:a pcm_s16le -af asetnsamples=n=4096:p=0 -f framemd5 - |
    grep -v '^#software' > "$out/ffmpeg.framemd5"
  diff "$out/ffmpeg.framemd5" "$out/ours.framemd5"
done
# The timeline: one line a block, each starting where the one before ended.
"$qtplug" decode "$movie" --timeline | awk '
  $1 != "audio" { exit 1 }
  NR > 1 && $3 != end { exit 1 }
  { end = $4 }
  END { if (NR == 0) exit 1 }'
