// SPDX-License-Identifier: LGPL-2.1-or-later
// Sound sample layouts the tests compare with.
#pragma once

#include <cstdint>
#include <vector>

// 8-bit offset-binary samples as 16-bit little-endian ones, as the reader
// widens them and ffmpeg's pcm_s16le converts them.
inline std::vector<uint8_t> widenedFrom8Bits(const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> out;
  out.reserve(2 * samples.size());
  for (const uint8_t v : samples) {
    out.push_back(0);
    out.push_back(uint8_t(v ^ 0x80));
  }
  return out;
}
