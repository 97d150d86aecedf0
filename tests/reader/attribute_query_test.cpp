// SPDX-License-Identifier: LGPL-2.1-or-later
// The attribute query through both families' exports, on hand-built movies
// whose numbers are exact: which outputs are written, and with what.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/instances.h"
#include "qtplugin.h"
#include "tests/support/attribute_outputs.h"
#include "tests/support/test_movie.h"

namespace {

// The sound outputs, written together.
struct Sound {
  int16_t track;
  int32_t channels;
  int32_t sampleRate;
  int32_t bitsPerSample;
  std::string name;
};

struct Video {
  int16_t track;
  std::string name;
};

// An empty optional says that the query must leave that output alone, so it is compared with the
// value it held before the call. Width, height and frame rate have no such state: they are written
// as 0 when there is no video.
struct Expected {
  int32_t width;
  int32_t height;
  double frameRate;
  std::optional<Video> video;
  std::optional<Sound> sound;
  std::optional<double> videoSeconds;
  std::optional<double> audioSeconds;
  std::optional<int32_t> frameDuration;  // empty: no video track sets it
};

// The frame duration is not among these outputs; the caller compares it through the reader.
void expectOutputs(const Outputs& got, const Expected& want) {
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.height, want.height);
  EXPECT_DOUBLE_EQ(got.frameRate, want.frameRate);
  EXPECT_EQ(got.videoTrack, want.video ? want.video->track : kUntouchedTrack);
  EXPECT_STREQ(got.videoName, want.video ? want.video->name.c_str() : kUntouchedName);
  EXPECT_EQ(got.audioTrack, want.sound ? want.sound->track : kUntouchedTrack);
  EXPECT_EQ(got.channels, want.sound ? want.sound->channels : kUntouched);
  EXPECT_EQ(got.sampleRate, want.sound ? want.sound->sampleRate : kUntouched);
  EXPECT_EQ(got.bitsPerSample, want.sound ? want.sound->bitsPerSample : kUntouched);
  EXPECT_STREQ(got.audioName, want.sound ? want.sound->name.c_str() : kUntouchedName);
  EXPECT_DOUBLE_EQ(got.videoSeconds, want.videoSeconds.value_or(kUntouchedSeconds));
  EXPECT_DOUBLE_EQ(got.audioSeconds, want.audioSeconds.value_or(kUntouchedSeconds));
}

class AttributeQueryTest : public testing::Test {
 protected:
  // Runs even when an ASSERT has left the test early, so that no open movie is carried into the
  // next test through the shared family instances.
  void TearDown() override {
    QT_CODEC_release();
    QT_Play_release();
  }
};

// The sample rate is also the track's time scale, so the length in seconds is samples / rate:
// 352800 at 44100 is 8 s.
TrackLayout twos(TimeScale rate, uint32_t samples, uint16_t channels = 2) {
  return testmovie::sound(rate, samples, testmovie::soundDescription(fourcc("twos"), channels, 16, uint32_t(rate)));
}

// Takes the track by value, so the same base track can be given several edit lists.
TrackLayout edited(TrackLayout track, std::vector<EditListEntry> edits) {
  track.edits = std::move(edits);
  return track;
}

TrackLayout lpcm96k() {
  SoundSampleEntry fields = testmovie::version2Fields(96000, 2, 24);
  // Two channels of 24 bits make 6 bytes, and a packet holds one such frame.
  fields.constBytesPerAudioPacket = 6;
  fields.constLPCMFramesPerAudioPacket = 1;
  return testmovie::sound(96000, 96000, testmovie::soundDescription(fourcc("lpcm"), fields));
}

struct QueryCase {
  const char* name;
  std::vector<TrackLayout> tracks;
  Expected expected;
};

