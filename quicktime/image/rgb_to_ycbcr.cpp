// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/image/rgb_to_ycbcr.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "quicktime/image/wide_vectors.h"
#include "quicktime/image/ycbcr_to_2vuy.h"

namespace qt {

namespace {

using codecs::PictureView;
using codecs::RgbLayout;

// libswscale's BT.601 video-range coefficients for RGB into Y'CbCr, in
// 15-bit fixed point, rounded as it rounds them.
constexpr int kShift = 15;
constexpr int32_t coefficient(double value) { return int32_t(value * (1 << kShift) + 0.5); }
constexpr int32_t kRY = coefficient(0.299 * 219 / 255), kGY = coefficient(0.587 * 219 / 255),
                  kBY = coefficient(0.114 * 219 / 255);
constexpr int32_t kRU = -coefficient(0.169 * 224 / 255), kGU = -coefficient(0.331 * 224 / 255),
                  kBU = coefficient(0.500 * 224 / 255);
constexpr int32_t kRV = coefficient(0.500 * 224 / 255), kGV = -coefficient(0.419 * 224 / 255),
                  kBV = -coefficient(0.081 * 224 / 255);

inline uint8_t clip8(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// A 14-bit sample of libswscale's readers through its horizontal step at
// the same size (to 15 bits) and its packed writer's rounding to 8 bits.
inline uint8_t unscaledTo8(uint32_t sample) { return clip8((std::min(int(uint16_t(sample)) * 2, 32767) + 64) >> 7); }

template <bool kBigEndian>
inline uint32_t wordAt(const uint8_t* in, int i) {
  return kBigEndian ? uint32_t(in[2 * i]) << 8 | in[2 * i + 1] : uint32_t(in[2 * i]) | uint32_t(in[2 * i + 1]) << 8;
}

// A packed word's fields, and the shifts that scale each coefficient to its
// field's place: the fields are used where they stand.
template <bool k565>
struct Packed {
  static constexpr uint32_t maskR = k565 ? 0xF800 : 0x7C00, maskG = k565 ? 0x07E0 : 0x03E0, maskB = 0x001F;
  static constexpr int shiftG = 5, shiftB = k565 ? 11 : 10;
  static constexpr int bits = kShift + (k565 ? 8 : 7);
};

template <bool kBigEndian, bool k565>
inline void wordsRow(const uint8_t* __restrict in, int width, uint8_t* __restrict luma, uint8_t* __restrict cb,
                      uint8_t* __restrict cr) {
  using F = Packed<k565>;
  constexpr uint32_t ry = uint32_t(kRY), gy = uint32_t(kGY) << F::shiftG, by = uint32_t(kBY) << F::shiftB;
  constexpr uint32_t lumaRound = (32u << (F::bits - 1)) + (1u << (F::bits - 7));
  for (int i = 0; i < width; ++i) {
    const uint32_t px = wordAt<kBigEndian>(in, i);
    luma[i] = unscaledTo8((ry * (px & F::maskR) + gy * (px & F::maskG) + by * (px & F::maskB) + lumaRound) >>
                          (F::bits - 6));
  }
  if (!cb) return;
  // Each pair's two words added field by field: green first, whose sum may
  // carry into red's place in 5-6-5 words, then red and blue from what is left.
  constexpr uint32_t otherThanRB = ~(F::maskR | F::maskB);
  constexpr uint32_t sumR = F::maskR | F::maskR << 1, sumG = F::maskG | F::maskG << 1, sumB = F::maskB | F::maskB << 1;
  constexpr uint32_t ru = uint32_t(kRU), gu = uint32_t(kGU) << F::shiftG, bu = uint32_t(kBU) << F::shiftB;
  constexpr uint32_t rv = uint32_t(kRV), gv = uint32_t(kGV) << F::shiftG, bv = uint32_t(kBV) << F::shiftB;
  constexpr uint32_t chromaRound = (256u << F::bits) + (1u << (F::bits - 6));
  const auto pair = [&](uint32_t px0, uint32_t px1, uint8_t& u, uint8_t& v) {
    const uint32_t g = (px0 & otherThanRB) + (px1 & otherThanRB);
    const uint32_t rb = px0 + px1 - g;
    const uint32_t r = rb & sumR, b = rb & sumB, green = k565 ? g : g & sumG;
    u = unscaledTo8((ru * r + gu * green + bu * b + chromaRound) >> (F::bits - 5));
    v = unscaledTo8((rv * r + gv * green + bv * b + chromaRound) >> (F::bits - 5));
  };
  const int pairs = width / 2;
  for (int i = 0; i < pairs; ++i) pair(wordAt<kBigEndian>(in, 2 * i), wordAt<kBigEndian>(in, 2 * i + 1), cb[i], cr[i]);
  // libswscale pairs an odd last pixel with the one past the row; here it
  // pairs with itself. Only '2vuy''s odd last Cb shows it, which no 4:2:0
  // sample takes.
  if (width & 1) pair(wordAt<kBigEndian>(in, width - 1), wordAt<kBigEndian>(in, width - 1), cb[pairs], cr[pairs]);
}

// Bytes, `kBytes` a pixel with red, green and blue at `kR`, `kG`, `kB`.
// libswscale reads these with readers of their own for three bytes and
// through its packed-word ones for four; the arithmetic comes to the same.
template <int kBytes, int kR, int kG, int kB>
inline void bytesRow(const uint8_t* __restrict in, int width, uint8_t* __restrict luma, uint8_t* __restrict cb,
                     uint8_t* __restrict cr) {
  constexpr int32_t lumaRound = (32 << (kShift - 1)) + (1 << (kShift - 7));
  for (int i = 0; i < width; ++i) {
    const uint8_t* px = in + kBytes * i;
    luma[i] = unscaledTo8(uint32_t((kRY * px[kR] + kGY * px[kG] + kBY * px[kB] + lumaRound) >> (kShift - 6)));
  }
  if (!cb) return;
  constexpr int32_t chromaRound = (256 << kShift) + (1 << (kShift - 6));
  const auto pair = [](const uint8_t* a, const uint8_t* b, uint8_t& u, uint8_t& v) {
    const int32_t r = a[kR] + b[kR], g = a[kG] + b[kG], bl = a[kB] + b[kB];
    u = unscaledTo8(uint32_t((kRU * r + kGU * g + kBU * bl + chromaRound) >> (kShift - 5)));
    v = unscaledTo8(uint32_t((kRV * r + kGV * g + kBV * bl + chromaRound) >> (kShift - 5)));
  };
  const int pairs = width / 2;
  for (int i = 0; i < pairs; ++i) pair(in + 2 * kBytes * i, in + 2 * kBytes * i + kBytes, cb[i], cr[i]);
  // The odd last pixel pairs with itself, as for the packed words.
  if (width & 1) pair(in + kBytes * (width - 1), in + kBytes * (width - 1), cb[pairs], cr[pairs]);
}

// Planar G, B, R of `bits` bits: luma, and full chroma of 14 bits for the
// halving filter, split into its even samples and then its odd ones, so
// that the filter reads each tap's samples one after another.
template <int bits>
inline void planarBits(const uint8_t* gPlane, const uint8_t* bPlane, const uint8_t* rPlane, int width,
                      uint8_t* __restrict luma, uint16_t* __restrict cb, uint16_t* __restrict cr) {
  const uint16_t* __restrict g = reinterpret_cast<const uint16_t*>(gPlane);
  const uint16_t* __restrict b = reinterpret_cast<const uint16_t*>(bPlane);
  const uint16_t* __restrict r = reinterpret_cast<const uint16_t*>(rPlane);
  constexpr int shift = kShift + bits - 14;
  constexpr int32_t lumaRound = (16 << (kShift + bits - 8)) + (1 << (kShift + bits - 15));
  for (int i = 0; i < width; ++i)
    luma[i] = unscaledTo8(uint32_t((kRY * r[i] + kGY * g[i] + kBY * b[i] + lumaRound) >> shift));
  if (!cb) return;
  constexpr int32_t chromaRound = (128 << (kShift + bits - 8)) + (1 << (kShift + bits - 15));
  const auto chroma = [](int32_t rs, int32_t gs, int32_t bs, uint16_t& u, uint16_t& v) {
    u = uint16_t((kRU * rs + kGU * gs + kBU * bs + chromaRound) >> shift);
    v = uint16_t((kRV * rs + kGV * gs + kBV * bs + chromaRound) >> shift);
  };
  // Each pair's samples read as one word, which the compiler splits lane by lane.
  const auto pairAt = [](const uint16_t* plane, int i) {
    uint32_t both;
    std::memcpy(&both, plane + 2 * i, sizeof both);
    return both;
  };
  const int pairs = width / 2, odd = (width + 1) / 2;
  for (int i = 0; i < pairs; ++i) {
    const uint32_t rs = pairAt(r, i), gs = pairAt(g, i), bs = pairAt(b, i);
    chroma(int32_t(rs & 0xFFFF), int32_t(gs & 0xFFFF), int32_t(bs & 0xFFFF), cb[i], cr[i]);
    chroma(int32_t(rs >> 16), int32_t(gs >> 16), int32_t(bs >> 16), cb[odd + i], cr[odd + i]);
  }
  if (width & 1) chroma(r[width - 1], g[width - 1], b[width - 1], cb[pairs], cr[pairs]);
}

// One row of a packed layout, each layout's loop built for the vectors of
// the processor.
QT_WIDE_VECTORS void packedRow(RgbLayout layout, const uint8_t* in, int width, uint8_t* luma, uint8_t* cb,
                               uint8_t* cr) {
  switch (layout) {
    case RgbLayout::rgb555le: return wordsRow<false, false>(in, width, luma, cb, cr);
    case RgbLayout::rgb555be: return wordsRow<true, false>(in, width, luma, cb, cr);
    case RgbLayout::rgb565le: return wordsRow<false, true>(in, width, luma, cb, cr);
    case RgbLayout::rgb565be: return wordsRow<true, true>(in, width, luma, cb, cr);
    case RgbLayout::rgb24: return bytesRow<3, 0, 1, 2>(in, width, luma, cb, cr);
    case RgbLayout::bgr24: return bytesRow<3, 2, 1, 0>(in, width, luma, cb, cr);
    case RgbLayout::argb: return bytesRow<4, 1, 2, 3>(in, width, luma, cb, cr);
    case RgbLayout::rgba: return bytesRow<4, 0, 1, 2>(in, width, luma, cb, cr);
    case RgbLayout::abgr: return bytesRow<4, 3, 2, 1>(in, width, luma, cb, cr);
    case RgbLayout::bgra: return bytesRow<4, 2, 1, 0>(in, width, luma, cb, cr);
    default: return;  // the layouts that halve full chroma
  }
}

// One row of a planar layout: luma and split full chroma.
QT_WIDE_VECTORS void planarRow(RgbLayout layout, const uint8_t* const planes[3], int width, uint8_t* luma,
                               uint16_t* cb, uint16_t* cr) {
  if (layout == RgbLayout::gbrp10)
    planarBits<10>(planes[0], planes[1], planes[2], width, luma, cb, cr);
  else
    planarBits<12>(planes[0], planes[1], planes[2], width, luma, cb, cr);
}

// One row of palette indices: luma, and split full chroma of 14 bits, from
// each colour's luma and its chroma pair (Cb in the low half).
QT_WIDE_VECTORS void paletteRow(const uint8_t* __restrict in, int width, const uint32_t* lumaOf,
                                const uint32_t* chromaOf, uint8_t* __restrict luma, uint16_t* __restrict cb,
                                uint16_t* __restrict cr) {
  for (int i = 0; i < width; ++i) luma[i] = uint8_t(lumaOf[in[i]]);
  if (!cb) return;
  const int pairs = width / 2, odd = (width + 1) / 2;
  for (int i = 0; i < pairs; ++i) {
    const uint32_t even = chromaOf[in[2 * i]], next = chromaOf[in[2 * i + 1]];
    cb[i] = uint16_t(even);
    cr[i] = uint16_t(even >> 16);
    cb[odd + i] = uint16_t(next);
    cr[odd + i] = uint16_t(next >> 16);
  }
  if (width & 1) {
    const uint32_t last = chromaOf[in[width - 1]];
    cb[pairs] = uint16_t(last);
    cr[pairs] = uint16_t(last >> 16);
  }
}

// Split full chroma through the halving filter, to 15 bits as libswscale's
// horizontal step gives them (its sums wrap as 32-bit integers), then
// rounded to 8 bits as its packed writer does. The regular middle part goes
// tap by tap over `sums`, the edges sample by sample.
// The taps of the halving filter but for the narrowest rows.
constexpr int kHalvingTaps = 8;

QT_WIDE_VECTORS void halveRow(const HalvingFilter& filter, const uint16_t* __restrict in, uint32_t* __restrict sums,
                              uint8_t* __restrict out) {
  const int half = (filter.width + 1) / 2, taps = filter.taps;
  const uint16_t* odd = in + half;
  const auto finish = [](uint32_t sum) {
    const int16_t sample = int16_t(std::min(int32_t(sum) >> 13, 32767));
    return clip8((sample + 64) >> 7);
  };
  const auto edge = [&](int i) {
    uint32_t sum = 0;
    for (int j = 0; j < taps; ++j) {
      const int x = filter.positions[size_t(i)] + j;
      sum += uint32_t((x & 1) ? odd[x >> 1] : in[x >> 1]) * uint32_t(int32_t(filter.coefficients[size_t(i) * taps + j]));
    }
    out[i] = finish(sum);
  };
  for (int i = 0; i < filter.regularBegin; ++i) edge(i);
  for (int i = filter.regularEnd; i < half; ++i) edge(i);
  const int first = filter.regularBegin, count = filter.regularEnd - first;
  const int16_t* coefficients = filter.coefficients.data() + size_t(first) * taps;
  const auto samplesOf = [&](int j) {
    const int x = 2 * first + filter.offset + j;
    return ((x & 1) ? odd : in) + (x >> 1);
  };
  const auto weight = [&](int j) { return uint32_t(int32_t(coefficients[j])); };
  if (taps == kHalvingTaps) {
    // The usual size, in one pass.
    const uint16_t* samples[kHalvingTaps];
    uint32_t weights[kHalvingTaps];
    for (int j = 0; j < kHalvingTaps; ++j) {
      samples[j] = samplesOf(j);
      weights[j] = weight(j);
    }
    for (int i = 0; i < count; ++i) {
      uint32_t sum = 0;
      for (int j = 0; j < kHalvingTaps; ++j) sum += weights[j] * samples[j][i];
      sums[i] = sum;
    }
  } else {
    for (int i = 0; i < count; ++i) sums[i] = 0;
    for (int j = 0; j < taps; ++j) {
      const uint16_t* __restrict samples = samplesOf(j);
      const uint32_t c = weight(j);
      for (int i = 0; i < count; ++i) sums[i] += c * samples[i];
    }
  }
  for (int i = 0; i < count; ++i) out[first + i] = finish(sums[i]);
}

// The layouts whose 4:2:2 chroma comes through the halving filter: libswscale
// reads their chroma in full.
bool halves(RgbLayout layout) {
  return layout == RgbLayout::gbrp10 || layout == RgbLayout::gbrp12 || layout == RgbLayout::pal8;
}

ptrdiff_t rowBytes(size_t bytes) { return ptrdiff_t((bytes + 63) / 64 * 64); }

}  // namespace

bool RgbToYcbcr::converts(const PictureView& picture) {
  return codecs::rgbLayoutOf(picture.pixelFormat) != RgbLayout::none;
}

bool RgbToYcbcr::prepare(const PictureView& picture, int slices) {
  layout_ = codecs::rgbLayoutOf(picture.pixelFormat);
  const int width = std::max(picture.width, 1);
  if (halves(layout_) && filter_.width != width && !makeHalvingFilter(width, filter_)) return false;
  if (layout_ == RgbLayout::pal8) takePalette(reinterpret_cast<const uint32_t*>(picture.planes[1]));
  lumaBytes_ = rowBytes(size_t(width));
  chromaBytes_ = rowBytes(size_t(width + 1) / 2);
  wideBytes_ = halves(layout_) ? rowBytes(2 * size_t(width)) : 0;
  sumBytes_ = halves(layout_) ? rowBytes(4 * size_t(width + 1) / 2) : 0;
  sliceBytes_ = size_t(2 * lumaBytes_ + 4 * chromaBytes_ + 2 * wideBytes_ + sumBytes_);
  try {
    if (scratch_.size() < sliceBytes_ * size_t(slices)) scratch_.resize(sliceBytes_ * size_t(slices));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void RgbToYcbcr::takePalette(const uint32_t* colours) {
  // libswscale's own rounding of the palette into Y'CbCr, chroma at 14 bits.
  for (int i = 0; i < 256; ++i) {
    const uint32_t c = colours ? colours[i] : 0;
    const int32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    paletteLuma_[size_t(i)] = clip8((kRY * r + kGY * g + kBY * b + (33 << (kShift - 1))) >> kShift);
    const uint32_t u = clip8((kRU * r + kGU * g + kBU * b + (257 << (kShift - 1))) >> kShift);
    const uint32_t v = clip8((kRV * r + kGV * g + kBV * b + (257 << (kShift - 1))) >> kShift);
    paletteChroma_[size_t(i)] = u << 6 | v << 22;
  }
}

RgbToYcbcr::Rows RgbToYcbcr::rowsOf(int slice) {
  uint8_t* at = scratch_.data() + sliceBytes_ * size_t(slice);
  Rows rows{};
  for (int i = 0; i < 2; ++i, at += lumaBytes_) rows.luma[i] = at;
  for (int i = 0; i < 2; ++i, at += chromaBytes_) rows.cb[i] = at;
  for (int i = 0; i < 2; ++i, at += chromaBytes_) rows.cr[i] = at;
  if (halves(layout_)) {
    rows.wideCb = reinterpret_cast<uint16_t*>(at);
    rows.wideCr = reinterpret_cast<uint16_t*>(at + wideBytes_);
    rows.sums = reinterpret_cast<uint32_t*>(at + 2 * wideBytes_);
  }
  return rows;
}

void RgbToYcbcr::convertRow(const PictureView& picture, int row, uint8_t* luma, uint8_t* cb, uint8_t* cr,
                            const Rows& rows) const {
  const int width = picture.width;
  const uint8_t* in[3];
  for (int i = 0; i < 3; ++i) in[i] = picture.planes[i] ? picture.planes[i] + row * picture.strides[i] : nullptr;
  if (!halves(layout_)) return packedRow(layout_, in[0], width, luma, cb, cr);
  if (layout_ == RgbLayout::pal8)
    paletteRow(in[0], width, paletteLuma_.data(), paletteChroma_.data(), luma, cb ? rows.wideCb : nullptr,
               rows.wideCr);
  else
    planarRow(layout_, in, width, luma, cb ? rows.wideCb : nullptr, rows.wideCr);
  if (!cb) return;
  halveRow(filter_, rows.wideCb, rows.sums, cb);
  halveRow(filter_, rows.wideCr, rows.sums, cr);
}

void RgbToYcbcr::rowsTo2vuy(const PictureView& picture, int slice, uint8_t* target, ptrdiff_t targetStride,
                            int firstRow, int endRow) {
  const Rows rows = rowsOf(slice);
  // Each row as one row of 4:2:2 planes, which the '2vuy' loops interleave.
  PictureView planar;
  planar.layout = codecs::PixelLayout::yuv422p;
  planar.width = picture.width;
  planar.height = 1;
  planar.planes[0] = rows.luma[0];
  planar.planes[1] = rows.cb[0];
  planar.planes[2] = rows.cr[0];
  for (int r = firstRow; r < endRow; ++r) {
    convertRow(picture, r, rows.luma[0], rows.cb[0], rows.cr[0], rows);
    convertRowsTo2vuy(planar, target + (r - firstRow) * targetStride, targetStride, 0, 1);
  }
}

void RgbToYcbcr::pairsTo420(const PictureView& picture, int slice, const Frame420& out, int firstPair, int endPair) {
  const Rows rows = rowsOf(slice);
  const uint8_t* const planes[3] = {rows.luma[0], rows.cb[0], rows.cr[0]};
  const ptrdiff_t strides[3] = {lumaBytes_, chromaBytes_, chromaBytes_};
  for (int p = firstPair; p < endPair; ++p) {
    const int top = 2 * p;
    const bool both = top + 1 < out.height;
    convertRow(picture, top, rows.luma[0], both ? rows.cb[0] : nullptr, rows.cr[0], rows);
    if (both) convertRow(picture, top + 1, rows.luma[1], rows.cb[1], rows.cr[1], rows);
    // The pair as a frame of its own, two rows high (one for an odd last row).
    Frame420 pair = out;
    pair.planes[0] = out.planes[0] + int64_t(top) * out.strides[0];
    pair.planes[1] = out.planes[1] + int64_t(p) * out.strides[1];
    pair.planes[2] = out.planes[2] + int64_t(p) * out.strides[2];
    pair.height = both ? 2 : 1;
    planes422To420(planes, strides, false, pair, 0, 1);
  }
}

}  // namespace qt
