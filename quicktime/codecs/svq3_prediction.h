// SPDX-License-Identifier: LGPL-2.1-or-later
// The predictions of FFmpeg's svq3 decoder that the encoder uses: 16x16
// luma intra modes, the chroma DC mode, and half-pel motion compensation,
// each from the reconstructed picture the decoder holds.
#pragma once

#include "quicktime/codecs/svq3_picture.h"

namespace qt::codecs::svq3 {

// In the order of the macroblock type codes.
enum class IntraMode { dc, vertical, horizontal, plane };

// Whether the decoder takes `mode` for the macroblock at (mbX, mbY): the
// directional modes need the pixels they predict from.
bool intraModeAllowed(IntraMode mode, int mbX, int mbY);
void predictIntra(const Picture& picture, int mbX, int mbY, IntraMode mode, Macroblock& out);

struct MotionVector {
  int x = 0;  // half pixels
  int y = 0;
  bool operator==(const MotionVector& other) const { return x == other.x && y == other.y; }
};

// The macroblock at (mbX, mbY) moved by `vector` in `reference`, whose
// edges repeat outward. The vector keeps the block's whole-pixel corner
// within 16 pixels of the picture (inside the bounds the decoder clips to).
void predictMotion(const Picture& reference, int mbX, int mbY, MotionVector vector, Macroblock& out);
// Its luma only.
void predictMotionLuma(const Picture& reference, int mbX, int mbY, MotionVector vector, uint8_t out[256]);
// Whether the decoder reads `vector` from (mbX, mbY) without clipping it.
bool motionInBounds(const Picture& reference, int mbX, int mbY, MotionVector vector);

}  // namespace qt::codecs::svq3
