/*
 * Packs a picture into one contiguous planar 4:2:0 buffer, luma first, then the two chroma planes.
 * A packed 4:2:2 source is taken two rows at a time, because each output chroma row is the mean of
 * two source rows; planes already in 4:2:0 are copied one by one. Both routes place the planes at
 * the same offsets.
 */
#include "reader/frame_conversion.h"

#include <cstring>

int64_t frameSize420(int32_t w, int32_t h) { return (int64_t(w) * 3 * h) / 2; }

namespace {

// One pair of rows: `a` and `b` are the source rows, `y0` and `y1` the luma
// rows, `cb` and `cr` the chroma row they share.
void rowPair(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict y0,
             uint8_t* __restrict y1, uint8_t* __restrict cb, uint8_t* __restrict cr, int32_t w) {
  const int32_t pairs = w / 2;
  for (int32_t i = 0; i < pairs; ++i) {
    y0[2 * i] = a[4 * i + 1];
    y0[2 * i + 1] = a[4 * i + 3];
    y1[2 * i] = b[4 * i + 1];
    y1[2 * i + 1] = b[4 * i + 3];
    // The sum is wider than a byte and the shift rounds down: 255 and 254 give 509, then 254.
    cb[i] = uint8_t((unsigned(a[4 * i]) + b[4 * i]) >> 1);
    cr[i] = uint8_t((unsigned(a[4 * i + 2]) + b[4 * i + 2]) >> 1);
  }
  if (w & 1) {
    y0[w - 1] = a[4 * pairs + 1];
    y1[w - 1] = b[4 * pairs + 1];
  }
}

void lumaRow(const uint8_t* __restrict a, uint8_t* __restrict y, int32_t w) {
  for (int32_t c = 0; c < w; ++c) y[c] = a[2 * c + 1];
}

}  // namespace

void convert2vuyTo420(const uint8_t* source, ptrdiff_t sourceStride, int32_t w, int32_t h, uint8_t* destination) {
  const int64_t lumaSize = int64_t(w) * h;
  const int32_t chromaStride = w / 2;
  uint8_t* luma = destination;
  uint8_t* cb = destination + lumaSize;
  // With odd sizes this offset can exceed the Cb plane: 5 × 5 gives 25 / 4 = 6, while Cb fills 2 ×
  // 2 = 4, so two bytes stay unwritten.
  uint8_t* cr = destination + lumaSize + lumaSize / 4;
  for (int32_t r = 0; r + 1 < h; r += 2) {
    const uint8_t* a = source + int64_t(r) * sourceStride;
    rowPair(a, a + sourceStride, luma + int64_t(r) * w, luma + int64_t(r + 1) * w, cb + int64_t(r / 2) * chromaStride,
            cr + int64_t(r / 2) * chromaStride, w);
  }
  if (h & 1) lumaRow(source + int64_t(h - 1) * sourceStride, luma + int64_t(h - 1) * w, w);
}

namespace {

void copyPlane(const uint8_t* source, ptrdiff_t stride, int32_t w, int32_t h, uint8_t* destination) {
  // Rows without padding are contiguous, so one copy takes the plane; otherwise the loop below
  // drops the padding.
  if (stride == w) {
    std::memcpy(destination, source, size_t(w) * size_t(h));
    return;
  }
  for (int32_t r = 0; r < h; ++r) std::memcpy(destination + int64_t(r) * w, source + int64_t(r) * stride, size_t(w));
}

}  // namespace

void copy420(const uint8_t* const planes[3], const ptrdiff_t strides[3], int32_t w, int32_t h, uint8_t* destination) {
  const int64_t lumaSize = int64_t(w) * h;
  copyPlane(planes[0], strides[0], w, h, destination);
  copyPlane(planes[1], strides[1], w / 2, h / 2, destination + lumaSize);
  copyPlane(planes[2], strides[2], w / 2, h / 2, destination + lumaSize + lumaSize / 4);
}
