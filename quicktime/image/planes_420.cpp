// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/image/planes_420.h"

#include <algorithm>
#include <cstring>

#include "quicktime/image/sample_ranges.h"

namespace qt {

namespace {

// One pair of rows: `a` and `b` are the source rows, `y0` and `y1` the luma
// rows, `cb` and `cr` the chroma row they share.
void rowPair(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict y0,
             uint8_t* __restrict y1, uint8_t* __restrict cb, uint8_t* __restrict cr, int w) {
  const int pairs = w / 2;
  for (int i = 0; i < pairs; ++i) {
    y0[2 * i] = a[4 * i + 1];
    y0[2 * i + 1] = a[4 * i + 3];
    y1[2 * i] = b[4 * i + 1];
    y1[2 * i + 1] = b[4 * i + 3];
    cb[i] = uint8_t((unsigned(a[4 * i]) + b[4 * i]) >> 1);
    cr[i] = uint8_t((unsigned(a[4 * i + 2]) + b[4 * i + 2]) >> 1);
  }
  if (w & 1) {
    y0[w - 1] = a[4 * pairs + 1];
    y1[w - 1] = b[4 * pairs + 1];
  }
}

void lumaRow(const uint8_t* __restrict a, uint8_t* __restrict y, int w) {
  for (int c = 0; c < w; ++c) y[c] = a[2 * c + 1];
}

void copyRows(const uint8_t* source, ptrdiff_t sourceStride, uint8_t* target, ptrdiff_t targetStride, int width,
              int first, int end) {
  if (first >= end) return;
  if (sourceStride == width && targetStride == width) {
    std::memcpy(target + int64_t(first) * width, source + int64_t(first) * width, size_t(end - first) * size_t(width));
    return;
  }
  for (int r = first; r < end; ++r)
    std::memcpy(target + int64_t(r) * targetStride, source + int64_t(r) * sourceStride, size_t(width));
}

template <class Map>
void squeezeRows(const uint8_t* source, ptrdiff_t sourceStride, uint8_t* target, ptrdiff_t targetStride, int width,
                 int first, int end) {
  for (int r = first; r < end; ++r) {
    const uint8_t* __restrict in = source + int64_t(r) * sourceStride;
    uint8_t* __restrict out = target + int64_t(r) * targetStride;
    for (int x = 0; x < width; ++x) out[x] = Map::map(in[x]);
  }
}

struct LumaOf {
  static uint8_t map(uint8_t v) { return FromFullRange::luma(v); }
};
struct ChromaOf {
  static uint8_t map(uint8_t v) { return FromFullRange::chroma(v); }
};

}  // namespace

Frame420 hostFrame420(uint8_t* destination, int width, int height) {
  const int64_t lumaSize = int64_t(width) * height;
  Frame420 f;
  f.planes[0] = destination;
  f.planes[1] = destination + lumaSize;
  f.planes[2] = destination + lumaSize + lumaSize / 4;
  f.strides[0] = width;
  f.strides[1] = f.strides[2] = width / 2;
  f.width = width;
  f.height = height;
  return f;
}

void packedPairTo420(const uint8_t* rows, ptrdiff_t sourceStride, const Frame420& out, int pair) {
  const int r = 2 * pair;
  uint8_t* luma = out.planes[0] + int64_t(r) * out.strides[0];
  if (r + 1 < out.height)
    rowPair(rows, rows + sourceStride, luma, luma + out.strides[0], out.planes[1] + int64_t(pair) * out.strides[1],
            out.planes[2] + int64_t(pair) * out.strides[2], out.width);
  else
    lumaRow(rows, luma, out.width);
}

void packed422To420(const uint8_t* source, ptrdiff_t sourceStride, const Frame420& out, int firstPair, int endPair) {
  for (int p = firstPair; p < endPair; ++p) packedPairTo420(source + int64_t(2 * p) * sourceStride, sourceStride, out, p);
}

void copyPlanes420(const uint8_t* const planes[3], const ptrdiff_t strides[3], const Frame420& out, int firstPair,
                   int endPair) {
  const int chromaRows = out.height / 2;
  copyRows(planes[0], strides[0], out.planes[0], out.strides[0], out.width, 2 * firstPair,
           2 * endPair < out.height ? 2 * endPair : out.height);
  for (int i = 1; i < 3; ++i)
    copyRows(planes[i], strides[i], out.planes[i], out.strides[i], out.width / 2, firstPair,
             endPair < chromaRows ? endPair : chromaRows);
}

void squeezePlanes420(const uint8_t* const planes[3], const ptrdiff_t strides[3], const Frame420& out, int firstPair,
                      int endPair) {
  squeezeRows<LumaOf>(planes[0], strides[0], out.planes[0], out.strides[0], out.width, 2 * firstPair,
                      std::min(2 * endPair, out.height));
  for (int i = 1; i < 3; ++i)
    squeezeRows<ChromaOf>(planes[i], strides[i], out.planes[i], out.strides[i], out.width / 2, firstPair,
                          std::min(endPair, out.height / 2));
}

}  // namespace qt
