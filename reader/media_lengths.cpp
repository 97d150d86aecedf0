// SPDX-License-Identifier: LGPL-2.1-or-later
#include "reader/media_lengths.h"

#include <cstdint>

namespace {

// A negative dividend comes only from a negative time scale, which is as unusable as 0.
double quotient(int64_t dividend, int64_t divisor) {
  return divisor > 0 && dividend >= 0 ? double(dividend) / double(divisor) : 0.0;
}

int64_t wholeSeconds(int64_t duration, int64_t timeScale) { return timeScale > 0 ? duration / timeScale : 0; }

// F × T in 64 bits when it fits, as it does for any count below 2^32; the
// counts of edits that replay their media many times are taken in long double.
double framesOver(const TrackInfo& video, int64_t timeScale, int64_t duration) {
  int64_t product = 0;
  if (!__builtin_mul_overflow(video.frameCount, timeScale, &product)) return quotient(product, duration);
  if (duration <= 0 || timeScale < 0) return 0.0;
  return double(static_cast<long double>(video.frameCount) * timeScale / duration);
}

}  // namespace

MediaLengths mediaLengths(const TrackInfo& video, const TrackInfo& audio) {
  const int64_t dv = video.duration, tv = video.timeScale, da = audio.duration, ta = audio.timeScale;
  const double videoRate = framesOver(video, tv, video.editedDuration);
  const double overSound = framesOver(video, ta, da);
  MediaLengths lengths;
  if (da == 0) {
    lengths.frameRate = videoRate;
    lengths.videoSeconds = quotient(dv, tv);
    return lengths;
  }
  if (dv == 0) {
    lengths.frameRate = overSound;
    lengths.audioSeconds = quotient(da, ta);
    return lengths;
  }
  lengths.frameRate = wholeSeconds(dv, tv) > wholeSeconds(da, ta) ? overSound : videoRate;
  lengths.videoSeconds = quotient(dv, tv);
  lengths.audioSeconds = quotient(da, ta);
  return lengths;
}
