// SPDX-License-Identifier: LGPL-2.1-or-later
// The interesting-time searches through a track's edits, and the media time lines
// of decoding and display.
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/core/result_codes.h"
#include "tests/support/open_movie.h"
#include "tests/support/test_movie.h"

namespace {

// Runs the interesting-time searches and time conversions against movie files written for the
// purpose. A TrackLayout describes samples and edits, testmovie::write turns it into a file,
// OpenMovie opens that, and the results are compared with tables of expected times. The searches
// report movie times, with -1 for nothing found, while the media calls answer in the media's own
// scale. Errors are read with GetMoviesError right after the call they belong to, before another
// call can replace them.
struct Found {
  TimeValue time;
  TimeValue duration;
  bool operator==(const Found& other) const { return time == other.time && duration == other.duration; }
};

// Lets a failed comparison print the pair readably instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Found& f) { return out << "{" << f.time << ", " << f.duration << "}"; }

// Every sample the track shows, as trackFrameCount steps through them.
std::vector<Found> stepThrough(TrackLayout track, TimeScale movieScale = 600) {
  testmovie::Movie layout;
  layout.timeScale = movieScale;
  layout.tracks = {track};
  OpenMovie open(testmovie::write("steps.mov", layout));
  // EXPECT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(open.opened());
  std::vector<Found> found;
  TimeValue time = 0, duration = 0;
  // nextTimeEdgeOK lets the search return a sample that starts exactly at 0.
  GetTrackNextInterestingTime(open.track(1), nextTimeMediaSample | nextTimeEdgeOK, 0, kFixedOne, &time, &duration);
  // A search that finds nothing sets the time to -1, which ends the loop. The cap of 100 ends it
  // if a step should fail to move forward.
  while (time >= 0 && found.size() < 100) {
    found.push_back({time, duration});
    GetTrackNextInterestingTime(open.track(1), nextTimeStep, time, kFixedOne, &time, &duration);
  }
  return found;
}

// Takes the track by value, so the caller's layout keeps its own edits.
TrackLayout withEdits(TrackLayout track, std::vector<EditListEntry> edits) {
  track.edits = std::move(edits);
  return track;
}

struct StepCase {
  const char* name;
  TrackLayout track;
  std::vector<Found> expected;  // movie time scale 600
};

TEST(InterestingTimeTest, StepsThroughTheSamplesAsTheEditsShowThem) {
  TrackLayout reordered = testmovie::video(600, 4, 1);
  // Each pair is a sample count and the offset added to those samples' decode times: 0 + 1, 1 + 3,
  // 2 + 0 and 3 + 0.
  reordered.compositionOffsets = {{1, 1}, {1, 3}, {2, 0}};  // shown at 1, 4, 2, 3
  // A duration is how long the sample shows within its edit, in movie units. The 150-unit edit
  // from media time 50 shows the last 50 units of the first sample and then 100 of the second. At
  // a media scale of 3000, 100 units become 100 * 600 / 3000 = 20. A dwell stretches its one
  // sample over all 500 units of the edit.
  const std::vector<StepCase> cases = {
      {"media and movie in one time scale", testmovie::video(600, 3, 100), {{0, 100}, {100, 100}, {200, 100}}},
      {"a finer media time scale", testmovie::video(3000, 3, 100), {{0, 20}, {20, 20}, {40, 20}}},
      {"two edits play the media twice", withEdits(testmovie::video(600, 2, 100), {{200, 0, kFixedOne}, {200, 0, kFixedOne}}),
       {{0, 100}, {100, 100}, {200, 100}, {300, 100}}},
      {"an edit that starts inside a sample", withEdits(testmovie::video(600, 3, 100), {{150, 50, kFixedOne}}),
       {{0, 50}, {50, 100}}},
      {"a leading empty edit", withEdits(testmovie::video(600, 3, 100), {{100, -1, kFixedOne}, {300, 0, kFixedOne}}),
       {{100, 100}, {200, 100}, {300, 100}}},
      {"a dwell shows one sample for its whole edit", withEdits(testmovie::video(600, 3, 100), {{500, 100, 0}}),
       {{0, 500}}},
      {"nothing shows past the media's end", withEdits(testmovie::video(600, 2, 100), {{400, 0, kFixedOne}}),
       {{0, 100}, {100, 100}}},
      {"reordered samples come in display order", withEdits(reordered, {{4, 1, kFixedOne}}),
       {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
      {"a media without samples", testmovie::video(600, 0, 0), {}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stepThrough(c.track), c.expected);
  }
}

TEST(MediaTimeLinesTest, DecodeDurationAndDisplayStart) {
  TrackLayout reordered = testmovie::video(600, 4, 1);
  reordered.compositionOffsets = {{1, 1}, {1, 3}, {2, 0}};  // shown at 1, 4, 2, 3
  TrackLayout shifted = testmovie::video(600, 3, 100);
  shifted.compositionOffsets = {{3, 200}};
  TrackLayout early = testmovie::video(600, 3, 100);
  // The earliest display time can belong to a later sample: decode time 100 with offset -150 gives
  // -50, below the first sample's 100.
  early.compositionOffsets = {{1, 100}, {1, -150}, {1, 0}};  // shown at 100, -50, 200
  TrackLayout longHeader = testmovie::video(600, 3, 100);
  // The header claims 900 while three samples of 100 add up to 300.
  longHeader.mediaDuration = 900;
  const struct {
    const char* name;
    TrackLayout track;
    TimeValue64 decodeDuration;
    TimeValue64 displayStart;
  } cases[] = {
      {"samples in decode order", testmovie::video(600, 3, 100), 300, 0},
      {"reordered samples", reordered, 4, 1},
      {"every sample shown 200 units late", shifted, 300, 200},
      {"a sample shown before its decode time", early, 300, -50},
      {"the media header's duration is not the samples'", longHeader, 300, 0},
      {"a media without samples", testmovie::video(600, 0, 0), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testmovie::Movie layout;
    layout.tracks = {c.track};
    OpenMovie open(testmovie::write("time_lines.mov", layout));
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(GetMediaDecodeDuration(open.media(1)), c.decodeDuration);
    EXPECT_EQ(GetMoviesError(), noErr);
    EXPECT_EQ(GetMediaDisplayStartTime(open.media(1)), c.displayStart);
    EXPECT_EQ(GetMoviesError(), noErr);
  }
  // A media without samples also gives 0, so only the error code tells the two apart.
  EXPECT_EQ(GetMediaDecodeDuration(nullptr), 0);
  EXPECT_EQ(GetMoviesError(), invalidMedia);
  EXPECT_EQ(GetMediaDisplayStartTime(nullptr), 0);
  EXPECT_EQ(GetMoviesError(), invalidMedia);
}

TEST(InterestingTimeTest, FindsEditsAndTheMediaTimeTheyShow) {
  testmovie::Movie layout;
  // On the movie's time line, 0 to 100 shows nothing, 100 to 400 plays from media time 0 and 400
  // to 600 from media time 100, with the edit of no duration at 400.
  layout.tracks = {withEdits(testmovie::video(600, 3, 100),
                           {{100, -1, kFixedOne}, {300, 0, kFixedOne}, {0, 0, kFixedOne}, {200, 100, kFixedOne}})};
  OpenMovie open(testmovie::write("edits.mov", layout));
  ASSERT_TRUE(open.opened());
  // An empty edit counts as an edit, so it is found first. Without nextTimeEdgeOK the edit that
  // starts at the search time is skipped, which is why a search from 100 gives the one at 400.
  const struct {
    short flags;
    TimeValue from;
    Found expected;
  } searches[] = {
      {nextTimeTrackEdit | nextTimeEdgeOK, 0, {0, 100}},
      {nextTimeTrackEdit, 0, {100, 300}},
      {nextTimeTrackEdit, 100, {400, 200}},  // the edit of no duration is passed over
      {nextTimeTrackEdit, 400, {-1, 0}},
  };
  for (const auto& s : searches) {
    Found found{};
    GetTrackNextInterestingTime(open.track(1), s.flags, s.from, kFixedOne, &found.time, &found.duration);
    EXPECT_EQ(found, s.expected) << "from " << s.from;
  }
  // Track time 450 is 50 units into the edit at 400, so the media time is 100 + 50 = 150; the
  // empty edit and the end of the track give -1. Naming std::pair once gives the bare braces after
  // it their type.
  for (const auto& [trackTime, mediaTime] : {std::pair{50, -1}, {150, 50}, {450, 150}, {600, -1}})
    EXPECT_EQ(TrackTimeToMediaTime(trackTime, open.track(1)), mediaTime) << "at " << trackTime;
}

// Past 2^31 units the 32-bit form saturates; the 64-bit one gives the time.
TEST(InterestingTimeTest, MediaTimesPast32Bits) {
  // Fits the unsigned 32 bits of a sample duration but not a signed 32-bit time, which ends at
  // 2147483647.
  constexpr int64_t kLong = 3000000000;
  testmovie::Movie layout;
  layout.tracks = {testmovie::video(600, 3, uint32_t(kLong))};
  OpenMovie open(testmovie::write("long_media.mov", layout));
  ASSERT_TRUE(open.opened());
  EXPECT_EQ(TrackTimeToMediaDisplayTime(2 * kLong + 5, open.track(1)), 2 * kLong + 5);
  // The three samples end at 9000000000, and the end itself shows nothing.
  EXPECT_EQ(TrackTimeToMediaDisplayTime(3 * kLong, open.track(1)), -1);
  EXPECT_EQ(TrackTimeToMediaTime(TimeValue(kLong / 2), open.track(1)), TimeValue(kLong / 2));
  EXPECT_EQ(TrackTimeToMediaDisplayTime(0, nullptr), -1);
  EXPECT_EQ(GetMoviesError(), invalidTrack);
}

TEST(InterestingTimeTest, RefusesWhatItCannotSearch) {
  testmovie::Movie layout;
  layout.tracks = {testmovie::video(600, 3, 100)};
  OpenMovie open(testmovie::write("refused.mov", layout));
  ASSERT_TRUE(open.opened());
  // nextTimeEdgeOK only modifies a search and names nothing to look for, so it is refused when
  // given alone.
  const struct {
    Track track;
    short flags;
    Fixed rate;
    OSErr error;
  } cases[] = {
      {nullptr, nextTimeMediaSample, kFixedOne, invalidTrack},
      {open.track(1), nextTimeMediaSample, -kFixedOne, paramErr},
      {open.track(1), nextTimeEdgeOK, kFixedOne, paramErr},
  };
  for (const auto& c : cases) {
    // Starting at 7 shows that a refused search writes both outputs.
    TimeValue time = 7, duration = 7;
    GetTrackNextInterestingTime(c.track, c.flags, 0, c.rate, &time, &duration);
    EXPECT_EQ(time, -1);
    EXPECT_EQ(duration, 0);
    EXPECT_EQ(GetMoviesError(), c.error);
  }
}

// The presentation times of what shows at a track time: the sample's display
// start and end through the edit, in microseconds, where the searches give
// movie times rounded up.
TEST(InterestingTimeTest, PresentationTimesAreTheSamplesOwn) {
  TrackLayout reordered = testmovie::video(30000, 4, 1001);
  reordered.compositionOffsets = {{1, 1001}, {1, 3003}, {2, 0}};  // shown at 1001, 4004, 2002, 3003
  testmovie::Movie layout;
  // The edit lasts 80 / 600 s, or 4000 media units at 30000, so it covers media times 1001 to
  // 5001. The sample shown at 4004 would last until 5005 and is cut 4 units short.
  layout.tracks = {withEdits(reordered, {{80, 1001, kFixedOne}}), testmovie::video(30000, 3, 1001)};
  OpenMovie open(testmovie::write("presentation.mov", layout));
  ASSERT_TRUE(open.opened());
  // At track time 21 the media time is 1001 + 21 * 50 = 2051, inside the sample shown from 2002 to
  // 3003. Measured from the edit's media start, that is 1001 / 30000 s to 2002 / 30000 s, or 33367
  // to 66733 microseconds. The second track has no edit list, so its times count from media time
  // 0.
  const struct {
    Track track;
    TimeValue64 time;  // movie time, 600 a second
    uint64_t start, end;
  } shown[] = {
      {open.track(1), 0, 0, 33367},         // the edit starts at media time 1001, the first display start
      {open.track(1), 21, 33367, 66733},    // the search finds the second shown at 21, 0.3 ms late
      {open.track(1), 79, 100100, 133333},  // the last, cut at the edit's end
      {open.track(2), 41, 66733, 100100},
  };
  for (const auto& c : shown) {
    SCOPED_TRACE(c.time);
    uint64_t start = 0, end = 0;
    ASSERT_EQ(GetTrackPresentationTimes(c.track, c.time, 1000000, &start, &end), noErr);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
  // Unlike the searches, a refused call must leave its outputs alone, which the checks after the
  // loop confirm.
  uint64_t start = 7, end = 7;
  const struct {
    Track track;
    TimeValue64 time;
    uint64_t scale;
    // The start output, held as a pointer so that one case can pass null.
    uint64_t* out;
    OSErr error;
  } refused[] = {
      {nullptr, 0, 1000000, &start, invalidTrack},
      {open.track(1), 80, 1000000, &start, invalidTime},  // past the edit
      {open.track(1), -1, 1000000, &start, invalidTime},
      {open.track(1), 0, 0, &start, paramErr},
      {open.track(1), 0, (uint64_t(1) << 32) + 1, &start, paramErr},
      {open.track(1), 0, 1000000, nullptr, paramErr},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(GetTrackPresentationTimes(c.track, c.time, c.scale, c.out, &end), c.error);
    EXPECT_EQ(GetMoviesError(), c.error);
  }
  EXPECT_EQ(start, 7u);
  EXPECT_EQ(end, 7u);
}

TEST(InterestingTimeTest, TheMovieSearchLooksAtEnabledTracksOfTheTypesAsked) {
  testmovie::Movie layout;
  TrackLayout disabled = testmovie::video(600, 3, 100);
  // Its sample at 0 would beat the one at 50 in the first search if disabled tracks counted.
  disabled.enabled = false;
  TrackLayout later = withEdits(testmovie::video(600, 3, 100), {{50, -1, kFixedOne}, {300, 0, kFixedOne}});
  layout.tracks = {disabled, later, testmovie::timecode(600, 350)};
  OpenMovie open(testmovie::write("movie_search.mov", layout));
  ASSERT_TRUE(open.opened());
  const OSType video = fourcc("vide");
  TimeValue time = 0, duration = 0;
  GetMovieNextInterestingTime(open.movie(), nextTimeMediaSample | nextTimeEdgeOK, 1, &video, 0, kFixedOne, &time,
                              &duration);
  EXPECT_EQ(Found({time, duration}), Found({50, 100}));
  // A count of 0 with a null list asks for tracks of every type, and the earliest result wins: the
  // timecode sample at 0 before the video sample at 50.
  GetMovieNextInterestingTime(open.movie(), nextTimeMediaSample | nextTimeEdgeOK, 0, nullptr, 0, kFixedOne, &time,
                              &duration);
  EXPECT_EQ(Found({time, duration}), Found({0, 350}));  // the timecode track's one sample
}

}  // namespace
