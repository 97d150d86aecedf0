// SPDX-License-Identifier: LGPL-2.1-or-later
// What a MACE decoder makes of each code: its quantiser tables and the state
// each channel carries from code to code, step for step as the decoders
// compute them (their saturation and 8-bit output included), so that an
// encoder searching over it knows exactly what will be played.
#pragma once

#include <cstdint>

namespace qt::codecs::mace {

// One channel's decoder state, all zero where a track starts.
struct ChannelState {
  int16_t index = 0;     // the step size's position in the tables
  int16_t factor = 0;    // 6:1: the predictor's gain
  int16_t older = 0;     // 6:1: the half-rate sample before `previous`
  int16_t previous = 0;  // 6:1: the last half-rate sample
  int16_t level = 0;     // the prediction the next difference adds to
};

// A byte holds three codes: 3, 2 and 3 bits wide at positions 0, 1 and 2.
constexpr int kCodesPerByte = 3;
constexpr unsigned kCodeValues[kCodesPerByte] = {8, 4, 8};

// 3:1, one sample per code: what `code` at `position` decodes to.
int16_t decodeThreeToOne(ChannelState& state, unsigned code, int position);
// 6:1, two samples per code.
void decodeSixToOne(ChannelState& state, unsigned code, int position, int16_t out[2]);

}  // namespace qt::codecs::mace
