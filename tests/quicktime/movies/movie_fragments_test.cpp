// SPDX-License-Identifier: LGPL-2.1-or-later
// Movie fragments built by hand: their samples join the media in order, and
// a fragment that contradicts the movie is left out while the others count.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/atom_buffer.h"
#include "quicktime/memory/memory_manager.h"
#include "tests/support/open_movie.h"
#include "tests/support/test_files.h"
#include "tests/support/test_movie.h"

namespace {

// The tests write a movie whose 'moov' has no samples and whose fragments carry them all, then
// open it and read the media back. Every fragment comes from the same recipe, so the sample
// counts, sizes and times expected follow from these three constants. A test can start at a later
// fragment to leave a gap, or change the second one before it is written to make it contradict the
// movie. What is read back shows which fragments were taken in.
constexpr uint32_t kFragments = 3;
constexpr uint32_t kSamplesPerFragment = 3;
constexpr uint32_t kDuration = 100;

// Fragment k: samples of 10, 11 and 12 bytes, each lasting 100
// units from 300 k on; its first sample a sync sample. Offsets count from
// the 'moof', whose 'mdat' follows it.
MovieFragmentAtom fragment(uint32_t k) {
  MovieFragmentAtom moof;
  moof.header.sequenceNumber = k + 1;
  TrackFragmentAtom& traf = moof.tracks.emplace_back();
  traf.header.trackId = 1;
  traf.header.flags = TrackFragmentHeaderAtom::kDefaultBaseIsMoof | TrackFragmentHeaderAtom::kSampleDuration |
                      TrackFragmentHeaderAtom::kSampleFlags;
  traf.header.sampleDuration = kDuration;
  // The default for the fragment marks its samples as not sync; the run's own flags for its first
  // sample take the place of this default for that one sample.
  traf.header.sampleFlags = kSampleIsNotSync;
  // Fragments 0, 1 and 2 start at 0, 300 and 600, so each takes up exactly where the one before it
  // ends.
  traf.decodeTime = TrackFragmentDecodeTimeAtom{1, 0, uint64_t(k) * kSamplesPerFragment * kDuration};
  TrackRunAtom& run = traf.runs.emplace_back();
  // Of the per-sample fields only the size is flagged as present, so the other values in the
  // entries below are placeholders and the durations come from the fragment's header.
  run.flags = TrackRunAtom::kDataOffset | TrackRunAtom::kFirstSampleFlags | TrackRunAtom::kSampleSize;
  run.sampleCount = kSamplesPerFragment;
  for (uint32_t i = 0; i < kSamplesPerFragment; ++i) run.entries.push_back({0, 10 + i, 0, 0});
  return moof;
}

using Spoil = std::function<void(MovieFragmentAtom&)>;

// An empty 'moov' that announces fragments, then fragments `first` on, the second spoilt by `spoil`.
std::string fragmentedMovie(const Spoil& spoil, uint32_t first = 0) {
  testmovie::Movie layout;
  layout.tracks = {testmovie::video(600, 0, 0)};
  layout.extends = MovieExtendsAtom{std::nullopt, {TrackExtendsAtom{0, 0, 1, 1, 0, 0, 0}}};
  AtomWriter writer;
  const std::vector<uint8_t> moov = testmovie::bytes(layout);
  writer.bytes(moov.data(), moov.size());
  for (uint32_t k = first; k < kFragments; ++k) {
    MovieFragmentAtom moof = fragment(k);
    moof.tracks[0].runs[0].dataOffset = int32_t(atomSize(moof).value() + 8);
    if (k == 1 && spoil) spoil(moof);
    if (!writeAtom(moof, writer)) throw std::logic_error("cannot write the fragment");
    const size_t mdat = writer.beginAtom(fourcc("mdat"));
    for (uint32_t i = 0; i < kSamplesPerFragment; ++i) writer.zeros(10 + i);
    (void)writer.endAtom(mdat);
  }
  const std::vector<uint8_t> bytes = writer.take();
  return testfiles::writeScratchFile("fragments.mov", bytes);
}

// The null pointer becomes an empty Spoil, which tests as false, so no fragment is changed.
std::string fragmentedMovieFrom(uint32_t first) { return fragmentedMovie(nullptr, first); }

struct Joined {
  long samples = 0;
  TimeValue64 duration = 0;
  std::vector<long> sizes;
  std::vector<bool> sync;
};

// Reads the media back as plain values that a test can compare. It returns a value, so it cannot
// use the ASSERT macros, which need a void function; if the file does not open it records a
// failure and returns an empty result.
Joined joined(const std::string& path) {
  OpenMovie open(path);
  EXPECT_TRUE(open.opened());
  Joined j;
  if (!open.opened()) return j;
  Media media = open.media(1);
  j.samples = GetMediaSampleCount(media);
  j.duration = GetMediaDuration64(media);
  // One probe for each sample's length of time finds each sample once. A time in a gap gives an
  // error and is skipped, so the lists hold only the samples that exist.
  for (TimeValue time = 0; time < TimeValue(j.duration); time += kDuration) {
    long size = 0;
    short flags = 0;
    if (GetMediaSample(media, nullptr, 0, &size, time, nullptr, nullptr, nullptr, nullptr, 1, nullptr, &flags) != noErr)
      continue;
    j.sizes.push_back(size);
    j.sync.push_back((flags & mediaSampleNotSync) == 0);
  }
  return j;
}

TEST(MovieFragmentsTest, SamplesJoinTheMediaInOrder) {
  const Joined j = joined(fragmentedMovie(nullptr));
  EXPECT_EQ(j.samples, long(kFragments * kSamplesPerFragment));
  EXPECT_EQ(j.duration, kFragments * kSamplesPerFragment * kDuration);
  EXPECT_EQ(j.sizes, (std::vector<long>{10, 11, 12, 10, 11, 12, 10, 11, 12}));
  EXPECT_EQ(j.sync, (std::vector<bool>{true, false, false, true, false, false, true, false, false}));
}

// A first fragment that starts late leaves a gap before its samples: no
// sample is at the times in it.
TEST(MovieFragmentsTest, AGapBeforeTheFirstFragmentHoldsNoSample) {
  OpenMovie open(fragmentedMovieFrom(1));
  ASSERT_TRUE(open.opened());
  Media media = open.media(1);
  EXPECT_EQ(GetMediaSampleCount(media), long((kFragments - 1) * kSamplesPerFragment));
  // Fragment 1 starts at 300, so the times tried are the first of the gap, its middle and its
  // last; 300 itself must find the first sample.
  for (const TimeValue time : {0, 150, 299})
    EXPECT_EQ(GetMediaSample(media, nullptr, 0, nullptr, time, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
              invalidTime)
        << time;
  TimeValue sampleTime = 0;
  EXPECT_EQ(GetMediaSample(media, nullptr, 0, nullptr, 300, &sampleTime, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
            noErr);
  EXPECT_EQ(sampleTime, 300);
}

// The next sample's decode time: from inside a sample, on a sample's start
// (with and without the edge), in the gap before the first fragment, and past
// the last sample, where there is none.
TEST(MovieFragmentsTest, TheNextDecodeTimeSkipsAGap) {
  OpenMovie open(fragmentedMovieFrom(1));
  ASSERT_TRUE(open.opened());
  Media media = open.media(1);
  const struct {
    TimeValue64 time;
    short flags;
    TimeValue64 next;
  } cases[] = {
      {0, nextTimeMediaSample, 300},       {299, nextTimeMediaSample, 300},
      {300, nextTimeMediaSample, 400},     {300, nextTimeMediaSample | nextTimeEdgeOK, 300},
      {450, nextTimeMediaSample, 500},     {850, nextTimeMediaSample, -1},
  };
  for (const auto& c : cases) {
    TimeValue64 next = 0, duration = 0;
    GetMediaNextInterestingDecodeTime(media, c.flags, c.time, kFixedOne, &next, &duration);
    EXPECT_EQ(GetMoviesError(), noErr);
    EXPECT_EQ(next, c.next) << c.time;
    EXPECT_EQ(duration, c.next < 0 ? 0 : kDuration) << c.time;
  }
  TimeValue64 next = 0;
  GetMediaNextInterestingDecodeTime(media, nextTimeTrackEdit, 0, kFixedOne, &next, nullptr);
  EXPECT_EQ(GetMoviesError(), paramErr);
  EXPECT_EQ(next, -1);
  GetMediaNextInterestingDecodeTime(nullptr, nextTimeMediaSample, 0, kFixedOne, &next, nullptr);
  EXPECT_EQ(GetMoviesError(), invalidMedia);
}

TEST(MovieFragmentsTest, AFragmentThatContradictsTheMovieIsLeftOut) {
  const struct {
    const char* name;
    Spoil spoil;
  } cases[] = {
      {"a track that does not exist", [](MovieFragmentAtom& m) { m.tracks[0].header.trackId = 9; }},
      {"a description the track lacks",
       [](MovieFragmentAtom& m) {
         // The index counts only when its flag is set; without the flag the fragment would keep
         // the default description and be accepted.
         m.tracks[0].header.flags |= TrackFragmentHeaderAtom::kDescriptionIndex;
         m.tracks[0].header.descriptionIndex = 2;
       }},
      {"a run whose data starts past the end of the file",
       [](MovieFragmentAtom& m) { m.tracks[0].runs[0].dataOffset = 1 << 30; }},
      {"a negative data offset", [](MovieFragmentAtom& m) { m.tracks[0].runs[0].dataOffset = -1000000; }},
      {"2^32 - 1 samples of the defaults",
       [](MovieFragmentAtom& m) {
         TrackRunAtom& run = m.tracks[0].runs[0];
         // Dropping the size flag along with the entries leaves a run that needs no bytes per
         // sample in the file, so a few bytes can claim the largest 32-bit count.
         run.flags = TrackRunAtom::kDataOffset;
         run.entries.clear();
         run.sampleCount = 0xFFFFFFFF;
       }},
      {"a fragment numbered below the one before", [](MovieFragmentAtom& m) { m.header.sequenceNumber = 0; }},
      {"a decode time that goes back", [](MovieFragmentAtom& m) { m.tracks[0].decodeTime->baseMediaDecodeTime = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Joined j = joined(fragmentedMovie(c.spoil));
    // The third fragment's decode time leaves a gap where the second was.
    EXPECT_EQ(j.samples, long((kFragments - 1) * kSamplesPerFragment));
    EXPECT_EQ(j.sizes, (std::vector<long>{10, 11, 12, 10, 11, 12}));
    // The third fragment still starts at 600 and lasts 300, so the media ends at 900 although
    // nothing is shown from 300 to 600.
    EXPECT_EQ(j.duration, kFragments * kSamplesPerFragment * kDuration);
  }
}

}  // namespace
