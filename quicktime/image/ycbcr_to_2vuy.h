// SPDX-License-Identifier: LGPL-2.1-or-later
// Straight conversions from the decoders' common picture layouts into
// '2vuy' (Cb Y'0 Cr Y'1 per pixel pair), written so that the compiler
// vectorises them: the picture buffers' hot path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quicktime/codecs/decoded_picture.h"

namespace qt {

// Whether convertTo2vuy() has a loop for the layout.
bool hasOwnConversion(codecs::PixelLayout layout);

// Converts `source` into the '2vuy' `target` of the same size. 4:2:0 chroma
// is repeated on both rows of a pair; 4:4:4 chroma is averaged over each
// pair; 10- and 12-bit samples are rounded to 8 bits; full-range pictures
// are mapped to video range. An odd last column keeps only its Cb and Y'
// (the row holds 2 × width bytes).
void convertTo2vuy(const codecs::PictureView& source, const codecs::PictureTarget& target);

// The same for `rows` rows of `source` from `firstRow`, written from
// `target` on, rows `targetStride` bytes apart.
void convertRowsTo2vuy(const codecs::PictureView& source, uint8_t* target, ptrdiff_t targetStride, int firstRow,
                       int rows);

}  // namespace qt
