// SPDX-License-Identifier: LGPL-2.1-or-later
// Samples that movie fragments add to a table: each 'trun' becomes one chunk,
// and its sizes, durations, offsets and sync flags join the table's runs.
#include <algorithm>
#include <limits>

#include "quicktime/core/result_codes.h"
#include "quicktime/movies/sample_table.h"

namespace {

// The value of one sample's field: its own when the run stores it, else the default.
struct RunFields {
  const FragmentRun& fragment;

  const TrackRunAtom& run() const { return *fragment.run; }
  bool stores(uint32_t field) const { return run().has(field) && !run().entries.empty(); }
  uint32_t duration(uint32_t i) const {
    return stores(TrackRunAtom::kSampleDuration) ? run().entries[i].duration : fragment.duration;
  }
  uint32_t size(uint32_t i) const { return stores(TrackRunAtom::kSampleSize) ? run().entries[i].size : fragment.size; }
  int32_t offset(uint32_t i) const {
    return stores(TrackRunAtom::kSampleCompositionOffset) ? run().entries[i].compositionOffset : 0;
  }
  uint32_t flags(uint32_t i) const {
    if (i == 0 && run().has(TrackRunAtom::kFirstSampleFlags)) return run().firstSampleFlags;
    return stores(TrackRunAtom::kSampleFlags) ? run().entries[i].flags : fragment.flags;
  }
  bool sync(uint32_t i) const { return (flags(i) & kSampleIsNotSync) == 0; }

  // The run's bytes and duration; each below 2^64, as 2^32 values below 2^32 are.
  void totals(uint64_t& bytes, uint64_t& length) const {
    const uint32_t count = run().sampleCount;
    bytes = uint64_t(count) * fragment.size;
    length = uint64_t(count) * fragment.duration;
    if (stores(TrackRunAtom::kSampleSize)) {
      bytes = 0;
      for (uint32_t i = 0; i < count; ++i) bytes += size(i);
    }
    if (stores(TrackRunAtom::kSampleDuration)) {
      length = 0;
      for (uint32_t i = 0; i < count; ++i) length += duration(i);
    }
  }
};

}  // namespace

OSErr SampleTable::appendRun(const FragmentRun& fragment, uint64_t fileSize, uint64_t samplesLeft,
                             uint64_t& dataEnd) {
  const uint32_t count = fragment.run->sampleCount;
  dataEnd = fragment.dataOffset;
  if (count == 0) return noErr;
  if (count > samplesLeft || count > std::numeric_limits<uint32_t>::max() - sampleCount_) return invalidSampleTable;
  uint64_t bytes = 0, length = 0;
  RunFields{fragment}.totals(bytes, length);
  const uint64_t start = fragment.decodeTime.value_or(totalDuration_);
  if (start < totalDuration_ || start >= kMaxTotalDuration || length >= kMaxTotalDuration - start)
    return invalidSampleTable;
  // As for a chunk of the tables: its first byte must be in the file.
  if (fragment.dataOffset > std::numeric_limits<uint64_t>::max() - bytes ||
      fragment.dataOffset + (bytes != 0 ? 1 : 0) > fileSize)
    return invalidSampleTable;

  appendChunk(fragment.dataOffset, count, fragment.descriptionIndex);
  appendSizes(fragment);
  appendTimes(fragment, start);
  appendCompositionOffsets(fragment);
  appendSyncSamples(fragment);
  sampleCount_ += count;
  totalDuration_ = start + length;
  dataEnd = fragment.dataOffset + bytes;
  return noErr;
}

void SampleTable::appendChunk(uint64_t offset, uint32_t count, uint32_t descriptionIndex) {
  const uint64_t chunks = chunkOffsets_.size();
  chunkOffsets_.push_back(offset);
  if (!chunkRuns_.empty()) {
    const ChunkRun& last = chunkRuns_.back();
    const uint64_t lastEnd = last.firstSample + (chunks - last.firstChunk) * last.samplesPerChunk;
    // The chunk continues the last run when that run's chunks are all full and alike.
    if (lastEnd == sampleCount_ && last.samplesPerChunk == count && last.descriptionIndex == descriptionIndex) return;
  }
  chunkRuns_.push_back({uint32_t(chunks), sampleCount_, count, descriptionIndex});
}

void SampleTable::appendSizes(const FragmentRun& fragment) {
  const RunFields fields{fragment};
  const uint32_t count = fragment.run->sampleCount;
  if (!fields.stores(TrackRunAtom::kSampleSize)) {
    if (sizeRuns_.empty() || sizeRuns_.back().stored || sizeRuns_.back().size != fragment.size)
      sizeRuns_.push_back({sampleCount_, fragment.size, false, 0});
    return;
  }
  // A stored run of sizes goes on from the last one; otherwise it starts its own sums.
  if (sizeRuns_.empty() || !sizeRuns_.back().stored) {
    sizeRuns_.push_back({sampleCount_, 0, true, sizePrefix_.size()});
    sizePrefix_.push_back(0);
  }
  for (uint32_t i = 0; i < count; ++i) sizePrefix_.push_back(sizePrefix_.back() + fields.size(i));
}

void SampleTable::appendTimes(const FragmentRun& fragment, uint64_t start) {
  const RunFields fields{fragment};
  uint64_t time = start;
  for (uint32_t i = 0; i < fragment.run->sampleCount;) {
    const uint32_t duration = fields.duration(i);
    uint32_t end = i + 1;
    if (fields.stores(TrackRunAtom::kSampleDuration))
      while (end < fragment.run->sampleCount && fields.duration(end) == duration) ++end;
    else
      end = fragment.run->sampleCount;
    const bool continues = !timeRuns_.empty() && timeRuns_.back().duration == duration && time == totalDuration_;
    if (!continues) timeRuns_.push_back({sampleCount_ + i, duration, time});
    time += uint64_t(end - i) * duration;
    totalDuration_ = time;  // where the next run of equal durations continues
    i = end;
  }
}

void SampleTable::appendCompositionOffsets(const FragmentRun& fragment) {
  const RunFields fields{fragment};
  for (uint32_t i = 0; i < fragment.run->sampleCount; ++i) {
    const int32_t offset = fields.offset(i);
    const int32_t previous = compositionRuns_.empty() ? 0 : compositionRuns_.back().offset;
    if (offset == previous) continue;
    if (compositionRuns_.empty() && sampleCount_ + i > 0) compositionRuns_.push_back({0, 0});
    compositionRuns_.push_back({sampleCount_ + i, offset});
  }
}

void SampleTable::appendSyncSamples(const FragmentRun& fragment) {
  const RunFields fields{fragment};
  const uint32_t count = fragment.run->sampleCount;
  if (!fields.stores(TrackRunAtom::kSampleFlags)) {
    if (fields.sync(0)) addSyncSample(sampleCount_);
    if (count > 1 && fields.sync(1)) addSyncRange(sampleCount_ + 1, sampleCount_ + count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i)
    if (fields.sync(i)) addSyncSample(sampleCount_ + i);
}
