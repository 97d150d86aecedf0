// SPDX-License-Identifier: LGPL-2.1-or-later
// AMR and QCELP samples of several frames, which FFmpeg's decoders would
// decode the first frame of: the frames they hold by their header bytes, and
// the sound the decoder gives for a sample against FFmpeg's decoding of its
// frames one a packet, silence for the frames it gives nothing for. FFmpeg's decoders write into the session's buffers:
// under valgrind too.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/codecs/sound_decoder.h"
#include "quicktime/codecs/speech_frames.h"
#include "quicktime/core/four_char_code.h"
#include "ffmpeg_sound_decoding.h"

namespace {

using qt::codecs::PcmLayout;
using qt::codecs::SoundDecoder;
using qt::codecs::SoundInput;
using qt::codecs::speechFrameBytes;

TEST(SpeechFramesTest, HeaderBytesTellTheFrameSizes) {
  struct Case {
    AVCodecID codec;
    std::vector<uint8_t> sample;  // only its first byte and its size matter
    size_t frameBytes;
  };
  const Case cases[] = {
      // Narrow-band AMR: 4.75 kbit/s, 12.2 kbit/s (quality bit set), comfort noise, no data.
      {AV_CODEC_ID_AMR_NB, std::vector<uint8_t>(40, 0x04), 13},
      {AV_CODEC_ID_AMR_NB, std::vector<uint8_t>(32, 0x3C), 32},
      {AV_CODEC_ID_AMR_NB, std::vector<uint8_t>(6, 0x44), 6},
      {AV_CODEC_ID_AMR_NB, std::vector<uint8_t>(5, 0x7C), 1},
      // The padding bits of the header are ignored.
      {AV_CODEC_ID_AMR_NB, std::vector<uint8_t>(40, 0xBF), 32},
      // A frame that runs past the sample ends it.
      {AV_CODEC_ID_AMR_NB, std::vector<uint8_t>(31, 0x3C), 0},
      // Wide-band AMR: 6.60 and 23.85 kbit/s, comfort noise, speech lost.
      {AV_CODEC_ID_AMR_WB, std::vector<uint8_t>(18, 0x04), 18},
      {AV_CODEC_ID_AMR_WB, std::vector<uint8_t>(200, 0x44), 61},
      {AV_CODEC_ID_AMR_WB, std::vector<uint8_t>(6, 0x4C), 6},
      {AV_CODEC_ID_AMR_WB, std::vector<uint8_t>(9, 0x74), 1},
      {AV_CODEC_ID_AMR_WB, std::vector<uint8_t>(60, 0x44), 0},
      // QCELP: by the rate byte, full, half, eighth rate, blank and erasure.
      {AV_CODEC_ID_QCELP, std::vector<uint8_t>(70, 0x04), 35},
      {AV_CODEC_ID_QCELP, std::vector<uint8_t>(52, 0x03), 17},
      {AV_CODEC_ID_QCELP, std::vector<uint8_t>(40, 0x01), 4},
      {AV_CODEC_ID_QCELP, std::vector<uint8_t>(2, 0x00), 1},
      {AV_CODEC_ID_QCELP, std::vector<uint8_t>(36, 0x0E), 1},
      // A rate byte that names no rate, or a frame cut short.
      {AV_CODEC_ID_QCELP, std::vector<uint8_t>(35, 0x05), 0},
      {AV_CODEC_ID_QCELP, std::vector<uint8_t>(20, 0x04), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(speechFrameBytes(c.codec, c.sample.data(), c.sample.size()), c.frameBytes)
        << "codec " << c.codec << ", " << c.sample.size() << " bytes after " << int(c.sample[0]);
  EXPECT_EQ(speechFrameBytes(AV_CODEC_ID_AMR_NB, nullptr, 13), 0u);
  const uint8_t header = 0x3C;
  EXPECT_EQ(speechFrameBytes(AV_CODEC_ID_AMR_NB, &header, 0), 0u);
}

TEST(SpeechFramesTest, SamplesOfOtherCodecsAndBareQcelpFramesStayWhole) {
  using qt::codecs::splitsSpeechFrames;
  EXPECT_TRUE(splitsSpeechFrames(AV_CODEC_ID_AMR_NB, 160));
  EXPECT_TRUE(splitsSpeechFrames(AV_CODEC_ID_AMR_WB, 34));
  EXPECT_TRUE(splitsSpeechFrames(AV_CODEC_ID_QCELP, 35));
  EXPECT_TRUE(splitsSpeechFrames(AV_CODEC_ID_QCELP, 70));
  for (size_t bare : {3, 7, 16, 34}) EXPECT_FALSE(splitsSpeechFrames(AV_CODEC_ID_QCELP, bare)) << bare;
  EXPECT_FALSE(splitsSpeechFrames(AV_CODEC_ID_MP3, 417));
  EXPECT_FALSE(splitsSpeechFrames(AV_CODEC_ID_GSM, 66));
}

// Frame by frame, as FFmpeg's demuxers of the raw formats give them: each
// frame FFmpeg's decoder takes, brought to 16 bits as libswresample does.
std::vector<uint8_t> ffmpegFrames(AVCodecID codec, const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<uint8_t> pcm;
  decodeWithFfmpeg(codec, 1, frames, [&](const AVFrame& frame) {
    const auto* samples = reinterpret_cast<const float*>(frame.extended_data[0]);
    for (int i = 0; i < frame.nb_samples; ++i) {
      const auto sample = int16_t(std::clamp(std::lrint(samples[i] * 32768.0f), -32768L, 32767L));
      pcm.push_back(uint8_t(sample & 0xFF));
      pcm.push_back(uint8_t(uint16_t(sample) >> 8));
    }
  });
  return pcm;
}

// A decoder of the format to 16-bit mono at the rate it decodes at, from a
// description of `channels` channels, as 3GP descriptions may say 2.
std::unique_ptr<SoundDecoder> openDecoder(FourCharCode format, AVCodecID codec, int channels) {
  SoundInput input;
  input.format = format;
  input.channels = channels;
  input.sampleRate = codec == AV_CODEC_ID_AMR_WB ? 16000 : 8000;
  input.sampleSize = 16;
  return SoundDecoder::open(input, PcmLayout{1, 0, 16});
}

struct SpeechCodec {
  FourCharCode format;
  AVCodecID codec;
  int framesSamples;
  std::vector<std::vector<uint8_t>> samples;  // the header bytes of each sample's frames
};

// A sample of frames after those header bytes, arbitrary bits after each
// (35 bytes after a header that names no frame); each frame is appended to
// `frames` too.
std::vector<uint8_t> sampleOf(AVCodecID codec, const std::vector<uint8_t>& headers, std::mt19937& random,
                              std::vector<std::vector<uint8_t>>& frames) {
  std::vector<uint8_t> sample;
  for (uint8_t header : headers) {
    const uint8_t probe[64] = {header};
    std::vector<uint8_t> frame(speechFrameBytes(codec, probe, sizeof probe));
    if (frame.empty()) frame.resize(35);
    frame[0] = header;
    for (size_t i = 1; i < frame.size(); ++i) frame[i] = uint8_t(random());
    sample.insert(sample.end(), frame.begin(), frame.end());
    frames.push_back(std::move(frame));
  }
  return sample;
}

// The frames FFmpeg 5.1's decoders give nothing for: narrow-band comfort
// noise and no data, wide-band comfort noise.
bool decodesToNothing(AVCodecID codec, uint8_t header) {
  return (codec == AV_CODEC_ID_AMR_NB && (header == 0x44 || header == 0x7C)) ||
         (codec == AV_CODEC_ID_AMR_WB && header == 0x4C);
}

// Every frame lasts its time: FFmpeg's samples where its decoder gives some,
// silence where it gives none.
TEST(SpeechFramesTest, EachFrameOfASampleDecodes) {
  const SpeechCodec codecs[] = {
      // 12.2 kbit/s as phones write it, then other modes mixed, comfort noise and no data among them.
      {fourcc("samr"),
       AV_CODEC_ID_AMR_NB,
       160,
       {{0x3C}, {0x3C, 0x3C, 0x3C, 0x3C, 0x3C}, {0x04, 0x24, 0x7C, 0x14, 0x34}, {0x44, 0x7C, 0x2C}, {0x2C}}},
      {fourcc("sawb"),
       AV_CODEC_ID_AMR_WB,
       320,
       {{0x44, 0x44, 0x44}, {0x04, 0x1C, 0x7C, 0x34, 0x0C}, {0x4C, 0x2C}, {0x2C, 0x44}}},
      {fourcc("Qclp"), AV_CODEC_ID_QCELP, 160, {{0x04, 0x04, 0x04}, {0x03, 0x04, 0x01, 0x02}, {0x04, 0x0E, 0x03}}},
  };
  std::mt19937 random(21);
  for (const SpeechCodec& c : codecs) {
    SCOPED_TRACE(testing::Message() << "codec " << c.codec);
    const auto decoder = openDecoder(c.format, c.codec, 2);
    ASSERT_TRUE(decoder);
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> decoded;
    for (const std::vector<uint8_t>& headers : c.samples) {
      const std::vector<uint8_t> sample = sampleOf(c.codec, headers, random, frames);
      ASSERT_TRUE(decoder->decode(sample.data(), sample.size(), decoded));
    }
    decoder->drain(decoded);
    const std::vector<uint8_t> byFfmpeg = ffmpegFrames(c.codec, frames);
    const size_t frameBytes = size_t(c.framesSamples) * 2;
    std::vector<uint8_t> expected;
    size_t taken = 0;  // of FFmpeg's samples
    for (const std::vector<uint8_t>& frame : frames) {
      if (decodesToNothing(c.codec, frame[0])) {
        expected.resize(expected.size() + frameBytes, 0);
        continue;
      }
      ASSERT_LE(taken + frameBytes, byFfmpeg.size());
      expected.insert(expected.end(), byFfmpeg.begin() + long(taken), byFfmpeg.begin() + long(taken + frameBytes));
      taken += frameBytes;
    }
    EXPECT_EQ(taken, byFfmpeg.size());
    EXPECT_EQ(decoded.size(), frames.size() * frameBytes);
    EXPECT_EQ(decoded, expected);
  }
}

// Output at another rate: the silence of a frame FFmpeg gives nothing for
// goes through the same resampling as the sound around it, so the sample
// lasts its five frames at the new rate.
TEST(SpeechFramesTest, SilenceIsResampledWithTheSound) {
  SoundInput input;
  input.format = fourcc("samr");
  input.channels = 1;
  input.sampleRate = 8000;
  input.sampleSize = 16;
  const auto decoder = SoundDecoder::open(input, PcmLayout{1, 16000, 16});
  ASSERT_TRUE(decoder);
  std::mt19937 random(23);
  std::vector<std::vector<uint8_t>> frames;
  const std::vector<uint8_t> sample = sampleOf(AV_CODEC_ID_AMR_NB, {0x3C, 0x7C, 0x44, 0x3C, 0x3C}, random, frames);
  std::vector<uint8_t> decoded;
  ASSERT_TRUE(decoder->decode(sample.data(), sample.size(), decoded));
  decoder->drain(decoded);
  EXPECT_EQ(decoded.size(), size_t(5 * 320 * 2));
}

// A sample's last frame cut short, or a header that names no frame, ends
// the sample: the frames before it decode, nothing after it is read (the
// sample's bytes are exactly as long as it says).
TEST(SpeechFramesTest, ABrokenFrameEndsTheSample) {
  struct Broken {
    FourCharCode format;
    AVCodecID codec;
    std::vector<uint8_t> headers;
    size_t cutBytes;  // off the sample's end
    size_t framesKept;
  };
  const Broken cases[] = {
      {fourcc("samr"), AV_CODEC_ID_AMR_NB, {0x3C, 0x3C, 0x3C}, 1, 2},
      {fourcc("samr"), AV_CODEC_ID_AMR_NB, {0x3C, 0x3C, 0x3C}, 31, 2},
      {fourcc("sawb"), AV_CODEC_ID_AMR_WB, {0x44, 0x44}, 60, 1},
      {fourcc("Qclp"), AV_CODEC_ID_QCELP, {0x04, 0x04, 0x04}, 34, 2},
      {fourcc("Qclp"), AV_CODEC_ID_QCELP, {0x04, 0x09, 0x04}, 0, 1},
  };
  std::mt19937 random(22);
  for (const Broken& c : cases) {
    SCOPED_TRACE(testing::Message() << "codec " << c.codec);
    const auto decoder = openDecoder(c.format, c.codec, 1);
    ASSERT_TRUE(decoder);
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> sample = sampleOf(c.codec, c.headers, random, frames);
    sample.resize(sample.size() - c.cutBytes);
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(decoder->decode(sample.data(), sample.size(), decoded));
    decoder->drain(decoded);
    frames.resize(c.framesKept);
    EXPECT_EQ(decoded, ffmpegFrames(c.codec, frames));
    EXPECT_FALSE(decoded.empty());
  }
}

}  // namespace
