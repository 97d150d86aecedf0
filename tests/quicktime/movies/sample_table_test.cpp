// SPDX-License-Identifier: LGPL-2.1-or-later
// SampleTable look-ups, each checked against a brute-force expansion of the
// same small table into one value per sample.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/core/result_codes.h"
#include "quicktime/movies/display_order.h"
#include "quicktime/movies/sample_table.h"

namespace {

constexpr uint64_t kMaxOffset = std::numeric_limits<uint64_t>::max();
// A file that holds every byte an offset can name.
constexpr uint64_t kLargestFile = kMaxOffset;

// Fills a SampleTableAtom one atom at a time, so that each case names only what it sets.
struct Tables {
  SampleTableAtom atoms;

  // Each setter hands back the object itself, so a case reads as one chain of calls. A later call
  // replaces what an earlier one set for the same table, which lets a case start from
  // validTables() and swap a single table.
  Tables& stts(std::vector<TimeToSampleEntry> entries) {
    atoms.timeToSample.entries = std::move(entries);
    return *this;
  }
  Tables& ctts(std::vector<CompositionOffsetEntry> entries) {
    atoms.compositionOffset.emplace().entries = std::move(entries);
    return *this;
  }
  Tables& stss(std::vector<uint32_t> sampleNumbers) {
    // The table becomes present even for an empty list, and that difference counts: with no stss
    // at all each sample is a sync sample, while stss({}) leaves only the first one.
    atoms.syncSample.emplace().sampleNumbers = std::move(sampleNumbers);
    return *this;
  }
  Tables& stsc(std::vector<SampleToChunkEntry> entries) {
    atoms.sampleToChunk.entries = std::move(entries);
    return *this;
  }
  Tables& sizes(std::vector<uint32_t> sizes) {
    // A sampleSize of 0 means that the sizes stand in entrySizes, one per sample.
    atoms.sampleSize.sampleSize = 0;
    // The count has to be read before the next line moves the list away.
    atoms.sampleSize.sampleCount = uint32_t(sizes.size());
    atoms.sampleSize.entrySizes = std::move(sizes);
    return *this;
  }
  // A non-zero size holds for all the samples, so the per-sample list is emptied to keep the two
  // forms from being mixed.
  Tables& constantSize(uint32_t size, uint32_t count) {
    atoms.sampleSize.sampleSize = size;
    atoms.sampleSize.sampleCount = count;
    atoms.sampleSize.entrySizes.clear();
    return *this;
  }
  Tables& stco(std::vector<uint32_t> offsets) {
    atoms.chunkOffset.emplace().offsets = std::move(offsets);
    return *this;
  }
  // Leaves any stco in place, so that a case can carry both offset tables.
  Tables& co64(std::vector<uint64_t> offsets) {
    atoms.chunkLargeOffset.emplace().offsets = std::move(offsets);
    return *this;
  }
};

// What every sample and chunk should be, worked out by walking the tables one
// sample and one chunk at a time, with the rules SampleTable documents.
struct Expansion {
  std::vector<uint32_t> duration;
  // Decode start of each sample: the sum of the durations before it, without the composition
  // offset.
  std::vector<uint64_t> time;
  std::vector<int32_t> compositionOffset;
  std::vector<bool> sync;
  std::vector<SampleLocation> location;
  // Chunks that hold no samples are listed too, with a count of 0, so this vector and the next are
  // as long as the offset table in use.
  std::vector<uint32_t> chunkFirstSample;
  std::vector<uint32_t> chunkSampleCount;
  uint64_t totalDuration = 0;
};

// The chunks have to be walked first, because a chunk past the file's end lowers n, and durations,
// offsets and sync flags are then made for the n samples left. The sizes and the last stts entry
// are read without bounds checks, so pass only tables that build() has accepted. For validTables()
// in a file of 350, the chunks at 100, 200 and 300 hold 3, 1 and 1 samples, the one at 400 sets n
// to 5, and the total duration is 2 × 10 + 3 × 20 = 80.
Expansion expand(const SampleTableAtom& atoms, uint64_t fileSize) {
  Expansion x;
  // The chunks first: the first one that holds samples but starts past the end
  // of the file ends the samples.
  uint32_t n = atoms.sampleSize.sampleCount;
  std::vector<uint64_t> offsets;
  // With both tables present the 64-bit one is used and stco is ignored.
  if (atoms.chunkLargeOffset)
    offsets = atoms.chunkLargeOffset->offsets;
  else if (atoms.chunkOffset)
    offsets.assign(atoms.chunkOffset->offsets.begin(), atoms.chunkOffset->offsets.end());
  const std::vector<SampleToChunkEntry>& entries = atoms.sampleToChunk.entries;
  for (uint32_t chunk = 0; chunk < offsets.size(); ++chunk) {
    // The first entry also serves chunks before its own firstChunk. With the single entry {3, 2,
    // 1} over three chunks, chunks 1 and 2 hold two samples each as well. Without entries the
    // pointer stays null and the chunks stay empty.
    const SampleToChunkEntry* entry = entries.empty() ? nullptr : &entries.front();
    // firstChunk counts from 1 and chunk from 0, hence the + 1. The last entry that qualifies
    // wins, so with entries starting at 1, 2 and 4 the third chunk takes the second entry.
    for (const SampleToChunkEntry& e : entries)
      if (e.firstChunk <= chunk + 1) entry = &e;
    std::vector<SampleLocation> held;
    uint64_t bytes = 0;
    // Starts at the first sample no earlier chunk has taken, and stops at the chunk's quota or at
    // n. With 4 samples per chunk and 6 samples, three chunks hold 4, 2 and 0.
    for (uint32_t s = uint32_t(x.location.size()); entry && held.size() < entry->samplesPerChunk && s < n; ++s) {
      const uint32_t size =
          atoms.sampleSize.sampleSize != 0 ? atoms.sampleSize.sampleSize : atoms.sampleSize.entrySizes[s];
      // Samples lie back to back in a chunk, so each offset is the chunk's offset plus the sizes
      // already placed.
      held.push_back({offsets[chunk] + bytes, size, chunk, entry->sampleDescriptionIndex});
      bytes += size;
    }
    // Only where the chunk starts is compared with the file's end; one that starts inside and runs
    // over keeps its samples. A chunk exactly at the end is still accepted if its samples have no
    // bytes: at offset 14 in a file of 14, a sample of size 0 stays and one of size 1 does not.
    const bool pastEnd = !held.empty() && (offsets[chunk] > fileSize || (offsets[chunk] == fileSize && bytes > 0));
    if (pastEnd) {
      // Lowering n also empties the chunks that follow, even those inside the file: with offsets
      // 100, 900 and 200 in a file of 500, the third chunk gets nothing and one sample remains.
      n = uint32_t(x.location.size());
      held.clear();
    }
    x.chunkFirstSample.push_back(uint32_t(x.location.size()));
    x.chunkSampleCount.push_back(uint32_t(held.size()));
    x.location.insert(x.location.end(), held.begin(), held.end());
  }

  // Entries beyond n samples are cut off, and if they cover too few, the last duration repeats.
  // {2, 10}, {3, 20} over nine samples gives two of 10 and seven of 20, 160 in all. With n at 0
  // the last entry is not touched, so an empty stts is fine there.
  for (const TimeToSampleEntry& e : atoms.timeToSample.entries)
    for (uint32_t i = 0; i < e.sampleCount && x.duration.size() < n; ++i) x.duration.push_back(e.sampleDuration);
  while (x.duration.size() < n) x.duration.push_back(atoms.timeToSample.entries.back().sampleDuration);
  for (uint32_t d : x.duration) {
    // Stored before the duration is added, so the first sample starts at 0 and the final sum is
    // the end of the last one.
    x.time.push_back(x.totalDuration);
    x.totalDuration += d;
  }

  // Samples that ctts does not reach keep offset 0. For {2, 100}, {0, 7}, {3, -20} over nine
  // samples, the first two get 100, the next three -20, the last four 0, and the entry of no
  // samples changes nothing.
  x.compositionOffset.assign(n, 0);
  if (atoms.compositionOffset) {
    size_t sample = 0;
    for (const CompositionOffsetEntry& e : atoms.compositionOffset->entries)
      for (uint32_t i = 0; i < e.sampleCount && sample < n; ++i) x.compositionOffset[sample++] = e.sampleOffset;
  }

  // Without an stss each sample is a sync sample; with one, none is until the table names it.
  x.sync.assign(n, !atoms.syncSample);
  if (atoms.syncSample) {
    const std::vector<uint32_t>& numbers = atoms.syncSample->sampleNumbers;
    if (numbers.empty() && n > 0) x.sync[0] = true;
    // A single 0 anywhere in the list means that the whole list counts from 0. So {0, 3, 5} and
    // {1, 4, 6} mark the same samples: 0, 3 and 5.
    bool zeroBased = false;
    for (uint32_t number : numbers) zeroBased = zeroBased || number == 0;
    for (uint32_t number : numbers) {
      // Subtracting 1 cannot wrap, since it happens only when no number in the list is 0.
      const uint64_t sample = uint64_t(number) - (zeroBased ? 0 : 1);
      // Numbers past the end are dropped. If all of them are, as with {40, 50} over nine samples,
      // no sample is a sync sample, not even the first.
      if (sample < n) x.sync[sample] = true;
    }
  }
  return x;
}

void expectSampleMatches(const SampleTable& table, const Expansion& x, uint32_t s) {
  SCOPED_TRACE("sample " + std::to_string(s));
  EXPECT_EQ(table.sampleTime(s), x.time[s]);
  EXPECT_EQ(table.sampleDuration(s), x.duration[s]);
  EXPECT_EQ(table.compositionOffset(s), x.compositionOffset[s]);
  EXPECT_EQ(table.isSync(s), x.sync[s]);
  SampleLocation location;
  // The fields of location mean something only after a successful look-up, so a failure leaves
  // this helper at once; the caller goes on with the next sample.
  ASSERT_TRUE(table.locate(s, location));
  EXPECT_EQ(location.offset, x.location[s].offset);
  EXPECT_EQ(location.size, x.location[s].size);
  EXPECT_EQ(location.chunk, x.location[s].chunk);
  EXPECT_EQ(location.descriptionIndex, x.location[s].descriptionIndex);
}

// Sync look-ups from every sample and from one past the end.
void expectSyncSearchesMatch(const SampleTable& table, const Expansion& x) {
  const uint32_t n = uint32_t(x.sync.size());
  for (uint32_t s = 0; s <= n; ++s) {
    SCOPED_TRACE("sync search from " + std::to_string(s));
    if (n > 0) {
      // A start past the end is pulled back to the last sample. The walk stops at 0 whether or not
      // sample 0 is a sync sample, so a table with no sync samples in range answers 0 from
      // everywhere.
      uint32_t before = std::min(s, n - 1);
      while (before > 0 && !x.sync[before]) --before;
      EXPECT_EQ(table.syncSampleAtOrBefore(s), before);
    }
    std::optional<uint32_t> after;
    // The search is strictly after s: a sync sample does not find itself. With none left the
    // look-up has to return false.
    for (uint32_t t = s + 1; t < n && !after; ++t)
      if (x.sync[t]) after = t;
    uint32_t next = 0;
    ASSERT_EQ(table.nextSyncSample(s, next), after.has_value());
    if (after) {
      EXPECT_EQ(next, *after);
    }
  }
}

void expectTimesMatch(const SampleTable& table, const Expansion& x) {
  // Starts below 0 and ends past the total, so that times outside the track are shown to find
  // nothing. It steps through single time units, which is why the cases keep their durations
  // small.
  for (int64_t t = -2; t <= int64_t(x.totalDuration) + 2; ++t) {
    SCOPED_TRACE("time " + std::to_string(t));
    std::optional<uint32_t> expected;
    // A sample covers its start but not its end. One of duration 0 therefore covers no time and is
    // passed over: with durations 0, 0, 10, time 0 belongs to the third sample.
    for (uint32_t s = 0; s < x.time.size() && !expected; ++s)
      if (int64_t(x.time[s]) <= t && t < int64_t(x.time[s] + x.duration[s])) expected = s;
    uint32_t sample = 0;
    ASSERT_EQ(table.sampleAtTime(t, sample), expected.has_value());
    if (expected) {
      EXPECT_EQ(sample, *expected);
    }
  }
}

void expectChunksMatch(const SampleTable& table, const Expansion& x) {
  const uint32_t chunks = uint32_t(x.chunkFirstSample.size());
  // Chunks cut off at the file's end still count; they are expected to report 0 samples.
  ASSERT_EQ(table.chunkCount(), chunks);
  uint32_t first = 0, count = 0;
  for (uint32_t c = 0; c < chunks; ++c) {
    SCOPED_TRACE("chunk " + std::to_string(c));
    ASSERT_TRUE(table.chunkSamples(c, first, count));
    EXPECT_EQ(first, x.chunkFirstSample[c]);
    EXPECT_EQ(count, x.chunkSampleCount[c]);
  }
  EXPECT_FALSE(table.chunkSamples(chunks, first, count));
}

void expectMatches(const SampleTable& table, const Expansion& x) {
  const uint32_t n = uint32_t(x.duration.size());
  // Has to hold before the loops below, which index the expansion by sample number.
  ASSERT_EQ(table.sampleCount(), n);
  EXPECT_EQ(table.totalDuration(), x.totalDuration);
  // A ctts whose offsets are all 0 counts as having none.
  EXPECT_EQ(table.hasCompositionOffsets(),
            std::any_of(x.compositionOffset.begin(), x.compositionOffset.end(), [](int32_t o) { return o != 0; }));
  for (uint32_t s = 0; s < n; ++s) expectSampleMatches(table, x, s);
  // The index one past the last sample is a valid question: its time is the total duration, and
  // the other look-ups give 0 or false.
  EXPECT_EQ(table.sampleTime(n), x.totalDuration);
  EXPECT_EQ(table.sampleDuration(n), 0u);
  EXPECT_EQ(table.compositionOffset(n), 0);
  EXPECT_FALSE(table.isSync(n));
  SampleLocation location;
  EXPECT_FALSE(table.locate(n, location));
  expectSyncSearchesMatch(table, x);
  expectTimesMatch(table, x);
  expectChunksMatch(table, x);
}

// The display order worked out one sample at a time: every sample that lasts,
// by display start; of equal starts the later sample's.
struct Showing {
  int64_t start = 0;
  int64_t duration = 0;
  uint32_t sample = 0;
};

// Samples of duration 0 are left out, since they are never on show. With durations of 10 and
// offsets 10, 0, 0, 0, the samples start at 10, 10, 20 and 30; sample 1 displaces sample 0, and
// three starts remain.
std::vector<Showing> displayOrderOf(const Expansion& x) {
  std::vector<std::pair<Showing, uint32_t>> all;
  for (uint32_t s = 0; s < x.duration.size(); ++s)
    if (x.duration[s] > 0) all.push_back({{int64_t(x.time[s]) + x.compositionOffset[s], x.duration[s], s}, s});
  // Equal starts are put in sample order, so that the loop below, which keeps the last of them,
  // keeps the later sample.
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return a.first.start != b.first.start ? a.first.start < b.first.start : a.second < b.second;
  });
  std::vector<Showing> order;
  for (const auto& [showing, sample] : all) {
    if (!order.empty() && order.back().start == showing.start) order.pop_back();
    order.push_back(showing);
  }
  return order;
}

