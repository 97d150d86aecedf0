// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/qtplug/decode_comparison.h"

#include <algorithm>
#include <cmath>

namespace {

// Pairs the units of two framemd5 streams by index and records the counts, the equal checksums and
// the first index where times or checksums part. compareStreams fills the StreamComparison that
// agrees(), differences() and json() then read. Nothing is realigned: a frame missing early on
// shifts each later pair by one.
int64_t totalDuration(const FrameMd5Stream& s) {
  int64_t total = 0;
  for (const FrameMd5Stream::Unit& u : s.units) total += u.duration;
  return total;
}

// ffmpeg gives its times exactly, in ticks of the media's time base (a
// sample of sound), and ours are whole microseconds: a time agrees when the
// two are less than a microsecond apart, with room for the doubles' rounding.
bool sameTime(const FrameMd5Stream& ours, int64_t ourPts, const FrameMd5Stream& ffmpeg, int64_t theirPts) {
  // At 44100 Hz sample 1 lies at about 22.68 µs: our 22 is 0.68 µs away and agrees, 21 would be
  // 1.68 µs away and would not.
  return std::fabs(ours.seconds(ourPts) - ffmpeg.seconds(theirPts)) < 1e-6 * (1 + 1e-9);
}

}  // namespace

StreamComparison compareStreams(bool video, const FrameMd5Stream* ours, const FrameMd5Stream* ffmpeg) {
  // Stands in for a null stream, so that the code below needs no null checks; it has to outlive
  // the references a and b.
  static const FrameMd5Stream kNone;
  const FrameMd5Stream& a = ours ? *ours : kNone;
  const FrameMd5Stream& b = ffmpeg ? *ffmpeg : kNone;
  StreamComparison c;
  c.video = video;
  c.units = int64_t(a.units.size());
  c.ffmpegUnits = int64_t(b.units.size());
  // For video both sums stay 0, which lets agrees() test them for either kind of stream.
  if (!video) {
    c.samples = totalDuration(a);
    c.ffmpegSamples = totalDuration(b);
  }
  // Units beyond the shorter stream show in the counts alone: 24 frames against 25 make 24 pairs.
  const size_t paired = std::min(a.units.size(), b.units.size());
  for (size_t i = 0; i < paired; ++i) {
    if (c.firstTimeDiffering < 0 && !sameTime(a, a.units[i].pts, b, b.units[i].pts)) c.firstTimeDiffering = int64_t(i);
    if (a.units[i].hash == b.units[i].hash)
      ++c.agreeing;
    else if (c.firstChecksumDiffering < 0)
      c.firstChecksumDiffering = int64_t(i);
  }
  return c;
}

bool StreamComparison::agrees() const {
  return units == ffmpegUnits && samples == ffmpegSamples && firstTimeDiffering < 0 && firstChecksumDiffering < 0;
}

std::string StreamComparison::differences() const {
  std::string list;
  auto add = [&](const std::string& difference) { list += (list.empty() ? "" : ", ") + difference; };
  const char* unit = video ? "frame" : "block";
  if (video && units != ffmpegUnits) add(std::to_string(units) + " frames vs " + std::to_string(ffmpegUnits));
  if (!video && samples != ffmpegSamples) add(std::to_string(samples) + " samples vs " + std::to_string(ffmpegSamples));
  // Indexes count from 0 and the text from 1, so index 11 reads as 12.
  if (firstTimeDiffering >= 0) add(std::string("times differ from ") + unit + " " + std::to_string(firstTimeDiffering + 1));
  if (firstChecksumDiffering >= 0)
    add(std::string(video ? "pictures" : "checksums") + " differ from " + unit + " " +
        std::to_string(firstChecksumDiffering + 1) + " of " + std::to_string(units) + " (" + std::to_string(agreeing) +
        " agree)");
  // The prefix is left off an empty list, because callers take empty text to mean no difference.
  return list.empty() ? list : (video ? "video: " : "sound: ") + list;
}

nlohmann::json StreamComparison::json() const {
  // Speaks for the paired units only, so it says "agree" when one side has no units; the counts
  // show that case.
  const char* times = firstTimeDiffering < 0 ? "agree" : "differ";
  if (video)
    return {{"frames", units}, {"ffmpeg_frames", ffmpegUnits}, {"times", times}, {"pictures_agreeing", agreeing}};
  return {{"samples", samples}, {"ffmpeg_samples", ffmpegSamples}, {"times", times},
          {"blocks", units},    {"ffmpeg_blocks", ffmpegUnits},    {"blocks_agreeing", agreeing}};
}
