// SPDX-License-Identifier: LGPL-2.1-or-later
// The quarter turns and mirrorings that a matrix makes of a picture.
#pragma once

namespace qt {

// The signs of the matrix's a, b, c and d terms: a point (x, y) goes to
// (a·x + c·y, b·x + d·y).
struct PictureOrientation {
  int a = 1, b = 0, c = 0, d = 1;

  bool identity() const { return a == 1 && b == 0 && c == 0 && d == 1; }
  bool swapsSides() const { return a == 0; }
};

}  // namespace qt
