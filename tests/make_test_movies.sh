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
# QuickTime's usual movie time scale, coarser than a frame's 1001/30000 s.
ff $(tiny 30000/1001) -c:v mjpeg -movie_timescale 600 "$out/rate_2997_600.mov"
ff $(tiny 60000/1001) -c:v mjpeg "$out/rate_5994.mov"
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
ff $tone -ac 2 -c:a adpcm_ms "$out/ms_adpcm.mov"
ff $phone -c:a adpcm_ima_wav "$out/ms_ima_adpcm.mov"
# A re-mux cut to its shorter sound: the B-frames after the cut are gone, and
# the video's edit runs past the time its samples last.
ff -f lavfi -i testsrc=size=64x48:rate=25:duration=4 -c:v libx264 -preset ultrafast -bf 2 -g 10 "$out/remux_video.mp4"
ff -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -c:a aac "$out/remux_sound.mov"
ff -i "$out/remux_video.mp4" -i "$out/remux_sound.mov" -map 0:v -map 1:a -c copy -shortest "$out/remux_shortest.mov"

# Video decoding against ffmpeg: more formats, odd sizes, rotation, B-frames.
odd() { echo "-f lavfi -i testsrc=size=$1:rate=25:duration=0.4"; }
ff $(odd 63x47) -c:v mjpeg "$out/video_jpeg_63x47.mov"
ff $(odd 64x48) -c:v mjpeg -movflags +faststart "$out/video_jpeg_faststart.mov"
ff $(odd 64x48) -c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy -movflags +faststart "$out/video_2vuy_faststart.mov"
ff $(odd 63x47) -c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy "$out/video_2vuy_63x47.mov"
ff $(odd 33x17) -c:v qtrle "$out/video_rle_33x17.mov"
ff $(odd 64x48) -pix_fmt yuv420p -c:v libx265 -preset ultrafast -x265-params log-level=none:bframes=2 \
   -tag:v hvc1 "$out/video_hvc1.mov"
ff $(odd 64x48) -pix_fmt yuv420p -c:v libx264 -preset ultrafast -qp 0 "$out/video_avc1_lossless.mov"
ff $(odd 64x48) -pix_fmt yuv420p -c:v libx264 -preset ultrafast -bf 2 -g 5 "$out/video_avc1_bframes.mov"
ff $(odd 128x96) -c:v h263 "$out/video_h263.mov"
# 4:2:0 that the decoders crop from larger coded pictures, or of odd size;
# 10-bit 4:2:0; 4:2:0 turned a quarter.
ff $(odd 62x46) -pix_fmt yuv420p -c:v libx264 -preset ultrafast "$out/video_avc1_62x46.mov"
ff $(odd 62x46) -pix_fmt yuv420p -c:v libx265 -preset ultrafast -x265-params log-level=none -tag:v hvc1 \
   "$out/video_hvc1_62x46.mov"
ff $(odd 63x47) -c:v mpeg4 -tag:v mp4v "$out/video_mp4v_63x47.mov"
ff $(odd 64x48) -pix_fmt yuv420p10le -c:v libx265 -preset ultrafast -x265-params log-level=none -tag:v hvc1 \
   "$out/video_hvc1_10bit.mov"
ff -i "$out/video_avc1_62x46.mov" -c copy -metadata:s:v rotate=90 "$out/video_avc1_rotate90.mov"
ff $(odd 64x48) -c:v png "$out/video_png.mov"
ff $(odd 64x48) -c:v rpza "$out/video_rpza.mov"
ff $(odd 64x48) -c:v smc "$out/video_smc.mov"
ff $(odd 64x48) -c:v v210 "$out/video_v210.mov"
ff $(odd 64x48) -c:v rawvideo -pix_fmt pal8 -tag:v "raw " "$out/video_raw_pal8.mov"
ff $(odd 64x48) -c:v rawvideo -pix_fmt yuyv422 -tag:v yuv2 "$out/video_yuv2.mov"
ff $(odd 64x48) -c:v rawvideo -pix_fmt yuyv422 -tag:v yuvs "$out/video_yuvs.mov"
ff $(odd 64x48) -pix_fmt yuvj420p -c:v mjpeg -tag:v mjpa "$out/video_mjpa.mov"
ff $(odd 64x48) -pix_fmt yuvj422p -c:v mjpeg -tag:v AVDJ "$out/video_avdj.mov"
ff $(odd 63x47) -pix_fmt yuvj420p -c:v mjpeg "$out/video_jpeg420_63x47.mov"
ff $(odd 64x48) -pix_fmt yuvj420p -c:v mjpeg -tag:v dmb1 "$out/video_dmb1.mov"
ff $(odd 64x48) -pix_fmt gray -c:v cinepak "$out/video_cvid_grey.mov"
ff $(odd 64x48) -c:v prores_ks -profile:v 4 "$out/video_ap4h.mov"
ff -f lavfi -i testsrc=size=720x480:rate=30000/1001:duration=0.1 -c:v dvvideo -pix_fmt yuv411p "$out/video_dvc.mov"
# Formats that camera and editing workflows tag their own way: HDV and XDCAM
# HD422 MPEG-2, MPEG-1 from a camcorder, JPEG 2000 as Final Cut wrote it,
# DNxHR. DV in 'dvh1', the tag DVCPRO HD shares with Dolby Vision HEVC,
# which ffmpeg keeps for the sizes of DVCPRO HD: renamed here.
ff $(odd 64x48) -c:v mpeg2video -tag:v hdv7 "$out/video_hdv7.mov"
ff $(odd 64x48) -c:v mpeg2video -pix_fmt yuv422p -tag:v xd5a "$out/video_xd5a.mov"
ff $(odd 64x48) -c:v mpeg1video -tag:v m1v1 "$out/video_m1v1.mov"
ff $(odd 64x48) -c:v jpeg2000 "$out/video_mjp2.mov"
ff -f lavfi -i testsrc=size=256x144:rate=25:duration=0.2 -c:v dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p \
   "$out/video_dnxhr.mov"
