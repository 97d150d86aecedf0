// SPDX-License-Identifier: LGPL-2.1-or-later
// The levels a QDesign Music 2 decoder scales each subband's samples by: an
// envelope of six coefficients over the subbands, eight values each over the
// packet's time, and adjustments of each subband from the fifth on (one for
// the packet, and but for the last one per eighth of it). The encoder picks them from the
// subbands' peaks, and knows the level each sample will be played at by
// rebuilding the index exactly as the decoder does.
#pragma once

#include <cstdint>

#include "quicktime/codecs/qdm2_bits.h"

namespace qt::codecs::qdm2 {

constexpr int kSubbands = 8;  // the subbands the decoder plays at a quarter of its filter bank's rate
constexpr int kSlots = 128;    // each subband's samples in a packet
constexpr int kEighths = 8;    // the stretches of 16 samples an index holds for
constexpr int kCoefficients = 6;
constexpr int kHighLevels = kSubbands - 4;  // subbands with a packet-wide adjustment
constexpr int kMidLevels = kSubbands - 5;   // subbands with a per-eighth one

// The level of an index, 0 below 0; indices run to kTopIndex.
float levelOf(int index);
constexpr int kTopIndex = 46;

struct ChannelLevels {
  int coefficients[kCoefficients][kEighths] = {};
  unsigned high[kHighLevels] = {};          // the codes of the packet-wide adjustments
  unsigned mid[kMidLevels][kEighths] = {};  // the codes of the per-eighth ones
  int index[kSubbands][kEighths] = {};      // what the decoder makes of them
};

// The lowest index whose level reaches `peak`.
int peakIndex(float peak);

// The envelope and adjustments that come closest to the indices wanted for
// each subband and eighth (0 to kTopIndex).
ChannelLevels chooseLevels(const int wants[kSubbands][kEighths]);

// The envelope coefficient `row` (its eight values), as the decoder reads it.
void writeCoefficients(BitWriter& bits, const int row[kEighths]);

}  // namespace qt::codecs::qdm2
