// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/movies/sample_table_writer.h"

#include <limits>

#include "quicktime/core/result_codes.h"

namespace {

// Adds a chunk of `samples` samples (none: no chunk) at `offset` to the tables.
void appendChunk(std::vector<SampleToChunkEntry>& runs, std::vector<uint64_t>& offsets, uint64_t offset,
                 uint32_t samples, uint32_t descriptionIndex) {
  if (samples == 0) return;
  const bool sameRun = !runs.empty() && runs.back().samplesPerChunk == samples &&
                       runs.back().sampleDescriptionIndex == descriptionIndex;
  // The number is taken before the push below, so the first chunk is number 1. Chunks of 10, 10
  // and 7 samples give two runs, starting at chunks 1 and 3.
  if (!sameRun) runs.push_back({uint32_t(offsets.size() + 1), samples, descriptionIndex});
  offsets.push_back(offset);
}

}  // namespace

OSErr SampleTableWriter::add(MovieFileWriter& file, const uint8_t* data, uint32_t bytes, uint32_t count,
                             uint32_t duration, uint32_t descriptionIndex, bool sync) {
  // Subtracting from the maximum keeps the test itself from wrapping, and bounds the 32-bit sample
  // counts kept below.
  if (count == 0 || duration == 0 || descriptionIndex == 0 ||
      count > std::numeric_limits<uint32_t>::max() - sampleCount_)
    return paramErr;
  uint64_t offset = 0;
  if (const OSErr error = file.appendSamples(data, bytes, offset); error != noErr) return error;
  if (!continuesChunk(offset, bytes, descriptionIndex)) {
    closeChunk();
    open_ = {offset, 0, 0, 0, descriptionIndex};
  }
  open_.bytes += bytes;
  open_.samples += count;
  open_.duration += uint64_t(count) * duration;
  recordSamples(count, bytes % count == 0 ? bytes / count : 1, duration, sync);
  return noErr;
}

// Time is tested without the new samples but bytes with them, so the last addition may carry a
// chunk past chunkDuration_. At 600 units a second the limit is 300: two additions of 200 units
// make a chunk of 400, and a third opens another.
bool SampleTableWriter::continuesChunk(uint64_t offset, uint32_t bytes, uint32_t descriptionIndex) const {
  // Nothing else was written since, and the chunk has room in time and bytes.
  return open_.samples > 0 && offset == open_.offset + open_.bytes && descriptionIndex == open_.descriptionIndex &&
         open_.duration < chunkDuration_ && open_.bytes + bytes <= kMaxChunkBytes;
}

void SampleTableWriter::closeChunk() {
  appendChunk(chunkRuns_, chunkOffsets_, open_.offset, open_.samples, open_.descriptionIndex);
  open_ = OpenChunk();
}

// sampleCount_ has to grow last: until then it is the number of samples before this call, which
// both back-fills and the new sync numbers count from.
void SampleTableWriter::recordSamples(uint32_t count, uint32_t size, uint32_t duration, bool sync) {
  if (!times_.empty() && times_.back().sampleDuration == duration)
    times_.back().sampleCount += count;
  else
    times_.push_back({count, duration});
  if (sampleCount_ == 0) constantSize_ = size;
  if (!sizesVary_ && size != constantSize_) {
    sizesVary_ = true;
    // Sizes of 100, 100 and then 80 become the list 100, 100 here, and 80 is added below.
    sizes_.assign(sampleCount_, constantSize_);
  }
  if (sizesVary_) sizes_.insert(sizes_.end(), count, size);
  if (allSync_ && !sync) {
    allSync_ = false;
    // No list was kept while all were sync samples, so the earlier ones are numbered now.
    for (uint32_t number = 1; number <= sampleCount_; ++number) syncSamples_.push_back(number);
  }
  if (!allSync_ && sync)
    for (uint32_t i = 1; i <= count; ++i) syncSamples_.push_back(sampleCount_ + i);
  sampleCount_ += count;
  duration_ += uint64_t(count) * duration;
}

// Works on copies and leaves the open chunk open, so samples can still be added afterwards and the
// tables filled again.
void SampleTableWriter::fillTables(SampleTableAtom& table) const {
  table.timeToSample.entries = times_;
  table.syncSample.reset();
  if (!allSync_) table.syncSample.emplace().sampleNumbers = syncSamples_;
  // The chunks before the open one, and the open one.
  table.sampleToChunk.entries = chunkRuns_;
  std::vector<uint64_t> offsets = chunkOffsets_;
  appendChunk(table.sampleToChunk.entries, offsets, open_.offset, open_.samples, open_.descriptionIndex);
  table.sampleSize = SampleSizeAtom();
  table.sampleSize.sampleCount = sampleCount_;
  if (sizesVary_)
    table.sampleSize.entrySizes = sizes_;
  else if (constantSize_ == 0)
    table.sampleSize.entrySizes.assign(sampleCount_, 0);  // a constant size of 0 would mean "a table follows"
  else
    table.sampleSize.sampleSize = constantSize_;
  table.chunkOffset.reset();
  table.chunkLargeOffset.reset();
  // Testing the last offset alone relies on the file handing out rising offsets.
  const bool large = !offsets.empty() && offsets.back() > std::numeric_limits<uint32_t>::max();
  if (large)
    table.chunkLargeOffset.emplace().offsets = std::move(offsets);
  else
    table.chunkOffset.emplace().offsets.assign(offsets.begin(), offsets.end());
}
