#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The reading faults once found on movies of other writers, each on a movie
# that shows it, read through both reader families against ffmpeg's decode
# (`qtplug compare --decode --psnr --family`): frames, times to 1 µs, how far
# the pictures lie from ffmpeg's (PSNR), sound samples and times.
#   tests/conformance/reproducers.sh QTPLUG WORK_DIR PATH...
# The movies are found by name among the PATHs (the movies the tests make,
# the corpus; folders searched through); those no test makes are made here.
# Prints a tab-separated table, a header line then a line per movie and family.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
qtplug=$1 work=$2
shift 2
mkdir -p "$work"
picture="-f lavfi -i testsrc2=size=160x120:rate=25:duration=1"
tone="-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1"

# The movie and what it shows, a line each.
reproducers() {
  cat <<'EOF'
sound_unknown_format.mov	sound of a format no decoder reads ('xxxx'): the picture plays to its end
sound_corrupt.mov	sound whose every packet fails to decode: no sound stream from the start
sound_corrupt_half.mov	sound that fails half-way: it ends there, the picture plays on
vorbis.mov	Vorbis ('msVo', its headers in the 'wave' atom)
speex.mov	Speex ('spex')
ms_adpcm.mov	MS ADPCM ('ms' and its Windows format tag)
ms_ima_adpcm.mov	IMA ADPCM ('ms' and its Windows format tag)
rate_2997.mov	29.97 frames a second: times exact to the microsecond
rate_2997_600.mov	29.97 frames a second at movie time scale 600
rate_23976.mov	23.976 frames a second
rate_5994.mov	59.94 frames a second
rate_variable.mov	a variable frame rate
avc1_edited.mov	an edit that starts inside a frame
avc1_aac_noedit.mp4	B-frames without an edit list: frames at their composition times; AAC whose decode times leave a gap
avc1_aac_noedit_faststart.mp4	the same, fast-start
gst_frag_noedit.mp4	the same, fragmented by GStreamer's mp4mux
qt7_xdcamex720p30_xdv1.mov	a clean aperture inside the coded picture (XDCAM EX): the box shows the coded picture
two_videos_sound.mov	two video tracks of different rates: the one GetAttr names, at its own times
qtmux_s24_96000.mov	96 kHz sound that a 16.16 rate field wraps to 30464 (GStreamer's qtmux)
EOF
}

# The movies no test makes, made here.
make_own() {
  ffmpeg -nostdin -v error -y $picture $tone -c:v mjpeg -c:a libvorbis "$work/vorbis.mov"
  ffmpeg -nostdin -v error -y $picture -f lavfi -i sine=frequency=440:sample_rate=16000:duration=1 -c:v mjpeg -c:a libspeex "$work/speex.mov"
  timeout 60 gst-launch-1.0 -q audiotestsrc num-buffers=20 ! audio/x-raw,rate=96000,format=S24BE,channels=2 ! \
    qtmux ! filesink location="$work/qtmux_s24_96000.mov"
}

# The first file of that name among the PATHs and the movies made here.
find_movie() {
  local name=$1 path found
  for path in "$work" "$@"; do
    if [ -f "$path" ] && [ "$(basename "$path")" = "$name" ]; then
      echo "$path"
      return
    fi
    if [ -d "$path" ]; then
      found=$(find "$path" -name "$name" -type f -print -quit)
      [ -n "$found" ] && echo "$found" && return
    fi
  done
  return 0
}

make_own
printf 'movie\tshows\tfamily\tvideo frames\tvideo times\tpictures against ffmpeg\tsound samples\tsound times\n'
reproducers | while IFS=$'\t' read -r name shows; do
  movie=$(find_movie "$name" "$@")
  [ -n "$movie" ] || continue
  for family in decoder player; do
    # A pass that never ends would hang here: a minute is far more than any takes.
    { timeout 60 "$qtplug" compare --decode --psnr --json --family "$family" "$movie" 2>/dev/null || true; } |
      jq -L "$here" -r --arg name "$name" --arg shows "$shows" --arg family "$family" '
      def count(ours; theirs; unit): if ours == theirs then "\(ours) \(unit)" else "✗ \(ours) \(unit), ffmpeg \(theirs)" end;
      def times: if .times == "agree" then "agree to 1 µs" else "✗ differ by more than 1 µs" end;
      def db(x): if x == "identical" then "identical" else "\(x) dB" end;
      def pictures: if .pictures_agreeing == ([.frames, .ffmpeg_frames] | min) then "the same"
        elif .pictures_psnr == null then "✗ \(.pictures_agreeing) the same; sizes differ"
        else "✗ \(.pictures_agreeing) the same; Y \(db(.pictures_psnr.luma_db)) (worst frame \(db(.pictures_psnr.worst_luma_db))), all \(db(.pictures_psnr.all_db))" end;
      .[0] // {video: null, sound: null} |
      [ $name, $shows, $family,
        (.video | if . == null then "—", "—", "—" else
           count(.frames; .ffmpeg_frames; "frames"), times, pictures end),
        (.sound | if . == null then "—", "—" else
           count(.samples; .ffmpeg_samples; "samples"), times end)
      ] | @tsv'
  done
done