std::vector<QueryCase> queryCases() {
  // 50 frames of 40 units at 1000 per second last 2 s, which gives 25 frames per second.
  TrackLayout secondVideo = testmovie::video(1000, 50, 40, 320, 240, "Animation");
  TrackLayout noScale = testmovie::video(600, 10, 60);
  noScale.timeScale = 0;
  TrackLayout noDuration = testmovie::video(600, 10, 60);
  // Only the stated media duration is cleared; the ten samples of 60 units remain and add up to 1
  // s.
  noDuration.mediaDuration = 0;
  const TrackLayout tenFrames = testmovie::video(600, 10, 24);  // 0.4 s
  // The same frames shown from media time 48 on, as an encoder that reorders
  // them shifts them, still for 240 units in all (to 288).
  TrackLayout shifted = tenFrames;
  // The frames are decoded from 0 to 240 but shown from 48 to 288.
  shifted.compositionOffsets = {{10, 48}};
  // The rate is frames shown over the time they are shown. Unequal whole seconds make the sound's
  // length the divisor: 300 / 8 is 37.5, while 8.5 s and 8.9 s both count as 8 and leave 255 / 8.5
  // = 30. Of the edits, two passes show 20 frames in 480 units, and skipping 72 units leaves 7
  // frames in 168. On the shifted track, an edit from 0 to 240 shows media only from 48 on, 8
  // frames in 192 units. All of these come to 25.
  return {
      {"video of 6000 units at 600 in 300 frames", {testmovie::video(600, 300, 20)},
       {160, 120, 30.0, Video{1, "Photo - JPEG"}, std::nullopt, 10.0, std::nullopt, 20}},
      // The video lasts more whole seconds (10) than the sound (8): its frames over the sound's length.
      {"10 s of video and 8 s of sound", {testmovie::video(600, 300, 20), twos(44100, 352800)},
       {160, 120, 37.5, Video{1, "Photo - JPEG"}, Sound{2, 2, 44100, 16, "16-bit big endian"}, 10.0, 8.0, 20}},
      {"8.5 s of video and 8.9 s of sound: the same whole seconds",
       {testmovie::video(600, 255, 20), twos(44100, 392490)},
       {160, 120, 30.0, Video{1, "Photo - JPEG"}, Sound{2, 2, 44100, 16, "16-bit big endian"}, 8.5, 8.9, 20}},
      {"sound only", {twos(44100, 44100)},
       {0, 0, 0.0, std::nullopt, Sound{1, 2, 44100, 16, "16-bit big endian"}, std::nullopt, 1.0, std::nullopt}},
      {"video, sound and timecode", {testmovie::video(600, 30, 20), twos(22050, 22050, 1), testmovie::timecode(600, 600)},
       {160, 120, 30.0, Video{1, "Photo - JPEG"}, Sound{2, 1, 22050, 16, "16-bit big endian"}, 1.0, 1.0, 20}},
      {"two video tracks: the second is reported", {testmovie::video(600, 30, 20), secondVideo},
       {320, 240, 25.0, Video{2, "Animation"}, std::nullopt, 2.0, std::nullopt, 40}},
      // F × T is 3 236 760 000, beyond 32 bits.
      {"an hour at 29.97 frames per second", {testmovie::video(30000, 107892, 1001)},
       {160, 120, 30000.0 / 1001, Video{1, "Photo - JPEG"}, std::nullopt, 107892.0 * 1001 / 30000, std::nullopt,
        1001}},
      // The rate comes from what the edits play; the seconds stay the media's.
      {"an edit list that plays a 0.4 s media twice",
       {edited(tenFrames, {{240, 0, kFixedOne}, {240, 0, kFixedOne}})},
       {160, 120, 25.0, Video{1, "Photo - JPEG"}, std::nullopt, 0.4, std::nullopt, 24}},
      {"an edit list that skips 3 of 10 frames", {edited(tenFrames, {{168, 72, kFixedOne}})},
       {160, 120, 25.0, Video{1, "Photo - JPEG"}, std::nullopt, 0.4, std::nullopt, 24}},
      // Each edit counts only as long as it shows media: past the media's last
      // frame, or before its first, it shows none.
      {"an edit that plays past the media's end", {edited(tenFrames, {{400, 0, kFixedOne}})},
       {160, 120, 25.0, Video{1, "Photo - JPEG"}, std::nullopt, 0.4, std::nullopt, 24}},
      {"an edit from the first frame shown that runs 48 units past the last, as a cut re-mux has",
       {edited(shifted, {{288, 48, kFixedOne}})},
       {160, 120, 25.0, Video{1, "Photo - JPEG"}, std::nullopt, 0.4, std::nullopt, 24}},
      {"an edit from before the first frame shown: 8 frames in 192 units",
       {edited(shifted, {{240, 0, kFixedOne}})},
       {160, 120, 25.0, Video{1, "Photo - JPEG"}, std::nullopt, 0.4, std::nullopt, 24}},
      {"a leading empty edit leaves the rate alone", {edited(tenFrames, {{300, -1, kFixedOne}, {240, 0, kFixedOne}})},
       {160, 120, 25.0, Video{1, "Photo - JPEG"}, std::nullopt, 0.4, std::nullopt, 24}},
      {"version 2 sound: 24-bit stereo at 96 kHz", {lpcm96k()},
       {0, 0, 0.0, std::nullopt, Sound{1, 2, 96000, 24, "Unknown codec"}, std::nullopt, 1.0, std::nullopt}},
      {"no tracks: nothing over nothing is 0", {}, {0, 0, 0.0, std::nullopt, std::nullopt, 0.0, std::nullopt, std::nullopt}},
      {"a video time scale of 0", {noScale}, {160, 120, 0.0, Video{1, "Photo - JPEG"}, std::nullopt, 0.0, std::nullopt, 60}},
      // Its samples still show, for the second they last: the rate is over that.
      {"a video duration of 0", {noDuration},
       {160, 120, 10.0, Video{1, "Photo - JPEG"}, std::nullopt, 0.0, std::nullopt, 60}},
  };
}

