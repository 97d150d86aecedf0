// SPDX-License-Identifier: LGPL-2.1-or-later
// Decode passes through the exports of both families on hand-built sound
// movies: block times, results, the end of a pass, a new pass, calls outside
// a pass, and the host's buffer bounds.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/atom_bytes.h"
#include "tests/support/attribute_outputs.h"
#include "tests/support/host_decode.h"
#include "tests/support/test_files.h"
#include "tests/support/test_movie.h"

namespace {

// 10000 stereo 16-bit frames at 8 kHz: blocks of 4096, 4096 and 1808 frames.
std::string soundMovie(const std::string& name, TimeScale scale = 8000) {
  // The scale is the media's time scale alone; the description keeps 8000 Hz, so a test can spoil
  // the one without the other.
  TrackLayout track = testmovie::sound(scale, 10000, testmovie::soundDescription(fourcc("twos"), 2, 16, 8000));
  // One sample is one frame: 2 channels of 2 bytes each.
  track.sampleSize = 4;
  testmovie::Movie movie;
  movie.tracks.push_back(track);
  return testmovie::write(name, movie);
}

// 20000 mono 8-bit frames: blocks of 16384 converted bytes, 32768 widened.
std::string eightBitMovie() {
  TrackLayout track = testmovie::sound(8000, 20000, testmovie::soundDescription(fourcc("raw "), 1, 8, 8000));
  testmovie::Movie movie;
  movie.tracks.push_back(track);
  return testmovie::write("raw8.mov", movie);
}

// Drives the exports as a host would: open a movie, start, request until the end, stop, release.
// The exports take no handle, so what one test leaves open would still be there for the next.
class DecodeScheduleTest : public testing::Test {
 protected:
  // Both families are closed whichever the test used, because a failed ASSERT can leave a test in
  // the middle of a pass.
  void TearDown() override {
    QT_CODEC_stop();
    QT_CODEC_release();
    QT_Play_stop(QTPLUGIN_STREAM_VIDEO | QTPLUGIN_STREAM_AUDIO);
    QT_Play_release();
  }

  // Opens the movie and runs the family's attribute query. A failed ASSERT returns from this
  // function only, so the test body still goes on to its own start call.
  static void open(Family family, const std::string& path) {
    Outputs o;
    if (family == Family::decoder) {
      ASSERT_EQ(QT_CODEC_init(path.c_str()), 0);
      ASSERT_EQ(o.decoderQuery(), 0);
    } else {
      ASSERT_EQ(QT_Play_init(path.c_str()), 0);
      ASSERT_EQ(o.playerQuery(), 0);
    }
  }

  // Requests until the family reports the end of both streams, at most `limit`.
  static std::vector<Delivery> pass(Family family, size_t capacity, size_t limit = 100) {
    std::vector<Delivery> deliveries;
    // The decoder has one value for the end, while the player adds 1 for the picture and 16 for
    // the sound. A stream the movie lacks counts as ended, so sound alone also reaches 17.
    const int32_t bothEnded = family == Family::decoder ? 1 : 17;
    for (size_t i = 0; i < limit; ++i) {
      // Reset for each request, so the check below passes only if this very request reported its
      // guards intact.
      bool guards = false;
      deliveries.push_back(decodeOnce(family, 0, capacity, guards));
      EXPECT_TRUE(guards) << "request " << i;
      // The delivery that reports the end is kept as the last element. A pass that runs into the
      // limit therefore shows by its last result, not by hanging.
      if (deliveries.back().result == bothEnded) break;
    }
    return deliveries;
  }
};

TEST_F(DecodeScheduleTest, SoundBlocksFollowEachOtherToTheEnd) {
  open(Family::decoder, soundMovie("twos.mov"));
  ASSERT_EQ(QT_CODEC_start(), 0);
  const std::vector<Delivery> d = pass(Family::decoder, QTPLUGIN_SOUND_BLOCK_BYTES);
  // Three blocks and the request that finds the end.
  ASSERT_EQ(d.size(), 4u);
  // Times are in microseconds, counted from the frames delivered so far: 4096 / 8000 s is 512000,
  // 8192 / 8000 s is 1024000 and 10000 / 8000 s is 1250000.
  const uint64_t ends[] = {512000, 1024000, 1250000};
  uint64_t previous = 0;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(d[i].result, 0);
    EXPECT_EQ(d[i].track, 1);
    EXPECT_EQ(d[i].start, previous);
    EXPECT_EQ(d[i].end, ends[i]);
    previous = d[i].end;
  }
  EXPECT_EQ(d[0].size, QTPLUGIN_SOUND_BLOCK_BYTES);
  // What two full blocks leave of the movie: 10000 - 2 * 4096 = 1808 frames of 4 bytes.
  EXPECT_EQ(d[2].size, 1808 * 4);
  // The end: nothing delivered, the clock as it was.
  EXPECT_EQ(d[3].result, 1);
  // This request did serve the sound, so it writes track 0; the one after it serves no stream and
  // leaves the outputs alone.
  EXPECT_EQ(d[3].track, 0);
  EXPECT_EQ(d[3].start, 1250000u);
  // After the end nothing is served at all.
  bool guards = false;
  const Delivery after = decodeOnce(Family::decoder, 0, QTPLUGIN_SOUND_BLOCK_BYTES, guards);
  EXPECT_EQ(after.result, 1);
  EXPECT_TRUE(after.wroteNothing());
}

