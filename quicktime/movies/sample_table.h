// SPDX-License-Identifier: LGPL-2.1-or-later
// A media's sample table, indexed for fast look-up: time to sample, sample to
// chunk, sample offset and size, sync samples, composition offsets.
// Samples are numbered from 0 here; the Movie Toolbox calls add 1 at their boundary.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "quicktime/core/mac_types.h"
#include "quicktime/file/fragment_atoms.h"
#include "quicktime/file/sample_table_atoms.h"

struct SampleLocation {
  uint64_t offset = 0;  // in the movie file
  uint32_t size = 0;
  uint32_t chunk = 0;              // 0-based chunk index
  uint32_t descriptionIndex = 1;   // 1-based, as stored
};

// The samples of one run of a movie fragment ('trun'), with what its
// fragment and the track give resolved.
struct FragmentRun {
  const TrackRunAtom* run = nullptr;
  uint64_t dataOffset = 0;             // of its first sample, in the file
  std::optional<uint64_t> decodeTime;  // of its first sample; none: where the samples so far end
  uint32_t descriptionIndex = 1;
  // For the samples that do not give their own.
  uint32_t duration = 0;
  uint32_t size = 0;
  uint32_t flags = 0;
};

class SampleTable {
 public:
  // Builds the index from the atoms. Fails with invalidSampleTable when the
  // tables contradict each other (an stsc that refers past the last chunk,
  // chunks that hold fewer samples than stsz counts, ...), leaving an empty
  // table; lack of memory throws bad_alloc.
  // The sample count is the stsz count. As in FFmpeg: stts entries beyond it
  // are ignored, and samples beyond the stts take its last duration; an stss
  // numbered from 0 is accepted; an stss with no entries makes only the first
  // sample a sync sample; an stsc whose first entry starts after chunk 1 applies
  // that entry from chunk 1. An stsc entry of 0 samples per chunk describes
  // empty chunks. With both stco and co64, co64 is used.
  // `fileSize` is the size of the file that holds the samples. A recording cut
  // short keeps the samples before the first chunk that starts past the file's
  // end (a chunk of empty samples may start at the very end). The samples kept
  // must number at most kMaxSamplesPerFileByte per byte of the file, and at
  // most `samplesLeft` (what a movie's other tables leave of that bound), or
  // the table is invalidSampleTable. So is a table whose samples last 2^62
  // units or more: display times add 32-bit offsets to them in 64 bits.
  [[nodiscard]] OSErr build(const SampleTableAtom& atoms, uint64_t fileSize);
  [[nodiscard]] OSErr build(const SampleTableAtom& atoms, uint64_t fileSize, uint64_t samplesLeft);

  // Appends a fragment's run as one chunk. A run that contradicts the table
  // is left out, the table as it was, with invalidSampleTable: its decode time
  // goes back, its data starts past the end of the file or past 64 bits, or
  // it would bring the samples past 2^32 - 1 or `samplesLeft`, or their
  // duration to 2^62. `dataEnd` receives where its data ends.
  [[nodiscard]] OSErr appendRun(const FragmentRun& run, uint64_t fileSize, uint64_t samplesLeft, uint64_t& dataEnd);

  // Sound tables may count uncompressed frames of a nominal byte each, packed
  // denser than a byte: MACE 6:1 holds 6 mono frames in a byte, ima4 64 in 34
  // bytes. 64 frames per byte of the whole file leaves room for denser codecs
  // (8 kbit/s at 48 kHz is 48 frames a byte); a larger count describes no file.
  static constexpr uint64_t kMaxSamplesPerFileByte = 64;
  static constexpr uint64_t kMaxTotalDuration = uint64_t(1) << 62;

  // Consecutive samples of one duration and one composition offset.
  struct TimingSegment {
    uint32_t firstSample = 0;
    uint32_t count = 0;
    uint32_t duration = 0;
    int32_t offset = 0;
    uint64_t firstTime = 0;  // decode time of the first
  };
  // All samples, in decode order, in as few segments as the tables allow.
  class TimingSegments {
   public:
    explicit TimingSegments(const SampleTable& table) : table_(table) {}
    [[nodiscard]] bool next(TimingSegment& segment);

   private:
    const SampleTable& table_;
    uint32_t first_ = 0;
    size_t time_ = 0, composition_ = 0;  // the runs that hold first_
  };
  // At most how many segments TimingSegments gives, to size what is built of them.
  size_t timingSegmentBound() const { return timeRuns_.size() + compositionRuns_.size(); }
  // The smallest composition offset, 0 without offsets.
  int32_t minimumCompositionOffset() const;

  uint32_t sampleCount() const;
  uint64_t totalDuration() const;  // sum of the sample durations

