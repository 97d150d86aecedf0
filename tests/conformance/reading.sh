#!/usr/bin/env bash
# The reading half of the conformance report: every movie named (folders
# searched through) read by our reader and by FFmpeg, through
# `qtplug compare --decode --json`: the attributes against ffprobe, and the
# decode against ffmpeg's framemd5 (video frames, their times, the pictures;
# sound samples, their times, the blocks).
#   tests/conformance/reading.sh QTPLUG PATH...
# Prints a tab-separated table, a header line then a line per movie; a cell
# that disagrees starts with "✗", and the last column says what differs.
set -euo pipefail
qtplug=$1
shift

printf 'movie\tattributes\tvideo frames\tvideo times\tpictures\tsound samples\tsound times\tsound blocks\tdifferences\n'
# compare exits with status 1 when a movie differs: the table says which.
{ "$qtplug" compare --decode --json "$@" || [ $? -eq 1 ]; } | jq -r '
  def mark(ok; text): if ok then text else "✗ " + text end;
  def same(verdict): mark(verdict == "agree"; verdict);
  def count(ours; theirs; unit): mark(ours == theirs; "\(ours) \(unit)" + (if ours == theirs then "" else ", ffmpeg \(theirs)" end));
  def share(agreeing; total): mark(agreeing == total; "\(agreeing) of \(total) agree");
  .[] | [
    (.file | split("/") | last),
    same(.attributes),
    (if .video == null then "—", "—", "—" else
       count(.video.frames; .video.ffmpeg_frames; "frames"), same(.video.times),
       share(.video.pictures_agreeing; .video.ffmpeg_frames) end),
    (if .sound == null then "—", "—", "—" else
       count(.sound.samples; .sound.ffmpeg_samples; "samples"), same(.sound.times),
       share(.sound.blocks_agreeing; .sound.blocks) end),
    (.differences | gsub("[\t\n]"; " "))
  ] | @tsv'
