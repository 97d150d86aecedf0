// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/movies/sample_table.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "quicktime/core/result_codes.h"

namespace {

// The last run whose key is at or below `value`. Runs that end where they
// begin share their key with the next run; this picks the run after them.
template <class Run, class Key>
const Run& lastRunAtOrBelow(const std::vector<Run>& runs, uint64_t value, Key key) {
  const auto after = std::upper_bound(runs.begin(), runs.end(), value,
                                      [key](uint64_t v, const Run& run) { return v < key(run); });
  return *std::prev(after);
}

}  // namespace

OSErr SampleTable::build(const SampleTableAtom& atoms, uint64_t fileSize) {
  return build(atoms, fileSize, std::numeric_limits<uint64_t>::max());
}

OSErr SampleTable::build(const SampleTableAtom& atoms, uint64_t fileSize, uint64_t samplesLeft) {
  *this = SampleTable();
  SampleTable table;
  const OSErr result = table.index(atoms, fileSize, samplesLeft);
  if (result == noErr) *this = std::move(table);
  return result;
}

// The chunks come first: they decide how many of the stsz samples the file holds,
// and the other tables are indexed for those samples only.
OSErr SampleTable::index(const SampleTableAtom& atoms, uint64_t fileSize, uint64_t samplesLeft) {
  sampleCount_ = atoms.sampleSize.sampleCount;
  if (const OSErr error = indexSizes(atoms.sampleSize); error != noErr) return error;
  // co64 can hold every offset that stco can.
  if (atoms.chunkLargeOffset)
    chunkOffsets_ = atoms.chunkLargeOffset->offsets;
  else if (atoms.chunkOffset)
    chunkOffsets_.assign(atoms.chunkOffset->offsets.begin(), atoms.chunkOffset->offsets.end());
  if (const OSErr error = indexChunks(atoms.sampleToChunk); error != noErr) return error;
  keepSamples(samplesBeforeChunkPastEnd(fileSize));
  // The sample count is below 2^32, so the product stays below 2^38.
  if (sampleCount_ > std::min<uint64_t>(fileSize, sampleCount_) * kMaxSamplesPerFileByte || sampleCount_ > samplesLeft)
    return invalidSampleTable;
  if (const OSErr error = indexTimes(atoms.timeToSample); error != noErr) return error;
  if (totalDuration_ >= kMaxTotalDuration) return invalidSampleTable;
  if (atoms.compositionOffset) indexCompositionOffsets(*atoms.compositionOffset);
  if (atoms.syncSample) indexSyncSamples(*atoms.syncSample);
  return noErr;
}

OSErr SampleTable::indexSizes(const SampleSizeAtom& sizes) {
  syncRanges_ = {{0, sampleCount_}};  // until an stss says otherwise
  if (sizes.sampleSize != 0) {
    sizeRuns_ = {{0, sizes.sampleSize, false, 0}};
    return noErr;
  }
  if (sizes.entrySizes.size() != sampleCount_) return invalidSampleTable;
  // Prefix sums give a sample's place in its chunk in constant time; they cannot
  // overflow, as 2^32 sizes below 2^32 sum to less than 2^64.
  sizeRuns_ = {{0, 0, true, 0}};
  sizePrefix_.resize(size_t(sampleCount_) + 1);
  for (uint32_t i = 0; i < sampleCount_; ++i) sizePrefix_[i + 1] = sizePrefix_[i] + sizes.entrySizes[i];
  return noErr;
}

OSErr SampleTable::indexTimes(const TimeToSampleAtom& times) {
  if (sampleCount_ == 0) return noErr;
  if (times.entries.empty()) return invalidSampleTable;
  uint32_t covered = 0;
  uint64_t time = 0;
  for (const TimeToSampleEntry& entry : times.entries) {
    const uint32_t count = std::min(entry.sampleCount, sampleCount_ - covered);
    if (count == 0) continue;
    timeRuns_.push_back({covered, entry.sampleDuration, time});
    covered += count;
    time += uint64_t(count) * entry.sampleDuration;
  }
  if (covered < sampleCount_) {
    const uint32_t duration = times.entries.back().sampleDuration;
    timeRuns_.push_back({covered, duration, time});
    time += uint64_t(sampleCount_ - covered) * duration;
  }
  totalDuration_ = time;
  return noErr;
}

