// SPDX-License-Identifier: LGPL-2.1-or-later
// Integer PCM reaches the delivered layout by reordering its bytes, without
// FFmpeg's decoder: packets of any length, partial last frames included, give
// the bytes that FFmpeg's own PCM decoder gives for them.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include "quicktime/codecs/sound_decoder.h"
#include "quicktime/core/four_char_code.h"
#include "ffmpeg_sound_decoding.h"

namespace {

using qt::codecs::PcmLayout;
using qt::codecs::SoundDecoder;
using qt::codecs::SoundInput;

struct PcmCase {
  char format[5];
  int bits;
  AVCodecID codec;  // FFmpeg's decoder of the format
};

const PcmCase kCases[] = {
    {"raw ", 8, AV_CODEC_ID_PCM_U8},     {"twos", 8, AV_CODEC_ID_PCM_S8},     {"twos", 16, AV_CODEC_ID_PCM_S16BE},
    {"sowt", 16, AV_CODEC_ID_PCM_S16LE}, {"in24", 24, AV_CODEC_ID_PCM_S24BE}, {"sowt", 24, AV_CODEC_ID_PCM_S24LE},
    {"in32", 32, AV_CODEC_ID_PCM_S32BE}, {"23ni", 32, AV_CODEC_ID_PCM_S32LE},
};

// FFmpeg's decoding of each packet, laid out as delivered: its interleaved
// samples, of which 24-bit ones are the upper three bytes of 32.
std::vector<uint8_t> ffmpegPcm(const PcmCase& c, int channels, const std::vector<std::vector<uint8_t>>& packets) {
  std::vector<uint8_t> pcm;
  decodeWithFfmpeg(c.codec, channels, packets, [&](const AVFrame& frame) {
    const size_t samples = size_t(frame.nb_samples) * size_t(channels);
    const int bytes = av_get_bytes_per_sample(AVSampleFormat(frame.format));
    for (size_t i = 0; i < samples; ++i) {
      const uint8_t* sample = frame.data[0] + i * size_t(bytes);
      if (c.bits == 24)
        pcm.insert(pcm.end(), sample + 1, sample + 4);
      else
        pcm.insert(pcm.end(), sample, sample + bytes);
    }
  });
  return pcm;
}

TEST(PcmReorderingTest, PacketsOfAnyLengthDecodeAsFfmpegsPcmDecodersDecodeThem) {
  av_log_set_level(AV_LOG_QUIET);  // FFmpeg's decoder refuses the packets shorter than a frame aloud
  std::mt19937 random(21);
  for (const PcmCase& c : kCases)
    for (int channels : {1, 2, 3, 8}) {
      SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.bits) + " bits, " + std::to_string(channels) +
                   " channels");
      SoundInput input;
      input.format = fourcc(c.format);
      input.channels = channels;
      input.sampleRate = 44100;
      input.sampleSize = c.bits;
      const auto decoder = SoundDecoder::open(input, PcmLayout{channels, 0, c.bits});
      ASSERT_TRUE(decoder);
      const size_t frame = size_t(channels) * size_t(c.bits / 8);
      // Less than a frame, whole frames, and whole frames with a part of one behind.
      std::vector<std::vector<uint8_t>> packets;
      std::vector<uint8_t> decoded;
      for (size_t size : {size_t(1), frame, frame - 1, frame + 1, 4096 * frame + frame - 1, size_t(0), 3 * frame,
                          size_t(12345)}) {
        std::vector<uint8_t> packet(size);
        for (uint8_t& b : packet) b = uint8_t(random());
        ASSERT_TRUE(decoder->decode(packet.data(), packet.size(), decoded));
        packets.push_back(std::move(packet));
      }
      decoder->drain(decoded);
      const std::vector<uint8_t> expected = ffmpegPcm(c, channels, packets);
      ASSERT_FALSE(expected.empty());
      EXPECT_TRUE(decoded == expected) << decoded.size() << " bytes against FFmpeg's " << expected.size();
    }
}

}  // namespace
