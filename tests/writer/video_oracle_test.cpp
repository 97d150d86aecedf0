// Movies written through the exports, judged by ffprobe and ffmpeg's decoder.
#include <gtest/gtest.h>

#include "tests/reader/probe.h"
#include "tests/support/test_files.h"
#include "tests/writer/movie_writing.h"

namespace {

TEST(VideoOracle, Smoke) {
  const std::string path = getenv("KEEP") ? std::string(getenv("KEEP")) : testfiles::scratchDirectory() + "/smoke.mov";
  writing::VideoMovie movie;
  const writing::Written w = writing::writeVideoMovie(path, movie);
  EXPECT_EQ(w.init, 0);
  EXPECT_EQ(w.start, 0);
  EXPECT_EQ(w.stop, 0);
  EXPECT_EQ(w.release, 0);
  EXPECT_EQ(w.output, "");
  std::printf("%s\n", probe::run("ffprobe -v error -show_streams -show_format '" + path + "'").c_str());
  const auto frames = writing::ffmpegFrames(path, movie.width, movie.height);
  ASSERT_EQ(frames.size(), 5u);
  std::printf("psnr %f\n", writing::psnr(writing::patternFrame(64, 48, 0), frames[0]));
}

}  // namespace