void SampleTable::indexCompositionOffsets(const CompositionOffsetAtom& offsets) {
  // Room for a run an entry at once: a table of millions of entries would
  // otherwise be copied again and again as it grows.
  compositionRuns_.reserve(offsets.entries.size() + 1);
  uint32_t covered = 0;
  for (const CompositionOffsetEntry& entry : offsets.entries) {
    const uint32_t count = std::min(entry.sampleCount, sampleCount_ - covered);
    if (count == 0) continue;
    compositionRuns_.push_back({covered, entry.sampleOffset});
    covered += count;
  }
  if (covered < sampleCount_) compositionRuns_.push_back({covered, 0});
  // Offsets that are all 0 leave the samples in decode order.
  if (std::none_of(compositionRuns_.begin(), compositionRuns_.end(),
                   [](const CompositionRun& run) { return run.offset != 0; }))
    compositionRuns_.clear();
}

void SampleTable::indexSyncSamples(const SyncSampleAtom& syncSamples) {
  syncRanges_.clear();
  if (sampleCount_ == 0) return;
  if (syncSamples.sampleNumbers.empty()) {
    addSyncSample(0);
    return;
  }
  std::vector<uint32_t> numbers = syncSamples.sampleNumbers;
  std::sort(numbers.begin(), numbers.end());
  // Some writers number from 0; FFmpeg recognises them by a first entry of 0.
  const uint32_t first = numbers.front() == 0 ? 0 : 1;
  for (const uint32_t number : numbers)
    if (number - first < sampleCount_) addSyncSample(number - first);
}

void SampleTable::addSyncSample(uint32_t sample) { addSyncRange(sample, sample + 1); }

void SampleTable::addSyncRange(uint32_t first, uint32_t end) {
  if (first >= end) return;
  if (!syncRanges_.empty() && syncRanges_.back().end >= first) {
    syncRanges_.back().end = std::max(syncRanges_.back().end, end);
    return;
  }
  syncRanges_.push_back({first, end});
}

OSErr SampleTable::indexChunks(const SampleToChunkAtom& sampleToChunk) {
  const uint64_t chunks = chunkOffsets_.size();
  // FFmpeg drops an stsc that has no chunks to describe.
  if (chunks == 0) return sampleCount_ == 0 ? noErr : invalidSampleTable;
  const std::vector<SampleToChunkEntry>& entries = sampleToChunk.entries;
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint32_t first = entries[i].firstChunk;
    if (first < 1 || first > chunks || (i > 0 && first <= entries[i - 1].firstChunk)) return invalidSampleTable;
  }
  uint64_t covered = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint32_t firstChunk = i == 0 ? 0 : entries[i].firstChunk - 1;
    const uint64_t endChunk = i + 1 < entries.size() ? entries[i + 1].firstChunk - 1 : chunks;
    chunkRuns_.push_back({firstChunk, uint32_t(covered), entries[i].samplesPerChunk,
                          entries[i].sampleDescriptionIndex});
    // Below 2^64: fewer than 2^32 chunks of fewer than 2^32 samples, plus a covered count below 2^32.
    covered = std::min<uint64_t>(covered + (endChunk - firstChunk) * entries[i].samplesPerChunk, sampleCount_);
  }
  if (covered < sampleCount_) return invalidSampleTable;
  return chunksFitIn64Bits() ? noErr : invalidSampleTable;
}

