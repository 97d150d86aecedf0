#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The writing half of the conformance report. For every compressor and sound
# format the encoder writes, a small movie written with qtplug encode from a
# source ffmpeg makes; then what ffprobe, MediaInfo and GStreamer make of it,
# whether our reader agrees with ffmpeg's decode of it, and how close its
# pictures or sound are to the source.
#   tests/conformance/writing.sh QTPLUG WORK_DIR [CASE...]
# A CASE is CODE/direct or CODE/sequence for video ('raw' for 'raw '),
# FORMAT/16 or FORMAT/8 for sound (the WAV's sample size). Without any: every
# compressor `qtplug encode --list-codecs` marks as written here, on both
# paths, and every sound format at each sample size it takes.
# Prints a tab-separated table, a header line then a line per case; a cell
# that disagrees starts with "✗", an empty one is a check that gave nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
qtplug=$1
work=$2
shift 2
mkdir -p "$work"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# Ten frames at a size every compressor takes (H.261 takes only QCIF and CIF),
# and a second of stereo sound at both sample sizes the encoder reads.
make_sources() {
  ff -f lavfi -i testsrc2=size=176x144:rate=25:duration=0.4 -pix_fmt yuv420p "$work/source.y4m"
  ff -f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -ac 2 -c:a pcm_s16le "$work/source16.wav"
  ff -i "$work/source16.wav" -c:a pcm_u8 "$work/source8.wav"
}
source_frames=10
source_samples=22050

all_cases() {
  local code
  # The table's lines: number, 'code', name, yes or no.
  "$qtplug" encode --list-codecs | sed -n "s/^[0-9]* *'\([^']*\)'.* yes$/\1/p" | while IFS= read -r code; do
    code=${code% }
    echo "$code/direct" "$code/sequence"
  done
  # twos and NONE (offset binary at 8 bits) keep the WAV's size; sowt is
  # 16-bit only, raw 8-bit only; the compressed formats take 16-bit sound,
  # MACE and QDesign Music 2 (our own encoders) either size.
  echo twos/16 twos/8 sowt/16 raw/8 NONE/16 NONE/8 ulaw/16 alaw/16 ima4/16 MAC3/16 MAC3/8 MAC6/16 MAC6/8 QDM2/16 QDM2/8
}

# The four-character code of a case's code ('raw' is 'raw ').
fourcc() { printf '%-4s' "${1%/*}"; }

# ffprobe: the codec it names, the tag, and the frames (video) or samples
# (sound, in the track's time scale, which is the rate) against those written.
ffprobe_cell() {
  local movie=$1 type=$2 code=$3 expected=$4 name tag count
  local entries=codec_name,codec_tag_string,nb_frames stream=v:0 unit=frames
  [ "$type" = Audio ] && entries=codec_name,codec_tag_string,duration_ts stream=a:0 unit=samples
  # IFS= keeps the tag's trailing space ('raw ').
  { IFS= read -r name; IFS= read -r tag; IFS= read -r count; } < <(ffprobe -v error -select_streams "$stream" \
    -show_entries "stream=$entries" -of default=noprint_wrappers=1:nokey=1 "$movie" 2>/dev/null || true)
  local text="${name:-nothing} '${tag:-}', ${count:-no} $unit"
  if [ "${tag:-}" = "$code" ] && [ "${count:-}" = "$expected" ]; then
    echo "$text"
  else
    echo "✗ $text, $expected written"
  fi
}

# MediaInfo: the format and codec ID of the track (MediaInfo adds MPEG-4's
# object type to 'mp4v', "mp4v-20").
mediainfo_cell() {
  local movie=$1 type=$2 code=$3 format id
  IFS='|' read -r format id < <(mediainfo --Inform="$type;%Format%|%CodecID%" "$movie")
  local text="${format:-no $type track} / ${id:-}"
  if [ -n "${format:-}" ] && [[ "${id:-}" == "${code% }"* ]]; then
    echo "$text"
  else
    echo "✗ $text"
  fi
}

# GStreamer: the stream as gst-discoverer-1.0 names it, and whether a
# pipeline through qtdemux and decodebin runs to the end. Without a decoder
# here (Debian's GStreamer has none for H.261) the demuxer alone must read it.
# A pipeline that stalls (seen once, on a machine under load, where a decoder
# is missing) is ended after a minute and counts as failed.
gst() { timeout -k 5 60 "$@"; }

gstreamer_cell() {
  local movie=$1 discovered name
  discovered=$(gst gst-discoverer-1.0 "$movie" 2>&1 || true)
  name=$(sed -n 's/^ *\(video\|audio\) #[0-9]*: //p' <<<"$discovered" | head -n 1)
  if gst gst-launch-1.0 -q filesrc location="$movie" ! qtdemux ! decodebin ! fakesink >/dev/null 2>&1; then
    echo "${name:-?}, decodes"
  elif grep -q '^Missing plugins' <<<"$discovered" &&
    gst gst-launch-1.0 -q filesrc location="$movie" ! qtdemux ! fakesink >/dev/null 2>&1; then
    echo "demuxes, no decoder here"
  else
    echo "✗ ${name:-not recognised}, does not decode"
  fi
}

