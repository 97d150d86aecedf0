// SPDX-License-Identifier: LGPL-2.1-or-later
// The movie's box, and finding tracks by media type or characteristic.
#include <algorithm>
#include <cmath>
#include <limits>

#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/movies/movie_model.h"
#include "quicktime/movies/track_geometry.h"

namespace {

// Clamping comes before rounding, so a side beyond a Rect's 16 bits pins at the limit instead of
// wrapping in the cast: 40000.2 gives 32767.
int16_t toSide(double value) {
  constexpr double kLow = std::numeric_limits<int16_t>::min(), kHigh = std::numeric_limits<int16_t>::max();
  return int16_t(std::lround(std::clamp(value, kLow, kHigh)));
}

bool hasCharacteristic(FourCharCode mediaType, OSType characteristic) {
  // 'mpeg' stands in both lists, so such a media answers to either characteristic.
  static constexpr FourCharCode kVisual[] = {fourcc("vide"), fourcc("text"), fourcc("sbtl"), fourcc("clcp"),
                                             fourcc("sprt"), fourcc("qtvr"), fourcc("mpeg")};
  static constexpr FourCharCode kAudible[] = {fourcc("soun"), fourcc("musi"), fourcc("mpeg")};
  const auto has = [mediaType](const auto& types) {
    return std::find(std::begin(types), std::end(types), mediaType) != std::end(types);
  };
  if (characteristic == VisualMediaCharacteristic) return has(kVisual);
  if (characteristic == AudioMediaCharacteristic) return has(kAudible);
  return false;
}

// Without movieTrackCharacteristic, `trackType` is compared as a media type, whether or not
// movieTrackMediaType is set. A track without media matches nothing.
bool matches(const TrackRecord& track, OSType trackType, long flags) {
  if ((flags & movieTrackEnabledOnly) && !track.enabled()) return false;
  if (!track.media) return false;
  if (flags & movieTrackCharacteristic) return hasCharacteristic(track.media->mediaType, trackType);
  return track.media->mediaType == trackType;
}

}  // namespace

void GetMovieBox(Movie theMovie, Rect* boxRect) {
  if (!theMovie || !boxRect) {
    qt::setMoviesError(theMovie ? paramErr : invalidMovie);
    return;
  }
  qt::Bounds tracks;
  for (const auto& track : theMovie->tracks) {
    if (!track->enabled()) continue;
    const qt::Bounds placed = qt::placedTrackBox(*track);
    if (placed.empty) continue;
    // `placed` is already an upright box, so two opposite corners are enough to widen the union by
    // all of it.
    tracks.add(placed.left, placed.top);
    tracks.add(placed.right, placed.bottom);
  }
  Rect box;
  if (!tracks.empty) {
    // The movie's matrix is applied once, to the finished union, and rounding waits until after
    // it, so fractions from the track matrices are not lost early.
    const qt::Bounds movie = qt::transform(tracks, theMovie->matrix);
    box.left = toSide(movie.left);
    box.top = toSide(movie.top);
    box.right = toSide(movie.right);
    box.bottom = toSide(movie.bottom);
  }
  *boxRect = box;
  qt::setMoviesError(noErr);
}

Track GetMovieIndTrackType(Movie theMovie, long index, OSType trackType, long flags) {
  if (!theMovie) {
    qt::setMoviesError(invalidMovie);
    return nullptr;
  }
  long wanted = index;
  for (const auto& track : theMovie->tracks) {
    // The order of the tests matters: `wanted` drops only for a track that matches. With index 2
    // and tracks 'soun', 'vide', 'vide', asking for 'vide' takes it from 2 to 1 to 0 and returns
    // the third track. An index of 0 steps to -1, never meets 0 and ends in badTrackIndex.
    if (matches(*track, trackType, flags) && --wanted == 0) {
      qt::setMoviesError(noErr);
      return track.get();
    }
  }
  qt::setMoviesError(badTrackIndex);
  return nullptr;
}
