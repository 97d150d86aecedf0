// SPDX-License-Identifier: LGPL-2.1-or-later
// QuickTime's quality scale (0 least, 0x3FF most, 0x400 lossless) in the six
// levels its compressors tell apart, for the encoders' quantiser tables.
#pragma once

#include <cstdint>

namespace qt::codecs {

// 0 for lossless, 1 for the most quality, 3 for normal, 5 for the least.
inline int qualityLevel(uint32_t quality) {
  if (quality >= 0x400) return 0;
  if (quality >= 0x3FF) return 1;
  if (quality >= 0x300) return 2;
  if (quality >= 0x200) return 3;
  if (quality >= 0x100) return 4;
  return 5;
}

// The quantiser scale (MPEG's, 1 to 31) that stands for a quality.
inline int quantiserScale(uint32_t quality) {
  constexpr int kScales[] = {1, 2, 3, 4, 8, 16};
  return kScales[qualityLevel(quality)];
}

}  // namespace qt::codecs
