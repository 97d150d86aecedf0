// SPDX-License-Identifier: LGPL-2.1-or-later
// QDesign Music 2 ('QDM2'), which FFmpeg only decodes: each packet of 1024
// frames is cut by the MPEG audio analysis filter bank, run at four times the
// rate, into its 8 lowest subbands of 128 samples each (the whole band of the
// sound), whose samples the decoder's quantisers code as fractions of levels
// from a coded envelope; the decoder plays them back through the matching
// synthesis filter bank and keeps every fourth sample. At this layout and the
// bit rate the configuration gives, the decoder's finest quantisers code
// every subband. (The decoder's other means, tones placed in the spectrum,
// is left unused.) The packets are of one fixed size, the decoder's
// configuration in the description's 'wave' atom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quicktime/codecs/qdm2_analysis.h"

namespace qt::codecs {

class Qdm2Encoder {
 public:
  static constexpr uint32_t kFramesPerPacket = 1024;
  static constexpr int kMaxChannels = 2;
  // One channel's share of a packet: what its coded subbands need at most.
  static constexpr uint32_t kChannelPacketBytes = 512;
  // The frames the decoder's output lags the input by (the filter banks' 481
  // at four times the rate, the frames placed to make it whole): an encoder
  // that drops as many at the start plays in step with the source.
  static constexpr uint32_t kDelay = (qdm2::SubbandAnalysis::kDelay + 3) / 4;

  // `channels`: 1 or 2; `rate`: any, in hertz (the decoder plays at what the
  // configuration says).
  Qdm2Encoder(int channels, uint32_t rate) : channels_(channels), rate_(rate) {}

  uint32_t packetBytes() const { return kChannelPacketBytes * uint32_t(channels_); }

  // The contents of the sound description's 'wave' atom: 'frma', the
  // decoder's 'QDCA' and 'QDCP' configuration, the terminator.
  std::vector<uint8_t> configuration() const;

  // Codes `packets` packets of kFramesPerPacket frames of interleaved 16-bit
  // samples, packetBytes() bytes each. The filter bank carries on from the
  // last call.
  void encode(const int16_t* frames, uint32_t packets, uint8_t* out);

 private:
  void encodePacket(const int16_t* frames, uint8_t* out);

  int channels_;
  uint32_t rate_;
  qdm2::SubbandAnalysis analysis_[kMaxChannels];
};

}  // namespace qt::codecs