# Our reader against ffmpeg's decode of the same file: the aspects that
# differ, named as the reading half's columns, then what differs.
reader_cell() {
  "$qtplug" compare --decode --json "$1" | jq -L "$here" -r 'include "aspects";
    .[0] | differing_aspects as $differing |
    if $differing == [] then "agrees" else "✗ \($differing | join(", ")) (\(.differences))" end'
}

# The pictures against the source: PSNR of the luma and of all planes. A
# broken picture (planes swapped, rows shifted) falls far below the floor;
# each codec's own floor is in the writer's oracle tests.
pictures_cell() {
  local movie=$1 source=$2 luma all
  read -r luma all < <(ffmpeg -nostdin -hide_banner -nostats -i "$movie" -i "$source" \
    -lavfi '[0:v][1:v]psnr' -f null - 2>&1 | sed -n 's/.*PSNR y:\([^ ]*\) .* average:\([^ ]*\) .*/\1 \2/p')
  if [ "${luma:-}" = inf ]; then
    echo identical
  elif [ -z "${luma:-}" ]; then
    echo "✗ ffmpeg cannot compare it"
  elif awk -v y="$luma" 'BEGIN { exit !(y >= 30) }'; then
    printf 'Y %.1f dB, all %.1f dB\n' "$luma" "$all"
  else
    printf '✗ Y %.1f dB, all %.1f dB\n' "$luma" "$all"
  fi
}

# The RMS level in dB of a stereo stream that a filter graph makes.
rms_level() {
  ffmpeg -nostdin -hide_banner -nostats "$@" -f null - 2>&1 | sed -n 's/.*RMS level dB: //p' | tail -n 1
}

# The sound against the source: identical samples, or the signal-to-noise
# ratio of the difference (the two decoded side by side, one taken from the
# other; the longer one's tail, ima4's padding, is left out), at least 25 dB;
# MACE, which plays 8 bits from 3 or 6 codes a byte, at least 18 dB; QDesign
# Music 2, whose quantisers have 8 values above its two lowest subbands (the
# tones it could place are not used), at least 15 dB. Not ffmpeg's asdr filter: 5.1's gives twice the decibels
# (75 dB for µ-law's 37.5).
sound_cell() {
  local movie=$1 source=$2 code=$3 signal noise floor=25
  local measure=astats=measure_perchannel=none:measure_overall=RMS_level
  noise=$(rms_level -i "$movie" -i "$source" -lavfi "[0:a][1:a]amerge=inputs=2,pan=stereo|c0=c0-c2|c1=c1-c3,$measure")
  signal=$(rms_level -i "$source" -af "$measure")
  case $code in MAC3 | MAC6) floor=18 ;; QDM2) floor=15 ;; esac
  if [ "$noise" = -inf ]; then
    echo identical
  elif [ -z "$noise" ]; then
    echo "✗ ffmpeg cannot compare it"
  else
    awk -v signal="$signal" -v noise="$noise" -v floor="$floor" \
      'BEGIN { snr = signal - noise; printf "%sSNR %.1f dB\n", (snr >= floor ? "" : "✗ "), snr }'
  fi
}

# One line of the table: writes the case's movie, then every column.
report_case() {
  local case=$1 code name movie type source expected against encode
  code=$(fourcc "$case")
  # The movie's name is the row's, and the one known_differences.tsv gives.
  name="${case/\//_}.mov"
  movie="$work/$name"
  case ${case#*/} in
    direct | sequence)
      type=Video source="$work/source.y4m" expected=$source_frames against=pictures_cell
      encode=("$source" "$movie" --codec "${case%/*}" --path "${case#*/}")
      ;;
    *)
      type=Audio source="$work/source${case#*/}.wav" expected=$source_samples against=sound_cell
      # IMA 4:1 packs 64 frames a packet, QDesign Music 2 1024, the last one filled out.
      [ "$code" = ima4 ] && expected=$(((source_samples + 63) / 64 * 64))
      [ "$code" = QDM2 ] && expected=$(((source_samples + 1023) / 1024 * 1024))
      encode=(--audio "$source" "$movie" --audio-codec "${case%/*}")
      ;;
  esac
  # The library's messages and qtplug's own go to standard error. Nothing written,
  # nothing for the other columns to judge.
  if ! "$qtplug" -y encode "${encode[@]}" >"$movie.log" 2>&1; then
    printf '%s\t✗ not written: %s\t—\t—\t—\t—\n' "$name" "$(tr '\n' ' ' <"$movie.log" | sed 's/ *$//')"
    return
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$(ffprobe_cell "$movie" $type "$code" "$expected")" \
    "$(mediainfo_cell "$movie" $type "$code")" "$(gstreamer_cell "$movie")" "$(reader_cell "$movie")" \
    "$($against "$movie" "$source" "$code")"
}

make_sources
cases=("$@")
[ ${#cases[@]} -gt 0 ] || read -r -a cases <<<"$(all_cases | tr '\n' ' ')"
table="$work/writing.tsv"
printf 'movie\tffprobe\tMediaInfo\tGStreamer\tour reader against ffmpeg\tagainst the source\n' >"$table"
for case in "${cases[@]}"; do
  report_case "$case" >>"$table"
done
cat "$table"
