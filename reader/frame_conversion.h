// SPDX-License-Identifier: LGPL-2.1-or-later
// The reader's last step for a picture: '2vuy' (packed 4:2:2) into planar
// 4:2:0 in the host's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes of a 4:2:0 frame of w × h: (w × 3h) / 2.
int64_t frameSize420(int32_t w, int32_t h);

// Converts the w × h '2vuy' picture at `source` (rows `sourceStride` bytes
// apart) into Y' (w × h), then Cb and Cr (w / 2 × h / 2 each, rows w / 2
// apart) at w × h and w × h + (w × h) / 4 of `destination`. Luma is copied;
// chroma, shared by each pixel pair, is averaged over the two rows of a pair,
// truncating. An odd last column or row has luma only: no chroma sample is
// left for it in planes of w / 2 × h / 2. Nothing is read outside the
// picture's 2 × w bytes a row or written past frameSize420(w, h) bytes.
void convert2vuyTo420(const uint8_t* source, ptrdiff_t sourceStride, int32_t w, int32_t h, uint8_t* destination);