TEST_F(AttributeQueryTest, ReportsWhatTheTableSays) {
  for (const QueryCase& c : queryCases()) {
    SCOPED_TRACE(c.name);
    testmovie::Movie layout;
    layout.tracks = c.tracks;
    const std::string path = testmovie::write("query.mov", layout);
    ASSERT_EQ(QT_CODEC_init(path.c_str()), 0);
    Outputs got;
    ASSERT_EQ(got.decoderQuery(), 0);
    expectOutputs(got, c.expected);
    // An empty value means that there is nothing to compare, not that 0 is expected.
    if (c.expected.frameDuration) {
      EXPECT_EQ(decoderFamily.reader.videoFrameDuration(), *c.expected.frameDuration);
    }

    // The player family reports the same, without names.
    ASSERT_EQ(QT_Play_init(path.c_str()), 0);
    Outputs played;
    ASSERT_EQ(played.playerQuery(), 0);
    // The flag leaves the names out of the comparison; the next line checks that the player query
    // did not write one.
    EXPECT_TRUE(played.same(got, false));
    EXPECT_STREQ(played.videoName, kUntouchedName);

    // Asking again gives the same answers.
    Outputs again;
    ASSERT_EQ(again.decoderQuery(), 0);
    EXPECT_TRUE(again.same(got, true));
    // Both families let go of the movie before the next pass writes another one under the same
    // name.
    QT_CODEC_release();
    QT_Play_release();
  }
}

TEST_F(AttributeQueryTest, KeepsTheRecordsThatStreamStartReads) {
  testmovie::Movie layout;
  layout.tracks = {testmovie::video(600, 30, 20), twos(44100, 44100)};
  ASSERT_EQ(QT_CODEC_init(testmovie::write("records.mov", layout).c_str()), 0);
  Outputs got;
  ASSERT_EQ(got.decoderQuery(), 0);
  // A reference into the shared reader, not a copy, so the checks at the end of this test see what
  // the second movie put there.
  const AttributeRecords& records = decoderFamily.reader.attributes();
  EXPECT_TRUE(records.capabilities.present);
  EXPECT_EQ(records.capabilities.version, 0x0779);
  EXPECT_TRUE(records.movieInfo.hasSound);
  EXPECT_EQ(records.movieInfo.trackCount, 2);
  EXPECT_EQ(records.videoTrackInfo.kind, VideoTrackKind);
  EXPECT_STREQ(records.videoTrackInfo.mediaName, "Video");
  EXPECT_EQ(records.videoTrackInfo.frameCount, 30);
  EXPECT_EQ(records.videoTrackInfo.sampleDuration, 20);
  EXPECT_EQ(records.audioTrackInfo.kind, SoundTrackKind);
  EXPECT_STREQ(records.audioTrackInfo.mediaName, "Sound");
  QT_CODEC_release();

  // A movie without video, opened next, leaves no video behind in the records.
  layout.tracks = {twos(44100, 44100)};
  ASSERT_EQ(QT_CODEC_init(testmovie::write("no_video.mov", layout).c_str()), 0);
  // The records are looked at only after a query on the new movie, which is what fills them.
  ASSERT_EQ(got.decoderQuery(), 0);
  EXPECT_EQ(records.videoTrackInfo.duration, 0);
  EXPECT_EQ(records.videoTrackInfo.kind, 0);
}

