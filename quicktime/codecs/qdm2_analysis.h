// SPDX-License-Identifier: LGPL-2.1-or-later
// The analysis half of the MPEG audio polyphase filter bank, whose synthesis
// half the QDesign Music 2 decoder plays its subband samples through: each
// 32 samples in give one sample of each of 32 subbands, in the units of the
// input, so that the decoder's synthesis gives the input back (late by
// kDelay samples).
#pragma once

#include <array>
#include <cstdint>

namespace qt::codecs::qdm2 {

class SubbandAnalysis {
 public:
  static constexpr int kBands = 32;
  static constexpr int kWindow = 512;
  // What the decoder's output lags the input by, through both halves.
  static constexpr uint32_t kDelay = 481;

  SubbandAnalysis();
  // Takes 32 samples and gives one sample of each subband.
  void analyse(const float* samples, float bands[kBands]);

 private:
  std::array<float, kWindow> history_{};  // the newest sample first
};

}  // namespace qt::codecs::qdm2
