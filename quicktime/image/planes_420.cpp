// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/image/planes_420.h"

#include <algorithm>
#include <cstring>

#include "quicktime/image/sample_ranges.h"
#include "quicktime/image/wide_vectors.h"

namespace qt {

namespace {

// One pair of rows: `a` and `b` are the source rows, `y0` and `y1` the luma
// rows, `cb` and `cr` the chroma row they share.
void rowPair(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict y0,
             uint8_t* __restrict y1, uint8_t* __restrict cb, uint8_t* __restrict cr, int w) {
  // A '2vuy' pixel pair takes four bytes, with chroma at offsets 0 and 2 and luma at 1 and 3.
  const int pairs = w / 2;
  for (int i = 0; i < pairs; ++i) {
    y0[2 * i] = a[4 * i + 1];
    y0[2 * i + 1] = a[4 * i + 3];
    y1[2 * i] = b[4 * i + 1];
    y1[2 * i + 1] = b[4 * i + 3];
    cb[i] = uint8_t((unsigned(a[4 * i]) + b[4 * i]) >> 1);
    cr[i] = uint8_t((unsigned(a[4 * i + 2]) + b[4 * i + 2]) >> 1);
  }
  // With w = 5, `pairs` is 2 and the last luma sample is byte 9, the final byte of a 10-byte row.
  // Its chroma is left out because the chroma rows are w / 2 = 2 samples wide, so a third would
  // run past them.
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
  // An odd last row has no chroma: at height 5, pair 2 asks for chroma rows 2 to 2, which is an
  // empty range.
  if (first >= end) return;
  // One memcpy is right only when neither side pads its rows; otherwise each row is placed by its
  // own stride and the target's padding stays untouched.
  if (sourceStride == width && targetStride == width) {
    std::memcpy(target + int64_t(first) * width, source + int64_t(first) * width, size_t(end - first) * size_t(width));
    return;
  }
  for (int r = first; r < end; ++r)
    std::memcpy(target + int64_t(r) * targetStride, source + int64_t(r) * sourceStride, size_t(width));
}

QT_WIDE_VECTORS void squeezeLuma(const uint8_t* __restrict in, uint8_t* __restrict out, int width) {
  for (int x = 0; x < width; ++x) out[x] = FromFullRange::luma(in[x]);
}

// Video range spans 16 to 235 for luma but 16 to 240 for chroma, so each has a map of its own.
QT_WIDE_VECTORS void squeezeChroma(const uint8_t* __restrict in, uint8_t* __restrict out, int width) {
  for (int x = 0; x < width; ++x) out[x] = FromFullRange::chroma(in[x]);
}

// A pair's chroma row from two chroma rows, as '2vuy' rows average them.
QT_WIDE_VECTORS void averageChroma(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict out,
                                   int width) {
  for (int x = 0; x < width; ++x) out[x] = uint8_t((unsigned(a[x]) + b[x]) >> 1);
}

// The same for full-range rows, each sample squeezed first.
QT_WIDE_VECTORS void averageSqueezedChroma(const uint8_t* __restrict a, const uint8_t* __restrict b,
                                           uint8_t* __restrict out, int width) {
  // Squeezing after the average could round differently and break the match with the '2vuy' path.
  for (int x = 0; x < width; ++x)
    out[x] = uint8_t((unsigned(FromFullRange::chroma(a[x])) + FromFullRange::chroma(b[x])) >> 1);
}

// Rows of samples of `bits` bits in little-endian words, as '2vuy' rounds
// them: luma; a pair's chroma from two rows, each row's sample taken whole
// (`fullChroma` false) or averaged over two columns first.
template <int bits>
inline void wideLuma(const uint8_t* in, uint8_t* __restrict out, int width) {
  // The words are read in the processor's own byte order, so little-endian samples need a
  // little-endian processor.
  const uint16_t* __restrict y = reinterpret_cast<const uint16_t*>(in);
  for (int x = 0; x < width; ++x) out[x] = to8<bits>(y[x]);
}

template <int bits, bool fullChroma>
inline void wideChroma(const uint8_t* rowA, const uint8_t* rowB, uint8_t* __restrict out, int width) {
  const uint16_t* __restrict a = reinterpret_cast<const uint16_t*>(rowA);
  const uint16_t* __restrict b = reinterpret_cast<const uint16_t*>(rowB);
  for (int x = 0; x < width; ++x) {
    // The sum of two samples needs one bit more (1023 + 1023 = 2046 fits in 11 bits), so narrowing
    // it as a bits + 1 sample averages the columns and rounds just once.
    const unsigned top = fullChroma ? to8<bits + 1>(uint32_t(a[2 * x]) + a[2 * x + 1]) : to8<bits>(a[x]);
    const unsigned bottom = fullChroma ? to8<bits + 1>(uint32_t(b[2 * x]) + b[2 * x + 1]) : to8<bits>(b[x]);
    // The rows are averaged only after both are 8-bit, and the half is dropped: 101 and 104 give
    // 102.
    out[x] = uint8_t((top + bottom) >> 1);
  }
}

// These plain functions fix the template arguments so that their addresses fit RowMap and
// RowPairMap, and the depth is chosen once per call rather than per sample.
QT_WIDE_VECTORS void luma10(const uint8_t* in, uint8_t* out, int width) { wideLuma<10>(in, out, width); }
QT_WIDE_VECTORS void luma12(const uint8_t* in, uint8_t* out, int width) { wideLuma<12>(in, out, width); }
QT_WIDE_VECTORS void halvedChroma10(const uint8_t* a, const uint8_t* b, uint8_t* out, int width) {
  wideChroma<10, false>(a, b, out, width);
}
QT_WIDE_VECTORS void fullChroma10(const uint8_t* a, const uint8_t* b, uint8_t* out, int width) {
  wideChroma<10, true>(a, b, out, width);
}
QT_WIDE_VECTORS void fullChroma12(const uint8_t* a, const uint8_t* b, uint8_t* out, int width) {
  wideChroma<12, true>(a, b, out, width);
}

using RowMap = void (*)(const uint8_t*, uint8_t*, int);
using RowPairMap = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int);

// Rows are found from their absolute index, so calls with separate ranges write separate rows of
// the same planes. Strides count bytes, even for 16-bit samples.
void mapRows(RowMap map, const uint8_t* source, ptrdiff_t sourceStride, uint8_t* target, ptrdiff_t targetStride,
             int width, int first, int end) {
  for (int r = first; r < end; ++r) map(source + int64_t(r) * sourceStride, target + int64_t(r) * targetStride, width);
}

// The chroma rows of pairs [first, end) from the two source rows of each.
void mapRowPairs(RowPairMap map, const uint8_t* const planes[3], const ptrdiff_t strides[3], const Frame420& out,
                 int first, int end) {
  for (int i = 1; i < 3; ++i)
    for (int p = first; p < std::min(end, out.height / 2); ++p) {
      // 4:2:2 chroma has a row for each luma row, so pair 3 reads rows 6 and 7 and writes row 3.
      // The bound of height / 2 keeps an odd last row, which has no partner, out of the loop.
      const uint8_t* a = planes[i] + int64_t(2 * p) * strides[i];
      map(a, a + strides[i], out.planes[i] + int64_t(p) * out.strides[i], out.width / 2);
    }
}

}  // namespace

