// The video stream on the public sample movies, when they are present: every
// video track that ffmpeg decodes, the reader decodes, frame for frame.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "tests/reader/video_decode.h"
#include "tests/support/probe.h"
#include "tests/support/test_files.h"

namespace {

constexpr double kExact = 99;

struct CorpusVideo {
  const char* file;
  const char* through;  // how ffmpeg's decode is taken to 4:2:0 for comparison
  double lumaPsnr;      // the least over all frames, in dB
  double chromaPsnr;
  int framesOverFfmpeg = 0;
  const char* filter = "";  // what ffmpeg must do besides decoding to show the same picture
};

const CorpusVideo kCorpus[] = {
    {"qt7_animation_rle.mov", "uyvy422", kExact, kExact},
    {"qt7_png.mov", "uyvy422", kExact, kExact},
    {"qt7_prores422_proxy_apco.mov", "uyvy422", kExact, kExact},
    // A clean aperture of 1248 × 702 in a box of 1280 × 720, the coded size: the box shows
    // the whole picture, as ffmpeg does.
    {"qt7_xdcamex720p30_xdv1.mov", "yuv420p", kExact, kExact},
    {"vuo_16mm_h264_tmcd.mov", "yuv420p", kExact, kExact},
    // Full range, which the '2vuy' picture buffer holds as video range.
    {"qt_mp4v_190x240_aac.mp4", "yuv420p", 40, 40, 0, "scale=out_range=tv"},
    // Its edit list shows six frames, of which ffmpeg gives five.
    {"coremedia_avc_268x156_video_only.mov", "yuv420p", kExact, kExact, 1},
    {"coremedia_h263_amr.3gp", "yuv420p", kExact, kExact},
    // Full-range 4:2:2 JPEG: libjpeg-turbo's IDCT rounds a few samples one step
    // away from FFmpeg's (65 dB measured).
    {"noftyp_mdat_first_jpeg_raw8.mov", "uyvy422", 60, 45},
    // Turned a quarter: through 4:4:4 here, through ffmpeg's own filter there.
    {"iphone_sideways_avc_aac_rot90.mov", "uyvy422", kExact, 30},
};

class VideoCorpusTest : public testing::TestWithParam<CorpusVideo> {};

TEST_P(VideoCorpusTest, DecodesAsFfmpegDoes) {
  const CorpusVideo& c = GetParam();
  const std::string path = testfiles::corpus(c.file);
  if (path.empty()) GTEST_SKIP() << "the corpus is not here";
  const videotest::DecodedVideo ours = videotest::decodeVideo(path);
  ASSERT_TRUE(ours.opened);
  ASSERT_EQ(ours.startResult, 0);
  const auto theirs = videotest::ffmpegFrames(path, ours.width, ours.height, c.through, nullptr, c.filter);
  ASSERT_EQ(ours.frames.size(), theirs.size() + size_t(c.framesOverFfmpeg));
  double leastLuma = kExact, leastChroma = kExact;
  for (size_t i = 0; i < theirs.size(); ++i) {
    const auto a = videotest::planesOf(ours.frames[i + size_t(c.framesOverFfmpeg)].bytes, ours.width, ours.height);
    const auto b = videotest::planesOf(theirs[i], ours.width, ours.height);
    leastLuma = std::min(leastLuma, videotest::psnr(a.luma, b.luma));
    leastChroma = std::min({leastChroma, videotest::psnr(a.cb, b.cb), videotest::psnr(a.cr, b.cr)});
  }
  std::printf("%s: %zu frames, luma %.1f dB, chroma %.1f dB\n", c.file, ours.frames.size(), leastLuma, leastChroma);
  EXPECT_GE(leastLuma, c.lumaPsnr);
  EXPECT_GE(leastChroma, c.chromaPsnr);
}

INSTANTIATE_TEST_SUITE_P(Corpus, VideoCorpusTest, testing::ValuesIn(kCorpus),
                         [](const testing::TestParamInfo<CorpusVideo>& info) {
                           return probe::testName(info.param.file);
                         });

}  // namespace
