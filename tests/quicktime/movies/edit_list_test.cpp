// SPDX-License-Identifier: LGPL-2.1-or-later
// EditList: track durations, edit start times, and the mapping between movie and media time.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/core/result_codes.h"
#include "quicktime/movies/edit_list.h"

namespace {

// Builds EditLists from tables of entries and asks them back about durations, edit starts and
// times. One case table feeds two tests: the first compares mediaTimeAt with written-out answers,
// and the second steps through mediaTimeAt to learn what movieTimeOf has to answer, so a new case
// reaches both. The remaining tests cover a media shown past its duration, presentation times at a
// chosen scale, editAt at edit boundaries, and a list that was never built. Edits are half-open:
// the movie time at which one ends belongs to the next edit, or to nothing.
constexpr int64_t kMaxTime = std::numeric_limits<int64_t>::max();
constexpr std::nullopt_t kNothing = std::nullopt;
// Fixed has 16 fraction bits, so 0x8000 / 0x10000 is 0.5 and 0x20000 / 0x10000 is 2.0.
constexpr Fixed kHalf = 0x8000, kDouble = 0x20000;

struct Probe {
  int64_t movieTime;
  std::optional<int64_t> mediaTime;  // kNothing: nothing shown
};

struct EditCase {
  const char* name;
  // An empty vector is a different input from kNothing, because it builds an atom that holds no
  // entries. Both must give one edit over the whole media.
  std::optional<std::vector<EditListEntry>> entries;  // kNothing: no edit list
  TimeScale movieScale;
  TimeScale mediaScale;
  uint64_t mediaDuration;
  uint64_t duration;  // expected, movie time scale
  std::vector<uint64_t> starts;
  std::vector<Probe> probes;
};

// A media time is the edit's media start plus the elapsed movie time, scaled and multiplied by the
// rate, rounded down; a duration taken from the media is rounded up. 88201 units at 44100 are
// 1200.01 movie units, so the track lasts 1201, and movie time 1 is media time 73.5, read as 73.
// At half rate from 100, movie time 599 gives 100 + 299 = 399.
std::vector<EditCase> editCases() {
  // Once an edit would end past INT64_MAX, it and those after it go: behind kMaxTime - 10 units
  // the edit of 11 does not fit, and the edit of 5 is dropped too although it alone would fit. An
  // edit of no duration stays in the list, so the starts read 0, 100, 100, but no movie time falls
  // in it.
  return {
      {"no edit list: the media once, its duration rounded up", kNothing, 600, 44100, 88201, 1201, {0},
       {{-1, kNothing}, {0, 0}, {1, 73}, {2, 147}, {1200, 88200}, {1201, kNothing}}},
      {"an edit list of no entries reads as none", std::vector<EditListEntry>{}, 600, 600, 300, 300, {0},
       {{0, 0}, {299, 299}, {300, kNothing}}},
      {"one edit with a media start", std::vector<EditListEntry>{{600, 1000, kFixedOne}}, 600, 1000, 5000, 600, {0},
       {{0, 1000}, {300, 1500}, {599, 1998}, {600, kNothing}}},
      {"a leading empty edit delays the track",
       std::vector<EditListEntry>{{300, -1, kFixedOne}, {600, 0, kFixedOne}}, 600, 600, 600, 900, {0, 300},
       {{0, kNothing}, {299, kNothing}, {300, 0}, {899, 599}, {900, kNothing}}},
      {"two edits play the media twice", std::vector<EditListEntry>{{600, 0, kFixedOne}, {600, 0, kFixedOne}}, 600,
       600, 600, 1200, {0, 600}, {{599, 599}, {600, 0}, {1199, 599}, {1200, kNothing}}},
      {"a dwell shows one media time", std::vector<EditListEntry>{{600, 500, 0}, {600, 0, kFixedOne}}, 600, 600, 600,
       1200, {0, 600}, {{0, 500}, {599, 500}, {600, 0}, {601, 1}}},
      {"half rate", std::vector<EditListEntry>{{600, 100, kHalf}}, 600, 600, 600, 600, {0},
       {{0, 100}, {1, 100}, {2, 101}, {599, 399}}},
      {"double rate", std::vector<EditListEntry>{{300, 0, kDouble}}, 600, 600, 600, 300, {0},
       {{0, 0}, {1, 2}, {299, 598}}},
      {"a negative rate plays at 1.0", std::vector<EditListEntry>{{600, 0, -kFixedOne}}, 600, 600, 600, 600, {0},
       {{5, 5}, {599, 599}}},
      {"mismatched time scales", std::vector<EditListEntry>{{1200, 1001, kFixedOne}}, 600, 30000, 90000, 1200, {0},
       {{1, 1051}, {599, 30951}, {1199, 60951}}},
      {"movie time scale 0 counts as 1", kNothing, 0, 600, 1200, 2, {0}, {{0, 0}, {1, 600}, {2, kNothing}}},
      {"media time scale 0 counts as 1", kNothing, 600, 0, 3, 1800, {0},
       {{599, 0}, {600, 1}, {1799, 2}, {1800, kNothing}}},
      {"negative media times other than -1 are empty edits",
       std::vector<EditListEntry>{{100, -5, kFixedOne}, {100, 0, kFixedOne}}, 600, 600, 600, 200, {0, 100},
       {{0, kNothing}, {99, kNothing}, {100, 0}}},
      {"an edit of no duration is never shown",
       std::vector<EditListEntry>{{100, 0, kFixedOne}, {0, 50, kFixedOne}, {100, 200, kFixedOne}}, 600, 600, 600,
       200, {0, 100, 100}, {{99, 99}, {100, 200}, {199, 299}}},
      {"media of no duration", kNothing, 600, 600, 0, 0, {0}, {{0, kNothing}}},
      {"edits that would end past INT64_MAX are dropped",
       std::vector<EditListEntry>{{uint64_t(kMaxTime) - 10, 0, kFixedOne}, {11, 0, kFixedOne}, {5, 0, kFixedOne}},
       600, 600, 600, uint64_t(kMaxTime) - 10, {0}, {{kMaxTime - 11, kMaxTime - 11}, {kMaxTime - 10, kNothing}}},
      {"media times saturate at INT64_MAX", std::vector<EditListEntry>{{uint64_t(kMaxTime), 5, kFixedOne}}, 1,
       std::numeric_limits<TimeScale>::max(), 10, uint64_t(kMaxTime), {0},
       {{0, 5}, {1, 5 + int64_t(std::numeric_limits<TimeScale>::max())}, {kMaxTime - 1, kMaxTime}}},
  };
}

EditList buildList(const EditCase& c) {
  std::optional<EditListAtom> atom;
  // Going through emplace gives an atom even when the entry list is empty; only kNothing leaves
  // the optional unset.
  if (c.entries) atom.emplace().entries = *c.entries;
  EditList list;
  list.build(atom, c.movieScale, c.mediaScale, c.mediaDuration);
  return list;
}

TEST(EditListTest, DurationsEditsAndMediaTimes) {
  for (const EditCase& c : editCases()) {
    SCOPED_TRACE(c.name);
    const EditList list = buildList(c);
    EXPECT_EQ(list.duration(), c.duration);
    std::vector<uint64_t> starts;
    for (const Edit& edit : list.edits()) starts.push_back(edit.movieStart);
    EXPECT_EQ(starts, c.starts);
    // Both bounds are needed: dropped edits leave fewer edits than entries, and an atom of no
    // entries still gives one edit that has no entry to compare with.
    for (size_t i = 0; c.entries && i < c.entries->size() && i < list.edits().size(); ++i) {
      const Edit& edit = list.edits()[i];
      const EditListEntry& entry = (*c.entries)[i];
      EXPECT_EQ(edit.duration, entry.segmentDuration);
      // Negative media times are normalised, so the entry of -5 reads back as -1.
      EXPECT_EQ(edit.mediaTime, entry.mediaTime < 0 ? -1 : entry.mediaTime);
      // The rate is kept as stored, even the -1.0 that mediaTimeAt plays at 1.0.
      EXPECT_EQ(edit.rate, entry.mediaRate);
    }
    for (const Probe& probe : c.probes) {
      SCOPED_TRACE("movie time " + std::to_string(probe.movieTime));
      // No probe expects -2, so a call that returns true without writing its result fails the
      // comparison below.
      int64_t mediaTime = -2;
      ASSERT_EQ(list.mediaTimeAt(probe.movieTime, mediaTime), probe.mediaTime.has_value());
      if (probe.mediaTime) {
        EXPECT_EQ(mediaTime, *probe.mediaTime);
      }
    }
  }
}

// Without an edit list the media's own times are the movie's: a media whose
// first sample shows 48 units in shows it 48 units into the movie, and the
// edit lasts until its last sample stops showing, past the media's duration.
TEST(EditListTest, WithoutEditsSamplesShowAtTheirCompositionTimes) {
  EditList list;
  // The fifth argument is where the last sample stops showing, and it takes precedence over the
  // media duration: 1200 * 600 / 2500 = 288 movie units, where 1000 would give 240.
  list.build(std::nullopt, 600, 2500, 1000, 1200);
  EXPECT_EQ(list.duration(), 288u);  // 1200 units of 2500, rounded up to 600
  int64_t mediaTime = -1;
  ASSERT_TRUE(list.mediaTimeAt(0, mediaTime));
  EXPECT_EQ(mediaTime, 0);
  // The last movie time of the edit: 287 * 2500 / 600 is 1195.8, rounded down.
  ASSERT_TRUE(list.mediaTimeAt(287, mediaTime));
  EXPECT_EQ(mediaTime, 1195);
}

TEST(EditListTest, PresentationTimesAreTheMediasOwnRoundedOnce) {
  struct Case {
    const char* name;
    std::optional<std::vector<EditListEntry>> entries;
    TimeScale movieScale, mediaScale;
    size_t edit;
    int64_t mediaTime;
    uint64_t microseconds;
  };
  // The time is the edit's start plus the distance from its media start divided by the rate, held
  // within the edit and rounded to nearest only at the end. In the last case 1/3 s and 1/3 s add
  // up to 666666.67, so 666667; rounding each to 333333 first would give 666666.
  const Case cases[] = {
      {"a 29.97 frame: 33366.67 us", kNothing, 600, 30000, 0, 1001, 33367},
      {"from an edit half a second in", std::vector<EditListEntry>{{300, -1, kFixedOne}, {600, 3003, kFixedOne}}, 600,
       30000, 1, 4004, 533367},
      {"a sample that starts before its edit starts with it",
       std::vector<EditListEntry>{{300, -1, kFixedOne}, {600, 3003, kFixedOne}}, 600, 30000, 1, 2002, 500000},
      {"one past the edit ends with it", std::vector<EditListEntry>{{300, 0, kFixedOne}}, 600, 30000, 0, 30000,
       500000},
      {"a dwell shows its one time for the whole edit", std::vector<EditListEntry>{{600, 50, 0}}, 600, 600, 0, 51,
       1000000},
      {"half rate", std::vector<EditListEntry>{{600, 0, kHalf}}, 600, 600, 0, 100, 333333},
      {"two thirds of a unit each way round once", std::vector<EditListEntry>{{1, -1, kFixedOne}, {3, 0, kFixedOne}}, 3,
       3, 1, 1, 666667},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<EditListAtom> atom;
    if (c.entries) atom.emplace().entries = *c.entries;
    EditList list;
    // Without entries the edit is as long as the media, so the media must outlast the time asked
    // for: 1 << 20 units at 30000 are about 35 seconds.
    list.build(atom, c.movieScale, c.mediaScale, 1 << 20);
    EXPECT_EQ(list.presentationTime(c.edit, c.mediaTime, 1000000), c.microseconds);
  }
}

// movieTimeOf inverts mediaTimeAt: the first movie time in the edit at which
// the media time shown reaches the one asked for, found here by stepping
// through the edit's movie times.
TEST(EditListTest, MovieTimeOfIsTheFirstMovieTimeShowingAMediaTime) {
  for (const EditCase& c : editCases()) {
    SCOPED_TRACE(c.name);
    const EditList list = buildList(c);
    const std::vector<Edit>& edits = list.edits();
    int64_t movieTime = 0;
    EXPECT_FALSE(list.movieTimeOf(edits.size(), 0, movieTime));
    for (size_t i = 0; i < edits.size(); ++i) {
      const Edit& edit = edits[i];
      // The search below visits single movie times, so the edits that run close to INT64_MAX are
      // left out.
      if (edit.duration > 5000) continue;
      const int64_t end = int64_t(edit.movieStart + edit.duration);
      // The media time shown at t within this edit, or nothing.
      auto shownAt = [&](int64_t t) -> std::optional<int64_t> {
        size_t at = 0;
        int64_t shown = 0;
        if (!list.editAt(t, at) || at != i || !list.mediaTimeAt(t, shown)) return kNothing;
        return shown;
      };
      // An edit that is empty or has no duration shows nothing; the 0 then only bounds the loop
      // below, which still asks and expects refusals.
      const int64_t lastShown = edit.duration > 0 ? shownAt(end - 1).value_or(0) : 0;
      // Kept across the media times and only moved forward. That works because the media time
      // shown never falls within an edit: a negative rate plays at 1.0.
      int64_t t = int64_t(edit.movieStart);
      for (int64_t m = edit.mediaTime - 2; m <= lastShown + 2; ++m) {
        SCOPED_TRACE("edit " + std::to_string(i) + ", media time " + std::to_string(m));
        while (t < end && shownAt(t).value_or(m - 1) < m) ++t;
        // A media time before the edit's start is refused although t is still inside, and one past
        // the last shown runs t to the end. At half rate from 100, media time 101 is first reached
        // at movie time 2, and 400 is not reached.
        const bool expected = edit.mediaTime >= 0 && m >= edit.mediaTime && t < end;
        ASSERT_EQ(list.movieTimeOf(i, m, movieTime), expected);
        if (expected) {
          EXPECT_EQ(movieTime, t);
        }
      }
    }
  }
}

TEST(EditListTest, EditAtFindsTheEditHoldingAMovieTime) {
  std::optional<EditListAtom> atom;
  atom.emplace().entries = {{100, -1, kFixedOne}, {0, 50, kFixedOne}, {100, 200, kFixedOne}};
  EditList list;
  list.build(atom, 600, 600, 600);
  size_t index = 9;
  // The empty edit is found too: editAt goes by movie time alone, where mediaTimeAt reports
  // nothing.
  ASSERT_TRUE(list.editAt(99, index));
  EXPECT_EQ(index, 0u);
  ASSERT_TRUE(list.editAt(100, index));  // the edit of no duration also starts here
  EXPECT_EQ(index, 2u);
  EXPECT_FALSE(list.editAt(200, index));
  EXPECT_FALSE(list.editAt(-1, index));
}

TEST(EditListTest, AnUnbuiltListHasNoEdits) {
  // A list built for a media of no duration has one edit starting at 0; an unbuilt one has none.
  const EditList list;
  EXPECT_EQ(list.duration(), 0u);
  EXPECT_TRUE(list.edits().empty());
  int64_t mediaTime = 0;
  EXPECT_FALSE(list.mediaTimeAt(0, mediaTime));
}

}  // namespace
