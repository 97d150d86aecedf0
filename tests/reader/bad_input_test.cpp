// SPDX-License-Identifier: LGPL-2.1-or-later
// Malformed movies: the attribute query gives its defined result or -1, never
// a crash or a read outside the file.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qtplugin.h"
#include "tests/support/attribute_outputs.h"
#include "tests/support/test_movie.h"
#include "tests/support/test_files.h"

namespace {

std::vector<uint8_t> movieOf(std::vector<TrackLayout> tracks, std::vector<UserDataItem> userData = {}) {
  testmovie::Movie layout;
  layout.tracks = std::move(tracks);
  layout.userData = std::move(userData);
  return testmovie::bytes(layout);
}

// Puts `value` big-endian `offset` bytes after the type field of the first
// atom of `type` (its size field is at -8).
std::vector<uint8_t> patched(std::vector<uint8_t> bytes, const char* type, long offset, uint32_t value) {
  const auto found = std::search(bytes.begin(), bytes.end(), type, type + 4);
  const size_t at = size_t((found - bytes.begin()) + 4 + offset);
  for (size_t i = 0; i < 4; ++i) bytes.at(at + i) = uint8_t(value >> (24 - 8 * i));
  return bytes;
}

// A movie of one video sample of one byte whose tables are then made to claim
// `count` samples, all in its one chunk (the 'ctts' too, when the track has one).
std::vector<uint8_t> claimingSamples(uint32_t count, bool reordered) {
  TrackLayout track = testmovie::video(600, 1, 20, 320, 240);
  if (reordered) track.compositionOffsets = {{1, 0}};
  std::vector<uint8_t> bytes = movieOf({track});
  bytes = patched(bytes, "stts", 8, count);   // the first entry's sample count
  bytes = patched(bytes, "stsc", 12, count);  // the first entry's samples per chunk
  bytes = patched(bytes, "stsz", 8, count);   // the sample count
  return reordered ? patched(bytes, "ctts", 8, count) : bytes;
}

TrackLayout soundOf(const SampleDescriptionEntry& entry) { return testmovie::sound(44100, 44100, entry); }

SampleDescriptionEntry soundFields(FourCharCode format, std::vector<uint8_t> extensions, uint16_t channels = 2,
                                   UnsignedFixed rate = 44100u << 16) {
  SoundSampleEntry fields;
  fields.channels = channels;
  fields.sampleSize = 16;
  fields.sampleRate = rate;
  fields.extensions = std::move(extensions);
  return testmovie::soundDescription(format, fields);
}

TrackLayout withoutDescription() {
  TrackLayout track = testmovie::video(600, 30, 20);
  track.descriptions.clear();
  return track;
}

struct BadCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int32_t result;                              // of the query, after an open that succeeded
  std::function<void(const Outputs&)> check;  // what the query reported
};