TEST_F(DecodeScheduleTest, ThePlayerNamesTheEndedStream) {
  open(Family::player, soundMovie("twos.mov"));
  ASSERT_EQ(QT_Play_start(QTPLUGIN_STREAM_AUDIO), 0);
  // Five requests are just enough: three blocks, the one that finds the end of the sound, and one
  // more that reports both streams ended. The decoder family needs no such extra request, as its
  // result is 1 as soon as the end is found.
  const std::vector<Delivery> d = pass(Family::player, QTPLUGIN_SOUND_BLOCK_BYTES, 5);
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[2].result, 0);
  EXPECT_EQ(d[3].result, 16);  // the request that found the sound's end
  EXPECT_EQ(d[4].result, 17);
  EXPECT_TRUE(d[4].wroteNothing());
}

TEST_F(DecodeScheduleTest, RequestsForAMissingOrUnselectedStreamServeNothing) {
  open(Family::player, soundMovie("twos.mov"));
  ASSERT_EQ(QT_Play_start(QTPLUGIN_STREAM_VIDEO), 0);  // the movie has no video: nothing starts
  bool guards = false;
  const Delivery none = decodeOnce(Family::player, QTPLUGIN_STREAM_AUDIO, QTPLUGIN_SOUND_BLOCK_BYTES, guards);
  // The start succeeded, so this is a pass with nothing left in it and not a call outside a pass,
  // which would give -1.
  EXPECT_EQ(none.result, 17);
  EXPECT_TRUE(none.wroteNothing());

  // The player's movie stays open meanwhile; the two families are used side by side and TearDown
  // closes both.
  open(Family::decoder, soundMovie("twos.mov"));
  ASSERT_EQ(QT_CODEC_start(), 0);
  // None of these values names a stream this movie can serve. The result is 0, not 1, because the
  // sound has yet to be delivered.
  for (int32_t request : {QTPLUGIN_STREAM_VIDEO, 2, 32, 256}) {
    const Delivery d = decodeOnce(Family::decoder, request, QTPLUGIN_SOUND_BLOCK_BYTES, guards);
    EXPECT_EQ(d.result, 0) << request;
    EXPECT_TRUE(d.wroteNothing()) << request;
  }
  // A start of 0 shows that the requests above used up no sound.
  EXPECT_EQ(decodeOnce(Family::decoder, QTPLUGIN_STREAM_AUDIO, QTPLUGIN_SOUND_BLOCK_BYTES, guards).start, 0u);
}

TEST_F(DecodeScheduleTest, EveryStartBeginsANewPass) {
  const std::string path = soundMovie("twos.mov");
  open(Family::decoder, path);
  ASSERT_EQ(QT_CODEC_start(), 0);
  const std::vector<Delivery> first = pass(Family::decoder, QTPLUGIN_SOUND_BLOCK_BYTES);
  // The first pass ran to its end, so the second can match it only if start goes back to the
  // beginning of the movie and clears the ended state.
  QT_CODEC_stop();
  ASSERT_EQ(QT_CODEC_start(), 0);
  const std::vector<Delivery> second = pass(Family::decoder, QTPLUGIN_SOUND_BLOCK_BYTES);
  QT_CODEC_stop();
  QT_CODEC_release();
  // A second movie in the same process, as in a playlist.
  open(Family::decoder, path);
  ASSERT_EQ(QT_CODEC_start(), 0);
  const std::vector<Delivery> third = pass(Family::decoder, QTPLUGIN_SOUND_BLOCK_BYTES);
  for (const auto* again : {&second, &third}) {
    // The sizes must match before the loop below indexes both passes by the same i.
    ASSERT_EQ(again->size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ((*again)[i].start, first[i].start);
      EXPECT_EQ((*again)[i].end, first[i].end);
      EXPECT_EQ((*again)[i].bytes, first[i].bytes);
    }
  }
}

