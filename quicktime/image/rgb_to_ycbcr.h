// SPDX-License-Identifier: LGPL-2.1-or-later
// RGB pictures into '2vuy' rows and into the host's 4:2:0 frame with the
// bytes that libswscale's default (bicubic) scaler gives them at their own
// size, in loops that the compiler vectorises: its BT.601 video-range
// fixed-point arithmetic and roundings, 4:2:2 chroma from each pixel pair of
// packed words (its readers that add the pair) or through its bicubic
// halving filter for planar RGB and palettes. 4:2:0 chroma then averages the 4:2:2 rows
// of each pair, as the reader does with the '2vuy' pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "quicktime/codecs/decoded_picture.h"
#include "quicktime/image/bicubic_halving_filter.h"
#include "quicktime/image/planes_420.h"

namespace qt {

class RgbToYcbcr {
 public:
  // Whether pictures of this kind are converted here.
  static bool converts(const codecs::PictureView& picture);

  // Readies the conversion of pictures like `picture` on up to `slices`
  // slices side by side: the chroma filter for its width, and each slice's
  // rows. false without memory.
  [[nodiscard]] bool prepare(const codecs::PictureView& picture, int slices);

  // Rows [firstRow, endRow) of `picture` into '2vuy' rows from `target`
  // on, `targetStride` bytes apart (2 × width bytes each: an odd last pixel
  // keeps its Cb and Y'), on slice `slice`'s rows.
  void rowsTo2vuy(const codecs::PictureView& picture, int slice, uint8_t* target, ptrdiff_t targetStride,
                  int firstRow, int endRow);
  // Row pairs [firstPair, endPair) of `picture` into `out`, of its size.
  void pairsTo420(const codecs::PictureView& picture, int slice, const Frame420& out, int firstPair, int endPair);

 private:
  // A slice's rows: two of luma and 4:2:2 chroma, and for the planar
  // layouts full chroma of 14 bits and the halving filter's sums.
  struct Rows {
    uint8_t* luma[2];
    uint8_t* cb[2];
    uint8_t* cr[2];
    uint16_t* wideCb;
    uint16_t* wideCr;
    uint32_t* sums;
  };
  Rows rowsOf(int slice);
  // The palette of 256 0xAARRGGBB words (none: black) in Y'CbCr.
  void takePalette(const uint32_t* colours);
  // Row `row` of `picture` as 8-bit luma and, when `cb` is set, 4:2:2 chroma.
  void convertRow(const codecs::PictureView& picture, int row, uint8_t* luma, uint8_t* cb, uint8_t* cr,
                  const Rows& rows) const;

  codecs::RgbLayout layout_ = codecs::RgbLayout::none;
  HalvingFilter filter_;
  // Words, which the vector loops gather.
  std::array<uint32_t, 256> paletteLuma_{}, paletteChroma_{};
  std::vector<uint8_t> scratch_;
  size_t sliceBytes_ = 0;
  ptrdiff_t lumaBytes_ = 0, chromaBytes_ = 0, wideBytes_ = 0, sumBytes_ = 0;
};

}  // namespace qt
