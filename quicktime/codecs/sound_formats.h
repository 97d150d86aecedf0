// SPDX-License-Identifier: LGPL-2.1-or-later
// Which libavcodec decoder reads a QuickTime sound format, and how it is set up.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "quicktime/codecs/sound_decoder.h"

namespace qt::codecs {

struct SoundCodecSetup {
  AVCodecID codec = AV_CODEC_ID_NONE;
  // A decoder of the codec to take by name when the library has it: integer
  // decoders give the same samples on every build, float ones may not.
  const char* preferredDecoder = nullptr;
  int blockAlign = 0;              // bytes of one packet for the fixed-packet formats
  bool uncompressed = false;       // the description's channels and rate are the sound's
  int channels = 0;                // non-zero: what the codec always decodes to, whatever the description says
  uint32_t sampleRate = 0;
  int codedBits = 0;               // non-zero: the bits of one coded sample, instead of the description's sample size
  std::vector<uint8_t> extradata;  // the codec's configuration
  bool incomplete = false;         // the parameters lack what the decoder must be told
};

// Nothing for a format, sample size or layout that no decoder reads.
std::optional<SoundCodecSetup> soundCodecSetup(const SoundInput& input);

}  // namespace qt::codecs
