// SPDX-License-Identifier: LGPL-2.1-or-later
// The analysis half of the MPEG audio polyphase filter bank, whose synthesis
// half the QDesign Music 2 decoder plays its subband samples through, run at
// four times the rate of the sound it is given: each frame in stands for four
// samples, zeros but for the last, so that the decoder's every fourth output
// sample lands on one. Each 8 frames give one sample of each of the 8 lowest
// of its 32 subbands (the whole band of the sound), in the units of the input,
// so that the decoder's synthesis gives the input back (late by kDelay
// samples at the filter bank's rate). Only every fourth tap of the window
// meets a sample that is not zero: the others are left out, which changes
// no sum.
#pragma once

#include <array>
#include <cstdint>

namespace qt::codecs::qdm2 {

class SubbandAnalysis {
 public:
  static constexpr int kBands = 32;  // the filter bank's
  static constexpr int kWindow = 512;
  static constexpr int kFrames = kBands / 4;  // frames in for each subband sample out
  static constexpr int kLowBands = 8;         // the subbands given
  // What the decoder's output lags the input by, through both halves.
  static constexpr uint32_t kDelay = 481;

  SubbandAnalysis();
  // Takes kFrames frames and gives one sample of each of the kLowBands subbands.
  void analyse(const float* frames, float bands[kLowBands]);

 private:
  std::array<float, kWindow / 4> history_{};  // the samples that are not zero, the newest first
};

}  // namespace qt::codecs::qdm2