// Every look-up at every time around the samples' starts and ends.
void expectDisplayOrderMatches(const DisplayOrder& order, const Expansion& x) {
  const std::vector<Showing> expected = displayOrderOf(x);
  int64_t start = 0;
  ASSERT_EQ(order.firstStart(start), !expected.empty());
  if (expected.empty()) return;
  EXPECT_EQ(start, expected.front().start);
  std::vector<int64_t> times;
  for (const Showing& e : expected)
    for (const int64_t t : {e.start - 1, e.start, e.start + 1, e.start + e.duration - 1, e.start + e.duration})
      times.push_back(t);
  for (const int64_t t : times) {
    SCOPED_TRACE("at " + std::to_string(t));
    // The sample in effect at t is the one just before this iterator; if the iterator is at the
    // beginning, t lies before the first start.
    const auto after = std::find_if(expected.begin(), expected.end(), [t](const Showing& e) { return e.start > t; });
    const auto atOrAfter = std::find_if(expected.begin(), expected.end(), [t](const Showing& e) { return e.start >= t; });
    ASSERT_EQ(order.startAtOrAfter(t, start), atOrAfter != expected.end());
    if (atOrAfter != expected.end()) {
      EXPECT_EQ(start, atOrAfter->start);
    }
    const bool shows = after != expected.begin() && t < std::prev(after)->start + std::prev(after)->duration;
    EXPECT_EQ(order.shows(t), shows);
    // After the last start there is no next one to end at, so the end is that sample's own, or t
    // itself once that has passed.
    const int64_t end = after != expected.end() ? after->start
                                                : std::max(t, expected.back().start + expected.back().duration);
    EXPECT_EQ(order.endOf(t), end);
    uint32_t sample = 0;
    // The last sample has no successor to hold it on show, so past its own end nothing is shown.
    const bool shown = after != expected.begin() && (after != expected.end() || shows);
    ASSERT_EQ(order.sampleShownAt(t, sample, start), shown);
    if (shown) {
      EXPECT_EQ(sample, std::prev(after)->sample);
      EXPECT_EQ(start, std::prev(after)->start);
    }
  }
  int64_t counted = 0;
  // The range runs from one unit before the first start to the end of the last sample, so it takes
  // in all the starts; the run counts must add up to one per sample shown.
  order.forEachRun(times.front(), times.back(), [&](int64_t, int64_t, uint64_t n) { counted += int64_t(n); });
  EXPECT_EQ(counted, int64_t(expected.size()));
}

