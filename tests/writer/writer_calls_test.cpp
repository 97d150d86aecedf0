// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoder family's file steps, parameters, format tables and frame
// conversion, through the exports and the writer's own operations.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "qtplugin.h"
#include "quicktime/movies/media_layer.h"
#include "tests/support/printed_call.h"
#include "tests/support/test_files.h"
#include "tests/writer/movie_writing.h"
#include "writer/movie_writer.h"
#include "writer/y420_to_2vuy.h"

namespace {

using writing::fourcc;

// The one line expected both for a path that cannot be created and for one that is too long. The
// trailing newline is part of it, as the comparisons are exact.
constexpr const char* kCreateError = "create file error. Exiting.\n";

// True when neither of the media layer's two counts is left raised. The tests ask it after a
// refused init as well as after release, so a start that gives up halfway must also have undone
// what it began.
bool countsAreZero() {
  const qt::MediaLayerCounts counts = qt::mediaLayerCounts();
  return counts.qtml == 0 && counts.movies == 0;
}

// The encoder exports take no handle, so whatever a test leaves open would still be open for the
// next one. TearDown therefore brings every test back to the same state, and tests may end with a
// movie still open.
class EncoderCalls : public testing::Test {
 protected:
  void TearDown() override {
    // The injected failures go first, so that none outlives its test. The release comes before the
    // check because the counts fall to zero only once an open movie is let go. Releasing with
    // nothing open returns 0, so tests that released already are not disturbed.
    qt::setMediaLayerFaultsForTesting({});
    capture([] { return QT_Encoder_release(); });
    EXPECT_TRUE(countsAreZero());
  }
  std::string scratch(const std::string& name) { return testfiles::scratchDirectory() + "/" + name; }
};

TEST(OutputFormats, TranslateTheHostsNumbers) {
  // Both -1 and an unknown number give a usable code rather than an error. For video the two agree
  // on 'y420', while for sound -1 gives 'NONE' and an unknown number gives 'QDM2'.
  EXPECT_EQ(QT_Encoder_get_v_outformat(-1), 0x79343230u);  // 'y420'
  EXPECT_EQ(QT_Encoder_get_v_outformat(999), fourcc("y420"));
  const std::pair<int32_t, const char*> video[] = {{4, "h261"}, {5, "h263"},  {12, "mjpa"}, {13, "mjpb"},
                                                   {14, "jpeg"}, {17, "raw "}, {26, "SVQ1"}, {27, "SVQ3"},
                                                   {54, "cvid"}, {1001, "mp4v"}};
  // fourcc is given an array of five characters, but the table holds pointers, hence the cast back
  // to an array. It holds only for literals of exactly four characters and their terminator, which
  // is why "raw " keeps its space.
  for (const auto& [number, code] : video)
    EXPECT_EQ(QT_Encoder_get_v_outformat(number), fourcc(*reinterpret_cast<const char(*)[5]>(code))) << number;
  EXPECT_EQ(QT_Encoder_get_a_outformat(-1), 0x4E4F4E45u);  // 'NONE'
  EXPECT_EQ(QT_Encoder_get_a_outformat(999), 0x51444D32u);  // 'QDM2'
  const std::pair<int32_t, const char*> audio[] = {{32, "MAC3"}, {33, "MAC6"}, {75, "sowt"}, {76, "twos"},
                                                   {81, "ulaw"}, {82, "alaw"}, {1000, "QDM2"}};
  for (const auto& [number, code] : audio)
    EXPECT_EQ(QT_Encoder_get_a_outformat(number), fourcc(*reinterpret_cast<const char(*)[5]>(code))) << number;

  // With two known numbers the result is the bitwise AND of both codes. For 75 and 5 that is
  // 'sowt' 0x736F7774 & 'h263' 0x68323633 = 0x60223630. A -1 on one side leaves the other side's
  // code as it is, and -1 on both gives 0. An unknown number gives 0 too, although the lookups
  // above answer it with a default code.
  struct CheckCase {
    int32_t audio, video;
    uint32_t expected;
  };
  const CheckCase checks[] = {
      {-1, -1, 0},         {75, -1, fourcc("sowt")}, {75, 5, 0x60223630u}, {75, 999, 0},
      {-1, 14, fourcc("jpeg")}, {999, -1, 0},       {76, 1001, fourcc("twos") & fourcc("mp4v")},
  };
  for (const CheckCase& c : checks)
    EXPECT_EQ(QT_Encoder_Check(c.audio, c.video), c.expected) << c.audio << ", " << c.video;
}

// Works on a MovieWriter of its own, without opening a file: the switches depend on the setters
// alone.
TEST(EncoderParameters, SwitchVideoAndSoundOnAndOff) {
  MovieWriter writer;
  EXPECT_FALSE(writer.videoIsEnabled());
  writer.setVideoSize(640, 480);
  EXPECT_TRUE(writer.videoIsEnabled());
  writer.setVideoSize(0, 480);
  EXPECT_FALSE(writer.videoIsEnabled());
  // The last video setter decides. The width is still 0 from the call above, yet valid timing
  // switches video on again, and a duration of 0 switches it off.
  writer.setVideoTiming(1, 25, fourcc("y420"), fourcc("jpeg"));
  EXPECT_TRUE(writer.videoIsEnabled());
  writer.setVideoTiming(0, 25, fourcc("y420"), fourcc("jpeg"));
  EXPECT_FALSE(writer.videoIsEnabled());

  // A source alone does not switch sound on; the destination does. This is why the tests that
  // write sound call QT_Encoder_a_SetParamsDst after QT_Encoder_SetParams.
  writer.setSoundSource(2, 44100, 16);
  EXPECT_FALSE(writer.audioIsEnabled());
  writer.setSoundDestination(2, 44100, 16);
  EXPECT_TRUE(writer.audioIsEnabled());
  writer.setSoundDestination(0, 44100, 16);
  EXPECT_FALSE(writer.audioIsEnabled());
  // All parameters at once never switch sound on, only off.
  writer.setParameters(64, 48, 1, 25, fourcc("y420"), fourcc("jpeg"), 2, 44100, 16, fourcc("NONE"), 2, 44100, 16,
                       fourcc("twos"));
  EXPECT_TRUE(writer.videoIsEnabled());
  EXPECT_FALSE(writer.audioIsEnabled());
  // Sound has to be on before the next call can show that it switches it off. In that call the
  // width of 0 ends video and the source rate of 0 ends sound, while the destination's values are
  // all valid.
  writer.setSoundDestination(2, 44100, 16);
  writer.setParameters(0, 48, 1, 25, 0, 0, 2, 0, 16, 0, 2, 44100, 16, 0);
  EXPECT_FALSE(writer.videoIsEnabled());
  EXPECT_FALSE(writer.audioIsEnabled());
  // Switched on once more, this time to show that a source of no channels is enough to switch
  // sound off.
  writer.setSoundDestination(1, 8000, 8);
  writer.setSoundSource(0, 8000, 8);
  EXPECT_FALSE(writer.audioIsEnabled());
}

TEST(FrameConversion, PacksBlocksAsGiven) {
  // Y' 1 2 3 4 / 5 6 7 8, Cb 10 30, Cr 20 40.
  const uint8_t frame[12] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 30, 20, 40};
  // The picture has four bytes for two pixels, in the order Cb, Y', Cr, Y'. The frame has one
  // chroma row for two lines, so both lines of the picture repeat it: 10 and 20 for the left pair,
  // 30 and 40 for the right one.
  uint8_t picture[16] = {};
  EXPECT_EQ(y420To2vuy(4, 2, frame, 4, frame + 8, 2, frame + 10, 2, picture, 8), 0);
  const std::vector<uint8_t> expected = {10, 1, 20, 2, 30, 3, 40, 4, 10, 5, 20, 6, 30, 7, 40, 8};
  EXPECT_EQ(std::vector<uint8_t>(picture, picture + 16), expected);
}

