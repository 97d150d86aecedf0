// SPDX-License-Identifier: LGPL-2.1-or-later
// The MACE encoder's model of the decoder against FFmpeg's decoder itself, and
// the encoder's packets decoded by it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "quicktime/codecs/mace_encoder.h"
#include "quicktime/codecs/mace_synthesis.h"
#include "quicktime/codecs/sound_decoder.h"
#include "quicktime/core/four_char_code.h"

namespace {

using qt::codecs::MaceEncoder;

struct Ratio {
  const char* name;
  MaceEncoder::Ratio ratio;
  uint32_t format;
};
const Ratio kRatios[] = {{"3:1", MaceEncoder::Ratio::threeToOne, fourcc("MAC3")},
                         {"6:1", MaceEncoder::Ratio::sixToOne, fourcc("MAC6")}};

// FFmpeg's decoding of `packets` (mono) as 16-bit samples.
std::vector<int16_t> ffmpegDecoding(uint32_t format, const std::vector<uint8_t>& packets) {
  qt::codecs::SoundInput input;
  input.format = format;
  input.channels = 1;
  input.sampleRate = 22050;
  input.sampleSize = 16;
  qt::codecs::PcmLayout output;
  output.channels = 1;
  output.sampleBits = 16;
  const auto decoder = qt::codecs::SoundDecoder::open(input, output);
  std::vector<uint8_t> pcm;
  if (!decoder || !decoder->decode(packets.data(), packets.size(), pcm)) return {};
  decoder->drain(pcm);
  std::vector<int16_t> samples(pcm.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(pcm[2 * i] | pcm[2 * i + 1] << 8);
  return samples;
}

// What the model plays of one mono byte.
void modelDecoding(MaceEncoder::Ratio ratio, qt::codecs::mace::ChannelState& state, uint8_t byte,
                   std::vector<int16_t>& out) {
  if (ratio == MaceEncoder::Ratio::threeToOne) {
    const unsigned codes[] = {byte & 7u, (byte >> 3) & 3u, unsigned(byte) >> 5};
    for (int p = 0; p < 3; ++p) out.push_back(qt::codecs::mace::decodeThreeToOne(state, codes[p], p));
  } else {
    const unsigned codes[] = {unsigned(byte) >> 5, (byte >> 3) & 3u, byte & 7u};
    for (int p = 0; p < 3; ++p) {
      int16_t two[2];
      qt::codecs::mace::decodeSixToOne(state, codes[p], p, two);
      out.insert(out.end(), two, two + 2);
    }
  }
}

// Arbitrary bytes (every byte decodes), runs of one byte among them so that
// the predictor saturates and the step size reaches both ends of its tables.
std::vector<uint8_t> arbitraryBytes() {
  std::vector<uint8_t> bytes;
  uint32_t state = 2463534242u;
  for (int run = 0; run < 200; ++run) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    const size_t length = state % 3 == 0 ? 1 + state % 300 : 1;
    bytes.insert(bytes.end(), length, uint8_t(state >> 8));
  }
  bytes.resize(bytes.size() / 2 * 2);  // whole 3:1 packets
  return bytes;
}

TEST(MaceSynthesis, PlaysWhatFfmpegsDecoderPlays) {
  const std::vector<uint8_t> bytes = arbitraryBytes();
  for (const Ratio& r : kRatios) {
    SCOPED_TRACE(r.name);
    qt::codecs::mace::ChannelState state;
    std::vector<int16_t> model;
    for (const uint8_t byte : bytes) modelDecoding(r.ratio, state, byte, model);
    EXPECT_EQ(model, ffmpegDecoding(r.format, bytes));
  }
}

TEST(MaceEncoder, ItsPacketsDecodeCloseToTheSource) {
  constexpr uint32_t kPackets = 2000;
  std::vector<int16_t> source(kPackets * MaceEncoder::kFramesPerPacket);
  for (size_t i = 0; i < source.size(); ++i)
    source[i] = int16_t(std::lround(12000 * std::sin(double(i) * 0.05) + 4000 * std::sin(double(i) * 0.31)));
  for (const Ratio& r : kRatios) {
    SCOPED_TRACE(r.name);
    MaceEncoder encoder(r.ratio, 1, 1);
    std::vector<uint8_t> packets(kPackets * encoder.channelPacketBytes());
    // Two calls: the decoder's state carries over from one to the next.
    encoder.encode(source.data(), kPackets / 2, packets.data());
    encoder.encode(source.data() + source.size() / 2, kPackets / 2, packets.data() + packets.size() / 2);
    const std::vector<int16_t> decoded = ffmpegDecoding(r.format, packets);
    ASSERT_EQ(decoded.size(), source.size());
    double signal = 0, noise = 0;
    for (size_t i = 0; i < source.size(); ++i) {
      signal += double(source[i]) * source[i];
      noise += (double(source[i]) - decoded[i]) * (double(source[i]) - decoded[i]);
    }
    EXPECT_GT(10 * std::log10(signal / noise), r.ratio == MaceEncoder::Ratio::threeToOne ? 20 : 15);
  }
}

// A stereo track's channels are searched apart (the second on a thread of
// its own when the encoder may use two): each channel's bytes are its mono
// encoding's, on one thread or two.
TEST(MaceEncoder, EachStereoChannelCodesAsItsMonoEncodingOnOneThreadOrTwo) {
  constexpr uint32_t kPackets = 500;
  std::vector<int16_t> stereo(kPackets * MaceEncoder::kFramesPerPacket * 2);
  std::vector<int16_t> mono[2];
  for (size_t f = 0; f < stereo.size() / 2; ++f)
    for (int c = 0; c < 2; ++c) {
      const int16_t v = int16_t(std::lround(10000 * std::sin(double(f) * (c ? 0.021 : 0.13)) + 3000 * std::sin(double(f) * 0.7)));
      stereo[2 * f + size_t(c)] = v;
      mono[c].push_back(v);
    }
  for (const Ratio& r : kRatios)
    for (const int threads : {1, 2}) {
      SCOPED_TRACE(std::string(r.name) + ", " + std::to_string(threads) + " threads");
      MaceEncoder both(r.ratio, 2, threads);
      const uint32_t bytes = both.channelPacketBytes();
      std::vector<uint8_t> packets(kPackets * bytes * 2);
      both.encode(stereo.data(), kPackets / 2, packets.data());
      both.encode(stereo.data() + stereo.size() / 2, kPackets / 2, packets.data() + packets.size() / 2);
      for (int c = 0; c < 2; ++c) {
        MaceEncoder alone(r.ratio, 1, 1);
        std::vector<uint8_t> expected(kPackets * bytes);
        // In the same calls: each call ends its search on the closest sequence.
        alone.encode(mono[c].data(), kPackets / 2, expected.data());
        alone.encode(mono[c].data() + mono[c].size() / 2, kPackets / 2, expected.data() + expected.size() / 2);
        std::vector<uint8_t> channel;
        for (uint32_t p = 0; p < kPackets; ++p)
          channel.insert(channel.end(), packets.begin() + (2 * p + uint32_t(c)) * bytes,
                         packets.begin() + (2 * p + uint32_t(c) + 1) * bytes);
        EXPECT_EQ(channel, expected) << "channel " << c;
      }
    }
}

}  // namespace