struct TableCase {
  const char* name;
  Tables tables;
  uint64_t fileSize = kLargestFile;
};

// A small valid table: three stsc entries over five chunks, two descriptions, variable sizes.
Tables validTables() {
  // The tables agree on nine samples: chunks of 3, 1, 1, 2 and 2, stts counts of 2 + 3 + 4, and
  // nine sizes. Cases that replace one table depend on these numbers, as well as on the total
  // duration of 100.
  return Tables()
      .stts({{2, 10}, {3, 20}, {4, 5}})
      .stsc({{1, 3, 1}, {2, 1, 2}, {4, 2, 1}})
      .sizes({5, 6, 7, 8, 9, 10, 11, 12, 13})
      .stco({100, 200, 300, 400, 500});
}

// Sound frames of a nominal byte each, all in one chunk at the start of the file.
Tables framesInOneChunk(uint32_t count) {
  return Tables().stts({{count, 1}}).stsc({{1, count, 1}}).constantSize(1, count).stco({0});
}

TEST(SampleTableTest, LookUpsMatchTheExpandedTables) {
  // The file sizes sit on the limits. In validTables() the fourth chunk starts at 400: a file of
  // 401 keeps it and seven samples, a file of 400 drops it and leaves five. In a file of 2, 128
  // samples are just 64 per byte, and the 1000 samples in the chunk at offset 2 are cut before
  // that is counted. An offset of kMaxOffset - 6 plus sizes 1, 2 and 3 ends exactly at kMaxOffset.
  const TableCase cases[] = {
      {"variable sizes, three stsc entries", validTables()},
      {"constant size, two stsc entries",
       Tables().stts({{6, 10}}).stsc({{1, 2, 1}, {3, 1, 1}}).constantSize(4, 6).stco({100, 200, 300, 400})},
      {"constant-size sound chunks",
       Tables().stts({{1000, 1}}).stsc({{1, 300, 1}, {4, 100, 1}}).constantSize(4, 1000).stco({8, 2000, 4000, 6000})},
      {"one sample per chunk", Tables().stts({{3, 7}}).stsc({{1, 1, 1}}).sizes({3, 1, 4}).stco({50, 10, 90})},
      {"co64 offsets beyond 4 GiB",
       Tables().stts({{4, 1}}).stsc({{1, 2, 1}}).sizes({1, 2, 3, 4}).co64({0x100000000, 0x200000010})},
      {"co64 preferred to stco",
       Tables().stts({{4, 1}}).stsc({{1, 2, 1}}).sizes({1, 2, 3, 4}).stco({10, 20}).co64({0x300000000, 0x400000000})},
      {"last byte at the top of the 64-bit range",
       Tables().stts({{3, 1}}).stsc({{1, 3, 1}}).sizes({1, 2, 3}).co64({kMaxOffset - 6})},
      {"zero-size samples", Tables().stts({{3, 1}}).stsc({{1, 3, 1}}).sizes({0, 3, 0}).stco({40})},
      {"stss numbered from 1", validTables().stss({1, 4, 6})},
      {"stss numbered from 0", validTables().stss({0, 3, 5})},
      {"stss unsorted, repeated and past the end", validTables().stss({6, 2, 6, 40})},
      {"stss with no entries: only the first sample", validTables().stss({})},
      {"stss naming no sample in range", validTables().stss({40, 50})},
      {"ctts shorter than the samples, negative offsets, empty entries",
       validTables().ctts({{2, 100}, {0, 7}, {3, -20}})},
      {"ctts longer than the samples", validTables().ctts({{5, 1}, {10, 2}})},
      {"stts covering more samples than stsz", validTables().stts({{4, 10}, {10, 3}, {5, 8}})},
      {"stts covering fewer samples than stsz: its last duration repeats", validTables().stts({{2, 10}, {3, 20}})},
      {"stts entries of no samples", validTables().stts({{0, 99}, {5, 4}, {0, 1}, {4, 6}})},
      {"zero-duration samples", validTables().stts({{2, 0}, {2, 10}, {1, 0}, {3, 3}, {1, 0}})},
      {"stsc entry of 0 samples per chunk: empty chunks",
       Tables().stts({{4, 2}}).stsc({{1, 2, 1}, {2, 0, 1}, {4, 1, 1}}).sizes({1, 2, 3, 4}).stco({10, 20, 30, 40, 50})},
      {"first stsc entry after chunk 1", Tables().stts({{6, 2}}).stsc({{3, 2, 1}}).constantSize(3, 6).stco({0, 10, 20})},
      {"chunks with room for more samples than stsz counts",
       Tables().stts({{6, 2}}).stsc({{1, 4, 1}}).constantSize(3, 6).stco({0, 100, 200})},
      {"zero-sample track", Tables()},
      {"zero-sample track with leftover tables",
       Tables().stts({{3, 10}}).stss({1}).ctts({{3, 5}}).stsc({{1, 1, 1}}).stco({8})},
      {"zero-sample track with a stsc but no chunks", Tables().stsc({{1, 1, 1}, {5, 2, 1}})},
      {"zero-sample track with chunks but no stsc", Tables().stco({8, 16})},
      {"ctts of offsets 0 only: decode order", validTables().ctts({{4, 0}, {5, 0}})},
      {"a recording cut short: no samples from the first chunk past the end", validTables(), 350},
      {"a chunk whose first byte is the file's last", validTables(), 401},
      {"a chunk that starts at the file's end", validTables(), 400},
      {"chunks out of file order: the samples end at the first one past the end",
       Tables().stts({{3, 1}}).stsc({{1, 1, 1}}).sizes({1, 2, 3}).stco({100, 900, 200}), 500},
      {"chunks of empty samples at the file's end",
       Tables().stts({{3, 1}}).stsc({{1, 1, 1}}).sizes({4, 0, 0}).stco({10, 14, 14}), 14},
      {"a chunk of one byte at the file's end", Tables().stts({{3, 1}}).stsc({{1, 1, 1}}).sizes({4, 0, 1}).stco({10, 14, 14}),
       14},
      {"every chunk past the end: no samples", validTables(), 100},
      {"ima4 frames of a nominal byte, the last chunk running past the end",
       Tables().stts({{256, 1}}).stsc({{1, 128, 1}}).constantSize(1, 256).stco({0, 68}), 136},
      {"64 samples per byte of the file", framesInOneChunk(128), 2},
      {"64 samples per byte once the chunks past the end are cut",
       framesInOneChunk(1128).stsc({{1, 128, 1}, {2, 1000, 1}}).stco({0, 2}), 2},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    SampleTable table;
    ASSERT_EQ(table.build(c.tables.atoms, c.fileSize), noErr);
    // Comes after the build, because expand() reads the tables unchecked and relies on their
    // having been accepted.
    const Expansion x = expand(c.tables.atoms, c.fileSize);
    expectMatches(table, x);
    DisplayOrder order;
    ASSERT_EQ(order.build(table), noErr);
    expectDisplayOrderMatches(order, x);
  }
}

