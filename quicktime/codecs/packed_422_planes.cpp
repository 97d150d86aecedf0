// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/packed_422_planes.h"

#include <array>
#include <cmath>

namespace qt::codecs {
namespace {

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
      t.chroma[size_t(v)] = clampByte(128 + std::lround((v - 128) * 255.0 / 224.0));
    }
    return t;
  }();
  return tables;
}

// One row's luma, and its chroma when `cb` is set; the tables map each sample.
template <bool kMapped>
void splitRow(const uint8_t* in, int width, uint8_t* y, uint8_t* cb, uint8_t* cr, const RangeTables* t) {
  const int pairs = width / 2;
  const auto luma = [t](uint8_t v) { return kMapped ? t->luma[v] : v; };
  const auto chroma = [t](uint8_t v) { return kMapped ? t->chroma[v] : v; };
  for (int p = 0; p < pairs; ++p) {
    y[2 * p] = luma(in[4 * p + 1]);
    y[2 * p + 1] = luma(in[4 * p + 3]);
  }
  if (width % 2 == 1) y[width - 1] = luma(in[4 * pairs + 1]);
  if (!cb) return;
  for (int p = 0; p < pairs; ++p) {
    cb[p] = chroma(in[4 * p]);
    cr[p] = chroma(in[4 * p + 2]);
  }
  if (width % 2 == 1) {
    cb[pairs] = chroma(in[4 * pairs]);
    cr[pairs] = pairs > 0 ? cr[pairs - 1] : chroma(128);
  }
}

}  // namespace

void splitPacked422(const uint8_t* source, ptrdiff_t rowBytes, int width, int height, const Planes& out,
                    ChromaRows rows, Range range) {
  const RangeTables* tables = range == Range::full ? &fullRangeTables() : nullptr;
  for (int r = 0; r < height; ++r) {
    const bool chromaRow = rows == ChromaRows::every || r % 2 == 0;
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
