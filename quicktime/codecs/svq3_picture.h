// SPDX-License-Identifier: LGPL-2.1-or-later
// A picture as Sorenson Video 3 codes it: 4:2:0 planes of whole 16x16
// macroblocks (the decoder reconstructs past the picture's edges to the
// macroblocks' edges, and predicts from there).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qt::codecs::svq3 {

inline uint8_t clip(int value) { return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value); }

// Rounds down, as the decoder's divisions of offset unsigned values do.
inline int floorDivide(int value, int divisor) {
  return value >= 0 ? value / divisor : -((divisor - 1 - value) / divisor);
}

struct Plane {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  void allocate(int w, int h) {
    width = w;
    height = h;
    pixels.assign(size_t(w) * size_t(h), 0);
  }
  uint8_t* row(int y) { return pixels.data() + size_t(y) * size_t(width); }
  const uint8_t* row(int y) const { return pixels.data() + size_t(y) * size_t(width); }
  // The pixel nearest (x, y) inside the plane: what the decoder reads past its edges.
  uint8_t clamped(int x, int y) const {
    return row(std::clamp(y, 0, height - 1))[std::clamp(x, 0, width - 1)];
  }
};

struct Picture {
  Plane luma, cb, cr;

  void allocate(int mbWidth, int mbHeight) {
    luma.allocate(16 * mbWidth, 16 * mbHeight);
    cb.allocate(8 * mbWidth, 8 * mbHeight);
    cr.allocate(8 * mbWidth, 8 * mbHeight);
  }
};

// The pixels of one macroblock: its luma, then the two chroma blocks.
struct Macroblock {
  uint8_t luma[256];
  uint8_t chroma[2][64];
};

}  // namespace qt::codecs::svq3