// Odd sizes: nothing outside the host's frame ((w × 3h) / 2 bytes) is read,
// nothing outside the picture (2w × h) written; the last column and row take
// the chroma of the block before them.
TEST(FrameConversion, OddSizesStayInsideBothBuffers) {
  // The sizes include 1 in either direction, where the halved chroma planes have no column or no
  // row at all. A 1 × 1 frame is 3 / 2 = 1 byte, its luma alone.
  for (int w = 1; w <= 7; ++w) {
    for (int h = 1; h <= 5; ++h) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      const size_t frameSize = (size_t(w) * 3 * size_t(h)) / 2;
      std::vector<uint8_t> frame(frameSize);
      for (size_t i = 0; i < frameSize; ++i) frame[i] = uint8_t(i + 1);
      // Each buffer in memory of exactly its size: AddressSanitizer sees any byte outside.
      std::vector<uint8_t> exact(frame);
      // The frame's bytes run from 1 to at most 52 (7 × 5), and absent chroma is expected as 128.
      // A byte the conversion left at 0xEE therefore cannot pass for a right one.
      std::vector<uint8_t> picture(size_t(w) * 2 * size_t(h), 0xEE);
      const ptrdiff_t W = w, H = h;
      // Cr starts at 5wh / 4 rounded down, not right behind Cb, and for odd sizes the two differ.
      // At 3 × 3 the luma takes bytes 0 to 8, the single Cb is byte 9, and Cr is byte 45 / 4 = 11
      // of the 13.
      y420To2vuy(w, h, exact.data(), W, exact.data() + W * H, W / 2, exact.data() + (5 * W * H) / 4, W / 2,
                 picture.data(), W * 2);
      const int chromaColumns = w / 2, chromaRows = h / 2;
      for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
          // The start of the four-byte block that column c belongs to; even columns have their
          // luma at byte 1 and odd ones at byte 3.
          const uint8_t* pixel = picture.data() + r * 2 * w + (c / 2) * 4;
          EXPECT_EQ(pixel[c % 2 == 0 ? 1 : 3], frame[size_t(r * w + c)]);
          // Columns and rows beyond the halved chroma planes take the last one there is. At width
          // 5 there are two chroma columns, so column 4, whose half is 2, uses column 1. With no
          // chroma plane the index becomes -1, which hasChroma keeps from being used.
          const int cc = std::min(c / 2, chromaColumns - 1), cr = std::min(r / 2, chromaRows - 1);
          const bool hasChroma = chromaRows > 0 && chromaColumns > 0;
          EXPECT_EQ(pixel[0], hasChroma ? frame[size_t(w * h + cr * chromaColumns + cc)] : 128);
          // An odd width ends in half a block, Cb and Y' only. Its Cr would lie in the next row,
          // or past the picture's end, so Cr is checked from the odd column of each pair.
          if (c % 2 == 1) {
            EXPECT_EQ(pixel[2], hasChroma ? frame[size_t((5 * w * h) / 4 + cr * chromaColumns + cc)] : 128);
          }
        }
      }
    }
  }
}

