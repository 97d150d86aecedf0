// SPDX-License-Identifier: LGPL-2.1-or-later
// The schedule's own promise, apart from any movie or codec: every request
// that serves a stream delivers a unit of it or ends it, for both families
// and every request value, so that a pass over streams that give nothing ends.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "qtplugin.h"
#include "reader/decode_schedule.h"

namespace {

// A stand-in for the reader's streams: each answers `failures` times with -1
// (nothing came), then with `after`, counting how often it was asked.
class ScriptedSource final : public StreamSource {
 public:
  ScriptedSource(int failures, int32_t after) : failures_(failures), after_(after) {}
  int32_t nextVideoFrame(int32_t, uint8_t*, int32_t& size, int64_t& start, int64_t& duration) override {
    const int32_t r = answer(++videoCalls);
    if (r == 0) {
      size = 12;
      start = 20 * (videoCalls - failures_ - 1);
      duration = 20;
    }
    return r;
  }
  int32_t nextAudioBlock(uint8_t*, int32_t& size, SoundBlockTiming& block) override {
    const int32_t r = answer(++audioCalls);
    if (r == 0) {
      size = 16;
      block = SoundBlockTiming{0, 4, 8000};
    }
    return r;
  }
  int videoCalls = 0, audioCalls = 0;

 private:
  int32_t answer(int calls) const { return calls <= failures_ ? -1 : after_; }

  int failures_;
  int32_t after_;
};

AttributeRecords bothStreams() {
  AttributeRecords r;
  r.movieInfo.hasSound = true;
  r.videoTrackInfo.trackNumber = 1;
  r.videoTrackInfo.kind = VideoTrackKind;
  r.videoTrackInfo.duration = 200;
  r.videoTrackInfo.timeScale = 600;
  r.videoTrackInfo.frameCount = 10;
  r.audioTrackInfo.trackNumber = 2;
  r.audioTrackInfo.kind = SoundTrackKind;
  r.audioTrackInfo.timeScale = 8000;
  return r;
}

struct Call {
  int32_t result = 0;
  int32_t size = -7, track = -7;
  uint64_t start = 1, end = 1;
};

Call request(DecodeSchedule& s, StreamSource& source, ReaderFamilyKind family, int32_t value) {
  static uint8_t buffer[64];
  uint8_t* address = buffer;
  Call c;
  c.result = decodeNext(s, bothStreams(), source, family, {&address, &c.size, &c.track, &c.start, &c.end}, value);
  return c;
}

bool ended(const DecodeSchedule& s, int32_t stream) {
  return stream == QTPLUGIN_STREAM_VIDEO ? s.videoEnded != 0 : s.audioEnded != 0;
}

const int32_t kRequests[] = {0, 1, 16, 17, 2, 32, 256, -1, 0x7FFFFFFF};

TEST(DecodeProgress, AStreamThatGivesNothingEndsOnTheRequestThatServesIt) {
  for (const ReaderFamilyKind family : {ReaderFamilyKind::decoder, ReaderFamilyKind::player}) {
    for (const int32_t value : kRequests) {
      SCOPED_TRACE(testing::Message() << "family " << int(family) << ", request " << value);
      ScriptedSource nothing(1 << 30, 0);
      DecodeSchedule s;
      s.running = true;
      for (int i = 0; i < 4; ++i) {
        const int videoBefore = nothing.videoCalls, audioBefore = nothing.audioCalls;
        const Call c = request(s, nothing, family, value);
        const bool servedVideo = nothing.videoCalls > videoBefore, servedAudio = nothing.audioCalls > audioBefore;
        EXPECT_FALSE(servedVideo && servedAudio);
        if (servedVideo || servedAudio) {
          EXPECT_TRUE(ended(s, servedVideo ? QTPLUGIN_STREAM_VIDEO : QTPLUGIN_STREAM_AUDIO));
          EXPECT_EQ(c.track, 0);
          EXPECT_EQ(c.size, -7);  // nothing delivered, no size
          if (family == ReaderFamilyKind::player) {
            EXPECT_NE(c.result, 0);
          }
        } else {
          EXPECT_EQ(c.track, -7);  // nothing served, nothing written
        }
      }
      // Whatever was asked, letting the library choose ends the pass at once.
      for (int i = 0; i < 2; ++i) request(s, nothing, family, 0);
      EXPECT_EQ(request(s, nothing, family, 0).result, family == ReaderFamilyKind::decoder ? 1 : 17);
    }
  }
}

TEST(DecodeProgress, AStreamThatEndsEndsAtOnce) {
  ScriptedSource done(0, 1);
  DecodeSchedule s;
  s.running = true;
  EXPECT_EQ(request(s, done, ReaderFamilyKind::player, 0).result, 1);
  EXPECT_EQ(request(s, done, ReaderFamilyKind::player, 0).result, 16);
  EXPECT_EQ(request(s, done, ReaderFamilyKind::player, 0).result, 17);
  EXPECT_EQ(done.videoCalls + done.audioCalls, 2);
}

// Sound that gives nothing for a while and then a block delivers the block in
// that request; the picture's step that gives nothing ends the picture.
TEST(DecodeProgress, SoundThatComesLateComesInTheSameRequest) {
  ScriptedSource late(5, 0);
  DecodeSchedule s;
  s.running = true;
  const Call sound = request(s, late, ReaderFamilyKind::decoder, QTPLUGIN_STREAM_AUDIO);
  EXPECT_EQ(sound.track, 2);
  EXPECT_EQ(sound.size, 16);
  EXPECT_EQ(sound.end, 500u);  // 4 frames at 8 kHz
  EXPECT_EQ(late.audioCalls, 6);
  EXPECT_EQ(request(s, late, ReaderFamilyKind::decoder, QTPLUGIN_STREAM_VIDEO).track, 0);
  EXPECT_TRUE(s.videoEnded);
  EXPECT_FALSE(s.audioEnded);
}

}  // namespace
