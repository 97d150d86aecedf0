// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/packed_422_planes.h"

#include <array>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qt::codecs {
namespace {

// Splits rows of interleaved Cb Y' Cr Y' bytes into luma and chroma planes, optionally stretching
// video range to full range. splitPacked422 works out the plane pointers for each row, with null
// chroma pointers on rows whose chroma is dropped, and picks the mapped or the plain splitRow.
// With SSE2, splitRow hands blocks of eight pairs to split16 and finishes the row sample by sample
// through the tables. Both ways can meet within one row, so the tables and the vector arithmetic
// must give equal results for every byte.
struct RangeTables {
  std::array<uint8_t, 256> luma;
  std::array<uint8_t, 256> chroma;
};

uint8_t clampByte(long value) { return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value); }

// Video range (Y' 16-235, C 16-240) to full range, rounded to nearest.
const RangeTables& fullRangeTables() {
  static const RangeTables tables = [] {
    RangeTables t{};
    for (int v = 0; v < 256; ++v) {
      t.luma[size_t(v)] = clampByte(std::lround((v - 16) * 255.0 / 219.0));
      // Halves round away from zero: 240 gives 128 + lround(127.5) = 256, clamped to 255, and 16
      // gives 128 - 128 = 0.
      t.chroma[size_t(v)] = clampByte(128 + std::lround((v - 128) * 255.0 / 224.0));
    }
    return t;
  }();
  return tables;
}

#ifdef __SSE2__
// The tables' mapping in 16-bit lanes, exactly (every input checked):
// luma ((v - 16) × 256 + 111) × 38153 >> 23, from 0 up and saturated at
// 255; chroma 128 ± ((|v - 128| × 256 + 114) × 37301 >> 23).
__m128i fullRangeLuma(__m128i v) {
  // The saturating subtraction holds inputs below 16 at 0, where a wrapped value would come out
  // bright.
  const __m128i x = _mm_subs_epu16(v, _mm_set1_epi16(16));
  const __m128i scaled = _mm_add_epi16(_mm_slli_epi16(x, 8), _mm_set1_epi16(111));
  // The high half of the product is a shift by 16, and 7 more make 23. Input 255 gives 278 here;
  // the caller's unsigned pack brings it to 255.
  return _mm_srli_epi16(_mm_mulhi_epu16(scaled, _mm_set1_epi16(int16_t(38153))), 7);
}

__m128i fullRangeChroma(__m128i v) {
  const __m128i c = _mm_sub_epi16(v, _mm_set1_epi16(128));
  const __m128i sign = _mm_srai_epi16(c, 15);
  // Xor with the sign, then subtracting it, negates the negative lanes alone, so both sides of 128
  // round alike, as in the table.
  const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(c, sign), sign);
  const __m128i scaled = _mm_add_epi16(_mm_slli_epi16(magnitude, 8), _mm_set1_epi16(114));
  const __m128i f = _mm_srli_epi16(_mm_mulhi_epu16(scaled, _mm_set1_epi16(int16_t(37301))), 7);
  return _mm_add_epi16(_mm_set1_epi16(128), _mm_sub_epi16(_mm_xor_si128(f, sign), sign));
}

// Eight pixel pairs: 16 luma samples, 8 Cb and 8 Cr (when `cb` is set),
// widened to full range or kept.
template <bool kMapped>
void split16(const uint8_t* in, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  const auto luma = [](__m128i v) { return kMapped ? fullRangeLuma(v) : v; };
  const auto chroma = [](__m128i v) { return kMapped ? fullRangeChroma(v) : v; };
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(y), _mm_packus_epi16(luma(_mm_srli_epi16(a, 8)), luma(_mm_srli_epi16(b, 8))));
  if (!cb) return;
  const __m128i low = _mm_set1_epi16(0xFF);
  // Cb and Cr alternate in the bytes, then are taken apart.
  const __m128i both = _mm_packus_epi16(chroma(_mm_and_si128(a, low)), chroma(_mm_and_si128(b, low)));
  // Only the low eight bytes are stored, so a block never writes past its eight chroma samples.
  _mm_storel_epi64(reinterpret_cast<__m128i*>(cb), _mm_packus_epi16(_mm_and_si128(both, low), _mm_setzero_si128()));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(cr), _mm_packus_epi16(_mm_srli_epi16(both, 8), _mm_setzero_si128()));
}
#endif

// One row's luma, and its chroma when `cb` is set; the tables map each sample.
template <bool kMapped>
void splitRow(const uint8_t* in, int width, uint8_t* y, uint8_t* cb, uint8_t* cr, const RangeTables* t) {
  const int pairs = width / 2;
  const auto luma = [t](uint8_t v) { return kMapped ? t->luma[v] : v; };
  const auto chroma = [t](uint8_t v) { return kMapped ? t->chroma[v] : v; };
  int p = 0;
#ifdef __SSE2__
  // A block reads 32 bytes, exactly its eight pairs, so the loop stays inside the row.
  for (; p + 8 <= pairs; p += 8) split16<kMapped>(in + 4 * p, y + 2 * p, cb ? cb + p : nullptr, cb ? cr + p : nullptr);
#endif
  const int first = p;
  for (; p < pairs; ++p) {
    y[2 * p] = luma(in[4 * p + 1]);
    y[2 * p + 1] = luma(in[4 * p + 3]);
  }
  if (width % 2 == 1) y[width - 1] = luma(in[4 * pairs + 1]);
  if (!cb) return;
  for (p = first; p < pairs; ++p) {
    cb[p] = chroma(in[4 * p]);
    cr[p] = chroma(in[4 * p + 2]);
  }
  if (width % 2 == 1) {
    cb[pairs] = chroma(in[4 * pairs]);
    // The neighbour's Cr is already mapped, so it is copied as it stands.
    cr[pairs] = pairs > 0 ? cr[pairs - 1] : chroma(128);
  }
}

}  // namespace

void splitPacked422(const uint8_t* source, ptrdiff_t rowBytes, int width, int height, const Planes& out,
                    ChromaRows rows, Range range) {
  const RangeTables* tables = range == Range::full ? &fullRangeTables() : nullptr;
  for (int r = 0; r < height; ++r) {
    const bool chromaRow = rows == ChromaRows::every || r % 2 == 0;
    // With even rows only, source row 4 fills chroma row 2.
    const ptrdiff_t chromaIndex = rows == ChromaRows::every ? r : r / 2;
    uint8_t* cb = chromaRow ? out.cb + chromaIndex * out.chromaStride : nullptr;
    uint8_t* cr = chromaRow ? out.cr + chromaIndex * out.chromaStride : nullptr;
    const uint8_t* in = source + r * rowBytes;
    uint8_t* y = out.y + r * out.yStride;
    if (tables)
      splitRow<true>(in, width, y, cb, cr, tables);
    else
      splitRow<false>(in, width, y, cb, cr, nullptr);
  }
}

}  // namespace qt::codecs