TEST_F(EncoderCalls, AnEmptyMovieIsAValidFile) {
  const std::string path = scratch("empty.mov");
  EXPECT_EQ(capture([&] { return QT_Encoder_init(path.c_str()); }).result, 0);
  // The count is of sample bytes, so what init itself writes to the file does not show in it.
  EXPECT_EQ(QT_Encoder_ftell(), 0);
  EXPECT_EQ(capture([] { return QT_Encoder_release(); }).result, 0);
  EXPECT_TRUE(countsAreZero());
  const PrintedCall opened = capture([&] { return QT_CODEC_init(path.c_str()); });
  EXPECT_EQ(opened.result, 0) << opened.output;
  QT_CODEC_release();
}

// A Movie Toolbox that does not start ends the media layer's start at once,
// and the next init tries again; a media layer that does not start leaves
// every init refused until release. Neither creates the file.
TEST_F(EncoderCalls, MediaLayerFailuresPrintTheirMessages) {
  const std::string path = scratch("media_layer.mov");
  const auto init = [&] { return QT_Encoder_init(path.c_str()); };
  // The second flag makes the Movie Toolbox fail and the first, further down, the media layer
  // itself. The message printed tells which of the two was met.
  qt::setMediaLayerFaultsForTesting({false, true});
  PrintedCall failed = capture(init);
  EXPECT_EQ(failed.result, -1);
  EXPECT_EQ(failed.output, "Could not initialize QuickTime. Exiting.\n");
  EXPECT_TRUE(countsAreZero());
  EXPECT_FALSE(std::filesystem::exists(path));
  qt::setMediaLayerFaultsForTesting({});
  EXPECT_EQ(capture(init).result, 0);
  EXPECT_EQ(capture([] { return QT_Encoder_release(); }).result, 0);
  // The successful init created the file. It has to go, or the check below that a refused init
  // creates nothing would find this one.
  std::filesystem::remove(path);

  qt::setMediaLayerFaultsForTesting({true, false});
  failed = capture(init);
  EXPECT_EQ(failed.result, -1);
  EXPECT_EQ(failed.output, "QuickTime is not installed on this computer. Exiting.\n");
  EXPECT_TRUE(countsAreZero());
  qt::setMediaLayerFaultsForTesting({});
  // The injected failure is gone, yet init is still refused, and without a message: the failed
  // start is remembered until the release below. The last init then succeeds, and TearDown closes
  // its movie.
  const PrintedCall refused = capture(init);
  EXPECT_EQ(refused.result, -1);
  EXPECT_EQ(refused.output, "");
  EXPECT_TRUE(countsAreZero());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(capture([] { return QT_Encoder_release(); }).result, 0);
  EXPECT_EQ(capture(init).result, 0);
}

// A track whose start failed is gone: the movie keeps no empty track of it,
// and the host may start it again, with other parameters, in the same movie.
TEST_F(EncoderCalls, AFailedStartCanBeTriedAgain) {
  const std::string path = scratch("tried_again.mov");
  for (const int32_t videoPath : {1, 2}) {
    SCOPED_TRACE(videoPath == 1 ? "direct" : "sequence");
    ASSERT_EQ(capture([&] { return QT_Encoder_init(path.c_str()); }).result, 0);
    // Each track gets one value that cannot work: '2vuy' as the input of the video, nine channels
    // as the source of the sound. All the other parameters are good ones.
    QT_Encoder_v_SetParams(32, 16);
    QT_Encoder_v_SetParamsEx(1, 25, fourcc("2vuy"), fourcc("jpeg"));
    QT_Encoder_a_SetParamsSrc(9, 44100, 16);
    QT_Encoder_a_SetParamsDst(2, 44100, 16);
    QT_Encoder_a_SetParamsEx(fourcc("NONE"), fourcc("twos"));
    int32_t block = -1;
    // Only the video's message is printed, so this call ends before it reaches the sound. The
    // sound's failure therefore needs a start of its own. Neither call may write the block length,
    // which stays -1.
    PrintedCall start = capture([&] { return QT_Encoder_start(&block, 4096, videoPath); });
    EXPECT_EQ(start.result, -1);
    EXPECT_EQ(start.output, "not support the format of the input data.");
    start = capture([&] { return QT_Encoder_audio_start(&block, 4096); });
    EXPECT_EQ(start.result, -1);
    EXPECT_EQ(start.output, "SoundConverter open error.\n");
    EXPECT_EQ(block, -1);

    // Only the two bad values are replaced; size, destination and formats still hold from the
    // calls before the failed start.
    QT_Encoder_v_SetParamsEx(1, 25, fourcc("y420"), fourcc("jpeg"));
    QT_Encoder_a_SetParamsSrc(2, 44100, 16);
    start = capture([&] { return QT_Encoder_start(&block, 4096, videoPath); });
    ASSERT_EQ(start.result, 0) << start.output;
    EXPECT_EQ(block, 4096);
    const std::vector<uint8_t> frame = writing::patternFrame(32, 16, 0);
    // 1024 frames of 16-bit stereo are 4096 bytes, the block length that the start has just
    // accepted.
    const std::vector<uint8_t> sound = writing::soundSamples(2, 16, 1024, 0);
    int32_t bytes = 0;
    EXPECT_EQ(capture([&] { return QT_Encoder_video(frame.data(), 0, &bytes, videoPath); }).result, 0);
    EXPECT_EQ(capture([&] { return QT_Encoder_audio(sound.data(), 0, &bytes); }).result, 0);
    EXPECT_EQ(capture([&] { return QT_Encoder_stop(videoPath); }).result, 0);
    EXPECT_EQ(capture([] { return QT_Encoder_release(); }).result, 0);

    const writing::Attributes a = writing::readAttributes(path);
    ASSERT_EQ(a.getAttr, 0);
    // Video as track 1 and sound as track 2 show that the failed starts left no track behind. The
    // lengths are those of the one frame, 1 / 25 s, and the one block, 1024 / 44100 s.
    EXPECT_EQ(a.videoTrack, 1);
    EXPECT_EQ(a.audioTrack, 2);
    EXPECT_EQ(a.width, 32);
    EXPECT_EQ(a.height, 16);
    EXPECT_NEAR(a.videoSeconds, 1 / 25.0, 1e-9);
    EXPECT_EQ(a.channels, 2);
    EXPECT_NEAR(a.audioSeconds, 1024 / 44100.0, 1e-9);
  }
}

