// SPDX-License-Identifier: LGPL-2.1-or-later
// Movies that are well formed but claim a great deal: every answer comes from
// the tables' runs and the edits, not from a walk over each frame, and costs
// little memory. On small movies the frame count is the one that the plain
// walk through the interesting times gives.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's count of the heap bytes in use (GCC installs no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "quicktime/core/result_codes.h"
#include "reader/track_frame_count.h"
#include "tests/support/claiming_movies.h"
#include "tests/support/attribute_outputs.h"
#include "tests/support/open_movie.h"
#include "tests/support/test_files.h"
#include "tests/support/test_movie.h"

namespace {

constexpr Fixed kOne = kFixedOne;

// The frame count as a walk through the track's interesting times gives it:
// one search per frame.
int64_t walkedFrameCount(Track track) {
  int64_t count = 0;
  TimeValue time = 0;
  GetTrackNextInterestingTime(track, nextTimeMediaSample | nextTimeEdgeOK, time, kOne, &time, nullptr);
  while (time >= 0) {
    ++count;
    GetTrackNextInterestingTime(track, nextTimeStep, time, kOne, &time, nullptr);
  }
  return count;
}

testmovie::Track withEdits(testmovie::Track track, std::vector<EditListEntry> edits) {
  track.edits = std::move(edits);
  return track;
}

testmovie::Track withOffsets(testmovie::Track track, std::vector<CompositionOffsetEntry> offsets) {
  track.compositionOffsets = std::move(offsets);
  return track;
}

TEST(FrameCountTest, EqualsTheWalkThroughTheInterestingTimes) {
  using testmovie::video;
  // Decode order I P B B P B B, shown in order from 100 on.
  const std::vector<CompositionOffsetEntry> bFrames = {{1, 100}, {1, 300}, {2, 0}, {1, 300}, {2, 0}};
  testmovie::Track zeroDurations = video(600, 0, 0);
  zeroDurations.durations = {{2, 100}, {2, 0}, {3, 50}};
  testmovie::Track uneven = video(3000, 0, 0);
  uneven.durations = {{3, 7}, {5, 1}, {2, 400}, {4, 3}};
  const struct {
    const char* name;
    TimeScale movieScale;
    testmovie::Track track;
  } cases[] = {
      {"one time scale", 600, video(600, 30, 20)},
      {"a finer media time scale", 600, video(90000, 25, 3600)},
      {"media samples closer than a movie unit", 600, video(90000, 50, 7)},
      {"uneven durations in a coarse movie scale", 1, uneven},
      {"uneven durations", 3000, uneven},
      {"samples of no duration", 600, zeroDurations},
      {"B frames", 600, withOffsets(video(600, 7, 100), bFrames)},
      {"B frames behind an edit that skips the reordering delay", 600,
       withEdits(withOffsets(video(600, 7, 100), bFrames), {{700, 100, kOne}})},
      {"an edit starting inside a sample", 600, withEdits(video(600, 10, 24), {{168, 72, kOne}, {100, 13, kOne}})},
      {"edits replaying the media, with empty edits between", 600,
       withEdits(video(600, 10, 24), {{240, 0, kOne}, {50, -1, kOne}, {240, 0, kOne}, {0, 0, kOne}, {120, 60, kOne}})},
      {"half and double speed", 600, withEdits(video(600, 10, 24), {{480, 0, kOne / 2}, {120, 0, 2 * kOne}})},
      {"a dwell, then an edit past the media's end", 600,
       withEdits(video(600, 10, 24), {{300, 48, 0}, {600, 120, kOne}})},
      {"a coarse movie scale and fast rates", 7,
       withEdits(video(600, 40, 5), {{20, 0, 3 * kOne}, {5, 17, kOne}, {9, 1, kOne / 3}})},
      {"no samples", 600, video(600, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testmovie::Movie layout;
    layout.timeScale = c.movieScale;
    layout.tracks = {c.track};
    OpenMovie open(testmovie::write("counted.mov", layout));
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(trackFrameCount(open.track(1)), walkedFrameCount(open.track(1)));
  }
  EXPECT_EQ(trackFrameCount(nullptr), -1);
}

size_t allocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return 0;
#endif
}

struct Answer {
  int32_t result = 0;
  Outputs outputs;
  size_t heldBytes = 0;  // what the open movie holds after the query, where the build can tell
};

Answer query(const std::vector<uint8_t>& bytes) {
  const std::string path = testfiles::writeScratchFile("claims.mov", bytes);
  Answer answer;
  const size_t before = allocatedBytes();
  EXPECT_EQ(QT_CODEC_init(path.c_str()), 0);
  answer.result = answer.outputs.decoderQuery();
  answer.heldBytes = allocatedBytes() - before;
  QT_CODEC_release();
  return answer;
}

// 2^20 frames of one byte each: the most a file of 16 KiB may claim.
constexpr uint32_t kManyFrames = 1u << 20;

TEST(BoundedWorkTest, LargeClaimsAnswerFromTheRuns) {
  constexpr size_t kFewMegabytes = size_t(4) << 20;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::function<void(const Outputs&)> check;
    size_t heldLimit;  // 0: the movie's tracks themselves hold more
  } cases[] = {
      {"2^20 one-byte frames in 16 KiB", claims::manyFrames(kManyFrames),
       [](const Outputs& o) {
         EXPECT_DOUBLE_EQ(o.frameRate, 600.0);
         EXPECT_DOUBLE_EQ(o.videoSeconds, kManyFrames / 600.0);
       },
       kFewMegabytes},
      {"2047 edits each replaying 2^20 frames",
       claims::replayingEdits(kManyFrames, 2047),
       [](const Outputs& o) { EXPECT_DOUBLE_EQ(o.frameRate, 600.0); }, kFewMegabytes},
      {"a 'ctts' entry for each two of 60001 frames, as B frames have them", claims::bFrameOffsets(20000),
       [](const Outputs& o) { EXPECT_DOUBLE_EQ(o.frameRate, 600.0); }, kFewMegabytes},
      {"one frame of 2^20 shown after all the others", claims::oneFrameShownLast(kManyFrames),
       [](const Outputs& o) { EXPECT_DOUBLE_EQ(o.frameRate, 600.0); }, kFewMegabytes},
      {"40000 tracks: those the 16-bit outputs cannot name are passed over", claims::manyTracks(40000),
       [](const Outputs& o) {
         EXPECT_EQ(o.videoTrack, 2);
         EXPECT_DOUBLE_EQ(o.frameRate, 10.0);
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer = query(c.bytes);
    ASSERT_EQ(answer.result, 0);
    c.check(answer.outputs);
    if (c.heldLimit > 0) {
      EXPECT_LT(answer.heldBytes, c.heldLimit);
    }
  }
}

// The bound of samples per byte holds for the file, whatever the number of
// tracks that claim them: the first tracks take what the file allows.
TEST(BoundedWorkTest, TracksShareTheFilesBoundOnSamples) {
  const std::vector<uint8_t> bytes = claims::manyFrames(kManyFrames, 100);
  OpenMovie open(testfiles::writeScratchFile("shared_bound.mov", bytes));
  ASSERT_TRUE(open.opened());
  const size_t fitting = bytes.size() * 64 / kManyFrames;
  ASSERT_LT(fitting, 100u);
  for (size_t track = 1; track <= 100; ++track) {
    SCOPED_TRACE(track);
    EXPECT_EQ(GetMediaSampleCount(open.media(track)), track <= fitting ? long(kManyFrames) : 0);
    EXPECT_EQ(trackFrameCount(open.track(track)), track <= fitting ? kManyFrames : 0);
  }
}

}  // namespace