// Calls visit(chunk, firstSample, count) for each chunk that holds samples, in
// table order, until it returns false; returns whether it never did.
template <class Visit>
bool SampleTable::everyChunk(Visit visit) const {
  for (size_t i = 0; i < chunkRuns_.size(); ++i) {
    const ChunkRun& run = chunkRuns_[i];
    if (run.samplesPerChunk == 0) continue;
    const size_t endChunk = i + 1 < chunkRuns_.size() ? chunkRuns_[i + 1].firstChunk : chunkOffsets_.size();
    uint32_t first = run.firstSample;
    for (size_t chunk = run.firstChunk; chunk < endChunk && first < sampleCount_; ++chunk) {
      const uint32_t count = std::min(run.samplesPerChunk, sampleCount_ - first);
      if (!visit(chunk, first, count)) return false;
      first += count;
    }
  }
  return true;
}

// Every sample's end, chunk offset plus the bytes before it in its chunk, must fit in 64 bits.
bool SampleTable::chunksFitIn64Bits() const {
  return everyChunk([this](size_t chunk, uint32_t first, uint32_t count) {
    return bytesBefore(first, first + count) <= std::numeric_limits<uint64_t>::max() - chunkOffsets_[chunk];
  });
}

// The samples before the first chunk whose first byte is not in the file. Only
// chunk offsets are compared with the file: the sizes of sound frames are nominal.
uint32_t SampleTable::samplesBeforeChunkPastEnd(uint64_t fileSize) const {
  uint32_t kept = sampleCount_;
  everyChunk([&](size_t chunk, uint32_t first, uint32_t count) {
    // A chunk of empty samples needs no byte of the file. Below 2^64, as the chunk's samples end there.
    const uint64_t firstByteEnd = chunkOffsets_[chunk] + (bytesBefore(first, first + count) != 0 ? 1 : 0);
    if (firstByteEnd <= fileSize) return true;
    kept = first;
    return false;
  });
  return kept;
}

// Drops the samples from `count` on, as though stsz counted `count`.
void SampleTable::keepSamples(uint32_t count) {
  sampleCount_ = count;
  for (ChunkRun& run : chunkRuns_) run.firstSample = std::min(run.firstSample, count);
  while (sizeRuns_.size() > 1 && sizeRuns_.back().firstSample >= count) sizeRuns_.pop_back();
  if (!sizeRuns_.empty() && sizeRuns_.back().stored)
    sizePrefix_.resize(sizeRuns_.back().prefixBase + (count - sizeRuns_.back().firstSample) + 1);
  for (SyncRange& range : syncRanges_) range.end = std::min(range.end, count);
}

const SampleTable::ChunkRun& SampleTable::chunkRunOfSample(uint32_t sample) const {
  return lastRunAtOrBelow(chunkRuns_, sample, [](const ChunkRun& run) { return run.firstSample; });
}

uint64_t SampleTable::bytesBefore(uint32_t firstSampleOfChunk, uint32_t sample) const {
  const SizeRun& run =
      lastRunAtOrBelow(sizeRuns_, firstSampleOfChunk, [](const SizeRun& r) { return r.firstSample; });
  if (!run.stored) return uint64_t(sample - firstSampleOfChunk) * run.size;
  return sizePrefix_[run.prefixBase + (sample - run.firstSample)] -
         sizePrefix_[run.prefixBase + (firstSampleOfChunk - run.firstSample)];
}

uint32_t SampleTable::sampleCount() const { return sampleCount_; }

uint64_t SampleTable::totalDuration() const { return totalDuration_; }

bool SampleTable::sampleAtTime(int64_t time, uint32_t& sample) const {
  if (time < 0 || uint64_t(time) >= totalDuration_) return false;
  const auto after = std::upper_bound(timeRuns_.begin(), timeRuns_.end(), uint64_t(time),
                                      [](uint64_t t, const TimeRun& r) { return t < r.firstTime; });
  // Before the first run, a run of no duration, or past a run's samples: a
  // time in a gap before a fragment's samples.
  if (after == timeRuns_.begin()) return false;
  const TimeRun& run = *std::prev(after);
  const uint32_t end = after == timeRuns_.end() ? sampleCount_ : after->firstSample;
  if (run.duration == 0 || (uint64_t(time) - run.firstTime) / run.duration >= end - run.firstSample) return false;
  sample = run.firstSample + uint32_t((uint64_t(time) - run.firstTime) / run.duration);
  return true;
}

