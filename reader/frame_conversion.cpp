// SPDX-License-Identifier: LGPL-2.1-or-later
#include "reader/frame_conversion.h"

#include "quicktime/image/planes_420.h"

// Sizes a planar 4:2:0 frame and fills one from packed 4:2:2; the size multiplies in 64 bits and
// truncates, so 3 × 3 gives 13.
int64_t frameSize420(int32_t w, int32_t h) { return (int64_t(w) * 3 * h) / 2; }

void convert2vuyTo420(const uint8_t* source, ptrdiff_t sourceStride, int32_t w, int32_t h, uint8_t* destination) {
  qt::packed422To420(source, sourceStride, qt::hostFrame420(destination, w, h), 0, qt::rowPairs(h));
}
