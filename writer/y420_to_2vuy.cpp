// SPDX-License-Identifier: LGPL-2.1-or-later
#include "writer/y420_to_2vuy.h"

#include <vector>

namespace {

constexpr uint8_t kNeutralChroma = 128;

// One destination row: `pairs` whole pixel pairs whose chroma is in cb/cr,
// then the odd last pixel, if any, with chroma `lastCb`/`lastCr`.
void packRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int32_t pairs, bool oddPixel, uint8_t lastCb,
             uint8_t* out) {
  for (int32_t p = 0; p < pairs; ++p) {
    out[4 * p] = cb[p];
    out[4 * p + 1] = y[2 * p];
    out[4 * p + 2] = cr[p];
    out[4 * p + 3] = y[2 * p + 1];
  }
  if (oddPixel) {
    out[4 * pairs] = lastCb;
    out[4 * pairs + 1] = y[2 * pairs];
  }
}

}  // namespace

int32_t y420To2vuy(int32_t width, int32_t height, const uint8_t* luma, ptrdiff_t lumaStride, const uint8_t* cb,
                   ptrdiff_t cbStride, const uint8_t* cr, ptrdiff_t crStride, uint8_t* destination,
                   ptrdiff_t destinationStride) {
  if (width <= 0 || height <= 0) return 0;
  const int32_t chromaColumns = width / 2;
  const int32_t chromaRows = height / 2;
  const bool oddPixel = width % 2 == 1;
  // A picture one row high has no chroma at all: a neutral row stands in.
  const std::vector<uint8_t> neutral(chromaRows == 0 ? size_t(chromaColumns) + 1 : 0, kNeutralChroma);
  for (int32_t r = 0; r < height; ++r) {
    const int32_t chromaRow = r / 2 < chromaRows ? r / 2 : chromaRows - 1;
    const uint8_t* cbRow = chromaRows > 0 ? cb + chromaRow * cbStride : neutral.data();
    const uint8_t* crRow = chromaRows > 0 ? cr + chromaRow * crStride : neutral.data();
    // The odd last pixel shares the chroma of the pair before it.
    const uint8_t lastCb = chromaColumns > 0 ? cbRow[chromaColumns - 1] : kNeutralChroma;
    packRow(luma + r * lumaStride, cbRow, crRow, chromaColumns, oddPixel, lastCb, destination + r * destinationStride);
  }
  return 0;
}