TEST_F(EncoderCalls, PathsThatCannotBeCreated) {
  const std::string folder = scratch("folder");
  std::filesystem::create_directory(folder);
  std::vector<std::pair<std::string, std::string>> paths = {
      {"missing folder", scratch("missing/movie.mov")},
      {"a directory", folder},
      {"empty", ""},
  };
#ifndef _WIN32
  // File modes bind an ordinary user and not the superuser, so these two cases depend on who runs
  // the tests. The file's three bytes serve the last check: an init that truncated it before
  // failing would leave it with another size.
  const std::string readOnlyFolder = scratch("read_only");
  std::filesystem::create_directory(readOnlyFolder);
  chmod(readOnlyFolder.c_str(), 0555);
  const std::string readOnlyFile = testfiles::writeScratchFile("read_only.mov", {1, 2, 3});
  chmod(readOnlyFile.c_str(), 0444);
  paths.push_back({"read-only folder", readOnlyFolder + "/movie.mov"});
  paths.push_back({"read-only file", readOnlyFile});
#endif
  for (const auto& [what, path] : paths) {
    SCOPED_TRACE(what);
    const PrintedCall init = capture([&] { return QT_Encoder_init(path.c_str()); });
    EXPECT_EQ(init.result, -1);
    EXPECT_EQ(init.output, kCreateError);
    EXPECT_TRUE(countsAreZero());
    // Release after a refused init is a success that does nothing, so a host may call it without
    // looking at what init returned.
    EXPECT_EQ(capture([] { return QT_Encoder_release(); }).result, 0);
  }
#ifndef _WIN32
  struct stat status;
  ASSERT_EQ(stat(readOnlyFile.c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 3);  // untouched
#endif
}

TEST_F(EncoderCalls, APathOverTheLimitIsRefusedBeforeAnythingStarts) {
  // The file's name alone has 304 characters, so the outcome does not hang on how long the scratch
  // folder's path is.
  const std::string path = scratch(std::string(300, 'a') + ".mov");
  const PrintedCall init = capture([&] { return QT_Encoder_init(path.c_str()); });
  EXPECT_EQ(init.result, -1);
  EXPECT_EQ(init.output, kCreateError);
  EXPECT_TRUE(countsAreZero());
  EXPECT_EQ(capture([] { return QT_Encoder_init(nullptr); }).result, -1);
  EXPECT_TRUE(countsAreZero());
}

TEST_F(EncoderCalls, AnExistingFileIsReplacedWhole) {
  const std::string path = testfiles::writeScratchFile("existing.mov", std::vector<uint8_t>(1000000, 0xAB));
  const writing::Written written = writing::writeVideoMovie(path, {fourcc("jpeg"), 32, 16, 2, 1, 25, 1});
  ASSERT_EQ(written.release, 0) << written.output;
  const std::vector<uint8_t> bytes = testfiles::readAll(path);
  // Had the new movie been written over the old bytes without cutting the file, the size would
  // still be a million or more. The bound on 0xAB is not zero because that value can also occur in
  // the movie's own bytes.
  EXPECT_LT(bytes.size(), 1000000u);
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "ftyp");
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xAB) < 200, true);
  const PrintedCall opened = capture([&] { return QT_CODEC_init(path.c_str()); });
  EXPECT_EQ(opened.result, 0);
  QT_CODEC_release();
}

// The movie's name is its file's own, not the folders it was made in.
TEST_F(EncoderCalls, TheMovieIsNamedAfterItsFileAlone) {
  const std::string folder = scratch("a_host_folder");
  std::filesystem::create_directory(folder);
  const std::string path = folder + "/named.mov";
  ASSERT_EQ(capture([&] { return QT_Encoder_init(path.c_str()); }).result, 0);
  ASSERT_EQ(capture([] { return QT_Encoder_release(); }).result, 0);
  const std::vector<uint8_t> bytes = testfiles::readAll(path);
  const std::string file(bytes.begin(), bytes.end());
  // The user data item: its size, 'name', the name's characters.
  const std::string item = std::string("\0\0\0\x11name", 8) + "named.mov";
  // The size 0x11 is 17: four bytes of size, four of 'name' and nine of "named.mov". The explicit
  // length of 8 keeps the leading zero bytes, at which a plain C string would end.
  EXPECT_NE(file.find(item), std::string::npos);
  EXPECT_EQ(file.find("a_host_folder"), std::string::npos);
}

