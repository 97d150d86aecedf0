// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/pcm_reordering.h"

#include <cstring>

namespace qt::codecs {
namespace {

// Decides whether integer PCM can be delivered by moving bytes alone, and does so. pcmReordering
// looks a codec up in kIntegerPcm and turns its row into a PcmReordering, which appendReordered
// then follows to pick one of four loops: sign flip, plain copy, or a swap of two, four or three
// bytes. The description has to come from pcmReordering, since a default one has a frame size of
// zero, by which appendReordered would divide.
struct IntegerPcm {
  AVCodecID codec;
  int bits;
  bool bigEndian;
  bool flipsSign;
};

constexpr IntegerPcm kIntegerPcm[] = {
    {AV_CODEC_ID_PCM_U8, 8, false, false},     {AV_CODEC_ID_PCM_S8, 8, false, true},
    {AV_CODEC_ID_PCM_S16LE, 16, false, false}, {AV_CODEC_ID_PCM_S16BE, 16, true, false},
    {AV_CODEC_ID_PCM_S24LE, 24, false, false}, {AV_CODEC_ID_PCM_S24BE, 24, true, false},
    {AV_CODEC_ID_PCM_S32LE, 32, false, false}, {AV_CODEC_ID_PCM_S32BE, 32, true, false},
};

uint16_t reversed(uint16_t sample) { return __builtin_bswap16(sample); }
uint32_t reversed(uint32_t sample) { return __builtin_bswap32(sample); }

// Loads and stores through memcpy: the bytes need not be aligned, and the
// loop stays simple enough for the compiler to turn into vector shuffles.
template <typename Sample>
void swapSamples(const uint8_t* __restrict from, uint8_t* __restrict to, size_t samples) {
  for (size_t i = 0; i < samples; ++i) {
    Sample sample;
    std::memcpy(&sample, from + sizeof sample * i, sizeof sample);
    sample = reversed(sample);
    std::memcpy(to + sizeof sample * i, &sample, sizeof sample);
  }
}

// No integer type is three bytes wide, so the outer bytes trade places one by one.
void swap24(const uint8_t* __restrict from, uint8_t* __restrict to, size_t samples) {
  for (size_t i = 0; i < samples; ++i, from += 3, to += 3) {
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
  }
}

void flipSigns(const uint8_t* __restrict from, uint8_t* __restrict to, size_t samples) {
  // Flipping the top bit adds 128 modulo 256: -128 (0x80) becomes 0 and 0 becomes 128.
  for (size_t i = 0; i < samples; ++i) to[i] = uint8_t(from[i] ^ 0x80);
}

}  // namespace

bool isIntegerPcm(AVCodecID codec) {
  for (const IntegerPcm& pcm : kIntegerPcm)
    if (pcm.codec == codec) return true;
  return false;
}

std::optional<PcmReordering> pcmReordering(AVCodecID codec, int bits, int channels) {
  for (const IntegerPcm& pcm : kIntegerPcm)
    if (pcm.codec == codec && pcm.bits == bits && channels > 0)
      return PcmReordering{bits / 8, channels, pcm.bigEndian && bits > 8, pcm.flipsSign};
  return std::nullopt;
}

void appendReordered(const PcmReordering& pcm, const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  const size_t frameBytes = size_t(pcm.sampleBytes) * size_t(pcm.channels);
  // Rounds down to whole frames: 20 bytes of 24-bit stereo, 6 bytes a frame, give 18.
  const size_t bytes = size / frameBytes * frameBytes;
  if (bytes == 0) return;
  const size_t start = out.size();
  out.resize(start + bytes);
  // Taken after the resize, which may move the storage; for the same reason `data` must not point
  // into `out`.
  uint8_t* to = out.data() + start;
  const size_t samples = bytes / size_t(pcm.sampleBytes);
  if (pcm.flipsSign) {
    flipSigns(data, to, samples);
  } else if (!pcm.swapsBytes) {
    std::memcpy(to, data, bytes);
  } else if (pcm.sampleBytes == 2) {
    swapSamples<uint16_t>(data, to, samples);
  } else if (pcm.sampleBytes == 3) {
    swap24(data, to, samples);
  } else {
    swapSamples<uint32_t>(data, to, samples);
  }
}

}  // namespace qt::codecs