  // The sample whose decode interval [time, time + duration) holds `time`;
  // false when `time` is negative or at or past the end.
  [[nodiscard]] bool sampleAtTime(int64_t time, uint32_t& sample) const;
  // The first sample whose decode time is `time` or later; false when none is.
  [[nodiscard]] bool sampleStartingAtOrAfter(int64_t time, uint32_t& sample) const;
  uint64_t sampleTime(uint32_t sample) const;  // decode time; totalDuration() past the last sample
  uint32_t sampleDuration(uint32_t sample) const;    // 0 past the last sample
  int32_t compositionOffset(uint32_t sample) const;  // 0 without 'ctts'
  // Whether some sample has a non-zero composition offset; when none has,
  // samples show in decode order.
  bool hasCompositionOffsets() const;

  [[nodiscard]] bool locate(uint32_t sample, SampleLocation& location) const;
  // How many samples from `sample` on, at most `limit`, lie in its chunk one
  // after the other with its size and duration; 0 past the last sample.
  uint32_t uniformRunLength(uint32_t sample, uint32_t limit) const;

  bool isSync(uint32_t sample) const;
  // The nearest sync sample at or before `sample` (or the first sample when none is).
  uint32_t syncSampleAtOrBefore(uint32_t sample) const;
  // The next sync sample after `sample`; false when there is none.
  [[nodiscard]] bool nextSyncSample(uint32_t sample, uint32_t& next) const;

  uint32_t chunkCount() const;
  // First sample of a chunk and the number of samples in it (0-based chunk).
  [[nodiscard]] bool chunkSamples(uint32_t chunk, uint32_t& firstSample, uint32_t& count) const;

 private:
  // Runs of equal values, each starting where the previous one ends; look-ups
  // binary-search them, so that nothing is stored per sample for a run.
  struct TimeRun {
    uint32_t firstSample = 0;
    uint32_t duration = 0;
    uint64_t firstTime = 0;
  };
  struct CompositionRun {
    uint32_t firstSample = 0;
    int32_t offset = 0;
  };
  struct ChunkRun {
    uint32_t firstChunk = 0;   // 0-based
    uint32_t firstSample = 0;  // capped at the sample count
    uint32_t samplesPerChunk = 0;
    uint32_t descriptionIndex = 1;
  };
  // Samples of one size, or of sizes stored one by one: those are kept as
  // prefix sums in sizePrefix_ from `prefixBase`. A chunk lies in one run.
  struct SizeRun {
    uint32_t firstSample = 0;
    uint32_t size = 0;
    bool stored = false;
    size_t prefixBase = 0;
  };
  // Sync samples [first, end).
  struct SyncRange {
    uint32_t first = 0;
    uint32_t end = 0;
  };

  [[nodiscard]] OSErr index(const SampleTableAtom& atoms, uint64_t fileSize, uint64_t samplesLeft);
  [[nodiscard]] OSErr indexSizes(const SampleSizeAtom& sizes);
  [[nodiscard]] OSErr indexTimes(const TimeToSampleAtom& times);
  void indexCompositionOffsets(const CompositionOffsetAtom& offsets);
  void indexSyncSamples(const SyncSampleAtom& syncSamples);
  [[nodiscard]] OSErr indexChunks(const SampleToChunkAtom& sampleToChunk);
  template <class Visit>
  bool everyChunk(Visit visit) const;
  [[nodiscard]] bool chunksFitIn64Bits() const;
  uint32_t samplesBeforeChunkPastEnd(uint64_t fileSize) const;
  void keepSamples(uint32_t count);
  const ChunkRun& chunkRunOfSample(uint32_t sample) const;
  uint64_t bytesBefore(uint32_t firstSampleOfChunk, uint32_t sample) const;  // within one chunk
  void addSyncSample(uint32_t sample);  // after every sync sample so far
  void addSyncRange(uint32_t first, uint32_t end);
  void appendChunk(uint64_t offset, uint32_t count, uint32_t descriptionIndex);
  void appendSizes(const FragmentRun& run);
  void appendTimes(const FragmentRun& run, uint64_t start);
  void appendCompositionOffsets(const FragmentRun& run);
  void appendSyncSamples(const FragmentRun& run);

  uint32_t sampleCount_ = 0;
  uint64_t totalDuration_ = 0;
  std::vector<SizeRun> sizeRuns_;
  std::vector<uint64_t> sizePrefix_;  // each stored run: bytes of its samples [0, i), one more value than samples
  std::vector<TimeRun> timeRuns_;     // a fragment's own decode time may leave a gap before its run
  std::vector<CompositionRun> compositionRuns_;  // empty without a non-zero offset
  std::vector<SyncRange> syncRanges_;            // by sample
  std::vector<ChunkRun> chunkRuns_;
  std::vector<uint64_t> chunkOffsets_;
};