TEST_F(EncoderCalls, TheByteCountFollowsTheSamples) {
  const std::string path = scratch("count.mov");
  const writing::Written written = writing::writeVideoMovie(path, {fourcc("jpeg"), 32, 16, 3, 1, 25, 1});
  ASSERT_EQ(written.release, 0);
  EXPECT_GT(written.bytes, 0);
  // Still the finished movie's total, until the next successful init.
  EXPECT_EQ(QT_Encoder_ftell(), written.bytes);
  // An init that fails must leave the finished movie's total alone; only the successful one below
  // sets it back to 0.
  EXPECT_EQ(capture([] { return QT_Encoder_init(nullptr); }).result, -1);
  EXPECT_EQ(QT_Encoder_ftell(), written.bytes);
  EXPECT_EQ(capture([&] { return QT_Encoder_init(path.c_str()); }).result, 0);
  EXPECT_EQ(QT_Encoder_ftell(), 0);
}

TEST_F(EncoderCalls, CallsOutOfOrderChangeNothing) {
  const std::vector<uint8_t> frame = writing::patternFrame(32, 16, 0);
  // A value no call would store here by chance, so a refused frame that wrote its byte count would
  // show.
  int32_t bytes = 7;
  // Nothing open.
  EXPECT_EQ(capture([&] { return QT_Encoder_video(frame.data(), 0, &bytes, 1); }).result, -1);
  EXPECT_EQ(bytes, 7);
  EXPECT_EQ(capture([] { return QT_Encoder_release(); }).result, 0);
  EXPECT_TRUE(countsAreZero());

  const std::string path = scratch("order.mov");
  ASSERT_EQ(capture([&] { return QT_Encoder_init(path.c_str()); }).result, 0);
  // The refused second init must not disturb the movie already open, since all the calls that
  // follow work on it.
  EXPECT_EQ(capture([&] { return QT_Encoder_init(path.c_str()); }).result, -1);  // a second init
  // A size of 0 switches video off, so the start below has nothing to do and returns 0. A frame
  // sent then still fails, as there is no track to take it.
  QT_Encoder_v_SetParams(0, 0);
  int32_t block = 0;
  EXPECT_EQ(capture([&] { return QT_Encoder_start(&block, 0, 1); }).result, 0);  // nothing enabled, nothing started
  const PrintedCall early = capture([&] { return QT_Encoder_video(frame.data(), 0, &bytes, 1); });
  EXPECT_EQ(early.result, -1);
  EXPECT_EQ(early.output, "video encoder error! \n");
  QT_Encoder_SetParams(32, 16, 1, 25, fourcc("y420"), fourcc("jpeg"), 0, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(capture([&] { return QT_Encoder_start(&block, 0, 1); }).result, 0);
  EXPECT_EQ(capture([&] { return QT_Encoder_video_start(1); }).result, -1);  // started already
  // The path given with a frame has to be the one its track was started on. The refusal costs
  // nothing: the same frame on path 1 is taken right after.
  EXPECT_EQ(capture([&] { return QT_Encoder_video(frame.data(), 0, &bytes, 2); }).result, -1);  // the other path
  EXPECT_EQ(capture([&] { return QT_Encoder_video(frame.data(), 0, &bytes, 1); }).result, 0);
  EXPECT_EQ(capture([&] { return QT_Encoder_stop(1); }).result, 0);
  EXPECT_EQ(capture([&] { return QT_Encoder_stop(1); }).result, -1);  // stopped already
  EXPECT_EQ(capture([&] { return QT_Encoder_video(frame.data(), 0, &bytes, 1); }).result, -1);
  EXPECT_EQ(capture([] { return QT_Encoder_release(); }).result, 0);
  // The file must open in the reader after all these refusals, so none of them may have left it
  // half changed.
  const PrintedCall opened = capture([&] { return QT_CODEC_init(path.c_str()); });
  EXPECT_EQ(opened.result, 0);
  QT_CODEC_release();
}

TEST_F(EncoderCalls, AbsurdParametersAreRefusedAtStart) {
  struct Absurd {
    const char* what;
    int32_t width, height, duration, scale;
    uint32_t input;
    const char* message;
  };
  // Each case spoils one value and keeps the rest valid. Bad sizes and timings fail as the track
  // is made, an unknown input format with a message of its own, and both paths print the same.
  const Absurd cases[] = {
      {"negative width", -64, 48, 1, 25, fourcc("y420"), "NewMovieTrack error"},
      {"negative height", 64, -2, 1, 25, fourcc("y420"), "NewMovieTrack error"},
      {"too wide", 16385, 48, 1, 25, fourcc("y420"), "NewMovieTrack error"},
      {"too high", 64, 20000, 1, 25, fourcc("y420"), "NewMovieTrack error"},
      {"negative time scale", 64, 48, 1, -25, fourcc("y420"), "NewMovieTrack error"},
      {"negative duration", 64, 48, -1, 25, fourcc("y420"), "NewMovieTrack error"},
      {"unknown input", 64, 48, 1, 25, fourcc("yuv2"), "not support the format of the input data."},
  };
  for (const Absurd& c : cases) {
    for (const int32_t path : {1, 2}) {
      SCOPED_TRACE(std::string(c.what) + (path == 1 ? " direct" : " sequence"));
      ASSERT_EQ(capture([&] { return QT_Encoder_init(scratch("absurd.mov").c_str()); }).result, 0);
      QT_Encoder_SetParams(c.width, c.height, c.duration, c.scale, c.input, fourcc("jpeg"), 0, 0, 0, 0, 0, 0, 0, 0);
      int32_t block = 0;
      const PrintedCall start = capture([&] { return QT_Encoder_start(&block, 0, path); });
      EXPECT_EQ(start.result, -1);
      EXPECT_EQ(start.output, c.message);
      EXPECT_EQ(capture([] { return QT_Encoder_release(); }).result, 0);
    }
  }
}

#ifndef _WIN32
// A file size limit stands for a full disk: it cuts writes short as a full
// disk does. The frame or sound block whose bytes do not fit fails at once
// with its message and adds nothing; every one that succeeded is in the
// movie. When only the
// movie resource does not fit, release fails and the file ends with the
// samples: no cut 'moov' is left for a reader to take for the movie.
struct FullDiskCase {
  const char* what;
  long limit;   // bytes the file may hold
  bool sound;   // blocks of 16-bit stereo 'sowt', else 'raw ' frames of 64 × 48: 9216 bytes each
  int units;    // frames or blocks, after the 36 leading bytes
  // The results as the child logs them, each followed by a space. They are compared as text, and
  // the zeros are counted to learn how many units were written.
  const char* unitResults;
  int32_t stop, release;
  const char* printed;
};

// Two units end at 36 + 2 × 9216 = 18468 bytes and a third would end at 27684, so a limit of 20000
// takes two and refuses the others. The 1532 bytes left still hold the movie resource, so release
// succeeds. In the last case only 100 bytes are left, too few for it.
const FullDiskCase kFullDisks[] = {
    {"frames fail where they reach the limit", 20000, false, 4, "0 0 -1 -1 ", 0, 0,
     "AddMediaSample errorvideo encoder error! \nAddMediaSample errorvideo encoder error! \n"},
    {"sound blocks fail where they reach the limit", 20000, true, 4, "0 0 -1 -1 ", 0, 0,
     "AddMediaSample erroraudio encoder error! \nAddMediaSample erroraudio encoder error! \n"},
    {"only the movie resource does not fit", 36 + 2 * 9216 + 100, false, 2, "0 0 ", 0, -1, "AddMovieResource error"},
};

// Writes the movie in a child process under the limit; what the calls returned, then what they printed.
std::string writeUnderLimit(const std::string& path, const FullDiskCase& c) {
  // The limit and the signal setting belong to a whole process, and a lowered hard limit cannot in
  // general be raised again. The movie is therefore written in a child, which sends its log back
  // through this pipe.
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    // By default the signal for exceeding the limit ends the process. Ignored, it lets the write
    // fail with an error, which is what the writer is to be shown.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{rlim_t(c.limit), rlim_t(c.limit)};
    setrlimit(RLIMIT_FSIZE, &limit);
    testing::internal::CaptureStdout();
    QT_Encoder_init(path.c_str());
    if (c.sound) {
      QT_Encoder_SetParams(0, 0, 0, 0, 0, 0, 2, 44100, 16, fourcc("NONE"), 2, 44100, 16, fourcc("sowt"));
      QT_Encoder_a_SetParamsDst(2, 44100, 16);
    } else {
      QT_Encoder_SetParams(64, 48, 1, 25, fourcc("y420"), fourcc("raw "), 0, 0, 0, 0, 0, 0, 0, 0);
    }
    int32_t block = 0, bytes = 0;
    // The results are logged as the calls are made, while the captured lines are added in one
    // piece at the end. The expected text follows the same order: start, units, stop, release,
    // then everything printed.
    std::string log = "start " + std::to_string(QT_Encoder_start(&block, 9216, 1)) + "\n";
    const std::vector<uint8_t> frame = writing::patternFrame(64, 48, 0);
    const std::vector<uint8_t> sound = writing::soundSamples(2, 16, 9216 / 4, 0);
    for (int i = 0; i < c.units; ++i)
      log += std::to_string(c.sound ? QT_Encoder_audio(sound.data(), 0, &bytes)
                                    : QT_Encoder_video(frame.data(), 0, &bytes, 1)) + " ";
    log += "\nstop " + std::to_string(QT_Encoder_stop(1)) + "\n";
    log += "release " + std::to_string(QT_Encoder_release()) + "\n";
    log += testing::internal::GetCapturedStdout();
    (void)!write(pipeEnds[1], log.data(), log.size());
    // Leaves at once, without running the exit handlers or flushing the buffers that the child
    // inherited from the test program.
    _exit(0);
  }
  // The parent has to give up its own writing end, or the read below would never see the end of
  // the log. It also reads before it waits, so a child whose log filled the pipe could not block
  // both of them.
  close(pipeEnds[1]);
  std::string log;
  char buffer[256];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) log.append(buffer, size_t(got));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return log;
}

