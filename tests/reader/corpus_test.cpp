// SPDX-License-Identifier: LGPL-2.1-or-later
// The attribute query on the public sample movies, when they are present:
// it succeeds on every movie ffprobe reads, and agrees with ffprobe where
// the two mean the same thing.
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/attribute_outputs.h"
#include "tests/support/probe.h"
#include "tests/support/test_files.h"

namespace {

using nlohmann::json;

struct CorpusCase {
  const char* file;
  bool lengthsAgree;   // within 0.05 s: ffprobe's lengths are after the edit lists
  bool rateAgrees;     // the track is not edited, so the query's rate is ffprobe's average
  bool channelsAgree;  // ffmpeg forces AMR to one channel whatever the description says
};

const CorpusCase kCorpus[] = {
    {"qt7_animation_rle.mov", true, true, true},
    {"qt7_png.mov", true, true, true},
    {"qt7_prores422_proxy_apco.mov", true, true, true},
    {"qt7_xdcamex720p30_xdv1.mov", true, true, true},
    {"vuo_16mm_h264_tmcd.mov", true, true, true},
    {"noftyp_mdat_first_jpeg_raw8.mov", true, true, true},
    {"qt_mp4v_190x240_aac.mp4", true, true, true},
    {"itunes_alac_sound_only.m4a", true, true, true},
    {"iphone_sideways_avc_aac_rot90.mov", true, false, true},
    // Its media header claims 0.72 s for 25 samples of 1/60 s; ffprobe says 0.099.
    {"coremedia_avc_268x156_video_only.mov", false, false, true},
    {"coremedia_h263_amr.3gp", true, false, false},
    {"broken_no_moov.mp4", false, false, false},
    {"truncated_moov_1k.mov", false, false, false},
};

class CorpusTest : public testing::TestWithParam<CorpusCase> {
 protected:
  void TearDown() override { QT_CODEC_release(); }
};

TEST_P(CorpusTest, AgreesWithFfprobe) {
  const CorpusCase& c = GetParam();
  const std::string path = testfiles::corpus(c.file);
  if (path.empty()) GTEST_SKIP() << "sample corpus not present";
  const json streams = probe::streams(path);
  testing::internal::CaptureStdout();
  const int32_t opened = QT_CODEC_init(path.c_str());
  testing::internal::GetCapturedStdout();
  Outputs o;
  const int32_t queried = o.decoderQuery();
  if (streams.is_null()) {
    // Nothing to agree with; the query must only fail cleanly if it fails.
    if (queried != 0) {
      EXPECT_TRUE(o.untouched());
    }
    return;
  }
  ASSERT_EQ(opened, 0);
  ASSERT_EQ(queried, 0);

  const json video = probe::firstStream(streams, "video");
  if (!video.is_null()) {
    EXPECT_EQ(o.videoTrack, video["index"].get<int>() + 1);
    // The movie's box is the picture as shown: a quarter turn swaps its sides.
    const bool turned = std::abs(probe::rotation(video)) == 90;
    EXPECT_EQ(o.width, video[turned ? "height" : "width"].get<int>());
    EXPECT_EQ(o.height, video[turned ? "width" : "height"].get<int>());
    if (c.lengthsAgree) {
      EXPECT_NEAR(o.videoSeconds, probe::number(video["duration"]), 0.05);
    }
    if (c.rateAgrees) {
      EXPECT_NEAR(o.frameRate, probe::number(video["avg_frame_rate"]), 1e-6);
    }
  }
  const json sound = probe::firstStream(streams, "audio");
  if (!sound.is_null()) {
    EXPECT_EQ(o.audioTrack, sound["index"].get<int>() + 1);
    if (c.channelsAgree) {
      EXPECT_EQ(o.channels, sound["channels"].get<int>());
    }
    EXPECT_EQ(o.sampleRate, int32_t(probe::number(sound["sample_rate"])));
    if (c.lengthsAgree) {
      EXPECT_NEAR(o.audioSeconds, probe::number(sound["duration"]), 0.05);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SampleMovies, CorpusTest, testing::ValuesIn(kCorpus),
                         [](const testing::TestParamInfo<CorpusCase>& info) { return probe::testName(info.param.file); });

}  // namespace
