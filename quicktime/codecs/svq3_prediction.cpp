// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/svq3_prediction.h"

#include <cstring>

namespace qt::codecs::svq3 {
namespace {

// The luma DC mode, or its forms that use only the top or left pixels, or 128.
void predictLumaDc(const Plane& plane, int x0, int y0, bool top, bool left, uint8_t out[256]) {
  int sum = 0;
  if (left)
    for (int i = 0; i < 16; ++i) sum += plane.row(y0 + i)[x0 - 1];
  if (top)
    for (int i = 0; i < 16; ++i) sum += plane.row(y0 - 1)[x0 + i];
  // The shift matches the pixels summed, 32 or 16, with half of that added to round. Left pixels
  // of 100 and top pixels of 110 sum to 3360, and (3360 + 16) >> 5 is 105.
  const int value = top && left ? (sum + 16) >> 5 : top || left ? (sum + 8) >> 4 : 128;
  std::memset(out, value, 256);
}

// The decoder's plane mode in its Sorenson form (its own rounding, and the
// two gradients swapped).
void predictPlane(const Plane& plane, int x0, int y0, uint8_t out[256]) {
  // Needs macroblocks both above and to the left: at k = 8 the loop below reads top[-1] and
  // left(-1), which are the same corner pixel.
  const uint8_t* top = plane.row(y0 - 1) + x0;
  const auto left = [&](int y) { return int(plane.row(y0 + y)[x0 - 1]); };
  // These are the k = 1 terms, so the loop starts at 2.
  int h = top[8] - top[6];
  int v = left(8) - left(6);
  for (int k = 2; k <= 8; ++k) {
    h += k * (top[7 + k] - top[7 - k]);
    v += k * (left(7 + k) - left(7 - k));
  }
  // These divisions round towards zero and can't become shifts: -30 gives -7, then -35, then -2,
  // where shifts would give -3.
  h = (5 * (h / 4)) / 16;
  v = (5 * (v / 4)) / 16;
  std::swap(h, v);
  // In 32nds of a pixel. The mean of the two end pixels belongs at (7, 7), so seven steps each way
  // are taken off to reach (0, 0). With all edges at 100 the gradients are 0 and a = 16 * 201 =
  // 3216, which >> 5 makes 100.
  int a = 16 * (left(15) + top[15] + 1) - 7 * (v + h);
  for (int y = 0; y < 16; ++y) {
    int b = a;
    a += v;
    // A steep gradient can leave 0 to 255, hence the clip.
    for (int x = 0; x < 16; ++x, b += h) out[x + 16 * y] = clip(b >> 5);
  }
}

// The chroma DC mode: each 4x4 quarter from the top and left pixels beside it.
void predictChromaDc(const Plane& plane, int x0, int y0, bool top, bool left, uint8_t out[64]) {
  // Each sum holds four pixels: the first or second half of the top row or left column.
  int topSums[2] = {0, 0}, leftSums[2] = {0, 0};
  for (int i = 0; i < 8; ++i) {
    if (top) topSums[i / 4] += plane.row(y0 - 1)[x0 + i];
    if (left) leftSums[i / 4] += plane.row(y0 + i)[x0 - 1];
  }
  int quarters[4];
  if (top && left) {
    // The quarters on the diagonal average both edges; top right uses only the top and bottom left
    // only the left. Top pixels of 40 and left pixels of 80 give 60, 40, 80 and 60.
    quarters[0] = (topSums[0] + leftSums[0] + 4) >> 3;
    quarters[1] = (topSums[1] + 2) >> 2;
    quarters[2] = (leftSums[1] + 2) >> 2;
    quarters[3] = (topSums[1] + leftSums[1] + 4) >> 3;
  } else if (top) {
    quarters[0] = quarters[2] = (topSums[0] + 2) >> 2;
    quarters[1] = quarters[3] = (topSums[1] + 2) >> 2;
  } else if (left) {
    quarters[0] = quarters[1] = (leftSums[0] + 2) >> 2;
    quarters[2] = quarters[3] = (leftSums[1] + 2) >> 2;
  } else {
    quarters[0] = quarters[1] = quarters[2] = quarters[3] = 128;
  }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) out[x + 8 * y] = uint8_t(quarters[x / 4 + 2 * (y / 4)]);
}

// A `size`-square block at whole-pixel corner (x, y) plus half-pixel
// offsets `dxy` (bit 0 across, bit 1 down), rounded as the decoder rounds.
// `at(i, j)` gives the pixel i across and j down from the corner.
template <typename Pixel>
void interpolateFrom(const Pixel& at, int dxy, int size, uint8_t* out) {
  // The half-pixel cases read one column or row past the block, so `at` must answer for i and j up
  // to `size`.
  for (int j = 0; j < size; ++j, out += size)
    switch (dxy) {
      case 0:
        for (int i = 0; i < size; ++i) out[i] = at(i, j);
        break;
      case 1:
        for (int i = 0; i < size; ++i) out[i] = uint8_t((at(i, j) + at(i + 1, j) + 1) >> 1);
        break;
      case 2:
        for (int i = 0; i < size; ++i) out[i] = uint8_t((at(i, j) + at(i, j + 1) + 1) >> 1);
        break;
      default:
        for (int i = 0; i < size; ++i)
          out[i] = uint8_t((at(i, j) + at(i + 1, j) + at(i, j + 1) + at(i + 1, j + 1) + 2) >> 2);
    }
}

void interpolate(const Plane& plane, int x, int y, int dxy, int size, uint8_t* out) {
  // The strict comparisons leave room for that extra column and row. In a plane 64 wide, a 16-wide
  // block at x = 47 reads up to column 63; at 48 it takes the clamped path, which gives the same
  // pixels where no clamping is needed.
  if (x >= 0 && y >= 0 && x + size < plane.width && y + size < plane.height) {
    const uint8_t* corner = plane.row(y) + x;
    const ptrdiff_t stride = plane.width;
    interpolateFrom([&](int i, int j) { return corner[i + stride * j]; }, dxy, size, out);
  } else {
    interpolateFrom([&](int i, int j) { return plane.clamped(x + i, y + j); }, dxy, size, out);
  }
}

}  // namespace