TEST(EncoderFullDisk, AWriteThatFailsFailsItsCall) {
  const std::string path = testfiles::scratchDirectory() + "/full.mov";
  for (const FullDiskCase& c : kFullDisks) {
    SCOPED_TRACE(c.what);
    const std::string log = writeUnderLimit(path, c);
    EXPECT_EQ(log, "start 0\n" + std::string(c.unitResults) + "\nstop " + std::to_string(c.stop) + "\nrelease " +
                       std::to_string(c.release) + "\n" + c.printed);
    const std::vector<uint8_t> bytes = testfiles::readAll(path);
    const std::string file(bytes.begin(), bytes.end());
    // Counts the units that succeeded: "0 0 -1 -1 " has two zeros, and -1 contains none.
    const int written = int(std::count(c.unitResults, c.unitResults + std::strlen(c.unitResults), '0'));
    const writing::Attributes a = writing::readAttributes(path);
    // Where release succeeds, the length must be that of the accepted units alone: two frames last
    // 2 / 25 s, two blocks 4608 / 44100 s. Where it fails, the reader must refuse the file, which
    // ends exactly at its last sample, byte 18468.
    if (c.release == 0) {
      ASSERT_EQ(a.getAttr, 0);
      // Every frame or block that returned 0.
      EXPECT_NEAR(c.sound ? a.audioSeconds : a.videoSeconds, c.sound ? written * 2304 / 44100.0 : written / 25.0, 1e-9);
    } else {
      EXPECT_NE(a.init, 0);
      EXPECT_EQ(file.find("moov"), std::string::npos);
      EXPECT_EQ(bytes.size(), 36u + size_t(written) * 9216);
    }
  }
}
#endif

}  // namespace

