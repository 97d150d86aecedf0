// SPDX-License-Identifier: LGPL-2.1-or-later
// Movies whose sound cannot be played, or stops decoding part-way, beside a
// picture that can: through both families' exports the picture plays to its
// end and the pass ends, with no sound block after the sound fails.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/attribute_outputs.h"
#include "tests/support/host_decode.h"
#include "tests/support/test_files.h"

namespace {

struct Case {
  const char* file;
  int frames;             // the picture's, all of which play
  uint64_t soundEndsFrom;  // µs: the sound delivered ends in [from, to]; 0 for no sound at all
  uint64_t soundEndsTo;
  bool soundStarts;  // false: the pass runs as for a movie without sound
};

const Case kCases[] = {
    {"sound_unknown_format.mov", 25, 0, 0, false},  // the sound tag patched to 'xxxx'
    {"sound_corrupt.mov", 25, 0, 0, false},         // every AAC packet corrupted
    {"sound_corrupt_half.mov", 50, 900000, 1200000, true},
};

class UnplayableSoundTest : public testing::TestWithParam<Family> {
 protected:
  void TearDown() override {
    QT_CODEC_stop();
    QT_CODEC_release();
    QT_Play_stop(QTPLUGIN_STREAM_BOTH);
    QT_Play_release();
  }
};

TEST_P(UnplayableSoundTest, ThePicturePlaysToItsEndAndThePassEnds) {
  const Family family = GetParam();
  const bool player = family == Family::player;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string path = testfiles::movie(c.file);
    Outputs o;
    ASSERT_EQ(player ? QT_Play_init(path.c_str()) : QT_CODEC_init(path.c_str()), 0);
    ASSERT_EQ(player ? o.playerQuery() : o.decoderQuery(), 0);
    EXPECT_GT(o.audioTrack, 0);  // the sound is reported, as the movie has it
    ASSERT_EQ(player ? QT_Play_start(QTPLUGIN_STREAM_BOTH) : QT_CODEC_start(), 0);
    const size_t capacity = size_t(QTPLUGIN_FRAME_BYTES(o.width, o.height));
    int frames = 0;
    uint64_t soundEnd = 0;
    bool ended = false, soundNamed = false;
    for (int i = 0; i < 500 && !ended; ++i) {
      bool guards = false;
      const Delivery d = decodeOnce(family, QTPLUGIN_STREAM_ANY, capacity, guards);
      EXPECT_TRUE(guards);
      if (d.track == o.videoTrack) ++frames;
      if (d.track == o.audioTrack) soundEnd = d.end;
      soundNamed = soundNamed || d.result == QTPLUGIN_STREAM_AUDIO;
      ended = d.result == (player ? QTPLUGIN_STREAM_BOTH : 1);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(frames, c.frames);
    if (c.soundEndsFrom == 0) {
      EXPECT_EQ(soundEnd, 0u);
    } else {
      EXPECT_GE(soundEnd, c.soundEndsFrom);
      EXPECT_LE(soundEnd, c.soundEndsTo);
    }
    // The player names the sound's end only where the sound had started.
    if (player) {
      EXPECT_EQ(soundNamed, c.soundStarts);
    }
    player ? QT_Play_stop(QTPLUGIN_STREAM_BOTH) : QT_CODEC_stop();
    player ? QT_Play_release() : QT_CODEC_release();
  }
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, UnplayableSoundTest, testing::Values(Family::decoder, Family::player));

}  // namespace
