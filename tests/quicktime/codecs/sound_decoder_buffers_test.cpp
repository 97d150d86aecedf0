// SPDX-License-Identifier: LGPL-2.1-or-later
// Sound decoders write their frames into buffers that the session hands out
// again: packets of uneven lengths (which give frames of as many sizes), from
// one frame up, on 1 to 8 channels, decode to the bytes the format defines,
// and planar decoders to what FFmpeg's own buffers give.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/codecs/sound_decoder.h"
#include "quicktime/core/four_char_code.h"
#include "ffmpeg_sound_decoding.h"

namespace {

using qt::codecs::PcmLayout;
using qt::codecs::SoundDecoder;
using qt::codecs::SoundInput;

// Packet lengths in frames, in turn: each new length a new frame size.
const size_t kFrameRuns[] = {1, 2, 3, 4096, 7, 1000, 4095, 1, 64, 333};

std::vector<uint8_t> randomBytes(size_t count, std::mt19937& random) {
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

struct PcmCase {
  char format[5];
  int bits;
  bool bigEndian;
};

// PCM: what comes out is the packet's samples, little-endian.
TEST(SoundDecoderBuffersTest, PcmOfUnevenPacketsDecodesToItsSamples) {
  const PcmCase cases[] = {{"twos", 16, true}, {"sowt", 16, false}, {"raw ", 8, false}, {"in24", 24, true},
                           {"in32", 32, true}};
  std::mt19937 random(5);
  for (const PcmCase& c : cases)
    for (int channels = 1; channels <= 8; ++channels) {
      SoundInput input;
      input.format = fourcc(c.format);
      input.channels = channels;
      input.sampleRate = 44100;
      input.sampleSize = c.bits;
      const PcmLayout output{channels, 0, c.bits};
      const auto decoder = SoundDecoder::open(input, output);
      ASSERT_TRUE(decoder) << c.format;
      const size_t frameBytes = size_t(channels) * size_t(c.bits / 8);
      std::vector<uint8_t> decoded, expected;
      for (size_t frames : kFrameRuns) {
        const std::vector<uint8_t> packet = randomBytes(frames * frameBytes, random);
        ASSERT_TRUE(decoder->decode(packet.data(), packet.size(), decoded)) << c.format;
        for (size_t at = 0; at < packet.size(); at += size_t(c.bits / 8))
          for (int b = 0; b < c.bits / 8; ++b)
            expected.push_back(packet[at + size_t(c.bigEndian ? c.bits / 8 - 1 - b : b)]);
      }
      decoder->drain(decoded);
      EXPECT_EQ(decoded, expected) << c.format << ", " << channels << " channels";
    }
}

// IMA 4:1 packets (any bytes are some), decoded by FFmpeg into its own
// buffers and interleaved: its planes, one a channel.
std::vector<uint8_t> ffmpegIma4(const std::vector<std::vector<uint8_t>>& packets, int channels) {
  std::vector<uint8_t> pcm;
  decodeWithFfmpeg(AV_CODEC_ID_ADPCM_IMA_QT, channels, packets, [&](const AVFrame& frame) {
    for (int i = 0; i < frame.nb_samples; ++i)
      for (int ch = 0; ch < channels; ++ch) {
        const uint8_t* sample = frame.extended_data[ch] + 2 * i;
        pcm.insert(pcm.end(), sample, sample + 2);
      }
  });
  return pcm;
}

TEST(SoundDecoderBuffersTest, PlanarFramesOfUnevenPacketsDecodeAsInFfmpegsBuffers) {
  std::mt19937 random(9);
  for (int channels : {1, 2}) {
    SoundInput input;
    input.format = fourcc("ima4");
    input.channels = channels;
    input.sampleRate = 44100;
    input.sampleSize = 16;
    const auto decoder = SoundDecoder::open(input, PcmLayout{channels, 0, 16});
    ASSERT_TRUE(decoder);
    constexpr size_t kPacketBytes = 34;  // 64 frames of one channel
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint8_t> decoded;
    for (size_t run : {1, 3, 2, 40, 1, 17}) {
      packets.push_back(randomBytes(run * kPacketBytes * size_t(channels), random));
      ASSERT_TRUE(decoder->decode(packets.back().data(), packets.back().size(), decoded));
    }
    decoder->drain(decoded);
    const std::vector<uint8_t> expected = ffmpegIma4(packets, channels);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(decoded, expected) << channels << " channels";
  }
}

}  // namespace
