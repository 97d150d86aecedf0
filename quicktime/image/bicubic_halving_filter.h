// SPDX-License-Identifier: LGPL-2.1-or-later
// The horizontal filter with which libswscale's bicubic scaler (ffmpeg's
// default) takes a row of full chroma to half as many samples, when it turns
// planar RGB into 4:2:2 at the picture's own size: built here as libswscale
// builds it, so that a conversion of our own gives its bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace qt {

struct HalvingFilter {
  int width = 0;  // of the full row
  int taps = 0;
  std::vector<int32_t> positions;     // the first full sample of each half one
  std::vector<int16_t> coefficients;  // `taps` a half sample, summing to about 1 << 14
  // Away from the edges every half sample i has the same coefficients, from
  // full sample 2i + offset: half samples [regularBegin, regularEnd).
  int regularBegin = 0, regularEnd = 0, offset = 0;
};

// The filter for rows of `width` samples (half samples: (width + 1) / 2).
// false without memory.
[[nodiscard]] bool makeHalvingFilter(int width, HalvingFilter& filter);

}  // namespace qt
