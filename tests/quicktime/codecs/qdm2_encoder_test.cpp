// SPDX-License-Identifier: LGPL-2.1-or-later
// The QDesign Music 2 encoder's packets decoded by FFmpeg's decoder against
// the source, per kind of signal, mono and stereo; its configuration as the
// decoder reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "quicktime/codecs/qdm2_encoder.h"
#include "quicktime/codecs/sound_decoder.h"
#include "quicktime/core/four_char_code.h"

namespace {

using qt::codecs::Qdm2Encoder;

qt::codecs::SoundInput inputOf(const Qdm2Encoder& encoder, int channels, uint32_t rate) {
  qt::codecs::SoundInput input;
  input.format = fourcc("QDM2");
  input.channels = channels;
  input.sampleRate = rate;
  input.sampleSize = 16;
  input.parameters = encoder.configuration();
  return input;
}

// FFmpeg's decoding of whole packets, packet by packet.
std::vector<int16_t> ffmpegDecoding(const Qdm2Encoder& encoder, int channels, uint32_t rate,
                                    const std::vector<uint8_t>& packets) {
  qt::codecs::PcmLayout output;
  output.channels = channels;
  output.sampleBits = 16;
  const auto decoder = qt::codecs::SoundDecoder::open(inputOf(encoder, channels, rate), output);
  std::vector<uint8_t> pcm;
  if (!decoder) return {};
  for (size_t at = 0; at < packets.size(); at += encoder.packetBytes())
    if (!decoder->decode(packets.data() + at, encoder.packetBytes(), pcm)) return {};
  decoder->drain(pcm);
  std::vector<int16_t> samples(pcm.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(pcm[2 * i] | pcm[2 * i + 1] << 8);
  return samples;
}

TEST(Qdm2Encoder, TheDecoderTakesItsConfigurationAtEachRateAndChannelCount) {
  // Up to rates whose bit rate passes the configuration's 32 bits.
  for (const uint32_t rate : {8000u, 11025u, 22050u, 32000u, 44100u, 48000u, 192000u, 600000000u})
    for (const int channels : {1, 2}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels");
      const Qdm2Encoder encoder(channels, rate);
      int decodedChannels = 0;
      uint32_t decodedRate = 0;
      ASSERT_TRUE(qt::codecs::decodedFormat(inputOf(encoder, channels, rate), nullptr, 0, decodedChannels, decodedRate));
      EXPECT_EQ(decodedChannels, channels);
      EXPECT_EQ(decodedRate, rate);
      // The bit rate, after 'frma' and the 'QDCA' header, version, channels and
      // rate: the packets' own (held in 32 bits), but never under the rate
      // above which the decoder takes its finest quantisers.
      const std::vector<uint8_t> configuration = encoder.configuration();
      const uint32_t bitRate = uint32_t(configuration[32]) << 24 | uint32_t(configuration[33]) << 16 |
                               uint32_t(configuration[34]) << 8 | configuration[35];
      const uint64_t own = uint64_t(encoder.packetBytes()) * 8 * rate / Qdm2Encoder::kFramesPerPacket;
      EXPECT_EQ(bitRate, std::max<uint64_t>(std::min<uint64_t>(own, UINT32_MAX), channels == 1 ? 89601 : 107521));
      // Two packets of silence play two packets' frames of silence.
      std::vector<int16_t> silence(2 * Qdm2Encoder::kFramesPerPacket * size_t(channels));
      std::vector<uint8_t> packets(2 * encoder.packetBytes());
      Qdm2Encoder(channels, rate).encode(silence.data(), 2, packets.data());
      EXPECT_EQ(ffmpegDecoding(encoder, channels, rate, packets), silence);
    }
}

struct Signal {
  const char* name;
  std::function<double(double seconds, int channel)> wave;
  double floor;  // the least SNR, dB: about 2 under what the encoder gives
};

double noise(uint32_t& state) {
  state ^= state << 13, state ^= state >> 17, state ^= state << 5;
  return double(state) / 4294967296.0 * 2 - 1;
}

TEST(Qdm2Encoder, ItsPacketsDecodeCloseToTheSource) {
  constexpr uint32_t kRate = 44100;
  constexpr uint32_t kPackets = 8;
  uint32_t seed = 2463534242u;
  const double pi = std::acos(-1.0);
  const Signal signals[] = {
      // Each channel its own: stereo keeps them apart.
      {"pure tones", [&](double s, int c) { return 9000 * std::sin(2 * pi * (440 + 110 * c) * s) + 3000 * std::sin(2 * pi * 3000 * s); }, 18},
      {"high tone", [&](double s, int) { return 9000 * std::sin(2 * pi * 16000 * s); }, 14.5},
      {"sine sweep", [&](double s, int) { return 12000 * std::sin(2 * pi * (100 * s + 8000 * s * s)); }, 13.5},
      {"speech-like", [&](double s, int) {
         const double f0 = 120 + 30 * std::sin(2 * pi * 3 * s), envelope = 0.5 + 0.5 * std::sin(2 * pi * 4 * s);
         double v = 0;
         for (int h = 1; h < 30; ++h) v += std::sin(2 * pi * f0 * h * s) / h * (h % 7 == 3 ? 3 : 1);
         return 6000 * envelope * v;
       }, 17},
      {"noise", [&](double, int) { return 8000 * noise(seed); }, 12.5},
  };
  for (const int channels : {1, 2})
    for (const Signal& signal : signals) {
      SCOPED_TRACE(std::string(signal.name) + ", " + std::to_string(channels) + " channels");
      const size_t n = size_t(channels);
      std::vector<int16_t> source(size_t(kPackets) * Qdm2Encoder::kFramesPerPacket * n);
      for (size_t i = 0; i < source.size(); ++i)
        source[i] = int16_t(std::lround(signal.wave(double(i / n) / kRate, int(i % n))));
      Qdm2Encoder encoder(channels, kRate);
      std::vector<uint8_t> packets(kPackets * encoder.packetBytes());
      // Two calls: the filter bank carries over from one to the next.
      encoder.encode(source.data(), kPackets / 2, packets.data());
      encoder.encode(source.data() + source.size() / 2, kPackets / 2, packets.data() + packets.size() / 2);
      const std::vector<int16_t> decoded = ffmpegDecoding(encoder, channels, kRate, packets);
      ASSERT_EQ(decoded.size(), source.size());
      double signalEnergy = 0, noiseEnergy = 0;
      const size_t lag = Qdm2Encoder::kDelay * n;
      for (size_t i = 0; i + lag < source.size(); ++i) {
        const double miss = double(source[i]) - decoded[i + lag];
        signalEnergy += double(source[i]) * source[i];
        noiseEnergy += miss * miss;
      }
      const double snr = 10 * std::log10(signalEnergy / noiseEnergy);
      std::printf("%d channels, %s: SNR %.1f dB\n", channels, signal.name, snr);
      EXPECT_GE(snr, signal.floor);
    }
}

}  // namespace
