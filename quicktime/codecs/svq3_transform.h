// SPDX-License-Identifier: LGPL-2.1-or-later
// Sorenson Video 3's 4x4 transform (13, 17, 7), its dequantisation and the
// run-level codes of its coefficients, as FFmpeg's svq3 decoder computes
// them: the encoder adds what the decoder will add, to the bit. Blocks hold
// their 16 values in rows (x + 4y).
#pragma once

#include <cstddef>
#include <cstdint>

#include "quicktime/codecs/svq3_bits.h"

namespace qt::codecs::svq3 {

constexpr int kMaxQuantiser = 31;

// The dequantisation factor of quantiser 0 to 31.
uint32_t dequantiser(int quantiser);
// The quantiser the chroma planes use with luma quantiser `quantiser`.
int chromaQuantiser(int quantiser);

// How the decoder treats a block's first value: as a level like the others
// (predicted blocks), as the luma DC already dequantised by the 16x16 intra
// transform, or as the chroma DC from its 2x2 transform.
enum class DcKind { level, lumaDc, chromaDc };

// Adds the decoder's inverse of `block` to the 4x4 pixels at `pixels`, and
// clears `block`.
void addInverse(uint8_t* pixels, ptrdiff_t stride, int16_t block[16], int quantiser, DcKind dc);
// The 16 luma DC values (blocks in rows of the macroblock) of a 16x16 intra
// macroblock's DC levels.
void lumaDcInverse(const int16_t levels[16], int quantiser, int16_t dc[16]);
// The four chroma DC values of the four 2x2 DC levels.
void chromaDcInverse(const int16_t levels[4], int16_t dc[4]);

// T·X·Tᵀ of a 4x4 block: the level that dequantiser m turns back into X is
// forward(X) · 2^20 / (676² · m). All in integers, so that every build
// makes the same choices.
void forward(const int values[16], int out[16]);
// The level of forward() value `transformed` at dequantiser `multiplier`,
// divided further by `divisor`: its magnitude plus `roundingSixths` / 6
// (below 1/2 to favour smaller levels), rounded down.
inline int16_t quantise(int64_t transformed, uint32_t multiplier, int divisor, int roundingSixths) {
  constexpr int64_t kGain = 676 * 676;
  // Levels stay far inside what the decoder's 16-bit first pass holds.
  constexpr int64_t kLargest = 1000;
  const int64_t step = 6 * kGain * multiplier * divisor;
  const int64_t numerator = (transformed < 0 ? -transformed : transformed) * 6 * (1 << 20) + step / 6 * roundingSixths;
  if (numerator < step) return 0;  // most are: no division
  const int64_t magnitude = numerator / step < kLargest ? numerator / step : kLargest;
  return int16_t(transformed < 0 ? -magnitude : magnitude);
}

// Which positions the coefficients of a block are sent in.
enum class Scan { zigzag, chromaDc };
// Writes levels[first..] in scan order as runs and levels, then the end.
void writeLevels(BitWriter& bits, const int16_t* levels, int first, Scan scan);

// The code index of a run of zeros and a level (1 and more) in the decoder's
// tables of predicted blocks (`Scan::zigzag`) and of chroma DC levels.
uint32_t runLevelIndex(int run, int level, Scan scan);

}  // namespace qt::codecs::svq3