// A mode is allowed only if the pixels it reads exist. predictIntra() doesn't check this itself,
// so callers ask here first.
bool intraModeAllowed(IntraMode mode, int mbX, int mbY) {
  switch (mode) {
    case IntraMode::dc: return true;
    case IntraMode::vertical: return mbY > 0;
    case IntraMode::horizontal: return mbX > 0;
    case IntraMode::plane: return mbX > 0 && mbY > 0;
  }
  return false;
}

// `picture` must already hold the reconstructed macroblocks to the left and above, which ties the
// caller to coding row by row, left to right.
void predictIntra(const Picture& picture, int mbX, int mbY, IntraMode mode, Macroblock& out) {
  const int x0 = 16 * mbX, y0 = 16 * mbY;
  const Plane& luma = picture.luma;
  switch (mode) {
    case IntraMode::dc: predictLumaDc(luma, x0, y0, mbY > 0, mbX > 0, out.luma); break;
    case IntraMode::vertical:
      for (int y = 0; y < 16; ++y) std::memcpy(out.luma + 16 * y, luma.row(y0 - 1) + x0, 16);
      break;
    case IntraMode::horizontal:
      for (int y = 0; y < 16; ++y) std::memset(out.luma + 16 * y, luma.row(y0 + y)[x0 - 1], 16);
      break;
    case IntraMode::plane: predictPlane(luma, x0, y0, out.luma); break;
  }
  // Chroma uses its DC mode whatever the luma mode is.
  predictChromaDc(picture.cb, 8 * mbX, 8 * mbY, mbY > 0, mbX > 0, out.chroma[0]);
  predictChromaDc(picture.cr, 8 * mbX, 8 * mbY, mbY > 0, mbX > 0, out.chroma[1]);
}

bool motionInBounds(const Picture& reference, int mbX, int mbY, MotionVector vector) {
  const int x = 16 * mbX + floorDivide(vector.x, 2), y = 16 * mbY + floorDivide(vector.y, 2);
  // A block may start up to 16 pixels before the picture or on its last column or row; clamping
  // supplies the rest. At mbX = 0 a vector of -32 half pixels gives x = -16 and passes, while -33
  // rounds down to -17 and fails.
  return x >= -16 && y >= -16 && x <= reference.luma.width - 1 && y <= reference.luma.height - 1;
}

void predictMotionLuma(const Picture& reference, int mbX, int mbY, MotionVector vector, uint8_t out[256]) {
  // The vector is in half pixels. Rounding down pairs with the low bit for negative values too: -3
  // becomes -2 whole pixels plus a half, that is -1.5.
  const int dxy = (vector.x & 1) + 2 * (vector.y & 1);
  interpolate(reference.luma, 16 * mbX + floorDivide(vector.x, 2), 16 * mbY + floorDivide(vector.y, 2), dxy, 16, out);
}

void predictMotion(const Picture& reference, int mbX, int mbY, MotionVector vector, Macroblock& out) {
  const int x0 = 16 * mbX, y0 = 16 * mbY;
  const int x = x0 + floorDivide(vector.x, 2), y = y0 + floorDivide(vector.y, 2);
  const int dxy = (vector.x & 1) + 2 * (vector.y & 1);
  predictMotionLuma(reference, mbX, mbY, vector, out.luma);
  // Chroma takes half the whole-pixel part, rounded towards zero, and the same half-pixel offsets.
  const int cx = (x + (x < x0)) >> 1, cy = (y + (y < y0)) >> 1;
  interpolate(reference.cb, cx, cy, dxy, 8, out.chroma[0]);
  interpolate(reference.cr, cx, cy, dxy, 8, out.chroma[1]);
}

}  // namespace qt::codecs::svq3
