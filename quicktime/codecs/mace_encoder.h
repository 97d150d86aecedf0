// SPDX-License-Identifier: LGPL-2.1-or-later
// MACE 3:1 and 6:1 ('MAC3', 'MAC6') by analysis by synthesis: over the
// decoder's own state, the codes whose decoding comes closest to the source.
// A byte's three codes are searched together, and the best two sequences of
// bytes are kept side by side (a beam) so that a choice that looks best now
// but leaves the decoder's step size or predictor in a bad state can lose to
// one that pays off later; each sequence's state moves exactly as the
// decoder's will. At 6:1 a code's half-rate sample is mostly played in the
// next code's samples: the beam keeps its sequences by a guess at those too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "quicktime/codecs/mace_synthesis.h"

namespace qt::codecs {

class MaceEncoder {
 public:
  enum class Ratio { threeToOne, sixToOne };
  static constexpr uint32_t kFramesPerPacket = 6;
  static constexpr int kMaxChannels = 2;
  // The sequences kept side by side: more find a closer sound (8 come about
  // half a decibel closer than 2 on speech and music), each costs one more
  // search of a byte's values.
  static constexpr int kBeamWidth = 2;

  // `channels`: 1 or 2 (what the decoders take); `threads`: how many the
  // search may use, 1 or more.
  MaceEncoder(Ratio ratio, int channels, int threads) : ratio_(ratio), channels_(channels), threads_(threads) {}

  // One channel's bytes of a packet: 2 at 3:1, 1 at 6:1.
  uint32_t channelPacketBytes() const { return ratio_ == Ratio::threeToOne ? 2 : 1; }

  // Codes `packets` packets of kFramesPerPacket frames of interleaved 16-bit
  // samples, each packet channelPacketBytes() bytes of each channel in turn.
  // The decoder's state carries on from the last call. The channels are
  // searched apart, the second on a thread of its own when the encoder may
  // use two: the same bytes either way.
  void encode(const int16_t* frames, uint32_t packets, uint8_t* out);

 private:
  // One byte's choices: the sequence before each one kept, and the byte it adds.
  struct Step {
    std::array<uint8_t, kBeamWidth> parents;
    std::array<uint8_t, kBeamWidth> bytes;
  };
  template <Ratio ratio>
  void encodeChannel(int channel, const int16_t* frames, uint32_t packets, uint8_t* out);
  void encodeChannel(int channel, const int16_t* frames, uint32_t packets, uint8_t* out);

  Ratio ratio_;
  int channels_;
  int threads_;
  mace::ChannelState states_[kMaxChannels];
  // Each channel's, kept from call to call, so that a block allocates nothing once grown.
  std::vector<Step> steps_[kMaxChannels];
};

}  // namespace qt::codecs
