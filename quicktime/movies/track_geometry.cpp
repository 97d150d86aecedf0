// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/movies/track_geometry.h"

#include <algorithm>

#include "quicktime/movies/movie_model.h"

namespace qt {

namespace {

double fixedValue(int32_t value) { return value / 65536.0; }

}  // namespace

void Bounds::add(double x, double y) {
  // The first point sets all four sides; growing from the initial zeros would pull the origin into
  // the box.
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

// All four corners go through, as a turn or flip can make any of them an extreme. With a = d = 0,
// b = 1 and c = -1, a 320 by 240 box at the origin spans x from -240 to 0 and y from 0 to 320.
Bounds transform(const Bounds& box, const Matrix& m) {
  Bounds out;
  for (const double x : {box.left, box.right})
    for (const double y : {box.top, box.bottom})
      out.add(fixedValue(m[0]) * x + fixedValue(m[3]) * y + fixedValue(m[6]),
              fixedValue(m[1]) * x + fixedValue(m[4]) * y + fixedValue(m[7]));
  return out;
}

Bounds placedTrackBox(const TrackRecord& track) {
  if (track.width <= 0 || track.height <= 0) return {};
  Bounds own;
  own.add(0, 0);
  own.add(fixedValue(track.width), fixedValue(track.height));
  return transform(own, track.matrix);
}

Matrix displayMatrix(const TrackRecord& track) {
  const Matrix& t = track.matrix;
  const Matrix& m = track.movie ? track.movie->matrix : kIdentityMatrix;
  // Row vectors: [x y 1] · T · M, in 16.16 for a, b, c, d, x and y.
  const auto product = [](int64_t p, int64_t q) { return p * q; };
  // A product of two 16.16 values has 32 fraction bits, hence the 64-bit terms and the shift: 2.0
  // times 0.5 is 131072 * 32768 >> 16 = 65536, or 1.0.
  Matrix out = kIdentityMatrix;
  out[0] = int32_t((product(t[0], m[0]) + product(t[1], m[3])) >> 16);
  out[1] = int32_t((product(t[0], m[1]) + product(t[1], m[4])) >> 16);
  out[3] = int32_t((product(t[3], m[0]) + product(t[4], m[3])) >> 16);
  out[4] = int32_t((product(t[3], m[1]) + product(t[4], m[4])) >> 16);
  // The movie's translation is already 16.16, so it joins after the shift.
  out[6] = int32_t(((product(t[6], m[0]) + product(t[7], m[3])) >> 16) + m[6]);
  out[7] = int32_t(((product(t[6], m[1]) + product(t[7], m[4])) >> 16) + m[7]);
  return out;
}

}  // namespace qt
