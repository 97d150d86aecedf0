// SPDX-License-Identifier: LGPL-2.1-or-later
// `qtplug info` prints what GetAttr reports, as text and as JSON with stable keys.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/attribute_outputs.h"
#include "tests/support/probe.h"
#include "tests/support/test_files.h"
#include "tests/support/test_movie.h"

namespace {

using ordered = nlohmann::ordered_json;

// The order matters too: the test compares this list with the keys as they come in the output.
const std::vector<std::string> kKeys = {"file",         "width",       "height",       "frameRate",    "videoTrack",
                                        "videoCodec",   "videoFormat", "videoSeconds", "audioTrack",   "audioCodec",
                                        "audioFormat",  "channels",    "sampleRate",   "bitsPerSample", "audioSeconds",
                                        "tracks"};

// The last argument turns parse exceptions off. Output that is not JSON gives a discarded value
// instead, which is why callers first assert that they hold an object.
ordered info(const std::string& path) {
  return ordered::parse(probe::run(std::string(QTPLUG_PATH) + " info --json '" + path + "'"), nullptr, false);
}

TEST(QtplugInfoTest, JsonHoldsEveryOutputAndNullForThoseNotWritten) {
  for (const char* file : {"jpeg_twos.mov", "jpeg.mov", "sound_only.mov"}) {
    SCOPED_TRACE(file);
    const std::string path = testfiles::movie(file);
    const ordered report = info(path);
    ASSERT_TRUE(report.is_object());
    std::vector<std::string> keys;
    for (const auto& item : report.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, kKeys);

    // The expected values come from the library itself, called in this process on the same movie,
    // so none are written down here. The movie is released before the comparisons start.
    ASSERT_EQ(QT_CODEC_init(path.c_str()), 0);
    Outputs o;
    ASSERT_EQ(o.decoderQuery(), 0);
    QT_CODEC_release();
    EXPECT_EQ(report["file"], path);
    EXPECT_EQ(report["width"], o.width);
    EXPECT_EQ(report["height"], o.height);
    EXPECT_EQ(report["frameRate"], o.frameRate);
    // An output still holding its untouched mark was not written by the library, and the report
    // must then say null, which is what an empty `ordered()` is.
    const bool video = o.videoTrack != kUntouchedTrack;
    EXPECT_EQ(report["videoTrack"], video ? ordered(o.videoTrack) : ordered());
    EXPECT_EQ(report["videoCodec"], video ? ordered(o.videoName) : ordered());
    // The seconds have a mark of their own, so they are judged apart from the track number.
    EXPECT_EQ(report["videoSeconds"], o.videoSeconds != kUntouchedSeconds ? ordered(o.videoSeconds) : ordered());
    const bool sound = o.audioTrack != kUntouchedTrack;
    EXPECT_EQ(report["audioTrack"], sound ? ordered(o.audioTrack) : ordered());
    EXPECT_EQ(report["audioCodec"], sound ? ordered(o.audioName) : ordered());
    EXPECT_EQ(report["channels"], sound ? ordered(o.channels) : ordered());
    EXPECT_EQ(report["sampleRate"], sound ? ordered(o.sampleRate) : ordered());
    EXPECT_EQ(report["bitsPerSample"], sound ? ordered(o.bitsPerSample) : ordered());
    EXPECT_EQ(report["audioSeconds"], o.audioSeconds != kUntouchedSeconds ? ordered(o.audioSeconds) : ordered());
  }
}

TEST(QtplugInfoTest, TextHasOneLinePerAttributeReported) {
  const std::string text = probe::run(std::string(QTPLUG_PATH) + " info '" + testfiles::movie("sound_only.mov") + "'");
  // The newlines on both sides pin down a whole line, so a longer value or a key with a prefix
  // does not match.
  EXPECT_NE(text.find("\naudioCodec: 16-bit big endian\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nsampleRate: 44100\n"), std::string::npos) << text;
  // Text leaves out what the library did not write, where the JSON has a null.
  EXPECT_EQ(text.find("videoTrack"), std::string::npos) << text;
}

// Names come from the file (and the path from the user): control characters
// and bytes that are not UTF-8 are escaped as in the JSON, so that no name
// breaks a line or forges another.
TEST(QtplugInfoTest, TextEscapesWhatWouldForgeALine) {
  testmovie::Movie layout;
  // Two bytes that are never valid in UTF-8, then a newline and a line that looks like a real
  // attribute. The true width is 160.
  layout.tracks = {testmovie::video(600, 10, 60, 160, 120, "\xff\xfe\nwidth: 9999")};
  // The path carries a newline as well. The single quotes around it in the command below let the
  // shell pass it on unchanged.
  const std::string path = testmovie::write("forged\nheight: 1.mov", layout);
  const std::string text = probe::run(std::string(QTPLUG_PATH) + " info '" + path + "'");
  EXPECT_NE(text.find("\nwidth: 160\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\nwidth: 9999"), std::string::npos) << text;
  // The movie's real height is 120, so this text could only come from the file name breaking its
  // line.
  EXPECT_EQ(text.find("\nheight: 1.mov"), std::string::npos) << text;
  // Each bad byte turns into its own U+FFFD, and the newline into a backslash and an n, which
  // keeps the whole name on one line.
  EXPECT_NE(text.find("videoCodec: \ufffd\ufffd\\nwidth: 9999\n"), std::string::npos) << text;
}

// DEL and the C1 controls (CSI, U+009B, starts a terminal's commands) are
// escaped as the C0 controls are.
TEST(QtplugInfoTest, TextEscapesDelAndC1Controls) {
  testmovie::Movie layout;
  // The bytes c2 9b are U+009B in UTF-8. The literal is split because a hex escape takes every hex
  // digit that follows, and would swallow the 2.
  layout.tracks = {testmovie::video(600, 10, 60, 160, 120, "\x7f\xc2\x9b" "2J")};
  const std::string path = testmovie::write("controls.mov", layout);
  const std::string text = probe::run(std::string(QTPLUG_PATH) + " info '" + path + "'");
  EXPECT_NE(text.find("videoCodec: \\u007f\\u009b2J\n"), std::string::npos) << text;
  // Searches the whole output, so a raw DEL fails the test wherever it is printed.
  EXPECT_EQ(text.find('\x7f'), std::string::npos) << text;
}

// Beside the library's names, each track's handler and sample format as the
// file has them: what 'Unknown codec' leaves unsaid.
TEST(QtplugInfoTest, NamesEachTracksFormat) {
  const ordered report = info(testfiles::movie("tiny_avc1_aac.mov"));
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["videoFormat"], "avc1");
  EXPECT_EQ(report["audioFormat"], "mp4a");
  // Compares the array as a whole: a missing or extra track, another order or an additional key
  // fails.
  EXPECT_EQ(report["tracks"], ordered::parse(R"([{"track": 1, "handler": "vide", "format": "avc1"},
                                                 {"track": 2, "handler": "soun", "format": "mp4a"}])"));
  const std::string text = probe::run(std::string(QTPLUG_PATH) + " info '" + testfiles::movie("tiny_avc1_aac.mov") + "'");
  EXPECT_NE(text.find("\naudioFormat: mp4a\n"), std::string::npos) << text;
  // Tracks are numbered from 1, as in the JSON.
  EXPECT_NE(text.find("\ntrack 2: soun mp4a\n"), std::string::npos) << text;
}

}  // namespace
