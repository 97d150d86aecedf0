// SPDX-License-Identifier: LGPL-2.1-or-later
// Opening and closing movies through both reader families' exports.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "qtplugin.h"
#include "quicktime/movies/media_layer.h"
#include "tests/support/atom_bytes.h"
#include "tests/support/attribute_outputs.h"
#include "tests/support/printed_call.h"
#include "tests/support/test_files.h"

namespace {

constexpr const char* kOpenFileError = "OpenMovieFile error.\n";
constexpr const char* kNewMovieError = "NewMovieFromFile error.\n";

// Looks at both counters, since a start can be held with no movie open. The tests call it after a
// release to show that everything the init took was given back.
bool countsAreZero() {
  const qt::MediaLayerCounts counts = qt::mediaLayerCounts();
  return counts.qtml == 0 && counts.movies == 0;
}

class OpenCloseTest : public testing::Test {
 protected:
  // Runs after each test, so a test may end with movies open or after a failed init. Both families
  // are released whichever was used, as a release without an init is harmless, and only then are
  // the counts checked.
  void TearDown() override {
    // The faults outlast the test that set them, so they are cleared here or the next test's init
    // would fail too.
    qt::setMediaLayerFaultsForTesting({});
    QT_CODEC_release();
    QT_Play_release();
    EXPECT_TRUE(countsAreZero());
  }
};

TEST_F(OpenCloseTest, OpensAndClosesMoviesThatFfmpegMade) {
  for (const char* name : {"jpeg.mov", "mp4v.mov", "jpeg_twos.mov", "mp4v_sowt_faststart.mov", "sound_only.mov",
                           "avc1_bframes.mov", "avc1_edited.mov"}) {
    SCOPED_TRACE(name);
    const PrintedCall opened = capture([&] { return QT_CODEC_init(testfiles::movie(name).c_str()); });
    EXPECT_EQ(opened.result, 0);
    // A successful open prints nothing; the messages belong to failures.
    EXPECT_EQ(opened.output, "");
    EXPECT_EQ(QT_CODEC_release(), 0);
    EXPECT_TRUE(countsAreZero());
  }
}

TEST_F(OpenCloseTest, OpensCorpusMoviesThatFfprobeReads) {
  for (const char* name : {"qt7_animation_rle.mov", "qt7_png.mov", "qt7_prores422_proxy_apco.mov",
                           "qt7_xdcamex720p30_xdv1.mov", "vuo_16mm_h264_tmcd.mov", "iphone_sideways_avc_aac_rot90.mov",
                           "qt_mp4v_190x240_aac.mp4", "noftyp_mdat_first_jpeg_raw8.mov",
                           "coremedia_avc_268x156_video_only.mov", "coremedia_h263_amr.3gp",
                           "itunes_alac_sound_only.m4a"}) {
    const std::string path = testfiles::corpus(name);
    // The skip returns from the test body, so the first absent sample also ends the loop for the
    // names after it.
    if (path.empty()) GTEST_SKIP() << "sample corpus not present";
    SCOPED_TRACE(name);
    EXPECT_EQ(QT_Play_init(path.c_str()), 0);
    EXPECT_EQ(QT_Play_release(), 0);
  }
}

TEST_F(OpenCloseTest, OpensAMovieWithACompressedHeader) {
  const std::vector<uint8_t> compressed =
      testatoms::withCompressedMovie(testfiles::readAll(testfiles::movie("jpeg_twos.mov")));
  ASSERT_FALSE(compressed.empty());
  const std::string path = testfiles::writeScratchFile("compressed_header.mov", compressed);
  EXPECT_EQ(QT_CODEC_init(path.c_str()), 0);
  // Opening alone would not show that the compressed header was read properly, so the sizes, track
  // numbers and frame rate are queried from it as well.
  Outputs o;
  ASSERT_EQ(o.decoderQuery(), 0);
  EXPECT_EQ(o.width, 160);
  EXPECT_EQ(o.height, 120);
  EXPECT_EQ(o.videoTrack, 1);
  EXPECT_EQ(o.audioTrack, 2);
  EXPECT_DOUBLE_EQ(o.frameRate, 25.0);
}

// Each bad file fails at the step that cannot take it, with that step's message.
TEST_F(OpenCloseTest, BadFilesFailWithTheStepsMessage) {
  const std::string dir = testfiles::scratchDirectory();
  const std::string notMovie = testfiles::writeScratchFile("text.mov", {'h', 'e', 'l', 'l', 'o', '\n'});
  const std::string empty = testfiles::writeScratchFile("empty.mov", {});
  std::vector<uint8_t> movie = testfiles::readAll(testfiles::movie("jpeg.mov"));
  // The subtraction is unsigned, so the movie must be longer than 100 bytes.
  movie.resize(movie.size() - 100);  // moov is last: cut inside it
  const std::string truncated = testfiles::writeScratchFile("truncated.mov", movie);
  struct Case {
    std::string path;
    const char* message;
  };
  // The first three paths cannot be opened as a file: one is missing, one is a directory and one
  // is empty. The others open, but hold no complete movie, so the failure comes one step later
  // with the other message.
  std::vector<Case> cases = {
      {dir + "/missing.mov", kOpenFileError},
      {dir, kOpenFileError},
      {"", kOpenFileError},
      {empty, kNewMovieError},
      {notMovie, kNewMovieError},
      {truncated, kNewMovieError},
  };
  for (const char* name : {"broken_no_moov.mp4", "truncated_moov_1k.mov"}) {
    const std::string path = testfiles::corpus(name);
    // Absent samples are left out rather than skipping the test, so the cases made above still
    // run.
    if (!path.empty()) cases.push_back({path, kNewMovieError});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const PrintedCall opened = capture([&] { return QT_CODEC_init(c.path.c_str()); });
    EXPECT_EQ(opened.result, -1);
    EXPECT_EQ(opened.output, c.message);
    // A failed init still needs its release, which succeeds and brings the counts back to zero.
    EXPECT_EQ(QT_CODEC_release(), 0);
    EXPECT_TRUE(countsAreZero());
  }
  const PrintedCall nullPath = capture([] { return QT_Play_init(nullptr); });
  EXPECT_EQ(nullPath.result, -1);
  EXPECT_EQ(nullPath.output, kOpenFileError);
}

TEST_F(OpenCloseTest, MediaLayerFailuresPrintTheirMessages) {
  qt::setMediaLayerFaultsForTesting({true, false});
  PrintedCall opened = capture([] { return QT_CODEC_init(testfiles::movie("jpeg.mov").c_str()); });
  EXPECT_EQ(opened.result, -1);
  EXPECT_EQ(opened.output, "QuickTime is not installed on this computer. Exiting.\n");
  EXPECT_EQ(QT_CODEC_release(), 0);
  EXPECT_TRUE(countsAreZero());

  // Replaces both flags at once: the first step works again and the second now fails, which is why
  // one start remains counted below.
  qt::setMediaLayerFaultsForTesting({false, true});
  opened = capture([] { return QT_Play_init(testfiles::movie("jpeg.mov").c_str()); });
  EXPECT_EQ(opened.result, -1);
  EXPECT_EQ(opened.output, "Could not initialize QuickTime. Exiting.\n");
  EXPECT_EQ(qt::mediaLayerCounts().qtml, 1);  // started, not entered, until release
  EXPECT_EQ(QT_Play_release(), 0);
  EXPECT_TRUE(countsAreZero());
}

TEST_F(OpenCloseTest, CallsOutOfOrderChangeNothing) {
  const std::string movie = testfiles::movie("jpeg.mov");
  EXPECT_EQ(QT_CODEC_release(), 0);  // release without init
  EXPECT_TRUE(countsAreZero());

  ASSERT_EQ(QT_CODEC_init(movie.c_str()), 0);
  const qt::MediaLayerCounts opened = qt::mediaLayerCounts();
  const PrintedCall second = capture([&] { return QT_CODEC_init(movie.c_str()); });
  EXPECT_EQ(second.result, -1);
  // No message, because the init is refused for the movie already open and not by one of the
  // opening steps.
  EXPECT_EQ(second.output, "");
  EXPECT_EQ(qt::mediaLayerCounts().qtml, opened.qtml);

  // The player's release must not end the decoder's start.
  EXPECT_EQ(QT_Play_release(), 0);
  EXPECT_EQ(qt::mediaLayerCounts().qtml, opened.qtml);
  EXPECT_EQ(QT_CODEC_release(), 0);
  EXPECT_EQ(QT_CODEC_release(), 0);  // a second release
  EXPECT_TRUE(countsAreZero());

  // A failed init also blocks a second one until release.
  EXPECT_EQ(capture([] { return QT_Play_init(""); }).result, -1);
  // The path is good this time, so only the earlier failure can be the cause. The init after the
  // release then succeeds with the same path.
  EXPECT_EQ(capture([&] { return QT_Play_init(movie.c_str()); }).result, -1);
  EXPECT_EQ(QT_Play_release(), 0);
  EXPECT_EQ(QT_Play_init(movie.c_str()), 0);
}

TEST_F(OpenCloseTest, BothFamiliesHoldMoviesAtOnce) {
  ASSERT_EQ(QT_CODEC_init(testfiles::movie("jpeg.mov").c_str()), 0);
  ASSERT_EQ(QT_Play_init(testfiles::movie("sound_only.mov").c_str()), 0);
  // Both families add to one shared count: 1 for the decoder and 1 for the player.
  EXPECT_EQ(qt::mediaLayerCounts().qtml, 2);
  EXPECT_EQ(QT_CODEC_release(), 0);
  EXPECT_EQ(qt::mediaLayerCounts().qtml, 1);  // the player's start is still counted
  EXPECT_EQ(QT_Play_release(), 0);
}

TEST_F(OpenCloseTest, ReadOnlyFileOpensReadOnly) {
  const std::string path =
      testfiles::writeScratchFile("read_only.mov", testfiles::readAll(testfiles::movie("jpeg.mov")));
  // Mode 0444 removes write permission, so for an ordinary user an open that asked to write would
  // fail here.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(QT_CODEC_init(path.c_str()), 0);
}

// A path of QTPLUGIN_PATH_MAX (255) characters fits; one more cannot be named and fails cleanly.
TEST_F(OpenCloseTest, PathLengthLimit) {
  const size_t limit = QTPLUGIN_PATH_MAX;
  const std::string base = testfiles::scratchDirectory() + "/";
  std::string path = base;
  // Fills the path with directories of at most 60 characters, as file systems also limit the
  // length of a single name. From a base of 30 the size goes 91, 152, 213, then 22 letters and a
  // slash make 236, leaving 19 for the file name. The base itself must be shorter than 255.
  while (path.size() < limit - 20) {
    path += std::string(std::min<size_t>(60, limit - 20 - path.size()), 'd') + "/";
  }
  std::filesystem::create_directories(path);
  path += std::string(limit - path.size(), 'm');
  ASSERT_EQ(path.size(), 255u);
  // Without options copy_file throws when the target exists, so the scratch directory must not
  // still hold this file.
  std::filesystem::copy_file(testfiles::movie("jpeg.mov"), path);
  EXPECT_EQ(QT_CODEC_init(path.c_str()), 0);
  EXPECT_EQ(QT_CODEC_release(), 0);

  const std::string tooLong = path + "x";
  const PrintedCall opened = capture([&] { return QT_CODEC_init(tooLong.c_str()); });
  EXPECT_EQ(opened.result, -1);
  EXPECT_EQ(opened.output, kOpenFileError);
}

TEST_F(OpenCloseTest, GetAttrBeforeOrAfterAFailedInitWritesNothing) {
  // One object serves all three queries, so a write by any of them would show in the last check.
  Outputs o;
  EXPECT_EQ(o.decoderQuery(), -1);
  capture([] { return QT_CODEC_init(""); });
  EXPECT_EQ(o.decoderQuery(), -1);
  EXPECT_EQ(o.playerQuery(), -1);
  EXPECT_TRUE(o.untouched());
}

}  // namespace