bool SampleTable::sampleStartingAtOrAfter(int64_t time, uint32_t& sample) const {
  const uint64_t at = uint64_t(std::max<int64_t>(time, 0));
  const auto after = std::upper_bound(timeRuns_.begin(), timeRuns_.end(), at,
                                      [](uint64_t t, const TimeRun& r) { return t < r.firstTime; });
  // A later sample of the run that holds `time`, else the first of the next run.
  if (after != timeRuns_.begin()) {
    const TimeRun& run = *std::prev(after);
    const uint32_t end = after == timeRuns_.end() ? sampleCount_ : after->firstSample;
    if (run.duration > 0) {
      const uint64_t index = (at - run.firstTime + run.duration - 1) / run.duration;
      if (index < end - run.firstSample) {
        sample = run.firstSample + uint32_t(index);
        return true;
      }
    }
  }
  if (after == timeRuns_.end() || after->firstSample >= sampleCount_) return false;
  sample = after->firstSample;
  return true;
}

uint64_t SampleTable::sampleTime(uint32_t sample) const {
  if (sample >= sampleCount_) return totalDuration_;
  const TimeRun& run = lastRunAtOrBelow(timeRuns_, sample, [](const TimeRun& r) { return r.firstSample; });
  return run.firstTime + uint64_t(sample - run.firstSample) * run.duration;
}

uint32_t SampleTable::sampleDuration(uint32_t sample) const {
  if (sample >= sampleCount_) return 0;
  return lastRunAtOrBelow(timeRuns_, sample, [](const TimeRun& r) { return r.firstSample; }).duration;
}

int32_t SampleTable::compositionOffset(uint32_t sample) const {
  if (sample >= sampleCount_ || compositionRuns_.empty()) return 0;
  return lastRunAtOrBelow(compositionRuns_, sample, [](const CompositionRun& r) { return r.firstSample; }).offset;
}

bool SampleTable::hasCompositionOffsets() const { return !compositionRuns_.empty(); }

bool SampleTable::TimingSegments::next(TimingSegment& segment) {
  const SampleTable& t = table_;
  if (first_ >= t.sampleCount_) return false;
  while (time_ + 1 < t.timeRuns_.size() && t.timeRuns_[time_ + 1].firstSample <= first_) ++time_;
  while (composition_ + 1 < t.compositionRuns_.size() && t.compositionRuns_[composition_ + 1].firstSample <= first_)
    ++composition_;
  // The segment ends where the earlier of its two runs ends.
  uint32_t end = t.sampleCount_;
  if (time_ + 1 < t.timeRuns_.size()) end = std::min(end, t.timeRuns_[time_ + 1].firstSample);
  if (composition_ + 1 < t.compositionRuns_.size())
    end = std::min(end, t.compositionRuns_[composition_ + 1].firstSample);
  const TimeRun& run = t.timeRuns_[time_];
  const int32_t offset = t.compositionRuns_.empty() ? 0 : t.compositionRuns_[composition_].offset;
  segment = {first_, end - first_, run.duration, offset, run.firstTime + uint64_t(first_ - run.firstSample) * run.duration};
  first_ = end;
  return true;
}

int32_t SampleTable::minimumCompositionOffset() const {
  int32_t minimum = 0;
  for (const CompositionRun& run : compositionRuns_) minimum = std::min(minimum, run.offset);
  return minimum;
}

