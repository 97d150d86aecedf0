// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/speech_frames.h"

#include <algorithm>
#include <iterator>

namespace qt::codecs {
namespace {

// The bytes of a frame by the frame type in bits 6-3 of its header byte, the
// header included: the speech modes, the comfort noise frame, then types
// that carry nothing after their header (reserved, lost speech, no data).
constexpr uint8_t kNarrowBandBytes[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 1, 1, 1, 1, 1, 1, 1};
constexpr uint8_t kWideBandBytes[16] = {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 1, 1, 1, 1, 1, 1};

// The header's padding bits are ignored, as readers must.
size_t amrFrameBytes(const uint8_t (&bytes)[16], uint8_t header) { return bytes[(header >> 3) & 0x0F]; }

// QCELP frames after their rate byte: blank, eighth, quarter, half and full
// rate, then an erasure of the rate byte alone.
size_t qcelpFrameBytes(uint8_t rate) {
  constexpr uint8_t kBytes[] = {1, 4, 8, 17, 35};
  if (rate < std::size(kBytes)) return kBytes[rate];
  return rate == 14 ? 1 : 0;
}

}  // namespace

bool splitsSpeechFrames(AVCodecID codec, size_t sampleBytes) {
  if (codec == AV_CODEC_ID_AMR_NB || codec == AV_CODEC_ID_AMR_WB) return true;
  // QCELP frames without their rate byte: eighth, quarter, half and full rate.
  constexpr size_t kBare[] = {3, 7, 16, 34};
  return codec == AV_CODEC_ID_QCELP && std::find(std::begin(kBare), std::end(kBare), sampleBytes) == std::end(kBare);
}

size_t speechFrameBytes(AVCodecID codec, const uint8_t* data, size_t size) {
  if (!data || size == 0) return 0;
  size_t bytes = 0;
  switch (codec) {
    case AV_CODEC_ID_AMR_NB: bytes = amrFrameBytes(kNarrowBandBytes, data[0]); break;
    case AV_CODEC_ID_AMR_WB: bytes = amrFrameBytes(kWideBandBytes, data[0]); break;
    case AV_CODEC_ID_QCELP: bytes = qcelpFrameBytes(data[0]); break;
    default: return size;
  }
  return bytes <= size ? bytes : 0;
}

}  // namespace qt::codecs
