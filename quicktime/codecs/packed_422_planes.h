// SPDX-License-Identifier: LGPL-2.1-or-later
// Splits packed Y'CbCr 4:2:2 ('2vuy': Cb Y'0 Cr Y'1 per pixel pair) into
// planes, the form the encoders take.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qt::codecs {

struct Planes {
  uint8_t* y;
  uint8_t* cb;
  uint8_t* cr;
  ptrdiff_t yStride;
  ptrdiff_t chromaStride;
};

enum class ChromaRows { every, even };  // 4:2:2, or 4:2:0 taken from the even rows
enum class Range { video, full };       // keep the samples, or widen them to JPEG's full range

// `width` × `height` pixels from rows `rowBytes` apart. An odd last pixel
// holds only its Cb and Y' (its row is 2 × width bytes): its Cr is the pair
// before it, or 128 for a picture one pixel wide. Chroma planes are
// (width + 1) / 2 wide; with ChromaRows::even they get (height + 1) / 2 rows.
// Nothing outside the source rows or the planes is touched.
void splitPacked422(const uint8_t* source, ptrdiff_t rowBytes, int width, int height, const Planes& out,
                    ChromaRows rows, Range range);

}  // namespace qt::codecs
