// The movie's box, and finding tracks by media type or characteristic.
#include <algorithm>
#include <cmath>
#include <limits>

#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/movies/movie_model.h"

namespace {

struct Bounds {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool empty = true;

  void add(double x, double y) {
    if (empty) {
      left = right = x;
      top = bottom = y;
      empty = false;
      return;
    }
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
};

double fixedValue(int32_t value) { return value / 65536.0; }

// The bounds of `box` taken through `m`: a point (x, y) goes to
// (a·x + c·y + tx, b·x + d·y + ty). The perspective terms u, v, w are not used.
Bounds transform(const Bounds& box, const Matrix& m) {
  Bounds out;
  for (const double x : {box.left, box.right})
    for (const double y : {box.top, box.bottom})
      out.add(fixedValue(m[0]) * x + fixedValue(m[3]) * y + fixedValue(m[6]),
              fixedValue(m[1]) * x + fixedValue(m[4]) * y + fixedValue(m[7]));
  return out;
}

int16_t toSide(double value) {
  constexpr double kLow = std::numeric_limits<int16_t>::min(), kHigh = std::numeric_limits<int16_t>::max();
  return int16_t(std::lround(std::clamp(value, kLow, kHigh)));
}

bool hasCharacteristic(FourCharCode mediaType, OSType characteristic) {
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
  Bounds tracks;
  for (const auto& track : theMovie->tracks) {
    if (!track->enabled() || track->width <= 0 || track->height <= 0) continue;
    Bounds own;
    own.add(0, 0);
    own.add(fixedValue(track->width), fixedValue(track->height));
    const Bounds placed = transform(own, track->matrix);
    tracks.add(placed.left, placed.top);
    tracks.add(placed.right, placed.bottom);
  }
  Rect box;
  if (!tracks.empty) {
    const Bounds movie = transform(tracks, theMovie->matrix);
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
    if (matches(*track, trackType, flags) && --wanted == 0) {
      qt::setMoviesError(noErr);
      return track.get();
    }
  }
  qt::setMoviesError(badTrackIndex);
  return nullptr;
}
