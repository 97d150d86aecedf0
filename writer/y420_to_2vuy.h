// SPDX-License-Identifier: LGPL-2.1-or-later
// The host's planar Y'CbCr 4:2:0 frame into the packed 4:2:2 picture buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// Each 2 × 2 block of pixels becomes Cb, Y', Cr, Y' on both of its rows: the
// block's chroma written to both, luma to its own pixel, bytes unchanged.
// Odd sizes touch nothing outside either buffer: the chroma planes have
// width / 2 columns and height / 2 rows (the host's layout, truncating), so a
// last odd column or row takes the chroma of the block before it (128 when
// there is none), and the last pixel of an odd row gets only its Cb and Y'.
// Returns 0.
int32_t y420To2vuy(int32_t width, int32_t height, const uint8_t* luma, ptrdiff_t lumaStride, const uint8_t* cb,
                   ptrdiff_t cbStride, const uint8_t* cr, ptrdiff_t crStride, uint8_t* destination,
                   ptrdiff_t destinationStride);