bool SampleTable::locate(uint32_t sample, SampleLocation& location) const {
  if (sample >= sampleCount_) return false;
  const ChunkRun& run = chunkRunOfSample(sample);
  const uint32_t intoRun = sample - run.firstSample;
  const uint32_t firstOfChunk = sample - intoRun % run.samplesPerChunk;
  location.chunk = run.firstChunk + intoRun / run.samplesPerChunk;
  location.offset = chunkOffsets_[location.chunk] + bytesBefore(firstOfChunk, sample);
  location.size = uint32_t(bytesBefore(sample, sample + 1));
  location.descriptionIndex = run.descriptionIndex;
  return true;
}

uint32_t SampleTable::uniformRunLength(uint32_t sample, uint32_t limit) const {
  if (sample >= sampleCount_ || limit == 0) return 0;
  const ChunkRun& chunks = chunkRunOfSample(sample);
  const uint64_t chunkEnd = uint64_t(sample) - (sample - chunks.firstSample) % chunks.samplesPerChunk +
                            chunks.samplesPerChunk;
  const auto nextTimes = std::upper_bound(timeRuns_.begin(), timeRuns_.end(), sample,
                                          [](uint32_t s, const TimeRun& r) { return s < r.firstSample; });
  const uint64_t timesEnd = nextTimes == timeRuns_.end() ? sampleCount_ : nextTimes->firstSample;
  uint32_t end = uint32_t(std::min({chunkEnd, timesEnd, uint64_t(sampleCount_), uint64_t(sample) + limit}));
  const SizeRun& sizes = lastRunAtOrBelow(sizeRuns_, sample, [](const SizeRun& r) { return r.firstSample; });
  if (sizes.stored) {
    const uint64_t size = bytesBefore(sample, sample + 1);
    uint32_t next = sample + 1;
    while (next < end && bytesBefore(next, next + 1) == size) ++next;
    end = next;
  }
  return end - sample;
}

namespace {

// The first range that starts after `sample`.
template <class Ranges>
auto rangeAfter(const Ranges& ranges, uint32_t sample) {
  return std::upper_bound(ranges.begin(), ranges.end(), sample,
                          [](uint32_t s, const auto& range) { return s < range.first; });
}

}  // namespace

bool SampleTable::isSync(uint32_t sample) const {
  if (sample >= sampleCount_) return false;
  const auto after = rangeAfter(syncRanges_, sample);
  return after != syncRanges_.begin() && sample < std::prev(after)->end;
}

uint32_t SampleTable::syncSampleAtOrBefore(uint32_t sample) const {
  if (sampleCount_ == 0) return 0;
  sample = std::min(sample, sampleCount_ - 1);
  const auto after = rangeAfter(syncRanges_, sample);
  if (after == syncRanges_.begin() || std::prev(after)->end == 0) return 0;
  return std::min(sample, std::prev(after)->end - 1);
}

bool SampleTable::nextSyncSample(uint32_t sample, uint32_t& next) const {
  if (sample + 1 >= sampleCount_) return false;
  if (isSync(sample + 1)) {
    next = sample + 1;
    return true;
  }
  const auto after = rangeAfter(syncRanges_, sample + 1);
  if (after == syncRanges_.end() || after->first >= after->end) return false;
  next = after->first;
  return true;
}

uint32_t SampleTable::chunkCount() const { return uint32_t(chunkOffsets_.size()); }

bool SampleTable::chunkSamples(uint32_t chunk, uint32_t& firstSample, uint32_t& count) const {
  if (chunk >= chunkOffsets_.size()) return false;
  if (chunkRuns_.empty()) {
    firstSample = count = 0;
    return true;
  }
  const ChunkRun& run = lastRunAtOrBelow(chunkRuns_, chunk, [](const ChunkRun& r) { return r.firstChunk; });
  // Below 2^64 for the same reason as the covered count in indexChunks.
  const uint64_t first = run.firstSample + uint64_t(chunk - run.firstChunk) * run.samplesPerChunk;
  firstSample = uint32_t(std::min<uint64_t>(first, sampleCount_));
  count = std::min(run.samplesPerChunk, sampleCount_ - firstSample);
  return true;
}