TEST_F(DecodeScheduleTest, OutsideAPassDecodeWritesNothing) {
  bool guards = false;
  const std::string path = soundMovie("twos.mov");
  open(Family::decoder, path);
  EXPECT_EQ(decodeOnce(Family::decoder, 0, QTPLUGIN_SOUND_BLOCK_BYTES, guards).result, -1);  // before start
  ASSERT_EQ(QT_CODEC_start(), 0);
  QT_CODEC_stop();
  Delivery d = decodeOnce(Family::decoder, 0, QTPLUGIN_SOUND_BLOCK_BYTES, guards);  // after stop
  EXPECT_EQ(d.result, -1);
  EXPECT_TRUE(d.wroteNothing());
  ASSERT_EQ(QT_CODEC_start(), 0);
  // Released without a stop: the release has to end the running pass by itself.
  QT_CODEC_release();
  d = decodeOnce(Family::decoder, 0, QTPLUGIN_SOUND_BLOCK_BYTES, guards);  // after release
  EXPECT_EQ(d.result, -1);
  EXPECT_TRUE(d.wroteNothing());
  EXPECT_EQ(QT_CODEC_start(), -1);  // no movie
  uint8_t* buffer = nullptr;
  int32_t size = 0, track = 0;
  uint64_t start = 0, end = 0;
  // A pass is running again here, so the two -1 results below come from the null arguments: first
  // a null buffer behind a valid address, then a null address.
  open(Family::decoder, path);
  ASSERT_EQ(QT_CODEC_start(), 0);
  EXPECT_EQ(QT_CODEC_decode(&buffer, &size, &track, &start, &end, 0), -1);
  EXPECT_EQ(QT_CODEC_decode(nullptr, &size, &track, &start, &end, 0), -1);
}

TEST_F(DecodeScheduleTest, EightBitBlocksFillTwiceTheConverterBuffer) {
  open(Family::decoder, eightBitMovie());
  ASSERT_EQ(QT_CODEC_start(), 0);
  const std::vector<Delivery> d = pass(Family::decoder, QTPLUGIN_SOUND_BLOCK_BYTES_8BIT);
  // The 20000 frames do not fit in one block: 20000 - 16384 = 3616 are left for the second.
  ASSERT_GE(d.size(), 2u);
  EXPECT_EQ(d[0].size, QTPLUGIN_SOUND_BLOCK_BYTES_8BIT);
  // Time follows the frames, not the bytes handed out: 16384 / 8000 s is 2.048 s, though widening
  // to 16 bits doubles the block to 32768 bytes.
  EXPECT_EQ(d[0].end, 2048000u);  // 16384 frames at 8 kHz
}

TEST_F(DecodeScheduleTest, AStreamWithoutATimeScaleDoesNotStart) {
  // Opening and querying such a movie still succeed, as open() asserts; only the start refuses it.
  open(Family::decoder, soundMovie("no_scale.mov", 0));
  EXPECT_EQ(QT_CODEC_start(), -1);
}

TEST_F(DecodeScheduleTest, ASecondQueryGivesTheSameAnswers) {
  // A track with no frames, placed after the good one, so that the query meets it last. Anything
  // the first query left behind would show as a difference in the second.
  TrackLayout empty = testmovie::video(600, 0, 20);
  testmovie::Movie movie;
  movie.tracks = {testmovie::video(600, 10, 20), empty};
  ASSERT_EQ(QT_CODEC_init(testmovie::write("empty_last.mov", movie).c_str()), 0);
  Outputs first, second;
  EXPECT_EQ(first.decoderQuery(), 0);
  EXPECT_EQ(second.decoderQuery(), 0);
  EXPECT_TRUE(first.same(second, true));
}

}  // namespace