// Reordered streams, in the shapes encoders write them, and what crafted
// tables do: the index keeps to a few runs where the starts are evenly
// spaced, and refuses interleavings finer than any stream's.
TEST(DisplayOrderTest, KeepsRunsAndMatchesTheSamplesShown) {
  // I P B B P B B ...: the B frames shown before the P frame decoded ahead of them.
  std::vector<CompositionOffsetEntry> ippb = {{1, 10}};
  for (int gop = 0; gop < 50; ++gop) ippb.insert(ippb.end(), {{1, 30}, {2, 0}});
  const uint32_t frames = 100;  // whole groups, so that no start is missing
  // In the two-run case sample 0 is shown at 300000 and the rest at 1 to 199999. In the refused
  // case the first half starts at 0, 2, 4 and so on, and the second half at 1, 3, 5, because
  // 200000 - 199999 is 1; neighbours in display order are thus 100000 samples apart.
  const struct {
    const char* name;
    Tables tables;
    OSErr result;
    size_t runs;  // the runs the index keeps
  } cases[] = {
      {"B frames: one run of evenly spaced starts", Tables().stts({{frames, 10}}).ctts(ippb).constantSize(1, frames),
       noErr, 1},
      {"every sample shown two frames late", Tables().stts({{frames, 10}}).ctts({{frames, 20}}).constantSize(1, frames),
       noErr, 1},
      {"one sample shown after all the others",
       Tables().stts({{200000, 1}}).ctts({{1, 300000}, {199999, 0}}).constantSize(1, 200000), noErr, 2},
      {"equal starts: the later sample shows",
       Tables().stts({{4, 10}}).ctts({{1, 10}, {1, 0}, {2, 0}}).constantSize(1, 4), noErr, 1},
      {"two long runs interleaved sample by sample",
       Tables().stts({{200000, 2}}).ctts({{100000, 0}, {100000, -199999}}).constantSize(1, 200000),
       invalidSampleTable, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tables tables = c.tables;
    const uint32_t count = tables.atoms.sampleSize.sampleCount;
    // These cases are about times only, so all samples go into one chunk at offset 0.
    tables.stsc({{1, count, 1}}).stco({0});
    SampleTable table;
    ASSERT_EQ(table.build(tables.atoms, kLargestFile), noErr);
    DisplayOrder order;
    ASSERT_EQ(order.build(table), c.result);
    EXPECT_EQ(order.runCount(), c.runs);
    // The brute-force check searches the whole list for each time it tries, so it is kept to the
    // small cases; for the cases of 200000 samples the run count has to do.
    if (c.result == noErr && count < 1000) {
      expectDisplayOrderMatches(order, expand(tables.atoms, kLargestFile));
    }
  }
}

TEST(SampleTableTest, ContradictingTablesAreRejected) {
  struct Case {
    const char* name;
    void (*spoil)(SampleTableAtom&);
    OSErr expected;
    uint64_t fileSize = kLargestFile;
  };
  // The overflow and density cases miss by one. The last chunk holds sizes 12 and 13, so from
  // kMaxOffset - 24 its end is one past the 64-bit range. A file of 2 bytes allows 128 samples,
  // and 129 are given.
  const Case cases[] = {
      {"stsc first chunk 0", [](SampleTableAtom& a) { a.sampleToChunk.entries[0].firstChunk = 0; }, invalidSampleTable},
      {"stsc first chunk repeated", [](SampleTableAtom& a) { a.sampleToChunk.entries[1].firstChunk = 1; },
       invalidSampleTable},
      {"stsc first chunks decreasing", [](SampleTableAtom& a) { a.sampleToChunk.entries[2].firstChunk = 2; },
       invalidSampleTable},
      {"stsc refers past the last chunk", [](SampleTableAtom& a) { a.sampleToChunk.entries[2].firstChunk = 6; },
       invalidSampleTable},
      {"chunks hold fewer samples than stsz counts",
       [](SampleTableAtom& a) {
         // List and count grow together, so they still agree at ten; the only contradiction is
         // with the chunks, which hold nine.
         a.sampleSize.entrySizes.push_back(1);
         a.sampleSize.sampleCount++;
       },
       invalidSampleTable},
      {"stsz lists fewer sizes than its count", [](SampleTableAtom& a) { a.sampleSize.entrySizes.pop_back(); },
       invalidSampleTable},
      {"stsz lists more sizes than its count", [](SampleTableAtom& a) { a.sampleSize.entrySizes.push_back(1); },
       invalidSampleTable},
      {"samples without stts", [](SampleTableAtom& a) { a.timeToSample.entries.clear(); }, invalidSampleTable},
      {"samples without stsc", [](SampleTableAtom& a) { a.sampleToChunk.entries.clear(); }, invalidSampleTable},
      {"samples without chunk offsets", [](SampleTableAtom& a) { a.chunkOffset.reset(); }, invalidSampleTable},
      {"chunk offset plus sizes past 64 bits",
       [](SampleTableAtom& a) { a.chunkLargeOffset.emplace().offsets = {0, 0, 0, 0, kMaxOffset - 24}; },
       invalidSampleTable},
      {"constant sizes past 64 bits",
       [](SampleTableAtom& a) {
         a.sampleSize.sampleSize = 0xFFFFFFFF;
         a.sampleSize.entrySizes.clear();
         // The last chunk holds two samples of this size, so its end comes to kMaxOffset + 1.
         a.chunkLargeOffset.emplace().offsets = {0, 0, 0, 0, kMaxOffset - 2 * uint64_t(0xFFFFFFFF) + 1};
       },
       invalidSampleTable},
      {"more than 64 samples per byte of the file", [](SampleTableAtom& a) { a = framesInOneChunk(129).atoms; },
       invalidSampleTable, 2},
      {"more than 64 samples per byte in the chunks before the end",
       [](SampleTableAtom& a) { a = framesInOneChunk(1129).stsc({{1, 129, 1}, {2, 1000, 1}}).stco({0, 2}).atoms; },
       invalidSampleTable, 2},
      {"4294967295 samples of 1 byte in a file of 499",
       [](SampleTableAtom& a) { a = framesInOneChunk(0xFFFFFFFF).atoms; }, invalidSampleTable, 499},
  };
  const SampleTableAtom valid = validTables().atoms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleTable table;
    // Fills the table first, so that the checks after the failed build can tell a cleared table
    // from one that still holds old values.
    ASSERT_EQ(table.build(valid, kLargestFile), noErr);
    SampleTableAtom spoilt = valid;
    c.spoil(spoilt);
    EXPECT_EQ(table.build(spoilt, c.fileSize), c.expected);
    // A failed build leaves an empty table, not the previous one.
    EXPECT_EQ(table.sampleCount(), 0u);
    EXPECT_EQ(table.chunkCount(), 0u);
    EXPECT_EQ(table.totalDuration(), 0u);
  }
}