std::vector<BadCase> badCases() {
  const SampleDescriptionEntry shortSound = {fourcc("twos"), 1, std::vector<uint8_t>(12, 0)};
  const std::vector<uint8_t> lyingWave = {0, 0, 0x10, 0, 'w', 'a', 'v', 'e', 0, 0, 0, 0};
  const auto video = [] { return testmovie::video(600, 30, 20); };
  // Samples of one byte in one chunk of a file of about 600 bytes: no file
  // holds that many samples, so the media has none, and the rest of the movie
  // still answers. A video or sound track without samples, or without a
  // description to read them by, is passed over as though it were absent, so
  // that it hides no other track.
  const auto noSamples = [](const Outputs& o) {
    EXPECT_EQ(o.videoTrack, kUntouchedTrack);
    EXPECT_EQ(o.width, 320);
    EXPECT_EQ(o.height, 240);
    EXPECT_DOUBLE_EQ(o.frameRate, 0.0);
  };
  return {
      {"4294967295 samples in a small file", claimingSamples(4294967295u, false), 0, noSamples},
      {"100000000 samples that a 'ctts' reorders, in a small file", claimingSamples(100000000u, true), 0, noSamples},
      {"a video track without a sample description", movieOf({withoutDescription()}), 0,
       [](const Outputs& o) {
         EXPECT_EQ(o.videoTrack, kUntouchedTrack);
         EXPECT_STREQ(o.videoName, kUntouchedName);
         EXPECT_DOUBLE_EQ(o.frameRate, 0.0);
       }},
      {"a video track without a sample description, then sound",
       movieOf({withoutDescription(), soundOf(soundFields(fourcc("twos"), {}))}), 0,
       [](const Outputs& o) {
         EXPECT_EQ(o.videoTrack, kUntouchedTrack);
         EXPECT_EQ(o.audioTrack, 2);
         EXPECT_DOUBLE_EQ(o.audioSeconds, 1.0);
       }},
      {"an unknown sound format", movieOf({soundOf(soundFields(fourcc("abcd"), {}))}), 0,
       [](const Outputs& o) {
         EXPECT_STREQ(o.audioName, "Unknown codec");
         EXPECT_EQ(o.channels, 2);
       }},
      // Sound whose description cannot be read is no sound: its outputs stay
      // as the host left them, wherever the track comes.
      {"a sound description shorter than its version needs, last", movieOf({video(), soundOf(shortSound)}), 0,
       [](const Outputs& o) {
         EXPECT_EQ(o.videoTrack, 1);
         EXPECT_EQ(o.audioTrack, kUntouchedTrack);
         EXPECT_EQ(o.channels, kUntouched);
         EXPECT_STREQ(o.audioName, kUntouchedName);
       }},
      {"a sound description shorter than its version needs, then video", movieOf({soundOf(shortSound), video()}), 0,
       [](const Outputs& o) {
         EXPECT_EQ(o.audioTrack, kUntouchedTrack);
         EXPECT_EQ(o.videoTrack, 2);
       }},
      {"a sound description of 0 channels", movieOf({soundOf(soundFields(fourcc("twos"), {}, 0))}), 0,
       [](const Outputs& o) { EXPECT_EQ(o.audioTrack, kUntouchedTrack); }},
      {"a sound description of 255 channels", movieOf({soundOf(soundFields(fourcc("twos"), {}, 255))}), 0,
       [](const Outputs& o) { EXPECT_EQ(o.audioTrack, kUntouchedTrack); }},
      {"a sound description of 0 Hz", movieOf({soundOf(soundFields(fourcc("twos"), {}, 2, 0))}), 0,
       [](const Outputs& o) { EXPECT_EQ(o.audioTrack, kUntouchedTrack); }},
      {"a 'wave' that claims more bytes than the description has",
       movieOf({soundOf(soundFields(fourcc("twos"), lyingWave))}), 0,
       [](const Outputs& o) { EXPECT_STREQ(o.audioName, "16-bit big endian"); }},
      {"a chunk past the end of the file, last", patched(movieOf({video()}), "stco", 8, 0xFFFFFF00), 0,
       [](const Outputs& o) { EXPECT_EQ(o.videoTrack, kUntouchedTrack); }},
      {"a chunk past the end of the file, then sound",
       patched(movieOf({video(), soundOf(soundFields(fourcc("twos"), {}))}), "stco", 8, 0xFFFFFF00), 0,
       [](const Outputs& o) {
         EXPECT_EQ(o.videoTrack, kUntouchedTrack);
         EXPECT_EQ(o.audioTrack, 2);
       }},
      // Its first sample does not lie whole in the file.
      {"a sample of 2 GB", patched(movieOf({video()}), "stsz", 4, 0x7FFFFFFF), 0,
       [](const Outputs& o) { EXPECT_EQ(o.videoTrack, kUntouchedTrack); }},
      {"a movie time scale of 0", patched(movieOf({video()}), "mvhd", 12, 0), 0,
       [](const Outputs& o) { EXPECT_TRUE(std::isfinite(o.frameRate)); }},
      {"a media time scale beyond 31 bits", patched(movieOf({video()}), "mdhd", 12, 0xFFFFFFFF), 0,
       [](const Outputs& o) {
         EXPECT_DOUBLE_EQ(o.frameRate, 0.0);
         EXPECT_DOUBLE_EQ(o.videoSeconds, 0.0);
       }},
      {"a sound media time scale of 0", patched(movieOf({soundOf(soundFields(fourcc("twos"), {}))}), "mdhd", 12, 0),
       0, [](const Outputs& o) { EXPECT_DOUBLE_EQ(o.audioSeconds, 0.0); }},
  };
}

class BadInputTest : public testing::Test {
 protected:
  void TearDown() override { QT_CODEC_release(); }
};

TEST_F(BadInputTest, TheQueryGivesItsResultOrFails) {
  for (const BadCase& c : badCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = testfiles::writeScratchFile("bad.mov", c.bytes);
    ASSERT_EQ(QT_CODEC_init(path.c_str()), 0);
    Outputs o;
    EXPECT_EQ(o.decoderQuery(), c.result);
    c.check(o);
    QT_CODEC_release();
  }
}

// A user data item whose size runs past its list ends the list, as user data
// is optional: the movie opens and the query answers.
TEST_F(BadInputTest, UserDataItemPastItsListEndsTheList) {
  const std::vector<uint8_t> bytes =
      patched(movieOf({testmovie::video(600, 30, 20)}, {{fourcc("play"), {1}}}), "play", -8, 0x7FFFFFF0);
  ASSERT_EQ(QT_CODEC_init(testfiles::writeScratchFile("bad_udta.mov", bytes).c_str()), 0);
  Outputs o;
  EXPECT_EQ(o.decoderQuery(), 0);
  EXPECT_EQ(o.videoTrack, 1);
  EXPECT_EQ(o.width, 160);
  EXPECT_EQ(o.height, 120);
  EXPECT_DOUBLE_EQ(o.frameRate, 30.0);
}

}  // namespace
