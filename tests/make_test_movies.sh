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

# One small movie per video codec and per sound format, and a few frame rates,
# for the attribute query to be compared with ffprobe.
tiny() { echo "-f lavfi -i testsrc=size=64x48:rate=$1:duration=1"; }
ff -f lavfi -i testsrc=size=160x112:rate=25:duration=1 -c:v svq1 "$out/svq1.mov"
# The Cinepak encoder is slow: ten frames of the smallest size.
ff -f lavfi -i testsrc=size=64x48:rate=25:duration=0.4 -c:v cinepak "$out/cvid.mov"
ff $(tiny 25) -c:v prores_ks -profile:v 2 "$out/apcn.mov"
ff $(tiny 25) -c:v qtrle "$out/rle.mov"
ff $(tiny 25) -c:v rawvideo -pix_fmt rgb24 "$out/raw.mov"
ff $(tiny 25) -c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy "$out/2vuy.mov"
ff $(tiny 24000/1001) -c:v mjpeg "$out/rate_23976.mov"
ff $(tiny 30000/1001) -c:v mjpeg "$out/rate_2997.mov"
ff $(tiny 30) -c:v mjpeg "$out/rate_30.mov"
ff $(tiny 60) -c:v mjpeg "$out/rate_60.mov"
# Ten frames 40 ms apart, then fifteen 20 ms apart.
ff $(tiny 25) -vf "settb=1/1000,setpts='if(lt(N,10),N*40,400+(N-10)*20)'" -fps_mode passthrough \
   -enc_time_base 1/1000 -c:v mjpeg "$out/rate_variable.mov"
tone="-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1"
phone="-f lavfi -i sine=frequency=440:sample_rate=8000:duration=1"
ff $tone -ac 2 -c:a pcm_s16le "$out/sowt.mov"
ff $phone -c:a pcm_u8 "$out/raw8.mov"
ff $tone -ac 2 -c:a pcm_s24be "$out/in24.mov"
ff $tone -c:a pcm_f32be "$out/fl32.mov"
ff $phone -c:a pcm_mulaw "$out/ulaw.mov"
ff $phone -c:a pcm_alaw "$out/alaw.mov"
ff $tone -ac 2 -c:a adpcm_ima_qt "$out/ima4.mov"
ff $tone -c:a aac "$out/mp4a.mov"
ff $tone -c:a pcm_s32be "$out/in32.mov"
ff $tone -ac 2 -c:a pcm_f64be "$out/fl64.mov"
# A re-mux cut to its shorter sound: the B-frames after the cut are gone, and
# the video's edit runs past the time its samples last.
ff -f lavfi -i testsrc=size=64x48:rate=25:duration=4 -c:v libx264 -preset ultrafast -bf 2 -g 10 "$out/remux_video.mp4"
ff -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -c:a aac "$out/remux_sound.mov"
ff -i "$out/remux_video.mp4" -i "$out/remux_sound.mov" -map 0:v -map 1:a -c copy -shortest "$out/remux_shortest.mov"
