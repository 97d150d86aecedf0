// SPDX-License-Identifier: LGPL-2.1-or-later
// qtplug encode, as a user runs it, on Y4M and WAV files that ffmpeg makes:
// the movies it writes judged by ffmpeg and ffprobe, and the codes it refuses.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/probe.h"
#include "tests/support/test_files.h"
#include "tests/writer/movie_writing.h"

namespace {

// qtplug encode, as a user runs it, on a Y4M file that ffmpeg makes.
TEST(QtplugEncode, WritesAY4mFileIntoAMovie) {
  const std::string folder = testfiles::scratchDirectory();
  const std::string input = folder + "/input.y4m";
  probe::run("ffmpeg -v error -y -f lavfi -i testsrc=duration=0.2:size=48x32:rate=25 -pix_fmt yuv420p '" + input + "'");
  const auto original = writing::ffmpegFrames(input, 48, 32);
  ASSERT_EQ(original.size(), 5u);
  for (const char* codec : {"14", "raw", "SVQ1", "SVQ3"}) {
    for (const char* path : {"direct", "sequence"}) {
      SCOPED_TRACE(std::string(codec) + " " + path);
      const std::string output = folder + "/encoded.mov";
      EXPECT_EQ(probe::run(std::string(QTPLUG_PATH) + " -y encode '" + input + "' '" + output + "' --codec " + codec +
                           " --path " + path + " && echo done"),
                "done\n");
      const auto decoded = writing::ffmpegFrames(output, 48, 32);
      ASSERT_EQ(decoded.size(), original.size());
      for (size_t i = 0; i < decoded.size(); ++i) EXPECT_GT(writing::lumaPsnr(original[i], decoded[i], 48, 32), 30) << i;
    }
  }
  const std::string list = probe::run(std::string(QTPLUG_PATH) + " encode --list-codecs");
  EXPECT_NE(list.find("14     'jpeg' Photo JPEG         yes"), std::string::npos) << list;
  EXPECT_NE(list.find("27     'SVQ3' Sorenson Video 3   yes"), std::string::npos) << list;
  // A codec the table does not have is refused before anything is written.
  EXPECT_EQ(probe::run(std::string(QTPLUG_PATH) + " encode '" + input + "' '" + folder + "/x.mov' --codec 999 2>&1"),
            "qtplug encode: unknown codec '999' (see --list-codecs)\n");
}

// qtplug encode with a WAV file beside the Y4M file: both tracks, the sound to the frame and to the sample.
TEST(QtplugEncodeSound, WritesAWavFileBesideTheFrames) {
  const std::string folder = testfiles::scratchDirectory();
  const std::string video = folder + "/frames.y4m", sound = folder + "/sound.wav", movie = folder + "/both_qtplug.mov";
  probe::run("ffmpeg -v error -y -f lavfi -i testsrc=duration=0.4:size=32x32:rate=25 -pix_fmt yuv420p '" + video +
             "' -f lavfi -i sine=duration=0.4:sample_rate=22050 -ac 2 -c:a pcm_s16le '" + sound + "'");
  for (const char* format : {"76", "sowt", "ima4"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(probe::run(std::string(QTPLUG_PATH) + " -y encode '" + video + "' '" + movie + "' --audio '" + sound +
                         "' --audio-codec " + format + " && echo done"),
              "done\n");
    const nlohmann::json streams = probe::streams(movie);
    EXPECT_EQ(probe::number(probe::firstStream(streams, "video")["nb_frames"]), 10);
    const nlohmann::json audio = probe::firstStream(streams, "audio");
    const bool ima4 = std::string(format) == "ima4";
    // 8820 frames; 'ima4' ends on a whole packet of 64.
    EXPECT_EQ(probe::number(audio["duration_ts"]), ima4 ? 8832 : 8820);
    if (!ima4) {
      EXPECT_EQ(probe::run("ffmpeg -v error -i '" + movie + "' -map 0:a -f s16le - | cksum"),
                probe::run("ffmpeg -v error -i '" + sound + "' -f s16le - | cksum"));
    }
  }
  EXPECT_EQ(probe::run(std::string(QTPLUG_PATH) + " encode '" + video + "' '" + movie + "' --audio '" + sound +
                       "' --audio-codec 999 2>&1"),
            "qtplug encode: unknown sound format '999'\n");
}

}  // namespace
