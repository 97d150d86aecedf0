// The sample table of a media being written: samples go to the movie file in
// chunks, and the tables that describe them grow as they arrive.
#pragma once

#include <cstdint>
#include <vector>

#include "quicktime/core/mac_types.h"
#include "quicktime/file/movie_file_writer.h"
#include "quicktime/file/sample_table_atoms.h"

// Interleaving: each media collects its samples into a chunk of about half a
// second of its own time (at most kMaxChunkBytes; a larger sample is a chunk of
// its own), and writes the chunk when it is full. Media that the host feeds
// side by side in time therefore alternate in the file every half second or
// so, and a player reading them together never seeks further than that.
class SampleTableWriter {
 public:
  static constexpr size_t kMaxChunkBytes = size_t(1) << 20;

  // Half a second, rounded up to whole units.
  explicit SampleTableWriter(TimeScale timeScale) : chunkDuration_(timeScale > 1 ? (uint64_t(timeScale) + 1) / 2 : 1) {}

  // Adds `count` samples of `bytes` bytes in all, each lasting `duration`,
  // described by description `descriptionIndex` (from 1). Each sample has
  // bytes / count bytes when that divides evenly; otherwise (compressed sound,
  // whose samples are the frames it decodes to) each is counted as one byte,
  // as QuickTime counts them. paramErr when the counts do not fit the tables;
  // the file's error when a chunk could not be written. After such an error
  // nothing more is added, so that the tables keep describing the chunks that
  // reached the file.
  [[nodiscard]] OSErr add(MovieFileWriter& file, const uint8_t* data, uint32_t bytes, uint32_t count,
                          uint32_t duration, uint32_t descriptionIndex, bool sync);
  // Writes the chunk being collected.
  [[nodiscard]] OSErr flush(MovieFileWriter& file);

  uint64_t duration() const { return duration_; }
  // The duration of the samples that reached the file, those the tables describe.
  uint64_t writtenDuration() const { return writtenDuration_; }
  uint32_t sampleCount() const { return sampleCount_; }
  // stts, stss (only when some sample is not a sync sample), stsc, stsz, and
  // stco, or co64 when a chunk starts past 4 GiB. Pending samples are not in them.
  void fillTables(SampleTableAtom& table) const;

 private:
  struct Pending {
    std::vector<uint8_t> bytes;
    uint32_t samples = 0;
    uint64_t duration = 0;
    uint32_t descriptionIndex = 0;
  };
  [[nodiscard]] OSErr writeChunk(MovieFileWriter& file, const uint8_t* data, size_t bytes, uint32_t samples,
                                 uint64_t duration, uint32_t descriptionIndex);
  void recordSamples(uint32_t count, uint32_t size, uint32_t duration, bool sync);

  uint64_t chunkDuration_;
  Pending pending_;
  uint32_t sampleCount_ = 0;  // every sample added, pending ones included
  uint64_t duration_ = 0;
  std::vector<TimeToSampleEntry> times_;
  uint32_t constantSize_ = 0;  // while every sample has the same size
  bool sizesVary_ = false;
  std::vector<uint32_t> sizes_;  // once they vary
  std::vector<uint32_t> syncSamples_;  // 1-based, once some sample is not a sync sample
  bool allSync_ = true;
  std::vector<SampleToChunkEntry> chunkRuns_;
  std::vector<uint64_t> chunkOffsets_;
  uint32_t samplesInChunks_ = 0;
  uint64_t writtenDuration_ = 0;
  OSErr failed_ = 0;  // the write that failed; sticky
};