// For 640 × 480, Cb starts at 307200 and Cr at 384000, and the frame ends at 460800. The size is
// computed in 64 bits so that large frames don't overflow an int. The frame only points into
// `destination`, which the caller must keep alive.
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

// `rows` points at the pair's own first row, while `out` is the whole frame and `pair` picks the
// place in it, so a caller needs only two source rows at hand.
void packedPairTo420(const uint8_t* rows, ptrdiff_t sourceStride, const Frame420& out, int pair) {
  const int r = 2 * pair;
  uint8_t* luma = out.planes[0] + int64_t(r) * out.strides[0];
  // An odd last row has no second row to read and no chroma row to fill, so only its luma is
  // taken.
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
  // At height 5, endPair 3 would mean luma row 6, so the end is held to 5; the chroma end is held
  // to 2 in the same way.
  copyRows(planes[0], strides[0], out.planes[0], out.strides[0], out.width, 2 * firstPair,
           2 * endPair < out.height ? 2 * endPair : out.height);
  for (int i = 1; i < 3; ++i)
    copyRows(planes[i], strides[i], out.planes[i], out.strides[i], out.width / 2, firstPair,
             endPair < chromaRows ? endPair : chromaRows);
}

void squeezePlanes420(const uint8_t* const planes[3], const ptrdiff_t strides[3], const Frame420& out, int firstPair,
                      int endPair) {
  mapRows(squeezeLuma, planes[0], strides[0], out.planes[0], out.strides[0], out.width, 2 * firstPair,
          std::min(2 * endPair, out.height));
  for (int i = 1; i < 3; ++i)
    mapRows(squeezeChroma, planes[i], strides[i], out.planes[i], out.strides[i], out.width / 2, firstPair,
            std::min(endPair, out.height / 2));
}

void planes422To420(const uint8_t* const planes[3], const ptrdiff_t strides[3], bool fullRange, const Frame420& out,
                    int firstPair, int endPair) {
  const int lumaEnd = std::min(2 * endPair, out.height);
  if (fullRange)
    mapRows(squeezeLuma, planes[0], strides[0], out.planes[0], out.strides[0], out.width, 2 * firstPair, lumaEnd);
  else
    copyRows(planes[0], strides[0], out.planes[0], out.strides[0], out.width, 2 * firstPair, lumaEnd);
  // mapRowPairs() holds the end to the chroma height itself, so endPair goes in as it is, unlike
  // the luma end above.
  mapRowPairs(fullRange ? averageSqueezedChroma : averageChroma, planes, strides, out, firstPair, endPair);
}

void widePlanesTo420(const uint8_t* const planes[3], const ptrdiff_t strides[3], int bits, bool fullChroma,
                     const Frame420& out, int firstPair, int endPair) {
  // A depth other than 12 is read as 10 bits, so callers must pass one of the two.
  mapRows(bits == 12 ? luma12 : luma10, planes[0], strides[0], out.planes[0], out.strides[0], out.width,
          2 * firstPair, std::min(2 * endPair, out.height));
  mapRowPairs(!fullChroma ? halvedChroma10 : bits == 12 ? fullChroma12 : fullChroma10, planes, strides, out,
              firstPair, endPair);
}

}  // namespace qt