// A constant-size table describes up to 2^32 - 1 samples in a few entries. An index
// that stored anything per sample would need 16 GiB or more here and fail.
TEST(SampleTableTest, HugeConstantSizeTablesStoreNothingPerSample) {
  struct Case {
    uint32_t samples;
    uint32_t size;
    uint64_t chunkOffset;
  };
  // The second case is close to the limit: (2^32 - 1)^2 + 16 is 2^64 - 2^33 + 17, which still fits
  // in 64 bits.
  const Case cases[] = {{0x80000000, 2, 1000}, {0xFFFFFFFF, 0xFFFFFFFF, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    const Tables tables =
        Tables().stts({{c.samples, 1}}).stsc({{1, c.samples, 1}}).constantSize(c.size, c.samples).co64({c.chunkOffset});
    SampleTable table;
    // The file ends with the last sample.
    ASSERT_EQ(table.build(tables.atoms, c.chunkOffset + uint64_t(c.samples) * c.size), noErr);
    const uint32_t last = c.samples - 1;
    EXPECT_EQ(table.sampleCount(), c.samples);
    EXPECT_EQ(table.totalDuration(), c.samples);
    SampleLocation location;
    ASSERT_TRUE(table.locate(last, location));
    // The cast comes before the product, which would wrap in 32 bits.
    EXPECT_EQ(location.offset, c.chunkOffset + uint64_t(last) * c.size);
    EXPECT_EQ(location.size, c.size);
    EXPECT_EQ(location.chunk, 0u);
    uint32_t sample = 0;
    // Each sample lasts one unit, so time and sample number are the same.
    ASSERT_TRUE(table.sampleAtTime(last, sample));
    EXPECT_EQ(sample, last);
    // Starts at 1 so that a call that left it unwritten could not pass for the expected 0.
    uint32_t first = 1, count = 0;
    ASSERT_TRUE(table.chunkSamples(0, first, count));
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(count, c.samples);
    EXPECT_TRUE(table.isSync(last));
    EXPECT_EQ(table.syncSampleAtOrBefore(last), last);
  }
}

}  // namespace