ff -f lavfi -i testsrc=size=720x576:rate=25:duration=0.08 -c:v dvvideo -pix_fmt yuv420p "$out/video_dvcp.mov"
perl -pe 's/dvcp/dvh1/g' "$out/video_dvcp.mov" >"$out/video_dv_dvh1.mov"
perl -pe 's/hvc1/dvh1/g' "$out/video_hvc1.mov" >"$out/video_hevc_dvh1.mov"
# Phone-style rotation in the track matrix, a quarter and a half turn.
# (ffmpeg writes the matrix only when it copies the stream.)
for turn in 90 180 270; do
  ff -i "$out/2vuy.mov" -c copy -metadata:s:v rotate=$turn "$out/video_rotate$turn.mov"
done
ff -i "$out/video_2vuy_63x47.mov" -c copy -metadata:s:v rotate=90 "$out/video_rotate90_63x47.mov"

# Fragmented movies, as recorders and streaming tools write them: samples in
# 'moof' fragments after a 'moov' that holds none, or only the first ones.
frag="-f lavfi -i testsrc=size=64x48:rate=25:duration=1"
stereo="-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2"
avc="-c:v libx264 -preset ultrafast -bf 2 -g 5"
ff $frag $stereo $avc -c:a aac -movflags frag_keyframe+empty_moov "$out/frag_empty_moov.mov"
ff $frag $stereo $avc -c:a aac -movflags frag_keyframe "$out/frag_keyframe.mov"
ff $frag $stereo $avc -c:a aac -movflags +dash "$out/frag_dash.mp4"
ff $frag $stereo $avc -c:a aac -movflags +cmaf "$out/frag_cmaf.mp4"
ff $frag $stereo -c:v mjpeg -c:a pcm_s16le -movflags frag_keyframe+empty_moov+default_base_moof \
   "$out/frag_base_moof.mov"
ff $frag $stereo $avc -c:a aac -movflags frag_keyframe+empty_moov+separate_moof+omit_tfhd_offset \
   "$out/frag_implicit_offsets.mp4"
ff $frag -c:v mpeg4 -movflags empty_moov -frag_duration 200000 "$out/frag_duration.mov"

# B-frames without an edit list: each frame shows at its composition time,
# the first one 0.08 s in. Plain, fast-start, and fragmented by GStreamer.
ff $frag $stereo $avc -c:a aac -use_editlist 0 "$out/avc1_aac_noedit.mp4"
ff $frag $stereo $avc -c:a aac -use_editlist 0 -movflags +faststart "$out/avc1_aac_noedit_faststart.mp4"
timeout 60 gst-launch-1.0 -q filesrc location="$out/avc1_aac_noedit.mp4" ! qtdemux name=d \
  mp4mux name=m fragment-duration=200 ! filesink location="$out/gst_frag_noedit.mp4" \
  d.video_0 ! queue ! m.video_0 d.audio_0 ! queue ! aacparse ! m.audio_0

# More of the reading list for the conformance report: Apple Lossless, MP3,
# H.261, and a movie of two video tracks and a sound track.
ff $tone -ac 2 -c:a alac "$out/alac.mov"
ff $tone -c:a libmp3lame "$out/mp3.mov"
ff -f lavfi -i testsrc=size=176x144:rate=25:duration=1 -c:v h261 "$out/h261.mov"
# The other sound formats FFmpeg's QuickTime reader reads and ffmpeg writes.
ff $tone -ac 2 -c:a ac3 "$out/ac3.mov"
ff $tone -ac 2 -c:a eac3 "$out/eac3.mov"
ff $tone -ac 2 -c:a mp2 "$out/mp2.mov"
ff $tone -ac 2 -c:a flac -strict -2 "$out/flac.mp4"
ff -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -ac 2 -c:a libopus "$out/opus.mp4"
ff $phone -c:a libgsm "$out/agsm.mov"
ff -f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -c:a nellymoser "$out/nmos.mov"
ff $(tiny 25) -f lavfi -i testsrc=size=32x32:rate=10:duration=1 $tone -map 0 -map 1 -map 2 -c:v mjpeg -c:a pcm_s16be \
   "$out/two_videos_sound.mov"

# Sound that cannot be played beside a picture that can: a format that no
# decoder reads, AAC whose every packet is corrupted, and AAC that is
# corrupted from half-way on.
perl -pe 's/sowt/xxxx/g' "$out/mp4v_sowt_faststart.mov" >"$out/sound_unknown_format.mov"
ff $video $sound -c:v mpeg4 -c:a aac "$out/good_half.mov"
ff -i "$out/good_half.mov" -c copy -bsf:a noise=amount=1 "$out/sound_corrupt.mov"
printf "file 'good_half.mov'\nfile 'sound_corrupt.mov'\n" >"$out/halves.txt"
ff -f concat -i "$out/halves.txt" -c copy "$out/sound_corrupt_half.mov"
rm "$out/good_half.mov" "$out/halves.txt"

# Five frames and a fifth of a second of sound each, for the tests that repeat
# whole cycles a hundred times.
short="-f lavfi -i testsrc=size=32x24:rate=25:duration=0.2 -f lavfi -i sine=frequency=440:duration=0.2"
ff $short -c:v mjpeg -c:a pcm_s16be -ar 8000 "$out/tiny_jpeg_twos.mov"
ff $short -c:v libx264 -preset ultrafast -bf 2 -g 4 -c:a aac "$out/tiny_avc1_aac.mov"
