// SPDX-License-Identifier: LGPL-2.1-or-later
// Whole decode passes over movies with both streams, through both families
// and every kind of request: times never go back within a stream, each unit
// starts where the one before it ended, and, when the library chooses, the
// two clocks stay within one unit of each other.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/attribute_outputs.h"
#include "tests/support/host_decode.h"
#include "tests/support/test_files.h"

namespace {

struct PassCase {
  const char* name;
  Family family;
  int32_t streams;  // what the player starts; the decoder starts both
  int32_t request;
  bool videoDelivered;
  bool audioDelivered;
};

const PassCase kCases[] = {
    {"decoder_chooses", Family::decoder, 17, 0, true, true},
    {"decoder_asks_video", Family::decoder, 17, 1, true, false},
    {"decoder_asks_audio", Family::decoder, 17, 16, false, true},
    {"decoder_asks_both_which_is_video", Family::decoder, 17, 17, true, false},
    {"decoder_asks_nothing", Family::decoder, 17, 32, false, false},
    {"player_chooses", Family::player, 17, 0, true, true},
    {"player_video_only", Family::player, 1, 0, true, false},
    {"player_audio_only", Family::player, 16, 0, false, true},
    {"player_asks_audio", Family::player, 17, 16, false, true},
};

struct Stream {
  std::vector<Delivery> units;
  uint64_t lastEnd = 0;
};

class InterleaveTest : public testing::TestWithParam<PassCase> {
 protected:
  void TearDown() override {
    QT_CODEC_stop();
    QT_CODEC_release();
    QT_Play_stop(17);
    QT_Play_release();
  }
};

TEST_P(InterleaveTest, AWholePass) {
  const PassCase& c = GetParam();
  const std::string path = testfiles::movie("jpeg_twos.mov");  // 25 frames at 25/s, 1 s of 44.1 kHz mono
  Outputs o;
  if (c.family == Family::decoder) {
    ASSERT_EQ(QT_CODEC_init(path.c_str()), 0);
    ASSERT_EQ(o.decoderQuery(), 0);
    ASSERT_EQ(QT_CODEC_start(), 0);
  } else {
    ASSERT_EQ(QT_Play_init(path.c_str()), 0);
    ASSERT_EQ(o.playerQuery(), 0);
    ASSERT_EQ(QT_Play_start(c.streams), 0);
  }
  const auto capacity = size_t(QTPLUGIN_FRAME_BYTES(o.width, o.height));
  Stream video, audio;
  uint64_t videoClock = 0, audioClock = 0;
  const int32_t bothEnded = c.family == Family::decoder ? 1 : 17;
  int32_t result = 0;
  for (int i = 0; i < 400 && result != bothEnded; ++i) {
    bool guards = false;
    const Delivery d = decodeOnce(c.family, c.request, std::max<size_t>(capacity, QTPLUGIN_SOUND_BLOCK_BYTES), guards);
    ASSERT_TRUE(guards);
    result = d.result;
    if (d.track <= 0) continue;
    Stream& stream = d.track == o.videoTrack ? video : audio;
    EXPECT_EQ(d.start, stream.lastEnd) << "unit " << stream.units.size();
    EXPECT_GT(d.end, d.start);
    stream.lastEnd = d.end;
    stream.units.push_back(d);
    (d.track == o.videoTrack ? videoClock : audioClock) = d.track == o.videoTrack ? d.start : d.end;
    if (c.request == 0 && !video.units.empty() && !audio.units.empty() && video.lastEnd < 1000000 &&
        audio.lastEnd < 1000000) {
      const uint64_t unit = std::max(audio.units.back().end - audio.units.back().start, uint64_t(40000));
      EXPECT_LE(std::max(videoClock, audioClock) - std::min(videoClock, audioClock), unit);
    }
  }
  EXPECT_EQ(!video.units.empty(), c.videoDelivered);
  EXPECT_EQ(!audio.units.empty(), c.audioDelivered);
  if (c.videoDelivered) {
    EXPECT_EQ(video.units.size(), 25u);
    EXPECT_EQ(video.lastEnd, 1000000u);
  }
  if (c.audioDelivered) {
    EXPECT_EQ(audio.lastEnd, 1000000u);
  }
  // A pass that serves both, or one of two started streams, comes to its end.
  if (c.request == 0) {
    EXPECT_EQ(result, bothEnded);
  }
}

INSTANTIATE_TEST_SUITE_P(BothStreams, InterleaveTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

}  // namespace
