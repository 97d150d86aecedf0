// SPDX-License-Identifier: LGPL-2.1-or-later
// Every compressor at every size it takes, from 1 × 1: libswscale and the
// encoders read and write whole vectors, so each picture they touch must be
// padded for them. The pictures given here are exactly their size, so that
// AddressSanitizer sees our side; the same program, built without the
// sanitizers, runs under valgrind on fewer sizes to see FFmpeg's side.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "quicktime/codecs/video_encoder.h"
#include "quicktime/codecs/video_encoders.h"
#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"

namespace {

using qt::codecs::EncodedFrame;
using qt::codecs::VideoEncoder;
using qt::codecs::VideoEncoderSettings;

// The host's compressor types; those that nothing here encodes are skipped.
const OSType kTypes[] = {fourcc("h261"), fourcc("h263"), fourcc("jpeg"), fourcc("mjpa"), fourcc("mjpb"),
                         fourcc("SVQ1"), fourcc("SVQ3"), fourcc("cvid"), fourcc("mp4v"), fourcc("raw ")};

std::vector<std::pair<int, int>> sizes() {
  std::vector<std::pair<int, int>> all;
#ifdef QTPLUGIN_UNDER_VALGRIND
  // A handful that once reached past a buffer, and every remainder of a row by 16.
  for (int w : {1, 2, 4, 6, 12, 24, 33}) all.push_back({w, w});
  for (const auto& size : {std::pair{2, 1}, {1, 6}, {6, 2}, {12, 2}, {120, 90}, {190, 24}})
    all.push_back(size);
#else
  for (int w = 1; w <= 33; ++w)
    for (int h = 1; h <= 33; ++h) all.push_back({w, h});
  for (const auto& size : {std::pair{120, 90}, {200, 150}, {190, 240}, {360, 240}, {1, 601}, {601, 3}, {1023, 17}})
    all.push_back(size);
#endif
  // The sizes that H.261 and H.263 take.
  for (const auto& size : {std::pair{128, 96}, {176, 144}}) all.push_back(size);
  return all;
}

// A '2vuy' picture of exactly its size, with a moving pattern.
std::vector<uint8_t> picture(int width, int height, int index) {
  const size_t rowBytes = size_t(width) * 2;
  std::vector<uint8_t> pixels(rowBytes * size_t(height));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(16 + (i * 7 + size_t(index) * 13) % 220);
  return pixels;
}

TEST(EncoderBuffers, EveryCompressorAtEverySize) {
  int encoded = 0;
  for (const OSType type : kTypes) {
    if (!qt::codecs::canEncodeVideo(type)) continue;
    for (const auto& [width, height] : sizes()) {
      SCOPED_TRACE(fourccToText(type) + " " + std::to_string(width) + "x" + std::to_string(height));
      VideoEncoderSettings settings;
      settings.codecType = type;
      settings.width = width;
      settings.height = height;
      settings.keyFrameRate = 2;
      OSErr error = noErr;
      const std::unique_ptr<VideoEncoder> encoder = VideoEncoder::open(settings, error);
      const OSErr expected = qt::codecs::checkVideoSize(type, width, height);
      if (expected != noErr) {
        EXPECT_EQ(encoder, nullptr);
        EXPECT_EQ(error, expected);
        continue;
      }
      ASSERT_NE(encoder, nullptr) << error;
      // Two frames: the second may be a difference frame, which reads the first.
      for (int i = 0; i < 2; ++i) {
        const std::vector<uint8_t> pixels = picture(width, height, i);
        EncodedFrame frame;
        ASSERT_EQ(encoder->encode(pixels.data(), width * 2, frame), noErr);
        EXPECT_GT(frame.size, 0u);
        EXPECT_LE(frame.size, encoder->maxFrameSize());
      }
      ++encoded;
    }
  }
  EXPECT_GT(encoded, 0);
}

}  // namespace
