// SPDX-License-Identifier: LGPL-2.1-or-later
// Integer PCM whose delivered layout differs from the coded one in byte order
// alone (and in the sign of 8-bit samples): its bytes are reordered straight
// into the output, where a decoder would copy them in, swap them into a frame
// and have them copied out. FFmpeg's PCM decoders give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace qt::codecs {

struct PcmReordering {
  int sampleBytes = 0;
  int channels = 0;
  bool swapsBytes = false;  // big-endian samples of more than one byte
  bool flipsSign = false;   // signed 8-bit samples, delivered unsigned
};

// Whether `codec` is one of the integer PCM layouts that may be reordered.
bool isIntegerPcm(AVCodecID codec);

// For `codec`, integer PCM, delivered as `bits`-bit samples; nothing for
// other codecs and for samples of another size.
std::optional<PcmReordering> pcmReordering(AVCodecID codec, int bits, int channels);

// Appends the whole frames of `size` bytes, laid out as delivered. A partial
// last frame is dropped, as FFmpeg's decoders drop it.
void appendReordered(const PcmReordering& pcm, const uint8_t* data, size_t size, std::vector<uint8_t>& out);

}  // namespace qt::codecs