namespace {

// Returns the movie in memory instead of writing it, so that patched() can damage it first. For
// compressed formats the sample size is that of a packet and the frame count is the number of
// packets.
std::vector<uint8_t> soundMovieBytes(const SampleDescriptionEntry& description, uint32_t sampleSize,
                                     uint32_t frames = 10000) {
  TrackLayout track = testmovie::sound(8000, frames, description);
  track.sampleSize = sampleSize;
  testmovie::Movie movie;
  movie.tracks.push_back(track);
  return testmovie::bytes(movie);
}

// A 32-bit value of the first atom of `type`, `offset` bytes into its payload, replaced.
std::vector<uint8_t> patched(std::vector<uint8_t> bytes, const char* type, size_t offset, uint32_t value) {
  // The 8 skips the atom's own size and type. In 'stsz', offset 4 then passes the version and
  // flags and lands on the common sample size; in 'stco', offset 8 also passes the entry count and
  // lands on the first chunk's offset.
  testatoms::putU32(bytes, testatoms::atomOffset(bytes, type) + 8 + offset, value);
  return bytes;
}

SampleDescriptionEntry aacWithConfig(std::vector<uint8_t> esdsPayload) {
  SoundSampleEntry fields;
  fields.channels = 2;
  fields.sampleSize = 16;
  // The rate is 16.16 fixed point, with the whole hertz in the upper half: 8000 becomes
  // 0x1F400000.
  fields.sampleRate = 8000u << 16;
  fields.extensions = testatoms::makeAtom("esds", esdsPayload);
  return testmovie::soundDescription(fourcc("mp4a"), fields);
}

struct BadSound {
  const char* name;
  std::vector<uint8_t> bytes;
  int32_t start;  // what QT_CODEC_start answers
};

// Each pass delivers what it can and ends within a few requests, never
// writing past a buffer of exactly the block size.
TEST_F(DecodeScheduleTest, BadSoundEndsThePassCleanly) {
  const SampleDescriptionEntry twos = testmovie::soundDescription(fourcc("twos"), 2, 16, 8000);
  const SampleDescriptionEntry ima4 = testmovie::soundDescription(fourcc("ima4"), 2, 16, 8000);
  // The damage is in the numbers. A sample size of 400 makes 10000 samples claim 4000000 bytes
  // where 40000 are stored; the 'esds' announces 127 bytes with 5 following; a stereo IMA packet
  // takes 2 * 34 = 68 bytes and gets 67.
  const BadSound cases[] = {
      {"samples that claim more bytes than the file has", patched(soundMovieBytes(twos, 4), "stsz", 4, 400), 0},
      {"a chunk past the end of the file", patched(soundMovieBytes(twos, 4), "stco", 8, 0xFFFFFF00), 0},
      {"packets that do not decode", soundMovieBytes(testmovie::soundDescription(fourcc("alac"), 2, 16, 8000), 300, 40), 0},
      {"an 'esds' that lies about its lengths", soundMovieBytes(aacWithConfig({0, 0, 0, 0, 3, 0x7F, 0, 0, 0, 4, 0x7F}), 200, 40), 0},
      {"AAC packets of zeros", soundMovieBytes(aacWithConfig({}), 200, 40), 0},
      {"IMA packets cut short", patched(soundMovieBytes(ima4, 68, 100), "stsz", 4, 67), 0},
      {"0 channels", soundMovieBytes(testmovie::soundDescription(fourcc("twos"), 0, 16, 8000), 4), 0},
      {"255 channels", soundMovieBytes(testmovie::soundDescription(fourcc("twos"), 255, 16, 8000), 4), 0},
      {"0 Hz", soundMovieBytes(testmovie::soundDescription(fourcc("twos"), 2, 16, 0), 4), 0},
  };
  for (const BadSound& c : cases) {
    SCOPED_TRACE(c.name);
    open(Family::decoder, testfiles::writeScratchFile("bad_sound.mov", c.bytes));
    ASSERT_EQ(QT_CODEC_start(), c.start);
    if (c.start == 0) {
      // The limit turns a pass that would not end into a failure of the next check.
      const std::vector<Delivery> d = pass(Family::decoder, QTPLUGIN_SOUND_BLOCK_BYTES, 64);
      EXPECT_EQ(d.back().result, 1);
    }
    // TearDown runs once, after the last case, so each case has to close its own movie before the
    // next is opened.
    QT_CODEC_stop();
    QT_CODEC_release();
  }
}

}  // namespace

namespace {

// The player may stop one stream: the other goes on, and decode ends only when both are stopped.
TEST_F(DecodeScheduleTest, StoppingOneStreamLeavesTheOther) {
  open(Family::player, soundMovie("twos.mov"));
  ASSERT_EQ(QT_Play_start(QTPLUGIN_STREAM_AUDIO), 0);
  // The picture was not started and the movie has none; stopping it must still leave the sound's
  // pass running.
  QT_Play_stop(QTPLUGIN_STREAM_VIDEO);
  bool guards = false;
  EXPECT_EQ(decodeOnce(Family::player, 0, QTPLUGIN_SOUND_BLOCK_BYTES, guards).track, 1);
  QT_Play_stop(QTPLUGIN_STREAM_AUDIO);
  const Delivery after = decodeOnce(Family::player, 0, QTPLUGIN_SOUND_BLOCK_BYTES, guards);
  // A stopped pass answers -1, where one that ran to its end would answer 17.
  EXPECT_EQ(after.result, -1);
  EXPECT_TRUE(after.wroteNothing());
}

}  // namespace
