// SPDX-License-Identifier: LGPL-2.1-or-later
// What a MACE decoder makes of each code: its quantiser tables and the state
// each channel carries from code to code, step for step as the decoders
// compute them (their saturation and 8-bit output included), so that an
// encoder searching over it knows exactly what will be played.
#pragma once

#include <algorithm>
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

// The quantiser's magnitudes, one row per step size (the state's index / 16),
// for the 3-bit codes (positions 0 and 2 of a byte) and the 2-bit ones
// (position 1). A code below the row's width picks a positive magnitude; the
// others mirror it as a negative one. How each code moves the step size,
// before its decay of index / 32.
namespace tables {
extern const int16_t kWideSteps[128][4];
extern const int16_t kNarrowSteps[128][2];
extern const int16_t kWideIndexMoves[8];
extern const int16_t kNarrowIndexMoves[4];
}  // namespace tables

// The decoder saturates, but to -32767 below: played back, the difference shows.
inline int16_t saturate(int value) { return int16_t(value > 32767 ? 32767 : value < -32768 ? -32767 : value); }

// MACE keeps 8 bits of each sample: the high byte, repeated as the low one
// (the value's bits 8 to 15 whatever its range, as the decoder takes them).
inline int16_t played(int value) { return int16_t(uint16_t((value & 0xFF00) | ((value >> 8) & 0xFF))); }

// The quantised difference a code stands for, moving the step size after it.
inline int16_t difference(ChannelState& state, unsigned code, int position) {
  const bool narrow = position == 1;
  const int row = (state.index & 0x7F0) >> 4;
  const unsigned half = narrow ? 2 : 4;
  const int16_t* steps = narrow ? tables::kNarrowSteps[row] : tables::kWideSteps[row];
  const int magnitude = code < half ? steps[code] : -1 - steps[2 * half - code - 1];
  const int moved = state.index + (narrow ? tables::kNarrowIndexMoves : tables::kWideIndexMoves)[code] - (state.index >> 5);
  state.index = int16_t(std::max(moved, 0));
  return int16_t(magnitude);
}

// 3:1, one sample per code: what `code` at `position` decodes to. (Inline:
// the encoder's search calls it for every code it follows.)
inline int16_t decodeThreeToOne(ChannelState& state, unsigned code, int position) {
  const int16_t current = saturate(difference(state, code, position) + state.level);
  state.level = int16_t(current - (current >> 3));
  return played(current);
}

// 6:1, two samples per code.
inline void decodeSixToOne(ChannelState& state, unsigned code, int position, int16_t out[2]) {
  const int16_t step = difference(state, code, position);
  // The predictor's gain grows while the differences keep their sign and shrinks when it flips.
  // Its floor is the decoder's: -32767 when the fall would pass -32768.
  state.factor = (state.previous ^ step) >= 0  ? int16_t(std::min(state.factor + 506, 32767))
                 : state.factor - 314 < -32768 ? int16_t(-32767)
                                               : int16_t(state.factor - 314);
  int current = saturate(step + state.level);
  state.level = int16_t((current * state.factor) >> 15);
  current >>= 1;
  // Two output samples from each half-rate one, between its neighbours.
  const int bend = (state.older - current) >> 2;
  out[0] = played(state.previous + state.older - bend);
  out[1] = played(state.previous + current + bend);
  state.older = state.previous;
  state.previous = int16_t(current);
}

}  // namespace qt::codecs::mace
