#include "quicktime/movies/sample_table_writer.h"

#include <limits>

#include "quicktime/core/result_codes.h"

OSErr SampleTableWriter::add(MovieFileWriter& file, const uint8_t* data, uint32_t bytes, uint32_t count,
                             uint32_t duration, uint32_t descriptionIndex, bool sync) {
  if (count == 0 || duration == 0 || descriptionIndex == 0 ||
      count > std::numeric_limits<uint32_t>::max() - sampleCount_)
    return paramErr;
  if (failed_ != noErr) return failed_;
  if (pending_.samples > 0 &&
      (descriptionIndex != pending_.descriptionIndex || pending_.bytes.size() + bytes > kMaxChunkBytes)) {
    if (const OSErr error = flush(file); error != noErr) return error;
  }
  const uint32_t size = bytes % count == 0 ? bytes / count : 1;
  if (pending_.samples == 0 && bytes >= kMaxChunkBytes) {
    // Too large to collect: the samples are a chunk of their own, written from the caller's memory.
    if (const OSErr error = writeChunk(file, data, bytes, count, uint64_t(count) * duration, descriptionIndex);
        error != noErr)
      return error;
  } else {
    pending_.bytes.insert(pending_.bytes.end(), data, data + bytes);
    pending_.samples += count;
    pending_.duration += uint64_t(count) * duration;
    pending_.descriptionIndex = descriptionIndex;
  }
  recordSamples(count, size, duration, sync);
  return pending_.duration >= chunkDuration_ ? flush(file) : noErr;
}

void SampleTableWriter::recordSamples(uint32_t count, uint32_t size, uint32_t duration, bool sync) {
  if (!times_.empty() && times_.back().sampleDuration == duration)
    times_.back().sampleCount += count;
  else
    times_.push_back({count, duration});
  if (sampleCount_ == 0) constantSize_ = size;
  if (!sizesVary_ && size != constantSize_) {
    sizesVary_ = true;
    sizes_.assign(sampleCount_, constantSize_);
  }
  if (sizesVary_) sizes_.insert(sizes_.end(), count, size);
  if (allSync_ && !sync) {
    allSync_ = false;
    for (uint32_t number = 1; number <= sampleCount_; ++number) syncSamples_.push_back(number);
  }
  if (!allSync_ && sync)
    for (uint32_t i = 1; i <= count; ++i) syncSamples_.push_back(sampleCount_ + i);
  sampleCount_ += count;
  duration_ += uint64_t(count) * duration;
}

OSErr SampleTableWriter::flush(MovieFileWriter& file) {
  if (failed_ != noErr) return failed_;
  if (pending_.samples == 0) return noErr;
  const OSErr error = writeChunk(file, pending_.bytes.data(), pending_.bytes.size(), pending_.samples,
                                 pending_.duration, pending_.descriptionIndex);
  // The buffer keeps its memory for the next chunk.
  pending_.bytes.clear();
  pending_.samples = 0;
  pending_.duration = 0;
  return error;
}

OSErr SampleTableWriter::writeChunk(MovieFileWriter& file, const uint8_t* data, size_t bytes, uint32_t samples,
                                    uint64_t duration, uint32_t descriptionIndex) {
  uint64_t offset = 0;
  if (const OSErr error = file.appendSamples(data, bytes, offset); error != noErr) {
    failed_ = error;
    return error;
  }
  const bool sameRun = !chunkRuns_.empty() && chunkRuns_.back().samplesPerChunk == samples &&
                       chunkRuns_.back().sampleDescriptionIndex == descriptionIndex;
  if (!sameRun) chunkRuns_.push_back({uint32_t(chunkOffsets_.size() + 1), samples, descriptionIndex});
  chunkOffsets_.push_back(offset);
  samplesInChunks_ += samples;
  writtenDuration_ += duration;
  return noErr;
}

void SampleTableWriter::fillTables(SampleTableAtom& table) const {
  // Only the samples that reached the file: the tables always describe whole chunks.
  uint32_t left = samplesInChunks_;
  table.timeToSample.entries.clear();
  for (const TimeToSampleEntry& run : times_) {
    if (left == 0) break;
    const uint32_t count = run.sampleCount < left ? run.sampleCount : left;
    table.timeToSample.entries.push_back({count, run.sampleDuration});
    left -= count;
  }
  table.syncSample.reset();
  if (!allSync_) {
    table.syncSample.emplace();
    for (const uint32_t number : syncSamples_)
      if (number <= samplesInChunks_) table.syncSample->sampleNumbers.push_back(number);
  }
  table.sampleToChunk.entries = chunkRuns_;
  table.sampleSize = SampleSizeAtom();
  table.sampleSize.sampleCount = samplesInChunks_;
  if (sizesVary_)
    table.sampleSize.entrySizes.assign(sizes_.begin(), sizes_.begin() + samplesInChunks_);
  else if (constantSize_ == 0)
    table.sampleSize.entrySizes.assign(samplesInChunks_, 0);  // a constant size of 0 would mean "a table follows"
  else
    table.sampleSize.sampleSize = constantSize_;
  table.chunkOffset.reset();
  table.chunkLargeOffset.reset();
  const bool large = !chunkOffsets_.empty() && chunkOffsets_.back() > std::numeric_limits<uint32_t>::max();
  if (large)
    table.chunkLargeOffset.emplace().offsets = chunkOffsets_;
  else
    table.chunkOffset.emplace().offsets.assign(chunkOffsets_.begin(), chunkOffsets_.end());
}
