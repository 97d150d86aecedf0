// SPDX-License-Identifier: LGPL-2.1-or-later
// The attribute query on movies that ffmpeg made, in many codecs and frame
// rates, against what ffprobe says of the same files.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/instances.h"
#include "tests/support/attribute_outputs.h"
#include "tests/support/probe.h"
#include "tests/support/test_files.h"

namespace {

using nlohmann::json;

struct MovieCase {
  const char* file;
  // The query's frame rate, the video's frames over the time its edits show
  // them, is ffprobe's average rate when the edits show every frame once and
  // the sound does not set the rate.
  bool rateAgrees;
  // ffmpeg writes 16 into the sample size of every sound description but those
  // of 8-bit and 16-bit PCM; for PCM of more bits the query reads the size from
  // the version 1 fields. The law formats decode to 16 bits, which the query
  // reports, and ffprobe gives the bits of the compressed formats as stored.
  bool bitsAgree;
  // ffprobe gives lengths after the edit lists; the query gives the media's.
  std::optional<double> lengthTolerance;
  const char* soundName;  // null without sound
};

constexpr double kExact = 1e-6;

const MovieCase kMovies[] = {
    {"jpeg.mov", true, false, kExact, nullptr},
    {"mp4v.mov", true, false, kExact, nullptr},
    {"avc1_bframes.mov", true, false, kExact, nullptr},  // shown in display order
    {"svq1.mov", true, false, kExact, nullptr},
    {"cvid.mov", true, false, kExact, nullptr},
    {"apcn.mov", true, false, kExact, nullptr},
    {"rle.mov", true, false, kExact, nullptr},
    {"raw.mov", true, false, kExact, nullptr},
    {"2vuy.mov", true, false, kExact, nullptr},
    {"rate_23976.mov", true, false, kExact, nullptr},
    {"rate_2997.mov", true, false, kExact, nullptr},
    {"rate_30.mov", true, false, kExact, nullptr},
    {"rate_60.mov", true, false, kExact, nullptr},
    {"rate_variable.mov", true, false, kExact, nullptr},
    // Starts 0.5 s into its media: 13 frames shown of 15 stored.
    {"avc1_edited.mov", false, false, std::nullopt, nullptr},
    {"jpeg_twos.mov", true, true, kExact, "16-bit big endian"},
    {"mp4v_sowt_faststart.mov", true, true, kExact, "16-bit little endian"},
    {"sound_only.mov", true, true, kExact, "16-bit big endian"},
    {"sowt.mov", true, true, kExact, "16-bit little endian"},
    {"raw8.mov", true, true, kExact, "8-bit offset binary"},
    {"in24.mov", true, true, kExact, "24-bit integer"},
    {"in32.mov", true, true, kExact, "32-bit integer"},
    {"fl32.mov", true, true, kExact, "32-bit floating point"},
    {"fl64.mov", true, true, kExact, "64-bit floating point"},
    {"ulaw.mov", true, false, kExact, "uLaw 2:1"},
    {"alaw.mov", true, false, kExact, "aLaw 2:1"},
    {"ima4.mov", true, false, kExact, "IMA 4:1"},
    // The media holds the encoder's priming and padding, which the edit list hides.
    {"mp4a.mov", true, false, 0.05, "Unknown codec"},
    // The video's edit runs past the end of what its samples show: it counts up to there.
    {"remux_shortest.mov", true, false, std::nullopt, "Unknown codec"},
};

class FfprobeOracleTest : public testing::TestWithParam<MovieCase> {
 protected:
  void TearDown() override { QT_CODEC_release(); }
};

TEST_P(FfprobeOracleTest, AgreesWithFfprobe) {
  const MovieCase& c = GetParam();
  const std::string path = testfiles::movie(c.file);
  const json streams = probe::streams(path);
  ASSERT_FALSE(streams.is_null()) << "ffprobe cannot read " << path;
  ASSERT_EQ(QT_CODEC_init(path.c_str()), 0);
  Outputs o;
  ASSERT_EQ(o.decoderQuery(), 0);

  const json video = probe::firstStream(streams, "video");
  const json sound = probe::firstStream(streams, "audio");
  if (video.is_null()) {
    EXPECT_EQ(o.videoTrack, kUntouchedTrack);
    EXPECT_EQ(o.width, 0);
    EXPECT_DOUBLE_EQ(o.frameRate, 0.0);
  } else {
    EXPECT_EQ(o.videoTrack, video["index"].get<int>() + 1);
    EXPECT_EQ(o.width, video["width"].get<int>());
    EXPECT_EQ(o.height, video["height"].get<int>());
    if (c.lengthTolerance) {
      EXPECT_NEAR(o.videoSeconds, probe::number(video["duration"]), *c.lengthTolerance);
    }
    if (c.rateAgrees) {
      EXPECT_NEAR(o.frameRate, probe::number(video["avg_frame_rate"]), 1e-9);
      EXPECT_EQ(decoderFamily.reader.attributes().videoTrackInfo.frameCount,
                std::stoi(video["nb_frames"].get<std::string>()));
    }
  }
  if (sound.is_null()) {
    EXPECT_EQ(o.audioTrack, kUntouchedTrack);
    EXPECT_EQ(c.soundName, nullptr);
    return;
  }
  EXPECT_EQ(o.audioTrack, sound["index"].get<int>() + 1);
  EXPECT_EQ(o.channels, sound["channels"].get<int>());
  EXPECT_EQ(o.sampleRate, int32_t(probe::number(sound["sample_rate"])));
  if (c.bitsAgree) {
    EXPECT_EQ(o.bitsPerSample, sound["bits_per_sample"].get<int>());
  }
  if (c.lengthTolerance) {
    EXPECT_NEAR(o.audioSeconds, probe::number(sound["duration"]), *c.lengthTolerance);
  }
  ASSERT_NE(c.soundName, nullptr);
  EXPECT_STREQ(o.audioName, c.soundName);
}

INSTANTIATE_TEST_SUITE_P(MoviesFfmpegMade, FfprobeOracleTest, testing::ValuesIn(kMovies),
                         [](const testing::TestParamInfo<MovieCase>& info) { return probe::testName(info.param.file); });

}  // namespace
