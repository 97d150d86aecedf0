// SPDX-License-Identifier: LGPL-2.1-or-later
#include "reader/sound_edits.h"

#include <limits>

#include "quicktime/core/time_conversion.h"

namespace {

// `time` units of `scale` in frames, to the nearest frame.
uint64_t toFrames(int64_t time, uint32_t rate, TimeScale scale) {
  if (time <= 0 || scale <= 0) return 0;
  const uint64_t halves = qt::mulDiv(uint64_t(time), uint64_t(rate) * 2, uint64_t(scale), qt::Rounding::down);
  return halves == std::numeric_limits<uint64_t>::max() ? halves : (halves + 1) / 2;
}

}  // namespace

void SoundEdits::build(Track track, uint32_t rate) {
  stretches_.clear();
  wholeMedia_ = true;
  const Media media = GetTrackMedia(track);
  const TimeScale movieScale = GetMovieTimeScale(GetTrackMovie(track));
  const TimeScale mediaScale = GetMediaTimeScale(media);
  const int64_t mediaDuration = GetMediaDuration64(media);
  uint64_t decodedEnd = 0;  // the decoded frames the stretches so far reach
  TimeValue time = 0;
  TimeValue duration = 0;
  GetTrackNextInterestingTime(track, nextTimeTrackEdit | nextTimeEdgeOK, 0, kFixedOne, &time, &duration);
  while (time >= 0) {
    const TimeValue64 mediaTime = TrackTimeToMediaDisplayTime(time, track);
    SoundStretch stretch;
    stretch.frames = toFrames(duration, rate, movieScale);
    if (mediaTime < 0) {
      stretch.silent = true;
    } else {
      stretch.from = toFrames(mediaTime, rate, mediaScale);
      if (stretch.from < decodedEnd) break;
      decodedEnd = stretch.from + stretch.frames;
    }
    // One edit from movie time 0 at media time 0 that lasts the media's length or longer shows it whole.
    const bool whole = stretches_.empty() && time == 0 && mediaTime == 0 &&
                       int64_t(duration) * mediaScale >= mediaDuration * int64_t(movieScale);
    wholeMedia_ = stretches_.empty() ? whole : false;
    stretches_.push_back(stretch);
    GetTrackNextInterestingTime(track, nextTimeTrackEdit, time, kFixedOne, &time, &duration);
  }
}
