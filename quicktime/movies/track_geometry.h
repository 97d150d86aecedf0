// SPDX-License-Identifier: LGPL-2.1-or-later
// Where a track's pictures go: its box through its matrix and the movie's.
#pragma once

#include "quicktime/file/movie_atoms.h"

struct TrackRecord;

namespace qt {

struct Bounds {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool empty = true;

  void add(double x, double y);
};

// The bounds of `box` taken through `m`: a point (x, y) goes to
// (a·x + c·y + tx, b·x + d·y + ty). The perspective terms u, v, w are not used.
Bounds transform(const Bounds& box, const Matrix& m);

// The track's box, (0, 0) to its width and height, through its matrix; empty
// for a track without a size.
Bounds placedTrackBox(const TrackRecord& track);

// The matrix that takes the track's pictures into the movie: the track's,
// then the movie's.
Matrix displayMatrix(const TrackRecord& track);

}  // namespace qt
