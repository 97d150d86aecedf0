#!/bin/bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The files qtplug reads and writes, judged by ffmpeg: Y4M of odd sizes in
# Y4M's own layout both ways, Y4M of other chroma layouts and WAV of 24 and
# 32 bits and of floats converted on the way in, WAV with a channel mask
# where a plain header is ambiguous, and "-" as standard output.
# qtplug_files.sh QTPLUG WORK_DIR
set -euo pipefail
qtplug=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ff() { ffmpeg -nostdin -v error -y "$@"; }
# The lowest PSNR of the three planes of B against A, both read by ffmpeg.
psnr() {
  ffmpeg -nostdin -v info -i "$1" -i "$2" -lavfi '[0][1]psnr' -f null - 2>&1 |
    sed -n 's/.* y:\([0-9.inf]*\) u:\([0-9.inf]*\) v:\([0-9.inf]*\).*/\1 \2 \3/p' |
    awk '{ m = $1; if ($2 < m) m = $2; if ($3 < m) m = $3; print (m == "inf" ? 99 : m) }'
}
above() { awk -v v="$1" -v l="$2" 'BEGIN { exit !(v + 0 > l) }'; }
pcm() { ffmpeg -nostdin -v error -i "$1" -map 0:a -f "$2" - | cksum; }

# Odd sizes: 63x47 keeps Y4M's chroma of 32x24 on the way out and in.
ff -f lavfi -i testsrc=duration=0.2:size=63x47:rate=25 -pix_fmt yuv420p odd.y4m
"$qtplug" encode odd.y4m odd.mov 2>/dev/null
"$qtplug" decode odd.mov --video - >decoded.y4m
sizes=$(ffmpeg -nostdin -v error -i decoded.y4m -f framemd5 - | awk -F', *' '!/^#/ { print $5 }' | sort -u)
[ "$sizes" = 4497 ] || fail "63x47 frames of $sizes bytes, not 4497"
# Read right: ffmpeg's decode of the movie is close to the source ('jpeg' is lossy).
ff -i odd.mov -pix_fmt yuv420p ffmpeg-decoded.y4m
quality=$(psnr odd.y4m ffmpeg-decoded.y4m)
above "$quality" 25 || fail "63x47 read into 'jpeg': PSNR $quality dB"
# Written right: our decode is ffmpeg's, within the decoders' rounding.
quality=$(psnr ffmpeg-decoded.y4m decoded.y4m)
above "$quality" 40 || fail "63x47 decoded: PSNR $quality dB against ffmpeg's decode"

# Other chroma layouts, against ffmpeg's own conversion to 4:2:0.
for format in yuv422p:4:2:2 yuv444p:4:4:4 gray:mono; do
  pixels=${format%%:*} name=${format#*:}
  ff -f lavfi -i testsrc=duration=0.2:size=64x48:rate=25 -pix_fmt "$pixels" "$pixels.y4m"
  ff -i "$pixels.y4m" -pix_fmt yuv420p "$pixels-420.y4m"
  "$qtplug" encode "$pixels.y4m" "$pixels.mov" 2>"$pixels.log"
  grep -q "$pixels.y4m: $name.* converted to 4:2:0" "$pixels.log" || fail "$pixels: $(cat "$pixels.log")"
  "$qtplug" decode "$pixels.mov" --video "$pixels-decoded.y4m"
  quality=$(psnr "$pixels-420.y4m" "$pixels-decoded.y4m")
  above "$quality" 30 || fail "$pixels through 'jpeg': PSNR $quality dB"
done

# Sound of 24 and 32 bits and floats: the movie holds what ffmpeg's conversion to 16 bits gives.
for codec in pcm_s24le:24-bit pcm_s32le:32-bit pcm_f32le:32-bit pcm_f64le:64-bit; do
  name=${codec%%:*}
  ff -f lavfi -i sine=duration=0.2:frequency=1000 -af volume=0.9 -ac 2 -c:a "$name" "$name.wav"
  "$qtplug" encode --audio "$name.wav" "$name.mov" --audio-codec sowt 2>"$name.log"
  grep -q "$name.wav: ${codec#*:} .* converted to 16-bit" "$name.log" || fail "$name: $(cat "$name.log")"
  [ "$(pcm "$name.mov" s16le)" = "$(pcm "$name.wav" s16le)" ] || fail "$name: the samples differ from ffmpeg's"
done

# Six channels of 24 bits come out as WAVE_FORMAT_EXTENSIBLE with FFmpeg's 5.1 mask.
ff -f lavfi -i sine=duration=0.2 -ac 6 -c:a pcm_s24le six.mov
"$qtplug" decode six.mov --audio six.wav
layout=$(ffprobe -v error -show_entries stream=codec_name,channels,channel_layout -of csv=p=0 six.wav)
[ "$layout" = "pcm_s24le,6,5.1(side)" ] || fail "six channels of 24 bits written as $layout"
[ "$(od -An -tx1 -j20 -N2 six.wav | tr -d ' ')" = feff ] || fail "six channels without WAVE_FORMAT_EXTENSIBLE"
[ "$(pcm six.wav s24le)" = "$(pcm six.mov s24le)" ] || fail "six channels: the samples differ from ffmpeg's"
# Stereo 16-bit keeps the plain header, and "-" streams it.
ff -f lavfi -i sine=duration=0.2 -ac 2 -c:a pcm_s16be two.mov
"$qtplug" decode two.mov --audio - >two.wav
[ "$(od -An -tx1 -j20 -N2 two.wav | tr -d ' ')" = 0100 ] || fail "stereo 16-bit is not plain PCM"
[ "$("$qtplug" decode two.mov --audio - | ffmpeg -nostdin -v error -f wav -i - -f s16le - | cksum)" = \
  "$(pcm two.mov s16le)" ] || fail "the WAV on a pipe differs from ffmpeg's decode"
echo "$failures failures"
[ "$failures" = 0 ]
