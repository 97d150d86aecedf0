// SPDX-License-Identifier: LGPL-2.1-or-later
// Sound blocks whose length is not a whole number of sample frames: no byte
// the host hands over is lost. The host's PCM goes in as one stream cut into
// blocks of the accepted length, and FFmpeg's copy of the stored packets
// ('sowt' and 8-bit 'raw ' store the host's bytes as they are) must be that
// stream, up to a partial frame left at the stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qtplugin.h"
#include "tests/support/probe.h"
#include "tests/support/test_files.h"
#include "tests/writer/movie_writing.h"

namespace {

using writing::fourcc;

constexpr int kBlocks = 4;

// The stored bytes of the movie's sound, as FFmpeg reads its packets.
std::string storedSound(const std::string& path) {
  return probe::run("ffmpeg -v error -i '" + path + "' -map 0:a -c copy -f data - 2>/dev/null");
}

TEST(SoundBlocks, NoByteIsLostBetweenBlocks) {
  const std::string path = testfiles::scratchDirectory() + "/blocks.mov";
  for (const int bits : {8, 16}) {
    for (int channels = 1; channels <= 8; ++channels) {
      for (const int32_t length : {16384, 16385, 1001}) {
        SCOPED_TRACE(std::to_string(channels) + " channels of " + std::to_string(bits) + " bits, blocks of " +
                     std::to_string(length));
        const size_t frameBytes = size_t(channels) * size_t(bits / 8);
        const std::vector<uint8_t> fed =
            writing::soundSamples(channels, bits, kBlocks * size_t(length) / frameBytes + 1, 0);
        testing::internal::CaptureStdout();
        ASSERT_EQ(QT_Encoder_init(path.c_str()), 0);
        QT_Encoder_v_SetParams(0, 0);
        QT_Encoder_a_SetParamsSrc(channels, 44100, bits);
        QT_Encoder_a_SetParamsDst(channels, 44100, bits);
        QT_Encoder_a_SetParamsEx(fourcc("NONE"), bits == 8 ? fourcc("raw ") : fourcc("sowt"));
        int32_t accepted = 0;
        ASSERT_EQ(QT_Encoder_start(&accepted, length, 1), 0);
        ASSERT_EQ(accepted, length);
        int64_t added = 0;
        for (int b = 0; b < kBlocks; ++b) {
          int32_t bytes = 0;
          ASSERT_EQ(QT_Encoder_audio(fed.data() + size_t(b) * size_t(length), 0, &bytes), 0);
          added += bytes;
        }
        ASSERT_EQ(QT_Encoder_stop(1), 0);
        ASSERT_EQ(QT_Encoder_release(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Whole frames of everything fed; only a partial frame at the very end stays out.
        const size_t whole = kBlocks * size_t(length) / frameBytes * frameBytes;
        EXPECT_EQ(added, int64_t(whole));
        const std::string copied = storedSound(path);
        const std::vector<uint8_t> stored(copied.begin(), copied.end());
        ASSERT_EQ(stored.size(), whole);
        const auto differ = std::mismatch(stored.begin(), stored.end(), fed.begin());
        EXPECT_EQ(differ.first, stored.end()) << "first difference at byte " << (differ.first - stored.begin());
      }
    }
  }
}

}  // namespace
