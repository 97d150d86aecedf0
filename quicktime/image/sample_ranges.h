// SPDX-License-Identifier: LGPL-2.1-or-later
// Sample mappings of the picture conversions: video range passes through,
// full range is squeezed into 16..235 (luma) and 16..240 (chroma) with
// rounding, and wider samples are rounded to 8 bits.
#pragma once

#include <cstdint>

namespace qt {

struct Keep {
  static uint8_t luma(uint32_t v) { return uint8_t(v); }
  static uint8_t chroma(uint32_t v) { return uint8_t(v); }
};

struct FromFullRange {
  // 16 + (v × span + 127) / 255, for v of 8 bits: v × 257 is v / 255 in
  // 16-bit fixed point, and its high product with 2 × span, halved with
  // rounding, is the quotient for every v. One high multiply a sample, in
  // 16-bit lanes.
  template <uint32_t span>
  static uint8_t squeeze(uint32_t v) {
    const uint16_t scaled = uint16_t((uint32_t(uint16_t(v * 257u)) * (2 * span)) >> 16);
    return uint8_t(16 + ((scaled + 1) >> 1));
  }
  static uint8_t luma(uint32_t v) { return squeeze<219>(v); }
  static uint8_t chroma(uint32_t v) { return squeeze<224>(v); }
};

// A sample of `bits` bits rounded to 8 bits.
template <int bits>
inline uint8_t to8(uint32_t v) {
  const uint32_t rounded = (v + (1u << (bits - 9))) >> (bits - 8);
  return uint8_t(rounded > 255 ? 255 : rounded);
}

}  // namespace qt
