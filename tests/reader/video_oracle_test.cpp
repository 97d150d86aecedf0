// SPDX-License-Identifier: LGPL-2.1-or-later
// The video stream against ffmpeg on movies that ffmpeg made: the same
// number of frames, the same times, and the same pictures once ffmpeg's
// decode has gone through the same 4:2:2 step, exactly where the decoders'
// outputs reach '2vuy' the same way, within a measured bound elsewhere.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reader/video_decode.h"
#include "tests/support/probe.h"
#include "tests/support/test_files.h"

namespace {

constexpr double kExact = 99;
// JPEG pictures: libjpeg-turbo's accurate integer IDCT rounds a few samples
// one step away from FFmpeg's (64 to 68 dB measured).
constexpr double kJpegLuma = 60;

struct VideoCase {
  const char* file;
  const char* through;  // how ffmpeg's decode is taken to 4:2:0 for comparison
  double lumaPsnr;      // the least, over all frames, in dB; kExact: equal
  double chromaPsnr;
  // ffmpeg drops the frame whose showing the edit starts in the middle of.
  int framesOverFfmpeg = 0;
};

constexpr const char* kPacked = "uyvy422";
constexpr const char* kPlanar = "yuv420p";

// Decoders of 4:2:0 pictures give back their chroma exactly, and pictures
// that reach '2vuy' through the same conversion as ffmpeg's match its
// exactly. The bounds (measured, with a margin) are for the pictures whose
// chroma takes another way: 4:4:4 pairs (of 8 to 12 bits) averaged where
// ffmpeg's scaler filters them, and turned pictures, which go through 4:4:4
// where ffmpeg's filters take them through a format of their own.
const VideoCase kCases[] = {
    {"2vuy.mov", kPacked, kExact, kExact},
    {"video_2vuy_63x47.mov", kPacked, kExact, kExact},
    {"video_rotate90.mov", kPacked, kExact, 35},
    {"video_rotate180.mov", kPacked, kExact, 30},
    {"video_rotate270.mov", kPacked, kExact, 35},
    {"video_rotate90_63x47.mov", kPacked, kExact, 22},
    {"video_avc1_bframes.mov", kPlanar, kExact, kExact},
    {"video_avc1_lossless.mov", kPlanar, kExact, kExact},
    {"video_hvc1.mov", kPlanar, kExact, kExact},
    {"video_hvc1_62x46.mov", kPlanar, kExact, kExact},
    {"video_avc1_62x46.mov", kPlanar, kExact, kExact},
    {"video_mp4v_63x47.mov", kPlanar, kExact, kExact},
    {"mp4v.mov", kPlanar, kExact, kExact},
    {"video_h263.mov", kPlanar, kExact, kExact},
    {"h261.mov", kPlanar, kExact, kExact},  // tagged 'H261' by ffmpeg
    {"avc1_bframes.mov", kPacked, kExact, 34},  // 4:4:4
    // The edit starts within a frame, which ffmpeg leaves out and QuickTime shows.
    {"avc1_edited.mov", kPacked, kExact, 34, 1},
    {"jpeg.mov", kPacked, kJpegLuma, 34},  // 4:4:4, full range
    {"video_jpeg_63x47.mov", kPacked, kJpegLuma, 20},
    {"video_jpeg420_63x47.mov", kPacked, kJpegLuma, 24},  // 4:2:0 blocks past the edges; ffmpeg scales the odd column
    {"rate_variable.mov", kPacked, kJpegLuma, 30},
    // Frame times that no movie time scale holds exactly.
    {"rate_2997.mov", kPacked, kJpegLuma, 30},
    {"rate_2997_600.mov", kPacked, kJpegLuma, 30},
    {"rate_23976.mov", kPacked, kJpegLuma, 30},
    {"rate_5994.mov", kPacked, kJpegLuma, 30},
    // Composition offsets without an edit list (H.264 4:4:4): the first frame shows 0.08 s in.
    {"avc1_aac_noedit.mp4", kPacked, kExact, 30},
    {"avc1_aac_noedit_faststart.mp4", kPacked, kExact, 30},
    {"gst_frag_noedit.mp4", kPacked, kExact, 30},
    {"frag_keyframe.mov", kPacked, kExact, 30},
    {"svq1.mov", kPlanar, kExact, 34},  // 4:1:0: its chroma doubled, where ffmpeg filters it
    {"video_dvc.mov", kPacked, kExact, kExact},  // 4:1:1
    {"apcn.mov", kPacked, kExact, 31},  // 10-bit 4:4:4
    {"video_ap4h.mov", kPacked, kExact, 31},  // 12-bit 4:4:4
    {"video_v210.mov", kPacked, kExact, kExact},
    {"cvid.mov", kPacked, kExact, kExact},
    {"rle.mov", kPacked, kExact, kExact},
    {"video_rle_33x17.mov", kPacked, kExact, kExact},
    {"raw.mov", kPacked, kExact, kExact},
    {"video_png.mov", kPacked, kExact, kExact},
    {"video_rpza.mov", kPacked, kExact, kExact},
    {"video_smc.mov", kPacked, kExact, kExact},
    {"video_raw_pal8.mov", kPacked, kExact, kExact},  // its colour table
    {"video_yuv2.mov", kPacked, kExact, kExact},
    {"video_yuvs.mov", kPacked, kExact, kExact},
    {"video_mjpa.mov", kPacked, kJpegLuma, 38},
    {"video_avdj.mov", kPacked, kJpegLuma, 38},
    {"video_dmb1.mov", kPacked, kJpegLuma, 38},  // full range: our mapping rounds where ffmpeg's scaler does not
    {"video_cvid_grey.mov", kPacked, kExact, kExact},
    {"video_hdv7.mov", kPlanar, kExact, kExact},
    {"video_xd5a.mov", kPacked, kExact, kExact},
    {"video_m1v1.mov", kPlanar, kExact, kExact},
    {"video_mjp2.mov", kPacked, kExact, kExact},
    {"video_dnxhr.mov", kPacked, kExact, kExact},
    {"video_dv_dvh1.mov", kPlanar, kExact, kExact},
    {"video_hevc_dvh1.mov", kPlanar, kExact, kExact},
};

class VideoOracleTest : public testing::TestWithParam<VideoCase> {};

TEST_P(VideoOracleTest, FramesTimesAndPicturesMatchFfmpeg) {
  const VideoCase& c = GetParam();
  const std::string path = testfiles::movie(c.file);
  const videotest::DecodedVideo ours = videotest::decodeVideo(path);
  ASSERT_TRUE(ours.opened);
  ASSERT_EQ(ours.startResult, 0);
  std::vector<double> times;
  const auto theirs = videotest::ffmpegFrames(path, ours.width, ours.height, c.through, &times);
  ASSERT_FALSE(theirs.empty());
  ASSERT_EQ(ours.frames.size(), theirs.size() + size_t(c.framesOverFfmpeg));
  EXPECT_EQ(int32_t(ours.frames.size()), ours.frameCount);
  // Every request before the end delivered a frame.
  EXPECT_EQ(std::count(ours.results.begin(), ours.results.end(), 0), long(ours.frames.size()));

  double leastLuma = kExact, leastChroma = kExact;
  const size_t skipped = size_t(c.framesOverFfmpeg);
  for (size_t i = 0; i < theirs.size(); ++i) {
    const auto a = videotest::planesOf(ours.frames[i + skipped].bytes, ours.width, ours.height);
    const auto b = videotest::planesOf(theirs[i], ours.width, ours.height);
    leastLuma = std::min(leastLuma, videotest::psnr(a.luma, b.luma));
    leastChroma = std::min({leastChroma, videotest::psnr(a.cb, b.cb), videotest::psnr(a.cr, b.cr)});
  }
  EXPECT_GE(leastLuma, c.lumaPsnr) << "luma";
  EXPECT_GE(leastChroma, c.chromaPsnr) << "chroma";
  std::printf("%s: luma %.1f dB, chroma %.1f dB\n", c.file, leastLuma, leastChroma);

  // Times: ffmpeg's presentation times to the microsecond (its six decimals
  // and our rounding, each within half of one). Where it leaves out the frame
  // an edit starts inside, it also moves its first whole frame to 0.
  ASSERT_EQ(times.size(), theirs.size());
  const double shift = skipped ? double(ours.frames[skipped].start) - times[0] : 0.0;
  for (size_t i = 0; i < times.size(); ++i)
    EXPECT_NEAR(double(ours.frames[i + skipped].start) - shift, times[i], 1.0 + 1e-6) << "frame " << i;
  for (size_t i = 0; i + 1 < ours.frames.size(); ++i)
    EXPECT_EQ(ours.frames[i].start + ours.frames[i].duration, ours.frames[i + 1].start) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Movies, VideoOracleTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<VideoCase>& info) {
                           return probe::testName(info.param.file);
                         });

}  // namespace
