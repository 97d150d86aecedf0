#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The reading half of the conformance report: every movie named (folders
# searched through) read by our reader and by FFmpeg, through
# `qtplug compare --decode --psnr --json`: the attributes against ffprobe, and
# the decode against ffmpeg's framemd5 (video frames, their times, the
# pictures and, where they differ, their PSNR against ffmpeg's; sound samples,
# their times, the blocks).
#   tests/conformance/reading.sh QTPLUG PATH...
# Prints a tab-separated table, a header line then a line per movie; a cell
# that differs starts with "✗", and the last column says what differs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
qtplug=$1
shift

printf 'movie\tattributes\tvideo frames\tvideo times\tpictures\tsound samples\tsound times\tsound blocks\tdifferences\n'
# compare exits with status 1 when a movie differs: the table says which.
{ "$qtplug" compare --decode --psnr --json "$@" || [ $? -eq 1 ]; } | jq -L "$here" -r 'include "aspects";
  .[] | differing_aspects as $differing |
  def mark(aspect; text): if any($differing[]; . == aspect) then "✗ " + text else text end;
  def count(ours; theirs; unit): "\(ours) \(unit)" + (if ours == theirs then "" else ", ffmpeg \(theirs)" end);
  def share(agreeing; ours; theirs): "\(agreeing) of \([ours, theirs] | min) agree";
  def db(x): if x == "identical" then "identical" else "\(x) dB" end;
  def psnr: if .pictures_psnr == null or .pictures_agreeing == ([.frames, .ffmpeg_frames] | min) then ""
    else ", Y \(db(.pictures_psnr.luma_db)), all \(db(.pictures_psnr.all_db))" end;
  [ (.file | split("/") | last),
    mark("attributes"; .attributes),
    (.video | if . == null then "—", "—", "—" else
       mark("video frames"; count(.frames; .ffmpeg_frames; "frames")), mark("video times"; .times),
       mark("pictures"; share(.pictures_agreeing; .frames; .ffmpeg_frames) + psnr) end),
    (.sound | if . == null then "—", "—", "—" else
       mark("sound samples"; count(.samples; .ffmpeg_samples; "samples")), mark("sound times"; .times),
       mark("sound blocks"; share(.blocks_agreeing; .blocks; .ffmpeg_blocks)) end),
    (.differences | gsub("[\t\n]"; " "))
  ] | @tsv'
