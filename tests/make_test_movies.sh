#!/bin/sh
# Makes the small movies that the tests read, with the ffmpeg of this machine.
set -eu
out=$1
mkdir -p "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
video="-f lavfi -i testsrc=size=160x120:rate=25:duration=1"
sound="-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1"

ff $video -c:v mjpeg "$out/jpeg.mov"
ff $video -c:v mpeg4 -tag:v mp4v "$out/mp4v.mov"
ff $video $sound -c:v mjpeg -c:a pcm_s16be "$out/jpeg_twos.mov"
ff $video $sound -c:v mpeg4 -c:a pcm_s16le -movflags +faststart "$out/mp4v_sowt_faststart.mov"
ff $sound -c:a pcm_s16be "$out/sound_only.mov"
# H.264 with B-frames: composition offsets and an edit list.
ff $video -c:v libx264 -preset ultrafast -bf 2 -g 10 "$out/avc1_bframes.mov"
# A movie that starts 0.5 s into its media: an edit list with a media start time.
ff -ss 0.5 -i "$out/avc1_bframes.mov" -c copy "$out/avc1_edited.mov"
