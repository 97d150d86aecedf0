// SPDX-License-Identifier: LGPL-2.1-or-later
// A host may set up its next movie before it stops this one: whatever a setter
// stores between start and stop, the tracks keep the parameters they started
// with (the frames their size, the blocks their length and format) and stop as
// they were started; the next start takes the new parameters.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qtplugin.h"
#include "tests/support/test_files.h"
#include "tests/writer/movie_writing.h"

namespace {

using writing::fourcc;

constexpr int kWidth = 64, kHeight = 48, kBlockBytes = 4096;

struct Setter {
  const char* what;
  std::function<void()> call;
};

const Setter kSetters[] = {
    {"a larger picture", [] { QT_Encoder_v_SetParams(640, 480); }},
    {"video off", [] { QT_Encoder_v_SetParams(0, 0); }},
    {"other timing and compressor", [] { QT_Encoder_v_SetParamsEx(1, 600, fourcc("y420"), fourcc("raw ")); }},
    {"timing off", [] { QT_Encoder_v_SetParamsEx(0, 0, 0, 0); }},
    {"another input", [] { QT_Encoder_v_SetParamsEx(1, 25, fourcc("yuv2"), fourcc("jpeg")); }},
    {"other source sound", [] { QT_Encoder_a_SetParamsSrc(6, 8000, 8); }},
    {"source off", [] { QT_Encoder_a_SetParamsSrc(0, 0, 0); }},
    {"other stored sound", [] { QT_Encoder_a_SetParamsDst(1, 22050, 8); }},
    {"sound off", [] { QT_Encoder_a_SetParamsDst(0, 0, 0); }},
    {"other sound formats", [] { QT_Encoder_a_SetParamsEx(fourcc("NONE"), fourcc("ima4")); }},
    {"everything", [] {
       QT_Encoder_SetParams(640, 480, 1, 600, fourcc("y420"), fourcc("raw "), 1, 8000, 8, fourcc("NONE"), 1, 8000, 8,
                            fourcc("ulaw"));
     }},
    {"everything off", [] { QT_Encoder_SetParams(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }},
};

// 64 × 48 JPEG at 25 frames a second and 16-bit stereo 'twos' at 44100 Hz.
void setStartParameters(int32_t width, int32_t height) {
  QT_Encoder_SetParams(width, height, 1, 25, fourcc("y420"), fourcc("jpeg"), 2, 44100, 16, fourcc("NONE"), 2, 44100,
                       16, fourcc("twos"));
  QT_Encoder_a_SetParamsDst(2, 44100, 16);
}

// Five frames and five blocks, `between` called after the second of each.
testing::AssertionResult writeAround(const std::string& path, int32_t videoPath, const std::function<void()>& between) {
  if (QT_Encoder_init(path.c_str()) != 0) return testing::AssertionFailure() << "init";
  setStartParameters(kWidth, kHeight);
  int32_t block = 0;
  if (QT_Encoder_start(&block, kBlockBytes, videoPath) != 0 || block != kBlockBytes)
    return testing::AssertionFailure() << "start";
  for (int i = 0; i < 5; ++i) {
    if (i == 2) between();
    // Each buffer of exactly the size the tracks started with.
    const std::vector<uint8_t> frame = writing::patternFrame(kWidth, kHeight, i);
    const std::vector<uint8_t> sound = writing::soundSamples(2, 16, kBlockBytes / 4, size_t(i) * (kBlockBytes / 4));
    int32_t bytes = 0;
    if (QT_Encoder_video(frame.data(), 0, &bytes, videoPath) != 0) return testing::AssertionFailure() << "frame " << i;
    if (QT_Encoder_audio(sound.data(), 0, &bytes) != 0 || bytes != kBlockBytes)
      return testing::AssertionFailure() << "block " << i;
  }
  if (QT_Encoder_stop(videoPath) != 0) return testing::AssertionFailure() << "stop";
  if (QT_Encoder_release() != 0) return testing::AssertionFailure() << "release";
  return testing::AssertionSuccess();
}

TEST(SettersWhileWriting, LeaveTheStartedTracksAsTheyStarted) {
  const std::string path = testfiles::scratchDirectory() + "/setters.mov";
  for (const Setter& setter : kSetters) {
    for (const int32_t videoPath : {1, 2}) {
      SCOPED_TRACE(std::string(setter.what) + (videoPath == 1 ? ", direct" : ", sequence"));
      testing::internal::CaptureStdout();
      const testing::AssertionResult written = writeAround(path, videoPath, setter.call);
      const std::string printed = testing::internal::GetCapturedStdout();
      ASSERT_TRUE(written) << printed;
      EXPECT_EQ(printed, "");
      const writing::Attributes a = writing::readAttributes(path);
      ASSERT_EQ(a.getAttr, 0);
      EXPECT_EQ(a.width, kWidth);
      EXPECT_EQ(a.height, kHeight);
      EXPECT_NEAR(a.videoSeconds, 5 / 25.0, 1e-9);
      EXPECT_EQ(a.channels, 2);
      EXPECT_EQ(a.rate, 44100);
      EXPECT_EQ(a.bits, 16);
      EXPECT_NEAR(a.audioSeconds, 5 * (kBlockBytes / 4) / 44100.0, 1e-9);
    }
  }
}

TEST(SettersWhileWriting, TakeEffectAtTheNextStart) {
  const std::string path = testfiles::scratchDirectory() + "/next_start.mov";
  testing::internal::CaptureStdout();
  ASSERT_TRUE(writeAround(path, 1, [] { setStartParameters(32, 16); }));
  // The next movie, with no setter called again.
  ASSERT_EQ(QT_Encoder_init(path.c_str()), 0);
  int32_t block = 0;
  ASSERT_EQ(QT_Encoder_start(&block, kBlockBytes, 1), 0);
  const std::vector<uint8_t> frame = writing::patternFrame(32, 16, 0);
  int32_t bytes = 0;
  EXPECT_EQ(QT_Encoder_video(frame.data(), 0, &bytes, 1), 0);
  EXPECT_EQ(QT_Encoder_stop(1), 0);
  EXPECT_EQ(QT_Encoder_release(), 0);
  testing::internal::GetCapturedStdout();
  const writing::Attributes a = writing::readAttributes(path);
  EXPECT_EQ(a.width, 32);
  EXPECT_EQ(a.height, 16);
}

}  // namespace
