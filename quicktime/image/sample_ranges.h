// SPDX-License-Identifier: LGPL-2.1-or-later
// Sample mappings of the picture conversions: video range passes through,
// full range is squeezed into 16..235 (luma) and 16..240 (chroma) with
// rounding.
#pragma once

#include <cstdint>

namespace qt {

struct Keep {
  static uint8_t luma(uint32_t v) { return uint8_t(v); }
  static uint8_t chroma(uint32_t v) { return uint8_t(v); }
};

struct FromFullRange {
  // x / 255 for x below 65536, in 16-bit steps that vectorise.
  static uint8_t over255(uint16_t x) { return uint8_t((x + 1 + (x >> 8)) >> 8); }
  static uint8_t luma(uint32_t v) { return uint8_t(16 + over255(uint16_t(v * 219 + 127))); }
  static uint8_t chroma(uint32_t v) { return uint8_t(16 + over255(uint16_t(v * 224 + 127))); }
};

}  // namespace qt
