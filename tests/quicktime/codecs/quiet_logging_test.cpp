// SPDX-License-Identifier: LGPL-2.1-or-later
// The library's codecs keep their FFmpeg log lines to themselves and leave
// the process's logging as the host set it: a host that logs through FFmpeg
// with a callback of its own still gets its own lines, and none of ours.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include "quicktime/codecs/video_decoder.h"
#include "quicktime/codecs/video_encoder.h"
#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"

namespace {

std::vector<std::string> shown;

// As FFmpeg's own callback does, a host shows the lines of the levels it asked for.
void hostCallback(void*, int level, const char* format, va_list arguments) {
  if ((level & 0xFF) > av_log_get_level()) return;
  char line[1024];
  std::vsnprintf(line, sizeof line, format, arguments);
  shown.emplace_back(line);
}

class QuietLoggingTest : public testing::Test {
 protected:
  void SetUp() override {
    av_log_set_level(AV_LOG_INFO);
    av_log_set_callback(hostCallback);
    shown.clear();
  }
  void TearDown() override { av_log_set_callback(av_log_default_callback); }

  static bool hostLineShown() {
    shown.clear();
    av_log(nullptr, AV_LOG_ERROR, "the host's own line\n");
    return shown.size() == 1 && shown[0] == "the host's own line\n";
  }
};

TEST_F(QuietLoggingTest, ADecoderThatFailsLogsNothingTheHostSees) {
  ASSERT_TRUE(hostLineShown());
  qt::codecs::VideoDecoderSetup setup;
  setup.format = fourcc("jpeg");
  setup.width = 64;
  setup.height = 48;
  std::unique_ptr<qt::codecs::VideoDecoder> decoder;
  ASSERT_EQ(qt::codecs::VideoDecoder::open(setup, decoder), noErr);
  std::deque<qt::codecs::DecodedFrame> pictures;
  shown.clear();
  // FFmpeg's JPEG decoder says "No JPEG data found in image" of each of these.
  for (int tag = 0; tag < 3; ++tag) {
    uint8_t* sample = decoder->sampleBuffer(100);
    ASSERT_NE(sample, nullptr);
    std::memset(sample, 0x11, 100);
    (void)decoder->decode(tag, true, pictures);
  }
  decoder->drain(pictures);
  decoder.reset();
  EXPECT_TRUE(shown.empty()) << shown.front();
  EXPECT_TRUE(hostLineShown());
}

TEST_F(QuietLoggingTest, AnEncoderLeavesTheHostsLevelAlone) {
  qt::codecs::VideoEncoderSettings settings;
  settings.codecType = fourcc("jpeg");
  settings.width = 32;
  settings.height = 16;
  OSErr error = noErr;
  const std::unique_ptr<qt::codecs::VideoEncoder> encoder = qt::codecs::VideoEncoder::open(settings, error);
  ASSERT_TRUE(encoder);
  EXPECT_EQ(av_log_get_level(), AV_LOG_INFO);
  EXPECT_TRUE(hostLineShown());
}

}  // namespace