TEST_F(AttributeQueryTest, WritesNothingWithoutAnOpenMovie) {
  // This has to come before any init call, since it checks the state in which nothing has been
  // opened.
  Outputs before;
  EXPECT_EQ(before.decoderQuery(), -1);  // never opened
  EXPECT_TRUE(before.untouched());
  // Keeps whatever the failed open prints out of the test's own output.
  testing::internal::CaptureStdout();
  EXPECT_EQ(QT_CODEC_init("/nonexistent/movie.mov"), -1);
  testing::internal::GetCapturedStdout();
  Outputs failed;
  EXPECT_EQ(failed.decoderQuery(), -1);
  EXPECT_TRUE(failed.untouched());
  // The player family has not been opened in this test, and it must leave the same outputs
  // untouched.
  EXPECT_EQ(failed.playerQuery(), -1);
  EXPECT_TRUE(failed.untouched());
}

TEST_F(AttributeQueryTest, NullOutputsAreRefusedBeforeAnythingIsWritten) {
  testmovie::Movie layout;
  layout.tracks = {testmovie::video(600, 30, 20), twos(44100, 44100)};
  ASSERT_EQ(QT_CODEC_init(testmovie::write("null_outputs.mov", layout).c_str()), 0);
  // One set of outputs serves all three refused calls, so the single check after them shows that
  // none wrote anything. The call that succeeds has to come last, because it fills the same set.
  Outputs o;
  // The video name comes first and the sound name second.
  char* names[2] = {o.videoName, o.audioName};
  // The calls leave out the name array, then the video track, then the sound seconds, so nulls at
  // the start, middle and end of the list are tried. Outputs ahead of the null one must not be
  // written either.
  EXPECT_EQ(QT_CODEC_GetAttr(&o.audioTrack, &o.videoTrack, &o.width, &o.height, &o.frameRate, &o.channels,
                             &o.sampleRate, &o.bitsPerSample, nullptr, &o.audioSeconds, &o.videoSeconds),
            -1);
  EXPECT_EQ(QT_CODEC_GetAttr(&o.audioTrack, nullptr, &o.width, &o.height, &o.frameRate, &o.channels, &o.sampleRate,
                             &o.bitsPerSample, names, &o.audioSeconds, &o.videoSeconds),
            -1);
  EXPECT_EQ(QT_CODEC_GetAttr(&o.audioTrack, &o.videoTrack, &o.width, &o.height, &o.frameRate, &o.channels,
                             &o.sampleRate, &o.bitsPerSample, names, nullptr, &o.videoSeconds),
            -1);
  EXPECT_TRUE(o.untouched());

  // A null name buffer is skipped; the other still gets its name.
  char* soundNameOnly[2] = {nullptr, o.audioName};
  EXPECT_EQ(QT_CODEC_GetAttr(&o.audioTrack, &o.videoTrack, &o.width, &o.height, &o.frameRate, &o.channels,
                             &o.sampleRate, &o.bitsPerSample, soundNameOnly, &o.audioSeconds, &o.videoSeconds),
            0);
  EXPECT_STREQ(o.videoName, kUntouchedName);
  EXPECT_STREQ(o.audioName, "16-bit big endian");
}

}  // namespace