namespace {

// What one attempt to start a sound track gave. The block length stays at -7 when the start did
// not report one.
struct SoundStart {
  int32_t result;
  int32_t blockBytes;
  std::string output;
};

// Starts a sound track of `format` from the host's 16-bit stereo at 44100 Hz, then releases.
SoundStart startSound(uint32_t format, int32_t blockBytes, int32_t channels = 2, int32_t rate = 44100,
                      int32_t bits = 16, int32_t sourceChannels = 2, int32_t sourceBits = 16) {
  const std::string path = testfiles::scratchDirectory() + "/sound.mov";
  // The capture spans init to release, so a test that expects a single message also shows that the
  // calls around the start printed nothing.
  testing::internal::CaptureStdout();
  QT_Encoder_init(path.c_str());
  QT_Encoder_SetParams(0, 0, 0, 0, 0, 0, sourceChannels, 44100, sourceBits, fourcc("NONE"), channels, rate, bits,
                       format);
  QT_Encoder_a_SetParamsDst(channels, rate, bits);
  int32_t accepted = -7;
  const int32_t result = QT_Encoder_start(&accepted, blockBytes, 1);
  QT_Encoder_release();
  return {result, accepted, testing::internal::GetCapturedStdout()};
}

TEST_F(EncoderCalls, TheBlockSizeFallsBackAsItMust) {
  // 'ima4' needs 64 frames (256 bytes of 16-bit stereo) for one packet.
  EXPECT_EQ(startSound(fourcc("ima4"), 256).blockBytes, 256);
  // The lengths are tried in turn: as asked, doubled, four times, then 20480. 128 bytes are 32
  // frames, too few, and 256 are enough. From 100 the tries are 25, 50 and 100 frames, so 400
  // bytes. From 40 even four times gives only 40 frames.
  EXPECT_EQ(startSound(fourcc("ima4"), 128).blockBytes, 256);      // twice the length asked for
  EXPECT_EQ(startSound(fourcc("ima4"), 100).blockBytes, 400);      // four times
  EXPECT_EQ(startSound(fourcc("ima4"), 40).blockBytes, 20480);     // then 20480 bytes
  EXPECT_EQ(startSound(fourcc("twos"), 0).blockBytes, 20480);
  EXPECT_EQ(startSound(fourcc("twos"), 4096).blockBytes, 4096);
  // 8 channels of 'ima4' settle on 20480 bytes, but their converter does not
  // begin: a start that fails reports no length.
  const SoundStart eight = startSound(fourcc("ima4"), 10, 8, 44100, 16, 8);
  EXPECT_EQ(eight.result, -1);
  EXPECT_EQ(eight.blockBytes, -7);
}

TEST_F(EncoderCalls, SoundThatCannotBeWrittenFailsAtStart) {
  struct Refused {
    const char* what;
    uint32_t format;
    int32_t channels, bits, sourceChannels, sourceBits;
  };
  const Refused cases[] = {
      {"QDesign Music 2 of three channels", fourcc("QDM2"), 3, 16, 2, 16},
      {"MACE of three channels", fourcc("MAC3"), 3, 8, 2, 16},
      {"24-bit destination", fourcc("twos"), 2, 24, 2, 16},
      {"24-bit source", fourcc("twos"), 2, 16, 2, 24},
      {"16-bit 'raw '", fourcc("raw "), 2, 16, 2, 16},
      {"nine channels", fourcc("twos"), 9, 16, 2, 16},
      {"no source channels", fourcc("twos"), 2, 16, 0, 16},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    // The same message covers every case, whether source or destination is at fault, so the case's
    // name in the trace is what tells them apart.
    const SoundStart start = startSound(c.format, 4096, c.channels, 44100, c.bits, c.sourceChannels, c.sourceBits);
    EXPECT_EQ(start.result, -1);
    EXPECT_EQ(start.output, "SoundConverter open error.\n");
    EXPECT_TRUE(countsAreZero());
  }
}

// Values the 16-bit and 16.16 fields would truncate or wrap, and rates whose
// conversion would make a block grow without bound, are refused at start.
TEST_F(EncoderCalls, AbsurdSoundParametersAreRefusedAtStart) {
  struct Absurd {
    const char* what;
    int32_t sourceChannels, sourceRate, sourceBits, channels, rate, bits;
    uint32_t format;
  };
  // One value is spoilt in each case. 65538 channels are 65536 + 2 and would read as 2 in a 16-bit
  // field. A rate of 705600000 needs more than the 16 whole bits of a 16.16 number. From 1 Hz to
  // 44100 Hz, a block of 1024 frames would grow to 45158400.
  const Absurd cases[] = {
      {"negative sample size", 2, 44100, 16, 2, 44100, -16, fourcc("ulaw")},
      {"odd sample size", 2, 44100, 16, 2, 44100, 12, fourcc("alaw")},
      {"negative source size", 2, 44100, -8, 2, 44100, 16, fourcc("twos")},
      {"705 MHz", 2, 44100, 16, 2, 705600000, 16, fourcc("sowt")},
      {"a source of 705 MHz", 2, 705600000, 16, 2, 44100, 16, fourcc("sowt")},
      {"negative rate", 2, 44100, 16, 2, -44100, 16, fourcc("twos")},
      {"a rate of 1 Hz", 2, 1, 16, 2, 44100, 16, fourcc("twos")},
      {"channels that wrap to 2", 2, 44100, 16, 65538, 44100, 16, fourcc("twos")},
      {"negative source channels", -2, 44100, 16, 2, 44100, 16, fourcc("twos")},
  };
  for (const Absurd& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(capture([&] { return QT_Encoder_init(scratch("absurd_sound.mov").c_str()); }).result, 0);
    QT_Encoder_SetParams(0, 0, 0, 0, 0, 0, c.sourceChannels, c.sourceRate, c.sourceBits, fourcc("NONE"), c.channels,
                         c.rate, c.bits, c.format);
    QT_Encoder_a_SetParamsDst(c.channels, c.rate, c.bits);
    int32_t accepted = -7;
    const PrintedCall start = capture([&] { return QT_Encoder_start(&accepted, 4096, 1); });
    EXPECT_EQ(start.result, -1);
    EXPECT_EQ(start.output, "SoundConverter open error.\n");
    // The refusal comes before a block length is reported, so the caller's variable keeps its
    // value.
    EXPECT_EQ(accepted, -7);
    EXPECT_EQ(capture([] { return QT_Encoder_release(); }).result, 0);
  }
}

// The sequence path's frame rate is worked out in 64 bits: 100000 frames a second do not overflow it.
TEST_F(EncoderCalls, AHighFrameRateStartsTheSequencePath) {
  const writing::Written written = writing::writeVideoMovie(scratch("fast.mov"), {fourcc("jpeg"), 32, 16, 2, 1, 100000, 2});
  EXPECT_EQ(written.start, 0) << written.output;
  // Both frames have to be taken as well, so the rate must serve the compression and not merely
  // get past the start.
  EXPECT_EQ(written.frameResults, std::vector<int32_t>({0, 0}));
  EXPECT_EQ(written.release, 0);
}

TEST_F(EncoderCalls, SoundBlocksOutsideTheTrackDoNothing) {
  // 4096 bytes, the length asked for at the start below, where 'sowt' accepts it.
  const std::vector<uint8_t> block(4096, 0x40);
  int32_t bytes = 7;
  // Unlike a frame, a sound block without a running track is no error: the call returns 0. That
  // nothing was written shows only in the byte count, which stays at 7.
  EXPECT_EQ(capture([&] { return QT_Encoder_audio(block.data(), 0, &bytes); }).result, 0);  // before any start
  EXPECT_EQ(bytes, 7);
  ASSERT_EQ(capture([&] { return QT_Encoder_init(scratch("blocks.mov").c_str()); }).result, 0);
  QT_Encoder_SetParams(0, 0, 0, 0, 0, 0, 2, 44100, 16, fourcc("NONE"), 2, 44100, 16, fourcc("sowt"));
  QT_Encoder_a_SetParamsDst(2, 44100, 16);
  int32_t accepted = 0;
  ASSERT_EQ(capture([&] { return QT_Encoder_audio_start(&accepted, 4096); }).result, 0);
  EXPECT_EQ(capture([&] { return QT_Encoder_audio_start(&accepted, 4096); }).result, -1);  // started already
  EXPECT_EQ(capture([&] { return QT_Encoder_audio(block.data(), 0, &bytes); }).result, 0);
  EXPECT_EQ(bytes, 4096);
  EXPECT_EQ(capture([] { return QT_Encoder_audio_stop(); }).result, 0);
  bytes = 7;
  EXPECT_EQ(capture([&] { return QT_Encoder_audio(block.data(), 0, &bytes); }).result, 0);  // after the stop
  EXPECT_EQ(bytes, 7);
  // One block of the three sent was written, the one between start and stop.
  EXPECT_EQ(QT_Encoder_ftell(), 4096);
  EXPECT_EQ(capture([] { return QT_Encoder_audio_stop(); }).result, -1);  // stopped already
}

}  // namespace
